#include "list/listfile.h"

#include <expat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vessik::list {
namespace {

std::string reason(int err) { return err ? std::strerror(err) : "unknown error"; }

struct Reader {
    std::vector<Entry> entries;
    int depth = 0;

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* r = static_cast<Reader*>(data);
        // Namespaced names carry the separator, so only a plain OpenFile matches;
        // the document element itself never counts.
        if (r->depth++ > 0 && std::strcmp(name, "OpenFile") == 0) {
            Entry e;
            for (const XML_Char** a = atts; *a; a += 2) {
                if (std::strcmp(a[0], "id") == 0)
                    e.id = a[1];
                else if (std::strcmp(a[0], "FilePath") == 0)
                    e.file_path = a[1];
            }
            r->entries.push_back(std::move(e));
        }
    }
    static void XMLCALL end(void* data, const XML_Char*) { --static_cast<Reader*>(data)->depth; }
};

struct Parser {
    XML_Parser p;
    Reader reader;
    Parser() : p(XML_ParserCreateNS(nullptr, '\n')) {
        if (!p) throw std::bad_alloc();
        XML_SetReturnNSTriplet(p, 1);
        XML_SetUserData(p, &reader);
        XML_SetElementHandler(p, &Reader::start, &Reader::end);
    }
    ~Parser() { XML_ParserFree(p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    [[noreturn]] void fail(const std::string& file) const {
        throw Error(file + " is not a valid list: " + XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(p) + 1));
    }
};

// Whether s holds only characters an XML 1.0 document can carry, as UTF-8.
bool is_xml_text(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = b + s.size();
    while (b < e) {
        unsigned c = *b;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++b;
            continue;
        }
        int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (n < 0 || c > 0xF4 || e - b <= n) return false;
        unsigned cp = c & (0x3F >> n);
        for (int i = 1; i <= n; ++i) {
            if ((b[i] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (b[i] & 0x3F);
        }
        static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        b += n + 1;
    }
    return true;
}

void append_escaped(std::string& out, const std::string& value) {
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        case '>': out += "&gt;"; break;
        // Written raw, a reader would turn these into spaces and the path would come back changed.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// The real file behind a symbolic link, so the link itself stays in place.
fs::path target_of(const std::string& file) {
    fs::path p(file);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        fs::path t = fs::canonical(p, ec);
        if (ec) throw Error("cannot follow the link " + file + ": " + ec.message());
        return t;
    }
    return p;
}

// Writes the whole new list beside the old one and puts it in place only when
// complete, so a crash or a full disk leaves the old list or the new, never a torn one.
void replace_file(const std::string& file, const std::string& content) {
    const fs::path target = target_of(file);
    std::error_code ec;
    const fs::perms perms = fs::status(target, ec).permissions();
    {
        // A read-only list stays as it is, though a rename could replace it.
        std::ofstream probe(target, std::ios::out | std::ios::app);
        if (!probe) throw Error("cannot write " + file + ": " + reason(errno));
    }
    fs::path tmp = target;
    tmp += ".tmp";
    fs::remove(tmp, ec);  // a leftover of an interrupted write
    auto fail = [&](const std::string& what) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        throw Error(what);
    };
    {
        std::ofstream out(tmp, std::ios::out | std::ios::trunc);  // text mode: the platform's line ends
        if (!out) throw Error("cannot write " + file + ": " + reason(errno));
        errno = 0;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) fail("cannot write " + file + ": " + reason(errno));
    }
    if (!ec) fs::permissions(tmp, perms, ec);
    if (ec) fail("cannot keep the permissions of " + file + ": " + ec.message());
    fs::rename(tmp, target, ec);
    if (ec) fail("cannot replace " + file + ": " + ec.message());
}

}  // namespace

std::vector<Entry> parse_entries(const char* data, size_t size, const std::string& file) {
    Parser parser;
    if (XML_Parse(parser.p, data, static_cast<int>(size), XML_TRUE) != XML_STATUS_OK) parser.fail(file);
    return std::move(parser.reader.entries);
}

std::vector<Entry> read_entries(const std::string& file) {
    std::ifstream in(fs::path(file), std::ios::binary);
    if (!in) throw Error("cannot read " + file + ": " + reason(errno));
    Parser parser;
    constexpr int kChunk = 1 << 16;
    for (;;) {
        void* buf = XML_GetBuffer(parser.p, kChunk);
        if (!buf) parser.fail(file);
        in.read(static_cast<char*>(buf), kChunk);
        if (in.bad()) throw Error("cannot read " + file + ": " + reason(errno));
        const auto got = static_cast<int>(in.gcount());
        const bool last = got < kChunk;
        if (XML_ParseBuffer(parser.p, got, last) != XML_STATUS_OK) parser.fail(file);
        if (last) break;
    }
    return std::move(parser.reader.entries);
}

std::string serialize(const std::vector<Entry>& entries) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (entries.empty()) return out + "<settings/>\n";
    size_t size = out.size() + 24;
    for (const Entry& e : entries) size += e.id.size() + e.file_path.size() + 36;
    out.reserve(size);
    out += "<settings>\n";
    for (const Entry& e : entries) {
        out += "\t<OpenFile id=\"";
        append_escaped(out, e.id);
        out += "\" FilePath=\"";
        append_escaped(out, e.file_path);
        out += "\"/>\n";
    }
    out += "</settings>\n";
    return out;
}

void remove_path(const std::string& path, const std::string& file) {
    std::vector<Entry> entries = read_entries(file);
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (Entry& e : entries)
        if (e.file_path != path) kept.push_back(std::move(e));
    replace_file(file, serialize(kept));
}

void add_path(const std::string& path, const std::string& file) {
    // Written as it is, such a path would leave a list that no longer reads.
    if (!is_xml_text(path))
        throw Error("cannot save \"" + path + "\" in " + file + ": it holds a character the list cannot store");
    std::vector<Entry> entries = read_entries(file);
    entries.push_back({std::to_string(entries.size() + 1), path});
    replace_file(file, serialize(entries));
}

}  // namespace vessik::list
