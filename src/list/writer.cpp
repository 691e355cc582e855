#include "list/writer.h"

#include "list/listfile.h"
#include "text/utf8.h"

#include <cstring>

namespace vessik::list {
using detail::ListText;
namespace {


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

}  // namespace

namespace detail {

ListText::ListText(size_t reserve) {
    out_.reserve(reserve);
    out_ = kHead;
    out_ += "<settings>\n";
}

void ListText::add(std::string_view id, std::string_view file_path) {
    ++entries_;
    append_entry(out_, id, file_path);
}

std::string ListText::finish() && {
    if (entries_ == 0) {
        out_.resize(std::strlen(kHead));
        out_ += "<settings/>\n";
    } else {
        out_ += "</settings>\n";
    }
    return std::move(out_);
}

}  // namespace detail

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

}  // namespace vessik::list
