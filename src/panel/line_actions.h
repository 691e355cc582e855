#pragma once
// What a line does when pressed or keyed: for the panel's own handlers, inside
// the failure boundary.

#include <QString>
#include <cstddef>
#include <cstdint>

class QLabel;

namespace vessik {

// Hands path to the desktop shell.
void open(const QString& path);

// Takes the line of label off the panel, then every entry for path out of the
// list; the panel then shows the list as saved. When the list cannot be saved
// the line comes back where it was.
void delete_entry(QLabel* label, const QString& path);

// Moves the line of label, which shows path, by places (down when positive), no
// further than either end, at once, then saves the move; at an end nothing moves.
// Focus stays with the line it was on. When the move cannot be saved the line goes
// back where it was.
void move_entry(QLabel* label, const QString& path, std::ptrdiff_t by);

// How far a move to the top or the bottom goes: past either end of any list.
inline constexpr std::ptrdiff_t kToTheEnd = PTRDIFF_MAX;

}  // namespace vessik
