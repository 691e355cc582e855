#include "list/listfile.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace vessik::list {
namespace {

std::string reason(int err) { return err ? std::strerror(err) : "unknown error"; }

// Each entry's id and FilePath, empty when absent, in document order.
using EntryFn = std::function<void(const XML_Char* id, const XML_Char* file_path)>;

struct Reader {
    EntryFn on_entry;
    int depth = 0;

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* r = static_cast<Reader*>(data);
        // Namespaced names carry the separator, so only a plain OpenFile matches;
        // the document element itself never counts.
        if (r->depth++ > 0 && std::strcmp(name, "OpenFile") == 0) {
            const XML_Char* id = "";
            const XML_Char* file_path = "";
            for (const XML_Char** a = atts; *a; a += 2) {
                if (std::strcmp(a[0], "id") == 0)
                    id = a[1];
                else if (std::strcmp(a[0], "FilePath") == 0)
                    file_path = a[1];
            }
            r->on_entry(id, file_path);
        }
    }
    static void XMLCALL end(void* data, const XML_Char*) { --static_cast<Reader*>(data)->depth; }
};

struct Parser {
    XML_Parser p;
    explicit Parser(Reader& reader) : p(XML_ParserCreateNS(nullptr, '\n')) {
        if (!p) throw std::bad_alloc();
        XML_SetReturnNSTriplet(p, 1);
        // Whatever the library's default: without it a token split over many
        // chunks is scanned again from its start at each one.
        XML_SetReparseDeferralEnabled(p, XML_TRUE);
#ifdef VESSIK_EXPAT_ALLOC_TRACKER
        // The library's own defaults, set here so that a build's defaults cannot loosen them:
        // past 64 MiB, no more than 100 bytes allocated per byte of input.
        XML_SetAllocTrackerActivationThreshold(p, 64u << 20);
        XML_SetAllocTrackerMaximumAmplification(p, 100.0f);
#endif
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

void append_escaped(std::string& out, std::string_view value) {
    // Runs without a character to escape go in whole.
    size_t run = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char* ref;
        switch (value[i]) {
        case '&': ref = "&amp;"; break;
        case '<': ref = "&lt;"; break;
        case '"': ref = "&quot;"; break;
        case '>': ref = "&gt;"; break;
        // Written raw, a reader would turn these into spaces and the path would come back changed.
        case '\t': ref = "&#9;"; break;
        case '\n': ref = "&#10;"; break;
        case '\r': ref = "&#13;"; break;
        default: continue;
        }
        out.append(value.data() + run, i - run);
        out += ref;
        run = i + 1;
    }
    out.append(value.data() + run, value.size() - run);
}

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

void append_entry(std::string& out, std::string_view id, std::string_view file_path) {
    out += "\t<OpenFile id=\"";
    append_escaped(out, id);
    out += "\" FilePath=\"";
    append_escaped(out, file_path);
    out += "\"/>\n";
}

// The text of a list, in the one layout every rewrite writes.
class ListText {
public:
    explicit ListText(size_t reserve) {
        out_.reserve(reserve);
        out_ = kHead;
        out_ += "<settings>\n";
    }
    void add(std::string_view id, std::string_view file_path) {
        ++entries_;
        append_entry(out_, id, file_path);
    }
    std::string finish() && {
        if (entries_ == 0) {
            out_.resize(std::strlen(kHead));
            out_ += "<settings/>\n";
        } else {
            out_ += "</settings>\n";
        }
        return std::move(out_);
    }

private:
    std::string out_;
    size_t entries_ = 0;
};

// Room for the new text of a rewrite: about the size of the old list.
size_t size_of(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(file), ec);
    return ec ? 0 : static_cast<size_t>(size) + 256;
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

void read_into(const std::string& file, EntryFn on_entry, size_t chunk = kReadChunk) {
    std::ifstream in(fs::path(file), std::ios::binary);
    if (!in) throw Error("cannot read " + file + ": " + reason(errno));
    Reader reader{std::move(on_entry)};
    Parser parser(reader);
    const int piece = static_cast<int>(std::clamp<size_t>(chunk, 1, 1 << 30));
    for (;;) {
        void* buf = XML_GetBuffer(parser.p, piece);
        if (!buf) parser.fail(file);
        in.read(static_cast<char*>(buf), piece);
        if (in.bad()) throw Error("cannot read " + file + ": " + reason(errno));
        const auto got = static_cast<int>(in.gcount());
        const bool last = got < piece;
        if (XML_ParseBuffer(parser.p, got, last) != XML_STATUS_OK) parser.fail(file);
        if (last) break;
    }
}

}  // namespace

std::vector<Entry> parse_entries(const char* data, size_t size, const std::string& file) {
    std::vector<Entry> entries;
    Reader reader{[&](const XML_Char* id, const XML_Char* file_path) { entries.push_back({id, file_path}); }};
    Parser parser(reader);
    if (XML_Parse(parser.p, data, static_cast<int>(size), XML_TRUE) != XML_STATUS_OK) parser.fail(file);
    return entries;
}

std::vector<Entry> read_entries(const std::string& file, size_t chunk) {
    std::vector<Entry> entries;
    // Room for the entries a file this size usually holds: growing the vector
    // step by step would copy them all and touch twice the memory.
    entries.reserve(std::min<size_t>(size_of(file) / 64, 1 << 20));
    read_into(
        file, [&](const XML_Char* id, const XML_Char* file_path) { entries.push_back({id, file_path}); }, chunk);
    return entries;
}

std::string serialize(const std::vector<Entry>& entries) {
    size_t size = 64;
    for (const Entry& e : entries) size += e.id.size() + e.file_path.size() + 36;
    ListText text(size);
    for (const Entry& e : entries) text.add(e.id, e.file_path);
    return std::move(text).finish();
}

// Both rewrites write the new text as the old list is parsed: they never hold
// every entry as well as the text.
void remove_path(const std::string& path, const std::string& file) {
    ListText text(size_of(file));
    read_into(file, [&](const XML_Char* id, const XML_Char* file_path) {
        if (path != file_path) text.add(id, file_path);
    });
    replace_file(file, std::move(text).finish());
}

void add_path(const std::string& path, const std::string& file) {
    // Written as it is, such a path would leave a list that no longer reads.
    if (!is_xml_text(path))
        throw Error("cannot save \"" + path + "\" in " + file + ": it holds a character the list cannot store");
    ListText text(size_of(file));
    size_t count = 0;
    read_into(file, [&](const XML_Char* id, const XML_Char* file_path) {
        ++count;
        text.add(id, file_path);
    });
    text.add(std::to_string(count + 1), path);
    replace_file(file, std::move(text).finish());
}

}  // namespace vessik::list
