#include "list/reader.h"

#include "platform/file_check.h"
#include "platform/input_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace vessik::list {
namespace detail {

bool predefined(std::string_view name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// Attribute defaults are filled into every element that leaves them out, past the
// library's own limits on entity expansion: a long default on every line of a list
// would take gigabytes. As with entities, a little is free and more must stay within
// a small multiple of the list's own text.
constexpr unsigned long long kFreeDefaultBytes = 8ull << 20;
constexpr unsigned long long kDefaultBytesPerListByte = 4;

namespace {
// The local part of a name as the parser gives it: "name", "uri\nname" or "uri\nname\nprefix".
// Scanned in place, once: names are short, and three calls into the C library for
// each of an entry's names cost the reader more than expat's own parse of them.
std::string_view local_name(const XML_Char* name) {
    const char* end = name;
    while (*end && *end != '\n') ++end;
    if (!*end) return std::string_view(name, static_cast<size_t>(end - name));
    const char* local = ++end;
    while (*end && *end != '\n') ++end;
    return std::string_view(local, static_cast<size_t>(end - local));
}

// Whether a name as the parser gives it is `plain` itself, with no namespace:
// told by its first bytes, without a scan for the namespace's separator.
bool is_plain(const XML_Char* name, std::string_view plain) {
    size_t i = 0;
    while (i < plain.size() && name[i] == plain[i]) ++i;
    return i == plain.size() && !name[i];
}

// Whether a name has local part `local`. The list's own names carry no namespace:
// only a name that holds one ('\n') is split.
bool has_local_name(const XML_Char* name, std::string_view local) {
    return is_plain(name, local) || (std::strchr(name, '\n') && local_name(name) == local);
}

// A name as the list writes it: "prefix:name" or "name".
std::string written_name(const XML_Char* name) {
    const std::string_view local = local_name(name);
    const char* prefix = std::strchr(local.data(), '\n');
    return prefix ? std::string(prefix + 1) + ":" + std::string(local) : std::string(local);
}
}  // namespace
std::string_view local_of_qname(std::string_view qname) {
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void Reader::attach(XML_Parser p) {
    parser = p;
    XML_SetUserData(p, this);
    XML_SetStartElementHandler(p, &Reader::start);
    XML_SetXmlDeclHandler(p, &Reader::xml_decl);
    XML_SetStartDoctypeDeclHandler(p, &Reader::doctype);
    XML_SetNotStandaloneHandler(p, &Reader::not_standalone);
    XML_SetEntityDeclHandler(p, &Reader::entity_decl);
    XML_SetSkippedEntityHandler(p, &Reader::skipped);
    XML_SetAttlistDeclHandler(p, &Reader::attlist);
    XML_SetExternalEntityRefHandler(p, &Reader::external_ref);
    // Expanding internal entities as before; taken off at the document element.
    XML_SetDefaultHandlerExpand(p, &Reader::passed_over);
}

void Reader::note_bom(const char* data, size_t size) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        bom = Bom::utf8;
    else if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        bom = Bom::utf16;
    // Without a byte-order mark, UTF-16 shows in the first "<".
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == '<' && b[1] == 0)))
        units = Units::utf16le;
    else if (size >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0 && b[1] == '<')))
        units = Units::utf16be;
}

char Reader::markup_char(const char* raw) const {
    const auto* b = reinterpret_cast<const unsigned char*>(raw);
    if (units == Units::bytes) return static_cast<char>(b[0]);
    const unsigned unit = units == Units::utf16le ? b[0] | b[1] << 8 : b[0] << 8 | b[1];
    return unit < 0x80 ? static_cast<char>(unit) : '\x7f';
}

std::string_view Reader::input_here() const {
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    if (!context || offset < 0 || offset >= size) return {};
    return std::string_view(context + offset, static_cast<size_t>(size - offset));
}

std::string Reader::event_markup() const {
    const std::string_view rest = input_here();
    const int count = XML_GetCurrentByteCount(parser);
    if (count <= 0 || static_cast<size_t>(count) > rest.size()) return {};
    std::string out;
    for (size_t i = 0; i + unit_size() <= static_cast<size_t>(count); i += unit_size()) out += markup_char(&rest[i]);
    return out;
}

void Reader::stop(FailureKind why, std::vector<std::string> args) {
    if (!fault) {
        fault = why;
        fault_args = std::move(args);
        line = held_line ? held_line : XML_GetCurrentLineNumber(parser);
        column = held_line ? held_column : XML_GetCurrentColumnNumber(parser);
    }
    XML_StopParser(parser, XML_FALSE);
}

