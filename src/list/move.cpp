#include "list/move.h"

#include <algorithm>
#include <vector>

namespace vessik::list {
namespace {

std::vector<std::string> args_of(MoveRefused::Why why, const EntryAt& entry, size_t held, const std::string& file) {
    if (why == MoveRefused::Why::gone) return {entry.path, file};
    return {entry.path, file, std::to_string(held), std::to_string(entry.of)};
}

}  // namespace

MoveRefused::MoveRefused(Why w, const EntryAt& entry, size_t now_held, const std::string& file)
    : Error(w == Why::gone ? FailureKind::move_gone : FailureKind::move_ambiguous, args_of(w, entry, now_held, file)), why(w), path(entry.path), shown(entry.of), held(now_held) {}

Moved move_entry(const EntryAt& entry, std::ptrdiff_t by, const std::string& file) {
    Moved out;
    static_cast<Snapshot&>(out) = rewrite_entries(
        [&](std::vector<Entry>& entries) {
            std::vector<size_t> same;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].file_path == entry.path) same.push_back(i);
            if (same.empty()) throw MoveRefused(MoveRefused::Why::gone, entry, 0, file);
            // Entries of one path differ only by place: with as many as the panel showed,
            // the nth is the line's; another count may have shifted them.
            if (same.size() != entry.of || entry.nth >= same.size())
                throw MoveRefused(MoveRefused::Why::ambiguous, entry, same.size(), file);
            const size_t from = same[entry.nth];
            const size_t to = by < 0 ? from - std::min(from, static_cast<size_t>(-by))
                                     : std::min(entries.size() - 1, from + static_cast<size_t>(by));
            out.at = to;
            move_one(entries.begin(), from, to);
        },
        file);
    return out;
}

}  // namespace vessik::list
