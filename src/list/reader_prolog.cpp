// What the library passes over in the prolog, and the declarations it reports:
// a list is refused where what is not read would leave entries read wrong.
#include "list/reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vessik::list::detail {
namespace {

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

}  // namespace

// The literal starts where the event does; only it is read.
bool Reader::default_expandable() const {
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

// What the library passes over in the prolog: a reference to a parameter entity,
// which it never reads, and the declarations it then skips. A skipped declaration
// of OpenFile's attributes, or one that an unread parameter entity holds, would
// leave entries read without their defaults.
void Reader::passed(std::string_view text) {
    if (text.size() >= 3 && text.front() == '%' && text.back() == ';') {
        unread_parameter = text;
        const auto it = parameter.find(std::string(text.substr(1, text.size() - 2)));
        if (it != parameter.end() && declares_entry_attributes(it->second))
            stop(FailureKind::list_parameter_entity_declares_entry, {unread_parameter});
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
            stop(FailureKind::list_entry_declaration_skipped, {unread_parameter});
    } else if (skipped_words == 1 && text != "%") {
        skipped_decl.clear();  // a general entity: where it is used, it is unknown
    } else if (skipped_words == 2) {
        skipped_name = text;
    } else if (skipped_words == 3) {
        skipped_decl.clear();
        // Character references in it may spell markup too.
        if ((text.front() == '"' || text.front() == '\'') &&
            (declares_entry_attributes(text) || text.find("&#") != std::string_view::npos))
            stop(FailureKind::list_parameter_declaration_skipped, {skipped_name, unread_parameter});
    }
}

namespace {
bool markup_punctuation(char c) { return std::strchr("\"'%<>[]()|,?*+#;=", c) != nullptr; }
}  // namespace

// Whether a token is whole, judged by its shape; a name or run of spaces by its piece alone.
bool Reader::token_whole(std::string_view t, bool piece_full) {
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
bool Reader::piece_full(std::string_view text) const {
    if (text.size() < kPieceRoom) return false;
    int offset = 0, size = 0;
    const char* input = XML_GetInputContext(parser, &offset, &size);
    const std::less<const char*> before;
    return !input || before(text.data(), input) || !before(text.data(), input + size);
}

// Whether text, which starts where the pending piece ended, goes on with the same token.
bool Reader::continues_pending(std::string_view text) const {
    const char first = pending.front();
    if (first == '"' || first == '\'' || (first == '%' && pending.size() >= 2) || pending.rfind("<!--", 0) == 0 ||
        pending.rfind("<?", 0) == 0)
        return true;  // not whole by its shape: the rest must follow
    return !markup_punctuation(text.front()) && is_xml_space(text.front()) == is_xml_space(pending.back());
}

void Reader::pass_pending() {
    const std::string token = std::move(pending);
    pending.clear();
    // Judged once the next piece showed it was whole: placed where it began.
    held_line = pending_line;
    held_column = pending_column;
    passed(token);
    held_line = held_column = 0;
}

void XMLCALL Reader::passed_over(void* data, const XML_Char* s, int len) {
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
        if (r->fault) return;
    }
    if (token_whole(text, r->piece_full(text))) return r->passed(text);
    r->pending = text;
    r->pending_end = end;
    r->pending_line = XML_GetCurrentLineNumber(r->parser);
    r->pending_column = XML_GetCurrentColumnNumber(r->parser);
}

void XMLCALL Reader::xml_decl(void* data, const XML_Char*, const XML_Char* encoding, int) {
    auto* r = static_cast<Reader*>(data);
    if (!encoding || r->bom == Bom::none) return;
    std::string e(encoding);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool agrees = r->bom == Bom::utf8 ? e == "utf-8" : e.rfind("utf-16", 0) == 0;
    if (!agrees)
        r->stop(FailureKind::list_encoding_disagrees, {r->bom == Bom::utf8 ? "UTF-8" : "UTF-16", encoding});
}

void XMLCALL Reader::doctype(void* data, const XML_Char*, const XML_Char* sysid, const XML_Char*, int) {
    auto* r = static_cast<Reader*>(data);
    if (!sysid) return;
    r->dtd_unread = true;
    r->external_dtd = sysid;
}

void Reader::stop_for_unread_default(const char* attribute) {
    if (!external_dtd.empty()) return stop(FailureKind::list_entry_default_in_external_dtd, {attribute, external_dtd});
    if (!unread_parameter.empty())
        return stop(FailureKind::list_entry_default_in_parameter_entity, {attribute, unread_parameter});
    stop(FailureKind::list_entry_default_in_dtd, {attribute});
}

int XMLCALL Reader::not_standalone(void* data) {
    static_cast<Reader*>(data)->dtd_unread = true;
    return XML_STATUS_OK;
}

void XMLCALL Reader::entity_decl(void* data, const XML_Char* name, int is_parameter, const XML_Char* value,
                                int length, const XML_Char*, const XML_Char* system_id, const XML_Char*,
                                const XML_Char* notation) {
    auto* r = static_cast<Reader*>(data);
    // The first declaration of a name is the one that holds.
    if (!is_parameter && value) r->entities.emplace(name, std::string(value, static_cast<size_t>(length)));
    else if (!is_parameter && system_id && !notation) r->external.emplace(name, system_id);
    else if (is_parameter && value) r->parameter.emplace(name, std::string(value, static_cast<size_t>(length)));
}

void XMLCALL Reader::attlist(void* data, const XML_Char* element, const XML_Char* attribute, const XML_Char*,
                            const XML_Char* dflt, int) {
    auto* r = static_cast<Reader*>(data);
    if (!dflt || !r->dtd_unread) return;
    const std::string_view local = local_of_qname(attribute);
    if (local_of_qname(element) == "OpenFile" && (local == "id" || local == "FilePath") && !r->default_expandable())
        r->stop(FailureKind::list_default_entity_unexpanded, {attribute});

}
// A general entity whose text is another file: that file is never read, so the list is refused
// rather than read without what it brings (and rewritten without the reference).
int XMLCALL Reader::external_ref(XML_Parser p, const XML_Char* context, const XML_Char*,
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
    if (!r->fault) {
        r->fault = name.empty() ? FailureKind::list_external_entity : FailureKind::list_external_entity_named;
        r->fault_args = name.empty() ? std::vector<std::string>{file} : std::vector<std::string>{name, file};
    }
    return XML_STATUS_ERROR;
}

void XMLCALL Reader::skipped(void* data, const XML_Char* name, int is_parameter) {
    if (!is_parameter)
        static_cast<Reader*>(data)->stop(FailureKind::list_entity_unexpanded, {name});
}

}  // namespace vessik::list::detail