// What was found good stays known, so a long chain is walked once, not once per use.
bool Reader::expandable(std::string_view name) const {
    std::vector<std::string_view> todo{name};
    std::vector<std::string_view> reached;  // keys of entities, which outlive the walk
    std::unordered_set<std::string_view> seen;
    while (!todo.empty()) {
        const std::string_view n = todo.back();
        todo.pop_back();
        if (predefined(n) || expanded.count(n) || !seen.insert(n).second) continue;
        ++testing::entities_walked;
        const auto it = entities.find(std::string(n));
        if (it == entities.end()) return false;
        reached.push_back(it->first);
        each_reference(it->second, [&](std::string_view r) { todo.push_back(r); });
    }
    expanded.insert(reached.begin(), reached.end());
    return true;
}

// The references in this start tag as written; for a tag that came out of an
// entity, expat gives the reference to that entity, whose text is walked.
// Without the markup nothing can be told, and the tag is refused.
bool Reader::tag_expandable() const {
    const std::string tag = event_markup();
    bool ok = !tag.empty();
    each_reference(tag, [&](std::string_view r) { ok = ok && expandable(r); });
    return ok;
}

// OpenFile, id and FilePath in no namespace ("OpenFile"), a default one
// ("uri\nOpenFile") or under any prefix ("uri\nOpenFile\np"): other tools write
// them each of these ways.
namespace {
bool is_entry(const XML_Char* name) { return has_local_name(name, "OpenFile"); }
}  // namespace

bool Reader::defaults_bounded(const XML_Char** atts) {
    const int specified = XML_GetSpecifiedAttributeCount(parser);
    if (specified < 0) return true;
    for (const XML_Char** a = atts + specified; *a; a += 2) defaulted += std::strlen(a[1]);
    if (defaulted <= kFreeDefaultBytes) return true;
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    const unsigned long long read = at > 0 ? static_cast<unsigned long long>(at) : 0;
    if (defaulted <= kFreeDefaultBytes || defaulted <= kDefaultBytesPerListByte * read) return true;
    stop(FailureKind::list_defaults_too_big,
         {std::to_string(kFreeDefaultBytes >> 20), std::to_string(kDefaultBytesPerListByte)});
    return false;
}

void XMLCALL Reader::start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* r = static_cast<Reader*>(data);
    if (!r->defaults_bounded(atts)) return;
    // The document element itself never counts.
    if (!r->in_document) {
        r->in_document = true;
        if (!r->pending.empty()) r->pass_pending();
        if (r->fault) return;
        XML_SetDefaultHandlerExpand(r->parser, nullptr);
        return;
    }
    if (is_entry(name)) {
        if (r->dtd_unread && !r->tag_expandable())
            return r->stop(FailureKind::list_entry_entity_unexpanded);
        const XML_Char* id[2] = {nullptr, nullptr};  // the value and the attribute's name
        const XML_Char* file_path[2] = {nullptr, nullptr};
        for (const XML_Char** a = atts; *a; a += 2) {
            const XML_Char** field = is_plain(a[0], "id") ? id : is_plain(a[0], "FilePath") ? file_path : nullptr;
            if (!field && std::strchr(a[0], '\n')) {
                const std::string_view local = local_name(a[0]);
                field = local == "id" ? id : local == "FilePath" ? file_path : nullptr;
            }
            if (!field) continue;
            // Two namespaces' attributes of one name: which of them is the entry's cannot be told.
            if (field[0])
                return r->stop(FailureKind::list_entry_two_attributes, {written_name(field[1]), written_name(a[0])});
            field[0] = a[1];
            field[1] = a[0];
        }
        // Measured once, here: the entry's texts are taken by their length.
        const std::string_view path = file_path[0] ? std::string_view(file_path[0]) : std::string_view();
        // A path of no more bytes than the bound has no more units either: only a longer one is counted.
        if (path.size() > kMaxPathUnits && utf16_units(path) > kMaxPathUnits)
            return r->stop(FailureKind::list_path_too_long, {std::to_string(kMaxPathUnits)});
        // A default in a DTD that is never read would be lost, and the next rewrite would save the entry without it.
        if (r->dtd_unread && (!id[0] || !file_path[0]))
            return r->stop_for_unread_default(file_path[0] ? "id" : "FilePath");
        r->on_entry(id[0] ? std::string_view(id[0]) : std::string_view(), path);
    }
}

Parser::Parser(Reader& r) : reader(r), p(XML_ParserCreateNS(nullptr, '\n')) {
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
    reader.attach(p);
}

