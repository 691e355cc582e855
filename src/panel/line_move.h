#pragma once
// Moving a line: at once on the panel, then in the list; focus with its line.

#include <QString>
#include <cstddef>

class QLabel;

namespace vessik {

// What move_entry does (see line_actions.h), for the list the lines are on.
void move_shown_line(QLabel* label, const QString& path, std::ptrdiff_t by);

}  // namespace vessik
