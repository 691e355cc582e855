#include "list/listfile.h"

#include "platform/replace_file.h"
#include "text/utf8.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace vessik::list {
namespace {

// Each entry's id and FilePath, empty when absent, in document order.
using EntryFn = std::function<void(std::string_view id, std::string_view file_path)>;

bool predefined(std::string_view name) {
    return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// Attribute defaults are filled into every element that leaves them out, past the
// library's own limits on entity expansion: a long default on every line of a list
// would take gigabytes. As with entities, a little is free and more must stay within
// a small multiple of the list's own text.
constexpr unsigned long long kFreeDefaultBytes = 8ull << 20;
constexpr unsigned long long kDefaultBytesPerListByte = 4;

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

// The local part of a name as a DTD writes it, prefix and all: "p:name".
std::string_view local_of_qname(std::string_view qname) {
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether declarations, as a parameter entity's text holds them, declare attributes of OpenFile.
bool declares_entry_attributes(std::string_view decls) {
    constexpr std::string_view kAttlist = "<!ATTLIST";
    for (size_t at = decls.find(kAttlist); at != std::string_view::npos; at = decls.find(kAttlist, at + 1)) {
        size_t begin = at + kAttlist.size();
        while (begin < decls.size() && is_xml_space(decls[begin])) ++begin;
        size_t end = begin;
        while (end < decls.size() && !is_xml_space(decls[end]) && decls[end] != '>') ++end;
        if (local_of_qname(decls.substr(begin, end - begin)) == "OpenFile") return true;
    }
    return false;
}

// The names of the general entities referred to in a text ("&name;"), character references aside.
template <typename Fn>
void each_reference(std::string_view text, Fn&& fn) {
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const size_t end = text.find(';', at);
        if (end == std::string_view::npos) return;
        if (text[at + 1] != '#') fn(text.substr(at + 1, end - at - 1));
    }
}

struct Reader {
    EntryFn on_entry;
    XML_Parser parser = nullptr;
    bool in_document = false;  // past the document element's start: every element from here is inside it
    std::string error;  // why the reader stopped the parser, when it did
    enum class Bom { none, utf8, utf16 } bom = Bom::none;
    // How markup characters are stored: one byte each, or UTF-16 units of either order.
    enum class Units { bytes, utf16le, utf16be } units = Units::bytes;
    // With an external DTD or parameter entities, expat leaves out a reference it
    // cannot expand in an attribute value without a word: such paths are checked here.
    bool dtd_unread = false;
    std::string external_dtd;  // its system id, when the DOCTYPE names one
    std::unordered_map<std::string, std::string> entities;  // internal general entities, replacement text
    std::unordered_map<std::string, std::string> external;  // general entities of other files, their system id
    std::unordered_map<std::string, std::string> parameter;  // internal parameter entities, replacement text
    unsigned long long defaulted = 0;  // bytes of attribute values filled in from defaults
    // The prolog as the library passes it over unprocessed: after a parameter entity it
    // does not read, it skips the declarations that follow.
    std::string unread_parameter;  // the last such reference, "%name;"
    std::string skipped_decl;      // the skipped declaration's keyword ("<!ATTLIST", "<!ENTITY")
    int skipped_words = 0;         // and the words of it that went by
    std::string skipped_name;      // the name of a skipped parameter entity declaration
    std::string pending;           // a token that is not whole yet, the pieces so far
    XML_Index pending_end = 0;     // where its last piece ended in the input
    XML_Size pending_line = 0, pending_column = 0;  // and where it began
    XML_Size held_line = 0, held_column = 0;        // the place of a token judged after it went by
    mutable std::unordered_set<std::string_view> expanded;   // names in entities known to expand whole

    void attach(XML_Parser p) {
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

    void note_bom(const char* data, size_t size) {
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

    size_t unit_size() const { return units == Units::bytes ? 1 : 2; }

    // One character of raw input as ASCII markup: in UTF-16 a character such as
    // U+4E26 holds the byte of "&", and must not pass for one. Others become DEL.
    char markup_char(const char* raw) const {
        const auto* b = reinterpret_cast<const unsigned char*>(raw);
        if (units == Units::bytes) return static_cast<char>(b[0]);
        const unsigned unit = units == Units::utf16le ? b[0] | b[1] << 8 : b[0] << 8 | b[1];
        return unit < 0x80 ? static_cast<char>(unit) : '\x7f';
    }

    // The raw input from the current event on; empty when expat holds none.
    std::string_view input_here() const {
        int offset = 0, size = 0;
        const char* context = XML_GetInputContext(parser, &offset, &size);
        if (!context || offset < 0 || offset >= size) return {};
        return std::string_view(context + offset, static_cast<size_t>(size - offset));
    }

    // The current event (a start tag) as markup.
    std::string event_markup() const {
        const std::string_view rest = input_here();
        const int count = XML_GetCurrentByteCount(parser);
        if (count <= 0 || static_cast<size_t>(count) > rest.size()) return {};
        std::string out;
        for (size_t i = 0; i + unit_size() <= static_cast<size_t>(count); i += unit_size()) out += markup_char(&rest[i]);
        return out;
    }

    // The place of the event that stopped the parser: once it has stopped, the
    // library's place depends on where the piece being parsed happened to end.
    XML_Size line = 0, column = 0;

    void stop(std::string why) {
        if (error.empty()) {
            error = std::move(why);
            line = held_line ? held_line : XML_GetCurrentLineNumber(parser);
            column = held_line ? held_column : XML_GetCurrentColumnNumber(parser);
        }
        XML_StopParser(parser, XML_FALSE);
    }

    // Whether every entity that name leads to, however deep, has a text expat expands.
    // What was found good stays known, so a long chain is walked once, not once per use.
    bool expandable(std::string_view name) const {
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
    bool tag_expandable() const {
        const std::string tag = event_markup();
        bool ok = !tag.empty();
        each_reference(tag, [&](std::string_view r) { ok = ok && expandable(r); });
        return ok;
    }

    // The default of an attribute in an ATTLIST declaration: expat leaves out a reference it
    // cannot expand there too. The literal starts where the event does; only it is read.
    bool default_expandable() const {
        const std::string_view rest = input_here();
        const size_t step = unit_size();
        if (rest.size() < step) return false;
        const char quote = markup_char(rest.data());
        if (quote != '"' && quote != '\'') return false;
        std::string literal;
        for (size_t i = step; i + step <= rest.size(); i += step) {
            const char c = markup_char(&rest[i]);
            if (c == quote) {
                bool ok = true;
                each_reference(literal, [&](std::string_view r) { ok = ok && expandable(r); });
                return ok;
            }
            literal += c;
        }
        return false;
    }

    // OpenFile, id and FilePath in no namespace ("OpenFile"), a default one
    // ("uri\nOpenFile") or under any prefix ("uri\nOpenFile\np"): other tools write
    // them each of these ways.
    static bool is_entry(const XML_Char* name) { return has_local_name(name, "OpenFile"); }

    // Counts what the element's defaults filled in; false when that is too much.
    bool defaults_bounded(const XML_Char** atts) {
        const int specified = XML_GetSpecifiedAttributeCount(parser);
        if (specified < 0) return true;
        for (const XML_Char** a = atts + specified; *a; a += 2) defaulted += std::strlen(a[1]);
        if (defaulted <= kFreeDefaultBytes) return true;
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        const unsigned long long read = at > 0 ? static_cast<unsigned long long>(at) : 0;
        if (defaulted <= kFreeDefaultBytes || defaulted <= kDefaultBytesPerListByte * read) return true;
        stop("the attribute defaults of its DTD fill in more than " + std::to_string(kFreeDefaultBytes >> 20) +
             " MiB, over " + std::to_string(kDefaultBytesPerListByte) + " times the text of the list");
        return false;
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* r = static_cast<Reader*>(data);
        if (!r->defaults_bounded(atts)) return;
        // The document element itself never counts.
        if (!r->in_document) {
            r->in_document = true;
            if (!r->pending.empty()) r->pass_pending();
            if (!r->error.empty()) return;
            XML_SetDefaultHandlerExpand(r->parser, nullptr);
            return;
        }
        if (is_entry(name)) {
            if (r->dtd_unread && !r->tag_expandable())
                return r->stop("an entity in an OpenFile cannot be expanded (its declaration is not in the file)");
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
                    return r->stop("an OpenFile has both " + written_name(field[1]) + " and " + written_name(a[0]) +
                                   ", and which one is meant cannot be told");
                field[0] = a[1];
                field[1] = a[0];
            }
            // Measured once, here: the entry's texts are taken by their length.
            const std::string_view path = file_path[0] ? std::string_view(file_path[0]) : std::string_view();
            // A path of no more bytes than the bound has no more units either: only a longer one is counted.
            if (path.size() > kMaxPathUnits && utf16_units(path) > kMaxPathUnits)
                return r->stop("a FilePath is longer than any system allows (over " +
                               std::to_string(kMaxPathUnits) + " characters)");
            // A default in a DTD that is never read would be lost, and the next rewrite would save the entry without it.
            if (r->dtd_unread && (!id[0] || !file_path[0]))
                return r->stop(std::string("an OpenFile has no ") + (file_path[0] ? "id" : "FilePath") + ", and " +
                               r->unread_part() + ", which is never read, may give it one");
            r->on_entry(id[0] ? std::string_view(id[0]) : std::string_view(), path);
        }
    }

    // What the library passes over in the prolog: a reference to a parameter entity,
    // which it never reads, and the declarations it then skips. A skipped declaration
    // of OpenFile's attributes, or one that an unread parameter entity holds, would
    // leave entries read without their defaults.
    void passed(std::string_view text) {
        if (text.size() >= 3 && text.front() == '%' && text.back() == ';') {
            unread_parameter = text;
            const auto it = parameter.find(std::string(text.substr(1, text.size() - 2)));
            if (it != parameter.end() && declares_entry_attributes(it->second))
                stop("the parameter entity " + unread_parameter + " declares attributes of OpenFile, but is not expanded");
            return;
        }
        if (text == "<!ATTLIST" || text == "<!ENTITY") {
            skipped_decl = text;
            skipped_words = 0;
            return;
        }
        if (skipped_decl.empty() || std::all_of(text.begin(), text.end(), is_xml_space)) return;
        ++skipped_words;
        if (skipped_decl == "<!ATTLIST") {
            skipped_decl.clear();
            if (local_of_qname(text) == "OpenFile")
                stop("the declaration of OpenFile's attributes after the parameter entity " + unread_parameter +
                     " is skipped, as that entity is not read");
        } else if (skipped_words == 1 && text != "%") {
            skipped_decl.clear();  // a general entity: where it is used, it is unknown
        } else if (skipped_words == 2) {
            skipped_name = text;
        } else if (skipped_words == 3) {
            skipped_decl.clear();
            // Character references in it may spell markup too.
            if ((text.front() == '"' || text.front() == '\'') &&
                (declares_entry_attributes(text) || text.find("&#") != std::string_view::npos))
                stop("the declaration of the parameter entity " + skipped_name + " after the parameter entity " +
                     unread_parameter + " is skipped, as that entity is not read, and it may declare attributes of "
                     "OpenFile");
        }
    }
    // Converted from another encoding, a long token comes in pieces of the library's
    // buffer (1,024 bytes): only a piece that filled it can have more to come, and the
    // next piece continues it where this one ended. What a piece starts with tells nothing.
    static constexpr size_t kPieceRoom = 1024 - 3;
    static bool markup_punctuation(char c) { return std::strchr("\"'%<>[]()|,?*+#;=", c) != nullptr; }
    // Whether a token is whole, judged by its shape; a name or run of spaces by its piece alone.
    static bool token_whole(std::string_view t, bool piece_full) {
        auto ends = [&](std::string_view end) {
            return t.size() >= end.size() && t.substr(t.size() - end.size()) == end;
        };
        if (t.rfind("<!--", 0) == 0) return t.size() >= 7 && ends("-->");
        if (t.rfind("<?", 0) == 0) return t.size() >= 4 && ends("?>");
        if (t.front() == '"' || t.front() == '\'') return t.size() >= 2 && t.back() == t.front();
        if (t.front() == '%' && t.size() >= 2) return t.back() == ';';
        return !piece_full || markup_punctuation(t.front());
    }
    // A piece that filled the buffer it was converted into: the input's own text is never cut.
    bool piece_full(std::string_view text) const {
        if (text.size() < kPieceRoom) return false;
        int offset = 0, size = 0;
        const char* input = XML_GetInputContext(parser, &offset, &size);
        const std::less<const char*> before;
        return !input || before(text.data(), input) || !before(text.data(), input + size);
    }
    // Whether text, which starts where the pending piece ended, goes on with the same token.
    bool continues_pending(std::string_view text) const {
        const char first = pending.front();
        if (first == '"' || first == '\'' || (first == '%' && pending.size() >= 2) || pending.rfind("<!--", 0) == 0 ||
            pending.rfind("<?", 0) == 0)
            return true;  // not whole by its shape: the rest must follow
        return !markup_punctuation(text.front()) && is_xml_space(text.front()) == is_xml_space(pending.back());
    }
    void pass_pending() {
        const std::string token = std::move(pending);
        pending.clear();
        // Judged once the next piece showed it was whole: placed where it began.
        held_line = pending_line;
        held_column = pending_column;
        passed(token);
        held_line = held_column = 0;
    }
    static void XMLCALL passed_over(void* data, const XML_Char* s, int len) {
        auto* r = static_cast<Reader*>(data);
        const std::string_view text(s, static_cast<size_t>(len));
        if (text.empty()) return;
        const XML_Index at = XML_GetCurrentByteIndex(r->parser);
        const XML_Index end = at + XML_GetCurrentByteCount(r->parser);
        if (!r->pending.empty()) {
            if (at == r->pending_end && r->continues_pending(text)) {
                r->pending += text;
                r->pending_end = end;
                if (token_whole(r->pending, r->piece_full(text))) r->pass_pending();
                return;
            }
            r->pass_pending();
            if (!r->error.empty()) return;
        }
        if (token_whole(text, r->piece_full(text))) return r->passed(text);
        r->pending = text;
        r->pending_end = end;
        r->pending_line = XML_GetCurrentLineNumber(r->parser);
        r->pending_column = XML_GetCurrentColumnNumber(r->parser);
    }

    static void XMLCALL xml_decl(void* data, const XML_Char*, const XML_Char* encoding, int) {
        auto* r = static_cast<Reader*>(data);
        if (!encoding || r->bom == Bom::none) return;
        std::string e(encoding);
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool agrees = r->bom == Bom::utf8 ? e == "utf-8" : e.rfind("utf-16", 0) == 0;
        if (!agrees)
            r->stop(std::string("the byte-order mark says ") + (r->bom == Bom::utf8 ? "UTF-8" : "UTF-16") +
                    " but the declaration says " + encoding);
    }
    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char* sysid, const XML_Char*, int) {
        auto* r = static_cast<Reader*>(data);
        if (!sysid) return;
        r->dtd_unread = true;
        r->external_dtd = sysid;
    }
    // What of the DTD is not read, as a message names it.
    std::string unread_part() const {
        if (!external_dtd.empty()) return "the external DTD " + external_dtd;
        if (!unread_parameter.empty()) return "the parameter entity " + unread_parameter;
        return "a part of the DTD";
    }
    static int XMLCALL not_standalone(void* data) {
        static_cast<Reader*>(data)->dtd_unread = true;
        return XML_STATUS_OK;
    }
    static void XMLCALL entity_decl(void* data, const XML_Char* name, int is_parameter, const XML_Char* value,
                                    int length, const XML_Char*, const XML_Char* system_id, const XML_Char*,
                                    const XML_Char* notation) {
        auto* r = static_cast<Reader*>(data);
        // The first declaration of a name is the one that holds.
        if (!is_parameter && value) r->entities.emplace(name, std::string(value, static_cast<size_t>(length)));
        else if (!is_parameter && system_id && !notation) r->external.emplace(name, system_id);
        else if (is_parameter && value) r->parameter.emplace(name, std::string(value, static_cast<size_t>(length)));
    }
    static void XMLCALL attlist(void* data, const XML_Char* element, const XML_Char* attribute, const XML_Char*,
                                const XML_Char* dflt, int) {
        auto* r = static_cast<Reader*>(data);
        if (!dflt || !r->dtd_unread) return;
        const std::string_view local = local_of_qname(attribute);
        if (local_of_qname(element) == "OpenFile" && (local == "id" || local == "FilePath") && !r->default_expandable())
            r->stop(std::string("the default of ") + attribute +
                    " for OpenFile uses an entity that cannot be expanded (its declaration is not in the file)");
    }
    // A general entity whose text is another file: that file is never read, so the list is refused
    // rather than read without what it brings (and rewritten without the reference).
    static int XMLCALL external_ref(XML_Parser p, const XML_Char* context, const XML_Char*,
                                    const XML_Char* system_id, const XML_Char*) {
        auto* r = static_cast<Reader*>(XML_GetUserData(p));
        // The context names the entities open at this point, among namespace bindings ("p=uri").
        std::string name;
        for (std::string_view rest = context ? context : ""; !rest.empty();) {
            const size_t end = std::min(rest.find('\f'), rest.size());
            const std::string part(rest.substr(0, end));
            const auto it = r->external.find(part);
            if (part.find('=') == std::string::npos && it != r->external.end() && system_id && it->second == system_id)
                name = part;
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        const std::string file = system_id ? system_id : "";
        if (r->error.empty())
            r->error = (name.empty() ? std::string("an entity") : "the entity &" + name + ";") + " stands for the file " +
                       file + ", which is never read";
        return XML_STATUS_ERROR;
    }
    static void XMLCALL skipped(void* data, const XML_Char* name, int is_parameter) {
        if (!is_parameter)
            static_cast<Reader*>(data)->stop(std::string("the entity &") + name +
                                             "; cannot be expanded (its declaration is not in the file)");
    }
};

struct Parser {
    Reader& reader;
    XML_Parser p;
    explicit Parser(Reader& r) : reader(r), p(XML_ParserCreateNS(nullptr, '\n')) {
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
    ~Parser() { XML_ParserFree(p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    [[noreturn]] void fail(const std::string& file) const {
        const std::string what = reader.error.empty() ? XML_ErrorString(XML_GetErrorCode(p)) : reader.error;
        const bool stopped = reader.line > 0;
        throw Error(file + " is not a valid list: " + what + " at line " +
                    std::to_string(stopped ? reader.line : XML_GetCurrentLineNumber(p)) + ", column " +
                    std::to_string((stopped ? reader.column : XML_GetCurrentColumnNumber(p)) + 1));
    }
};

// Whether s holds only characters an XML 1.0 document can carry, as UTF-8.
bool is_xml_text(std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
        const char32_t c = utf8::next(s, pos);
        if (c == utf8::kInvalid || c == 0xFFFE || c == 0xFFFF) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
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

// Bigger than a list: refused before it costs a read.
[[noreturn]] void too_big(const std::string& file, unsigned long long size) {
    throw Error(file + " is not a valid list: it is " + std::to_string(size) + " bytes long, more than the " +
                std::to_string(kMaxListBytes >> 20) + " MiB a list may be");
}

// Room for the new text of a rewrite: about the size of the old list.
size_t size_of(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(file), ec);
    return ec ? 0 : static_cast<size_t>(size) + 256;
}

// How often a read or a rewrite starts over when the file keeps changing under it.
constexpr int kAttempts = 20;

// Reads the file into on_entry; returns its stamp, or nothing when the file was
// changed in place while it was read (what on_entry got may then be torn).
std::optional<Stamp> read_into(const std::string& file, const EntryFn& on_entry, size_t chunk = kReadChunk) {
    std::optional<platform::InputFile> in;
    try {
        in.emplace(file);
    } catch (const platform::FileError& e) {
        throw Error(e.what());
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
        throw Error(e.what());
    } catch (const Error&) {
        // Half of a list being written in place is no fault of the list.
        if (in->stamp() != before) return std::nullopt;
        throw;
    }
    const platform::FileStamp after = in->stamp();
    if (after != before) return std::nullopt;
    return after;
}

// Reads one whole version of the file into on_entry, starting over (after
// `restart`) while the file is changed in place under the read.
Stamp read_whole(const std::string& file, const std::function<void()>& restart, const EntryFn& on_entry,
                 size_t chunk = kReadChunk) {
    for (int attempt = 1;; ++attempt) {
        restart();
        if (const std::optional<Stamp> read = read_into(file, on_entry, chunk)) return *read;
        if (attempt == kAttempts) throw Error("cannot read " + file + ": another program keeps changing it");
    }
}

// One read-modify-rename under the list's lock. `edit` reads the file afresh into
// the new text and the paths it holds, returning the stamp of what it read.
Snapshot rewrite(const std::string& file,
                 const std::function<std::optional<Stamp>(std::string& text, PathList& paths)>& edit) {
    try {
        // A missing list is named as the reader names it, and gets no lock file.
        { platform::InputFile exists(file); }
        const platform::FileLock lock(file, testing::lock_wait);
        for (int attempt = 1;; ++attempt) {
            Snapshot out;
            std::string text;
            const std::optional<Stamp> read = edit(text, out.paths);
            std::optional<platform::FileStamp> wrote;
            if (read) {
                wrote = platform::replace_file(file, text, [&] {
                    if (testing::before_rename) testing::before_rename(file);
                    // A program that ignores the lock replaced or changed the list meanwhile:
                    // start over from what it wrote.
                    return stamp_of(file) == *read;
                });
            }
            if (wrote) {
                out.stamp = *wrote;
                return out;
            }
            if (attempt == kAttempts)
                throw Error("cannot change " + file + ": another program keeps changing it at the same time");
        }
    } catch (const platform::FileError& e) {
        throw Error(e.what());
    }
}

}  // namespace

namespace testing {
size_t entities_walked = 0;
void (*before_rename)(const std::string& file) = nullptr;
// Enough for a script's rewrite under the lock (10,000 entries with flock(1) and
// sed: 0.35 s at the most on a loaded machine); the window waits meanwhile, so a
// lock held longer is refused, naming its holder.
std::chrono::milliseconds lock_wait{1000};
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

bool storable(const std::string& path) { return is_xml_text(path); }

size_t utf16_units(std::string_view text, size_t limit) {
    size_t units = 0;
    for (size_t i = 0; i < text.size() && units <= limit; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A lead byte starts a character; four bytes make a character of two units.
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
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
Snapshot remove_path(const std::string& path, const std::string& file) {
    return rewrite(file, [&](std::string& out, PathList& paths) {
        ListText text(size_of(file));
        const std::optional<Stamp> read = read_into(file, [&](std::string_view id, std::string_view file_path) {
            if (path != file_path) {
                text.add(id, file_path);
                paths.push_back(file_path);
            }
        });
        out = std::move(text).finish();
        return read;
    });
}

Snapshot add_paths(const std::vector<std::string>& paths, const std::string& file) {
    // Written as it is, such a path would leave a list that no longer reads.
    for (const std::string& path : paths) {
        if (!storable(path))
            throw Error("cannot save \"" + path + "\" in " + file + ": it holds a character the list cannot store");
        if (path.size() > kMaxPathUnits && utf16_units(path) > kMaxPathUnits)
            throw Error("cannot save a path in " + file + ": it is longer than any system allows (over " +
                        std::to_string(kMaxPathUnits) + " characters)");
    }
    // Nothing to add, nothing to write: as many single additions.
    if (paths.empty()) return read_list(file);
    return rewrite(file, [&](std::string& out, PathList& kept) {
        ListText text(size_of(file));
        size_t count = 0;
        const std::optional<Stamp> read = read_into(file, [&](std::string_view id, std::string_view file_path) {
            ++count;
            text.add(id, file_path);
            kept.push_back(file_path);
        });
        // Ids as adding them one at a time would give: each rewrite counts the entries it read.
        for (const std::string& path : paths) {
            text.add(std::to_string(++count), path);
            kept.push_back(path);
        }
        out = std::move(text).finish();
        return read;
    });
}

Snapshot add_path(const std::string& path, const std::string& file) { return add_paths({path}, file); }

Snapshot rewrite_entries(const std::function<void(std::vector<Entry>& entries)>& change, const std::string& file) {
    return rewrite(file, [&](std::string& out, PathList& paths) {
        std::vector<Entry> entries;
        entries.reserve(std::min<size_t>(size_of(file) / 64, 1 << 20));
        const std::optional<Stamp> read = read_into(
            file, [&](std::string_view id, std::string_view file_path) {
                entries.push_back({std::string(id), std::string(file_path)});
            });
        // A torn read is read again before change may judge it.
        if (!read) return read;
        change(entries);
        size_t size = 64;
        for (const Entry& e : entries) size += e.id.size() + e.file_path.size() + 36;
        ListText text(size);
        paths.reserve(size);
        for (const Entry& e : entries) {
            text.add(e.id, e.file_path);
            paths.push_back(e.file_path);
        }
        out = std::move(text).finish();
        return read;
    });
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
