#pragma once
// What a line does when pressed or keyed: for the panel's own handlers, inside
// the failure boundary.

#include <QString>

class QLabel;

namespace vessik {

// Hands path to the desktop shell.
void open(const QString& path);

// Takes the line of label off the panel, then every entry for path out of the
// list; the panel then shows the list as saved. When the list cannot be saved
// the line comes back where it was.
void delete_entry(QLabel* label, const QString& path);

}  // namespace vessik
