#include "panel/line_move.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "list/move.h"
#include "panel/key_line.h"
#include "panel/line_actions.h"
#include "panel/notice.h"
#include "panel/shown.h"

namespace vessik {
namespace {

// Where line i of the list went when the line at from moved to to.
size_t after_move(size_t i, size_t from, size_t to) {
    if (i == from) return to;
    if (from < i && i <= to) return i - 1;
    if (to <= i && i < from) return i + 1;
    return i;
}

}  // namespace

void move_shown_line(QLabel* label, const QString& path, std::ptrdiff_t by) {
    const size_t count = line_count();
    const size_t from = line_of(label);
    if (from >= count || line_path(from) != path) return;  // off the panel already
    // -(by + 1) + 1 is -by, without overflow at the least ptrdiff_t.
    const size_t to = by < 0 ? from - std::min(from, static_cast<size_t>(-(by + 1)) + 1)
                             : std::min(count - 1, from + static_cast<size_t>(by));
    if (to == from) return;
    list::EntryAt entry{path.toStdString(), 0, 0};
    list::PathList lines;
    for (size_t i = 0; i < count; ++i) {
        const QString p = line_path(i);
        if (p == path) {
            entry.nth += i < from ? 1 : 0;
            ++entry.of;
        }
    }
    // The new order: the line taken out at from and put in at to.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    list::move_one(order.begin(), from, to);
    for (const size_t i : order) lines.push_back(line_path(i).toStdString());

    QPointer<KeyLine> had = qobject_cast<KeyLine*>(QApplication::focusWidget());
    const size_t focused = had ? line_of(had) : count;
    const bool marked = had && had->keyboard_focused();
    // Focus on the entry it was on, wherever the move put it; the moved line is
    // brought into sight, another is left where it is.
    auto refocus = [&](size_t moved_to) {
        if (focused >= count) return;
        const bool moved = focused == from;
        const size_t at = moved ? moved_to : after_move(focused, from, moved_to);
        QLabel* row = moved ? line_into_sight(at) : line_label(at);
        if (row && row != QApplication::focusWidget()) row->setFocus(marked ? Qt::TabFocusReason : Qt::OtherFocusReason);
    };
    list::Moved saved;
    try {
        show_then_save(std::move(lines), [&]() -> list::Snapshot {
            saved = list::move_entry(entry, static_cast<std::ptrdiff_t>(to) - static_cast<std::ptrdiff_t>(from));
            return saved;
        });
    } catch (...) {
        refocus(from);
        throw;
    }
    refocus(saved.at);
    // A line moved from the keyboard may go out of sight or far: where it went is
    // said, and screen readers hear it as a notification.
    if (focused == from && marked && panel()) {
        const QString place = QCoreApplication::translate("vessik", "moved to %1 of %2");
        show_notice(*panel(), place.arg(saved.at + 1).arg(line_count()), Notice::brief);
    }
}

}  // namespace vessik
