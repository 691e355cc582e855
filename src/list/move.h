#pragma once
// Moving one entry of the list to another place: the fourth change beside the
// read, the removal and the addition. The file keeps its format, every entry
// its id and its path.

#include <algorithm>
#include <cstddef>
#include <string>

#include "list/listfile.h"

namespace vessik::list {

// Which entry a line shows: its FilePath, and which of the entries with that path
// it is (0 the first) among as many as the panel shows.
struct EntryAt {
    std::string path;
    size_t nth = 0;
    size_t of = 1;
};

// Why a move was refused, with what a message needs: move_gone (the path, the file)
// or move_ambiguous (the path, the file, how many it holds now, how many were shown).
struct MoveRefused : Error {
    enum class Why {
        gone,       // the list no longer holds the path
        ambiguous,  // it holds the path another number of times: which entry is meant cannot be told
    };
    MoveRefused(Why why, const EntryAt& entry, size_t now_held, const std::string& file);
    Why why;
    std::string path;
    size_t shown;  // how many entries of the path the panel showed
    size_t held;   // and how many the list holds now
};

// Rewrites the list, read afresh under its lock, with that entry `by` places further
// down (up when negative), no further than either end; the others keep their order.
// Refused, nothing written, when the entry cannot be told in the list as it is now.
// Returns what it wrote, and the place the entry is at in it.
struct Moved : Snapshot {
    size_t at = 0;
};
// Takes the element at `from` out and puts it in at `to`, the others keeping their order.
template <class It>
void move_one(It begin, size_t from, size_t to) {
    const auto at = [&](size_t i) { return begin + static_cast<std::ptrdiff_t>(i); };
    if (to < from)
        std::rotate(at(to), at(from), at(from + 1));
    else
        std::rotate(at(from), at(from + 1), at(to + 1));
}

Moved move_entry(const EntryAt& entry, std::ptrdiff_t by, const std::string& file = kFileName);

}  // namespace vessik::list
