#include "panel/shown.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "panel/column.h"
#include "panel/entry_row.h"
#include "panel/key_line.h"
#include "panel/notice.h"

namespace vessik {
namespace {

QWidget* g_panel = nullptr;

// Only the lines that can be in sight have a row; the others cost their text alone.
struct Shown {
    list::PathList lines;
    size_t first = 0;  // the line in the top row
    ShownFile file;
};
Shown g_shown;

ColumnLayout& column() {
    if (!g_panel) throw std::logic_error("no panel to put the line on");
    return *static_cast<ColumnLayout*>(g_panel->layout());
}

QString line(size_t i) {
    const std::string_view p = g_shown.lines[i];
    return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
}

constexpr char kHintName[] = "vessik-empty-hint";
#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

QLabel* hint_label() { return g_panel->findChild<QLabel*>(kHintName, Qt::FindDirectChildrenOnly); }

// An empty panel says how to add to it; the hint is not a line, and goes with the first one.
// It takes focus, so a screen reader speaks it as the panel is activated and after the last
// line goes; focus on it goes to the first line when lines come.
void show_hint_when_empty() {
    auto* hint = hint_label();
    if (!g_shown.lines.empty()) {
        const bool had_focus = hint && hint->hasFocus();
        delete hint;
        if (had_focus)
            if (QLabel* first = shown::label(g_shown.first)) first->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!hint) {
        // Chinese Windows calls its file manager 文件资源管理器, Linux desktops 文件管理器.
        hint = new QLabel(kOnWindows ? QCoreApplication::translate("Panel", "Drop files here to add them, or copy them in a "
                                                                 "file manager and paste them here with Ctrl+V.", "Windows")
                                     : QCoreApplication::translate("Panel", "Drop files here to add them, or copy them in a "
                                                                 "file manager and paste them here with Ctrl+V.", "Linux"),
                          g_panel);
        hint->setObjectName(kHintName);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setMargin(12);
        hint->setFocusPolicy(Qt::TabFocus);
        // Drops and presses go to the panel beneath.
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (g_panel->isVisible()) hint->show();
    }
    const int h = hint->heightForWidth(g_panel->width());
    hint->setGeometry(0, (g_panel->height() - h) / 2, g_panel->width(), h);
}

}  // namespace

// Gives every row in sight its line, from g_shown.first down. A row keeps its
// line while the line is in sight, so a line that moves keeps its label, its
// hover and its focus, and a screen reader meets each line in sight as its own
// object; rows of lines gone from sight take the lines coming in, and rows are
// added while there is room and dropped past the last line.
void lay_out() {
    ColumnLayout& c = column();
    const int height = g_panel->height();
    // The lines that may come into sight, enough to fill the panel with rows of the least height.
    const int least = qMax(1, g_panel->fontMetrics().height());
    const size_t reach = std::min(g_shown.lines.size(), g_shown.first + static_cast<size_t>(c.count() + height / least + 1));
    QMultiHash<QString, EntryLabel*> kept;
    std::vector<EntryLabel*> free;
    QSet<QString> wanted;
    for (size_t i = g_shown.first; i < reach; ++i) wanted.insert(line(i));
    for (int i = 0; i < c.count(); ++i) {
        EntryLabel* row = c.row(i);
        if (wanted.contains(row->path()))
            kept.insert(row->path(), row);
        else
            free.push_back(row);
    }
    // A row's own line first, in column order, so equal paths keep their order.
    auto take_kept = [&](const QString& path) -> EntryLabel* {
        const QList<EntryLabel*> rows = kept.values(path);  // newest insertion first
        if (rows.isEmpty()) return nullptr;
        EntryLabel* row = rows.last();
        kept.remove(path, row);
        return row;
    };
    std::vector<EntryLabel*> order;
    size_t i = 0;
    int y = c.contentsRect().top();
    for (; g_shown.first + i < g_shown.lines.size() && y < height; ++i) {
        const QString path = line(g_shown.first + i);
        EntryLabel* row = take_kept(path);
        if (!row && !free.empty()) {
            row = free.front();
            free.erase(free.begin());
            row->set_path(path);
        }
        if (!row) {
            row = new EntryLabel(path, g_panel);
            c.addWidget(row);
            // On a panel already shown the layout would show it only on the next turn
            // of the event loop; until then screen readers and the pointer would miss it.
            if (g_panel->isVisible()) row->show();
        }
        order.push_back(row);
        y += row_size(row).height();
    }
    // Rows whose lines went out of sight and found no other line go.
    for (EntryLabel* row : kept) free.push_back(row);
    c.reorder(order);
    for (EntryLabel* row : free) {
        c.removeWidget(row);
        row->retire();
        row->hide();
        row->deleteLater();  // it may be the one whose press is being handled
    }
    show_hint_when_empty();
    if (QLabel* notice = shown_notice(*g_panel)) notice->raise();
    c.activate();
    // Rows keep their lines, so another row may now be under the pointer: a
    // move where the pointer is lets Qt tell the rows it left and entered.
    if (g_panel->underMouse()) {
        if (QWindow* window = g_panel->windowHandle()) {
            const QPointF global = QCursor::pos();
            const QPointF local = window->mapFromGlobal(global.toPoint());
            QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
        }
    }
    // The line showing its path is under the pointer still, or shows its name again.
    EntryLabel* hovered = hovered_line();
    if (hovered && (!g_panel->underMouse() || !hovered->isVisible() ||
                    !hovered->rect().contains(hovered->mapFromGlobal(QCursor::pos()))))
        hovered->unhover();
}

void show_on(QWidget* window) { g_panel = window; }

QWidget* shown_window() { return g_panel; }

void forget_shown() { g_shown = Shown(); }

ShownFile& shown_file() { return g_shown.file; }

const list::PathList& shown_lines() { return g_shown.lines; }

void show(list::Snapshot snapshot) {
    g_shown.lines = std::move(snapshot.paths);
    g_shown.file.stamp = snapshot.stamp;
    if (g_shown.first >= g_shown.lines.size()) g_shown.first = 0;
    lay_out();
}

void keeping_focus(const std::function<void()>& change) {
    QPointer<KeyLine> had = qobject_cast<KeyLine*>(QApplication::focusWidget());
    if (!had || !g_panel || column().indexOf(had) < 0) return change();
    const QString path = had->path();
    const size_t at = shown::index_of(had);
    const bool marked = had->keyboard_focused();
    auto refocus = [&] {
        if (!g_panel) return;
        if (g_shown.lines.empty()) {
            // The last line went: focus goes to the hint in its place, which a screen reader speaks.
            if (QLabel* hint = hint_label()) hint->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (had && !had->isHidden() && column().indexOf(had) >= 0 && had->path() == path && had->hasFocus()) return;
        size_t to = std::min(at, g_shown.lines.size() - 1);
        // Compared as the list holds them: a long list costs no text conversions.
        const QByteArray wanted = path.toUtf8();
        const std::string_view want(wanted.constData(), static_cast<size_t>(wanted.size()));
        size_t best = g_shown.lines.size();
        for (size_t i = 0; i < g_shown.lines.size(); ++i)
            if (g_shown.lines[i] == want && (best == g_shown.lines.size() || (i > at ? i - at : at - i) < (best > at ? best - at : at - best)))
                best = i;
        if (best < g_shown.lines.size()) to = best;
        if (QLabel* row = shown::into_sight(to)) row->setFocus(marked ? Qt::TabFocusReason : Qt::OtherFocusReason);
    };
    try {
        change();
    } catch (...) {
        refocus();
        throw;
    }
    refocus();
}

void refuse_while_invalid() {
    if (!g_shown.file.invalid.empty()) throw std::runtime_error(g_shown.file.invalid);
}

size_t shown::count() { return g_shown.lines.size(); }

QString shown::path(size_t index) { return index < g_shown.lines.size() ? line(index) : QString(); }

size_t shown::index_of(const QLabel* label) {
    const int row = g_panel ? column().indexOf(const_cast<QLabel*>(label)) : -1;
    return row < 0 ? shown::count() : g_shown.first + static_cast<size_t>(row);
}

QLabel* shown::label(size_t index) {
    if (!g_panel || index < g_shown.first || index >= g_shown.lines.size()) return nullptr;
    ColumnLayout& c = column();
    const size_t row = index - g_shown.first;
    return row < static_cast<size_t>(c.count()) ? c.row(static_cast<int>(row)) : nullptr;
}

QLabel* shown::into_sight(size_t index) {
    if (index >= g_shown.lines.size()) return nullptr;
    ColumnLayout& c = column();
    if (index < g_shown.first) {
        g_shown.first = index;
        lay_out();
    } else if (c.count() > 0 && index >= g_shown.first + static_cast<size_t>(c.count())) {
        // Far below (End, PageDown, type-ahead): one move of the column to where the line is
        // at the foot, as far as the rows' height tells, rather than a layout per line on the
        // way, each renaming every row for screen readers.
        const int h = qMax(1, row_size(c.row(0)).height());
        const size_t fit = static_cast<size_t>(qMax(1, g_panel->height() / h));
        g_shown.first = index + 1 > fit ? index + 1 - fit : 0;
        lay_out();
    }
    for (;;) {
        const int row = static_cast<int>(index - g_shown.first);
        int bottom = c.contentsRect().top();
        for (int i = 0; i <= row && i < c.count(); ++i) bottom += row_size(c.row(i)).height();
        // The top row is in sight as far as the panel's height allows.
        if (row < c.count() && (bottom <= g_panel->height() || row == 0)) return c.row(row);
        ++g_shown.first;
        lay_out();
    }
}

void show_then_save(list::PathList lines, const std::function<list::Snapshot()>& save) {
    refuse_while_invalid();
    std::swap(g_shown.lines, lines);  // lines now holds them as they were
    lay_out();
    try {
        show(save());
    } catch (...) {
        g_shown.lines = std::move(lines);
        lay_out();
        throw;
    }
}

void shown::scroll(std::ptrdiff_t by) {
    if (!g_panel || by == 0) return;
    if (by < 0) {
        const size_t up = std::min(g_shown.first, static_cast<size_t>(-by));
        if (up == 0) return;
        g_shown.first -= up;
        lay_out();
        return;
    }
    ColumnLayout& c = column();
    for (; by > 0; --by) {
        // The last line has a row and its bottom is in sight: the end.
        if (g_shown.first + static_cast<size_t>(c.count()) >= g_shown.lines.size()) {
            int bottom = c.contentsRect().top();
            for (int i = 0; i < c.count(); ++i) bottom += row_size(c.row(i)).height();
            if (bottom <= g_panel->height() || c.count() <= 1) return;
        }
        ++g_shown.first;
        lay_out();
    }
}


}  // namespace vessik
