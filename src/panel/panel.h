#pragma once
// The panel: the program's one window, its entry labels and their actions.

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "list/listfile.h"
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

// One line per saved entry, in list order. Only the lines that can be in sight
// get a label; the paths of the rest are kept until they come into sight.
void Readxml();

// Shows the list again when the file changed since the panel last read or
// wrote it (another program or panel, an editor). A list that no longer reads,
// still so on a look kFollowMs later (an editor writing in place empties it for
// a moment), leaves the lines as they were, says why on the panel until it reads
// again, and refuses every change until then.
void follow_the_file();
// From now on the panel looks at the file whenever the system says it or its
// folder changed; where the system cannot tell, every kSlowFollowMs.
void start_following();
// How long a version that did not read is given to be written whole.
inline constexpr int kFollowMs = 300;
// How often the panel looks at a file the system cannot watch for it.
inline constexpr int kSlowFollowMs = 3000;

// The number of lines, in sight or not.
size_t line_count();
// The path of line index (0 is the list's first), in sight or not.
QString line_path(size_t index);
// Which line (0 is the list's first) label shows, or line_count() for none.
size_t line_of(const QLabel* label);
// Moves the column, not the lines, so that line index is wholly in sight, and
// returns its label (null past the last line).
QLabel* line_into_sight(size_t index);
// The label of line index where it has one (it can be in sight), else null; moves nothing.
QLabel* line_label(size_t index);

// Shows lines in place of the panel's at once, then runs save, which changes the
// list and returns what it holds then, and shows that. When save throws, the lines
// as they were come back and the failure goes on. Refused while the list does not read.
void show_then_save(list::PathList lines, const std::function<list::Snapshot()>& save);

// Moves the column, not the lines, by lines (up when negative), no further than the
// first line at the top or the last wholly in sight at the bottom.
void scroll_column(std::ptrdiff_t by);

// The drop callback: the GBK paths are added to the list in one rewrite, then
// shown. A drop that cannot be saved shows nothing.
void dragged_files(const platform::DropPayload& payload);

// Throws the reason a dropped path (UTF-8) cannot be added now.
void check_addable(const std::string& path);

}  // namespace vessik
