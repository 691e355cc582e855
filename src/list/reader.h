#pragma once
// Reading a list with expat, hardened for lists from anyone: bounds on what a list
// may cost, the entry's names under any prefix, and the declarations expat passes
// over. The reads and the locked change share it; it is no part of the list's interface.

#include <expat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "list/listfile.h"

namespace vessik::list::detail {

// Each entry's id and FilePath, empty when absent, in document order.
using EntryFn = std::function<void(std::string_view id, std::string_view file_path)>;

bool is_xml_space(char c);

// The local part of a name as a DTD writes it, prefix and all: "p:name".
std::string_view local_of_qname(std::string_view qname);

bool predefined(std::string_view name);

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
    // Why the reader stopped the parser, when it did: a list_* kind and its arguments
    // after the file, line and column.
    std::optional<FailureKind> fault;
    std::vector<std::string> fault_args;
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

    void attach(XML_Parser p);
    void note_bom(const char* data, size_t size);
    size_t unit_size() const { return units == Units::bytes ? 1 : 2; }
    // One character of raw input as ASCII markup: in UTF-16 a character such as
    // U+4E26 holds the byte of "&", and must not pass for one. Others become DEL.
    char markup_char(const char* raw) const;
    // The raw input from the current event on; empty when expat holds none.
    std::string_view input_here() const;
    // The current event (a start tag) as markup.
    std::string event_markup() const;

    // The place of the event that stopped the parser: once it has stopped, the
    // library's place depends on where the piece being parsed happened to end.
    XML_Size line = 0, column = 0;
    void stop(FailureKind why, std::vector<std::string> args = {});

    // Whether every entity that name leads to, however deep, has a text expat expands.
    bool expandable(std::string_view name) const;
    // Whether the references in this start tag expand.
    bool tag_expandable() const;
    // Whether the references in the default of an attribute in an ATTLIST declaration expand.
    bool default_expandable() const;
    // Counts what the element's defaults filled in; false when that is too much.
    bool defaults_bounded(const XML_Char** atts);
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** atts);

    // The prolog as the library passes it over (reader_prolog.cpp).
    void passed(std::string_view text);
    // Converted from another encoding, a long token comes in pieces of the library's
    // buffer (1,024 bytes): only a piece that filled it can have more to come, and the
    // next piece continues it where this one ended. What a piece starts with tells nothing.
    static constexpr size_t kPieceRoom = 1024 - 3;
    static bool token_whole(std::string_view t, bool piece_full);
    bool piece_full(std::string_view text) const;
    bool continues_pending(std::string_view text) const;
    void pass_pending();
    static void XMLCALL passed_over(void* data, const XML_Char* s, int len);
    static void XMLCALL xml_decl(void* data, const XML_Char*, const XML_Char* encoding, int);
    static void XMLCALL doctype(void* data, const XML_Char*, const XML_Char* sysid, const XML_Char*, int);
    // An entry without `attribute`, which the part of the DTD that is not read may give it.
    void stop_for_unread_default(const char* attribute);
    static int XMLCALL not_standalone(void* data);
    static void XMLCALL entity_decl(void* data, const XML_Char* name, int is_parameter, const XML_Char* value,
                                    int length, const XML_Char*, const XML_Char* system_id, const XML_Char*,
                                    const XML_Char* notation);
    static void XMLCALL attlist(void* data, const XML_Char* element, const XML_Char* attribute, const XML_Char*,
                                const XML_Char* dflt, int);
    static int XMLCALL external_ref(XML_Parser p, const XML_Char* context, const XML_Char*,
                                    const XML_Char* system_id, const XML_Char*);
    static void XMLCALL skipped(void* data, const XML_Char* name, int is_parameter);
};

struct Parser {
    Reader& reader;
    XML_Parser p;
    explicit Parser(Reader& r);
    ~Parser() { XML_ParserFree(p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    [[noreturn]] void fail(const std::string& file) const;
};

// Bigger than a list: refused before it costs a read.
[[noreturn]] void too_big(const std::string& file, unsigned long long size);

// Room for the new text of a rewrite: about the size of the old list.
size_t size_of(const std::string& file);

// How often a read or a rewrite starts over when the file keeps changing under it.
constexpr int kAttempts = 20;

// Reads the file into on_entry; returns its stamp, or nothing when the file was
// changed in place while it was read (what on_entry got may then be torn).
std::optional<Stamp> read_into(const std::string& file, const EntryFn& on_entry, size_t chunk = kReadChunk);

}  // namespace vessik::list::detail
