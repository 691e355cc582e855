#pragma once
// The panel: the program's one window, its entry labels and their actions.

#include <QString>
#include <memory>

#include "platform/drop_hook.h"

class QLabel;
class QWidget;

namespace vessik {

#ifdef _WIN32
inline constexpr QChar kSeparator = u'\\';
#else
inline constexpr QChar kSeparator = u'/';
#endif

// What a label shows: the text after the last separator; the whole path
// without one; empty when the path ends with one.
QString display_name(const QString& path, QChar separator = kSeparator);

// Creates the window with its built-in settings (title, icon from 1.ico,
// opacity, always on top, size and place). It is the program-wide panel until
// destroyed. Throws std::runtime_error when the icon cannot be loaded.
std::unique_ptr<QWidget> make_panel();
QWidget* panel();

// Adds a line for path at the bottom of the column. While it can be in sight it
// is an entry label with its four actions bound; below the bottom edge only its
// path is kept, and its label is made when lines move up or the panel grows.
// Returns the label, or null for a line that waits out of sight.
QLabel* make_entry_label(const QString& path);

// One label per saved entry, in list order.
void Readxml();

// Hands path to the desktop shell.
void open(const QString& path);

// Takes label off the panel for good (the lines below move up), then every entry
// for path out of the list.
void delete_entry(QLabel* label, const QString& path);

// The drop callback: each GBK path becomes a label and an entry, in order.
void dragged_files(const platform::DropPayload& payload);

}  // namespace vessik
