#pragma once
// What a line asks of the list it is on. A line knows only its own path; the one
// place that knows the list answers, behind LineList, so the lines, their keys,
// drags and screen-reader objects need nothing above them.

#include <QString>
#include <cstddef>
#include <cstdint>

class QLabel;
class QWidget;

namespace vessik {

// The list the lines are on, as its lines see it. Each call runs inside the caller's
// failure boundary.
class LineList {
public:
    virtual QWidget* window() const = 0;
    virtual size_t count() const = 0;
    virtual QString path(size_t index) const = 0;
    virtual size_t index_of(const QLabel* label) const = 0;
    virtual QLabel* label(size_t index) const = 0;
    virtual QLabel* into_sight(size_t index) = 0;
    virtual void scroll(std::ptrdiff_t by) = 0;
    virtual void open(const QString& path) = 0;
    virtual void remove(QLabel* label, const QString& path) = 0;
    virtual void move(QLabel* label, const QString& path, std::ptrdiff_t by) = 0;

protected:
    ~LineList() = default;
};

// The list the calls below go to from now on; until one is set there are no lines.
void set_line_list(LineList* list);

// The panel's window, or null while there is none.
QWidget* panel();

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

// Moves the column, not the lines, by lines (up when negative), no further than the
// first line at the top or the last wholly in sight at the bottom.
void scroll_column(std::ptrdiff_t by);

}  // namespace vessik
