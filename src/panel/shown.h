#pragma once
// What the panel shows: the list as last read or written, one row per line that
// can be in sight, and focus kept with its entry across changes.

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "list/listfile.h"

class QLabel;
class QWidget;

namespace vessik {

// The window rows are made on from now on; null once it is gone.
void show_on(QWidget* window);
QWidget* shown_window();
// Forgets what was shown and what the file was: the next list read is all new.
void forget_shown();

// Which version of the file the panel shows, and whether the file reads now.
struct ShownFile {
    list::Stamp stamp;    // the version last read or written
    std::string invalid;  // why the file on disk cannot be read now; empty while it can
    std::optional<list::Stamp> failed_once;  // a version that did not read on the last look
};
ShownFile& shown_file();

// The lines shown, as the list holds them.
const list::PathList& shown_lines();

// Shows snapshot's lines, and takes its stamp as the version shown.
void show(list::Snapshot snapshot);
// Lays the rows out again, as after a change of the panel's height.
void lay_out();

// Runs change, which may change the lines under the panel, and keeps focus
// with its entry: on the entry itself while it is listed (the nearest of equal
// ones), else on the line now in its place or the new last line. Focus that
// moves goes to another row, so screen readers announce the line.
void keeping_focus(const std::function<void()>& change);

// A list the panel cannot read is never changed: throws why while it does not read.
void refuse_while_invalid();

// Shows lines in place of the panel's at once, then runs save, which changes the
// list and returns what it holds then, and shows that. When save throws, the lines
// as they were come back and the failure goes on. Refused while the list does not read.
void show_then_save(list::PathList lines, const std::function<list::Snapshot()>& save);

// The shown lines as LineList tells them to the lines (see line_actions.h).
namespace shown {
size_t count();
QString path(size_t index);
size_t index_of(const QLabel* label);
QLabel* label(size_t index);
QLabel* into_sight(size_t index);
void scroll(std::ptrdiff_t by);
}  // namespace shown

}  // namespace vessik
