#include "panel/entry_row.h"

#include <QCursor>
#include <QEvent>

#include "failure/boundary.h"
#include "panel/label_events.h"
#include "panel/line_name.h"
#include "panel/right_drag.h"

namespace vessik {
namespace {

EntryLabel* g_hovered = nullptr;

}  // namespace

EntryLabel* hovered_line() { return g_hovered; }

EntryLabel::EntryLabel(const QString& path, QWidget* parent) : KeyLine(parent), path_(path) {
    setTextFormat(Qt::PlainText);  // a file may be named like markup: show it as it is
    show_name();
    setCursor(Qt::PointingHandCursor);
}

void EntryLabel::set_path(const QString& path) {
    if (path == path_) return;
    path_ = path;
    if (keyboard_focused())
        show_text(focus_text());
    else if (hovered_)
        show_text(path_);
    else
        show_name();
}

EntryLabel::~EntryLabel() {
    if (g_hovered == this) g_hovered = nullptr;
}

void EntryLabel::retire() {
    retired_ = true;
    unhover();
}

void EntryLabel::unhover() {
    if (g_hovered == this) g_hovered = nullptr;
    if (!hovered_) return;
    hovered_ = false;
    guarded([this] { if (!keyboard_focused()) show_name(); });
}

bool EntryLabel::event(QEvent* e) {
    // The right button drags the line, or opens its menu on the release; a drag
    // whose line retired meanwhile still ends on its release.
    if (right_drag(this, e)) return true;
    switch (retired_ ? LabelAction::none : label_action(e)) {
    case LabelAction::left_press: open_line(); break;
    case LabelAction::middle_press: remove_line(); break;
    case LabelAction::right_press: break;  // the drag's, above
    case LabelAction::enter:
        // [quirk: Qt] after a drop the line it ended on may never be told the pointer
        // left (a pointer that jumps sends no motion in between): it is told now.
        if (g_hovered && g_hovered != this) g_hovered->unhover();
        g_hovered = this;
        hovered_ = true;
        guarded([this] { show_text(keyboard_focused() ? focus_text() : path_); });
        break;
    case LabelAction::leave: unhover(); break;
    case LabelAction::none: break;
    }
    return KeyLine::event(e);
}

void EntryLabel::show_name() {
    const QString name = display_name(path_);
    // [quirk: Qt] QLabel sizes text emptied by setText 0 px wide, where the pointer can
    // never reach it again; a cleared label keeps an empty label's size.
    if (name.isEmpty())
        clear();
    else
        show_text(name);
}

}  // namespace vessik