void Parser::fail(const std::string& file) const {
    const bool stopped = reader.line > 0;
    std::vector<std::string> args{file, std::to_string(stopped ? reader.line : XML_GetCurrentLineNumber(p)),
                                  std::to_string((stopped ? reader.column : XML_GetCurrentColumnNumber(p)) + 1)};
    if (!reader.fault) {
        // The parser's own reason, in its words.
        args.push_back(XML_ErrorString(XML_GetErrorCode(p)));
        throw Error(FailureKind::list_malformed, std::move(args));
    }
    args.insert(args.end(), reader.fault_args.begin(), reader.fault_args.end());
    throw Error(*reader.fault, std::move(args));
}

void too_big(const std::string& file, unsigned long long size) {
    throw Error(FailureKind::list_too_big, {file, std::to_string(size), std::to_string(kMaxListBytes >> 20)});
}

size_t size_of(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(file), ec);
    return ec ? 0 : static_cast<size_t>(size) + 256;
}

std::optional<Stamp> read_into(const std::string& file, const EntryFn& on_entry, size_t chunk) {
    std::optional<platform::InputFile> in;
    try {
        in.emplace(file);
    } catch (const platform::FileError& e) {
        throw Error(e.kind(), e.args());
    }
    const platform::FileStamp before = in->stamp();
    if (before.size > kMaxListBytes) too_big(file, before.size);
    Reader reader{on_entry};
    Parser parser(reader);
    const int piece = static_cast<int>(std::clamp<size_t>(chunk, 1, 1 << 30));
    std::string head;  // the first bytes, whatever the pieces, for the byte-order mark
    unsigned long long total = 0;
    try {
        for (;;) {
            void* buf = XML_GetBuffer(parser.p, piece);
            if (!buf) parser.fail(file);
            const auto got = static_cast<int>(in->read(static_cast<char*>(buf), static_cast<size_t>(piece)));
            const bool last = got < piece;
            // Grown while it is read: another version, or still no list.
            total += static_cast<unsigned long long>(got);
            if (total > kMaxListBytes) {
                if (in->stamp() != before) return std::nullopt;
                too_big(file, total);
            }
            if (head.size() < 3) {
                head.append(static_cast<const char*>(buf),
                            std::min<size_t>(static_cast<size_t>(got), 3 - head.size()));
                if (head.size() == 3 || last) reader.note_bom(head.data(), head.size());
            }
            if (XML_ParseBuffer(parser.p, got, last) != XML_STATUS_OK) parser.fail(file);
            if (last) break;
        }
    } catch (const platform::FileError& e) {
        throw Error(e.kind(), e.args());
    } catch (const Error&) {
        // Half of a list being written in place is no fault of the list.
        if (in->stamp() != before) return std::nullopt;
        throw;
    }
    const platform::FileStamp after = in->stamp();
    if (after != before) return std::nullopt;
    return after;
}

}  // namespace detail

namespace {
using namespace detail;

// Reads one whole version of the file into on_entry, starting over (after
// `restart`) while the file is changed in place under the read.
Stamp read_whole(const std::string& file, const std::function<void()>& restart, const EntryFn& on_entry,
                 size_t chunk = kReadChunk) {
    for (int attempt = 1;; ++attempt) {
        restart();
        if (const std::optional<Stamp> read = read_into(file, on_entry, chunk)) return *read;
        if (attempt == kAttempts) throw Error(FailureKind::read_keeps_changing, {file});
    }
}

}  // namespace

namespace testing {
size_t entities_walked = 0;
}  // namespace testing

std::vector<Entry> parse_entries(const char* data, size_t size, const std::string& file) {
    std::vector<Entry> entries;
    Reader reader{[&](std::string_view id, std::string_view file_path) {
        entries.push_back({std::string(id), std::string(file_path)});
    }};
    if (size > kMaxListBytes) too_big(file, size);
    Parser parser(reader);
    reader.note_bom(data, size);
    if (XML_Parse(parser.p, data, static_cast<int>(size), XML_TRUE) != XML_STATUS_OK) parser.fail(file);
    return entries;
}

std::vector<Entry> read_entries(const std::string& file, size_t chunk) {
    std::vector<Entry> entries;
    read_whole(
        file,
        [&] {
            entries.clear();
            // Room for the entries a file this size usually holds: growing the vector
            // step by step would copy them all and touch twice the memory.
            entries.reserve(std::min<size_t>(size_of(file) / 64, 1 << 20));
        },
        [&](std::string_view id, std::string_view file_path) {
            entries.push_back({std::string(id), std::string(file_path)});
        },
        chunk);
    return entries;
}

Snapshot read_list(const std::string& file) {
    Snapshot out;
    out.stamp = read_whole(
        file,
        [&] {
            out.paths = PathList();
            out.paths.reserve(size_of(file));
        },
        [&](std::string_view, std::string_view file_path) { out.paths.push_back(file_path); });
    return out;
}

Stamp stamp_of(const std::string& file) { return platform::file_stamp(file); }

}  // namespace vessik::list
