#include "panel/key_line.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "failure/boundary.h"
#include "panel/colours.h"
#include "panel/line_actions.h"
#include "panel/line_name.h"

namespace vessik {
namespace {

bool is_keyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

// Focus that leaves with the window or for the line's menu comes back to the line.
bool comes_back(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

KeyLine::KeyLine(QWidget* parent) : QLabel(parent) {
    // Tab only: a press never moves focus, so the mouse sees the panel as before.
    setFocusPolicy(Qt::TabFocus);
}

namespace {

// [quirk: Qt] QLabel gives a label that can take focus a rich-text document of
// its own (QWidgetTextControl), made again on every setText and when polished:
// most of what a line costs at start-up, and in Qt's Windows styles 2 px of
// height a plain label does not have. A line is plain text and takes its own
// keys, so the label is told it takes no focus while it sets its text up.
class NoFocusWhile {
public:
    explicit NoFocusWhile(QWidget* w) : w_(w), was_(w->focusPolicy()) { w_->setFocusPolicy(Qt::NoFocus); }
    NoFocusWhile(const NoFocusWhile&) = delete;
    NoFocusWhile& operator=(const NoFocusWhile&) = delete;
    ~NoFocusWhile() { w_->setFocusPolicy(was_); }

private:
    QWidget* w_;
    Qt::FocusPolicy was_;
};

}  // namespace

void KeyLine::show_text(const QString& text) {
    const NoFocusWhile plain(this);
    setText(text);
}

bool KeyLine::event(QEvent* e) {
    if (e->type() != QEvent::Polish) return QLabel::event(e);
    const NoFocusWhile plain(this);
    return QLabel::event(e);
}

QString KeyLine::focus_text() const {
    // Its end, the name, stays in sight: a path wider than the panel is cut at the front.
    const QWidget* panel = parentWidget();
    const int room = (panel ? panel->width() : width()) - 2 * margin() - 2 * frameWidth() - 2;
    return fontMetrics().elidedText(path(), Qt::ElideLeft, qMax(room, 0));
}

namespace {

// How far Ctrl+Shift with key moves a line; 0 for no move.
std::ptrdiff_t move_of(int key, Qt::KeyboardModifiers mods) {
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier)) return 0;
    switch (key) {
    case Qt::Key_Up: return -1;
    case Qt::Key_Down: return 1;
    case Qt::Key_Home: return -kToTheEnd;
    case Qt::Key_End: return kToTheEnd;
    default: return 0;
    }
}

}  // namespace

void KeyLine::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    // The keypad's Enter and Delete are a screen reader's (Orca's Where Am I is keypad Enter):
    // one that reaches the panel while the screen reader is busy opens and removes nothing.
    if ((e->modifiers() & Qt::KeypadModifier) && (key == Qt::Key_Enter || key == Qt::Key_Delete))
        return QLabel::keyPressEvent(e);
    static const QList<int> plain_keys{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space,  Qt::Key_Delete,
                                       Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Home,   Qt::Key_End,
                                       Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Menu};
    const bool menu = (key == Qt::Key_Menu && !mods) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
    // Type-ahead takes what the key types, Shift included; a space typed after
    // other letters is part of a name.
    const QString typed = (mods & ~Qt::ShiftModifier) ? QString() : e->text();
    const bool types = !typed.isEmpty() && typed[0].isPrint() &&
                       (key != Qt::Key_Space || (!typed_.isEmpty() && typed_timer_.isValid() &&
                                                 typed_timer_.elapsed() < kTypeAheadMs));
    const std::ptrdiff_t move = move_of(key, mods);
    if (!menu && !types && !move && (mods || !plain_keys.contains(key))) return QLabel::keyPressEvent(e);
    e->accept();
    // Focus shows from the first key on; that key acts on the line a screen
    // reader announced as the window was activated.
    if (!marked_) reveal();
    if (menu) return open_menu(mapToGlobal(rect().bottomLeft()));
    if (move) return move_line(move);
    if (types) return type_ahead(typed);
    const size_t count = line_count();
    const size_t at = line_of(this);
    // A panel's height of lines, as far as this line's height tells.
    const size_t page = static_cast<size_t>(qMax(1, (parentWidget() ? parentWidget()->height() : height()) /
                                                     qMax(1, height())));
    switch (key) {
    case Qt::Key_Up: return move_focus(false, false);
    case Qt::Key_Down: return move_focus(true, false);
    case Qt::Key_Home: return focus_line(0, Qt::BacktabFocusReason);
    case Qt::Key_End: return focus_line(count - 1, Qt::TabFocusReason);
    case Qt::Key_PageUp: return focus_line(at >= count ? 0 : at - std::min(at, page), Qt::BacktabFocusReason);
    case Qt::Key_PageDown: return focus_line(std::min(count - 1, at + page), Qt::TabFocusReason);
    case Qt::Key_Delete: return remove_line();
    default: return open_line();
    }
}

// As file managers do: letters typed in quick succession find the next line
// whose name starts with them; one letter typed again goes on to the next such line.
void KeyLine::type_ahead(const QString& typed) {
    if (!typed_timer_.isValid() || typed_timer_.elapsed() >= kTypeAheadMs) typed_.clear();
    typed_timer_.start();
    typed_ += typed;
    const bool one_letter = typed_.count(typed_[0]) == typed_.size();
    const QString wanted = one_letter ? typed_.left(1) : typed_;
    const size_t count = line_count();
    const size_t at = line_of(this);
    if (at >= count) return;
    // A longer prefix may still be this line's; one letter goes on from here.
    const size_t from = one_letter ? at + 1 : at;
    for (size_t i = 0; i < count; ++i) {
        const size_t line = (from + i) % count;
        if (accessible_name(line_path(line)).startsWith(wanted, Qt::CaseInsensitive)) {
            // Focus moves on; the letters typed so far go with it.
            const QString so_far = typed_;
            const QElapsedTimer when = typed_timer_;
            if (line != at) focus_line(line, line > at ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (auto* now = qobject_cast<KeyLine*>(QApplication::focusWidget()); now && now != this) {
                now->typed_ = so_far;
                now->typed_timer_ = when;
            }
            return;
        }
    }
}

void KeyLine::open_menu(const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("vessik-line-menu"));
    // The line the menu was opened for: if it is off the panel by the time a
    // choice is made, the choice acts on nothing.
    const QString p = path();
    QPointer<KeyLine> self(this);
    auto still = [self, p] { return self && !self->isHidden() && self->path() == p; };
    menu->addAction(QCoreApplication::translate("Line", "Open"), this, [this, still] {
        if (still()) open_line();
    });
    menu->addAction(QCoreApplication::translate("Line", "Remove"), this, [this, still] {
        if (still()) remove_line();
    });
    menu->addSeparator();
    // Greyed where they cannot act: a line at an end goes no further.
    const size_t line = line_of(this), count = line_count();
    const bool up = line > 0 && line < count, down = line + 1 < count;
    const struct {
        const char* text;
        std::ptrdiff_t by;
        bool can;
    } moves[] = {{QT_TR_NOOP("Move up"), -1, up},
                 {QT_TR_NOOP("Move down"), 1, down},
                 {QT_TR_NOOP("Move to top"), -kToTheEnd, up},
                 {QT_TR_NOOP("Move to bottom"), kToTheEnd, down}};
    for (const auto& m : moves) {
        const std::ptrdiff_t by = m.by;
        menu->addAction(tr(m.text), this, [this, still, by] {
            if (still()) move_line(by);
        })->setEnabled(m.can);
    }
    menu->popup(at);
}

void KeyLine::open_line() {
    const QString p = path();
    guarded([&] { open(p); });
}

void KeyLine::remove_line() {
    // Taken now: a row's path changes as lines move up.
    const QString p = path();
    guarded([&] { delete_entry(this, p); });
}

void KeyLine::move_line(std::ptrdiff_t by) {
    const QString p = path();
    guarded([&] { move_entry(this, p, by); });
}

void KeyLine::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    marked_ = is_keyboard(e->reason()) || (comes_back(e->reason()) && mark_on_return_);
    mark_on_return_ = false;
    if (marked_) guarded([this] { show_text(focus_text()); });
    update();
}

void KeyLine::focusOutEvent(QFocusEvent* e) {
    QLabel::focusOutEvent(e);
    const bool was = marked_;
    marked_ = false;
    // A menu's popup can take focus twice: the second must not forget the first.
    mark_on_return_ = comes_back(e->reason()) && (was || mark_on_return_);
    if (was && !underMouse()) guarded([this] { show_name(); });
    update();
}

void KeyLine::paintEvent(QPaintEvent* e) {
    if (marked_) {
        // The style's own frame can be too faint to see (1.66:1 in Fusion's light
        // palette). Drawn before the text, so letters that reach the edge stay whole.
        QPainter painter(this);
        painter.setPen(QPen(current_colours().focus, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QLabel::paintEvent(e);
}

bool KeyLine::focusNextPrevChild(bool next) {
    // A line being hidden is off the panel: the panel puts focus on the line
    // that takes its place once the list is shown again.
    if (isHidden()) return true;
    move_focus(next, true);
    return true;
}

void KeyLine::reveal() {
    marked_ = true;
    guarded([this] { show_text(focus_text()); });
    update();
}

void KeyLine::move_focus(bool next, bool wrap) {
    const size_t count = line_count();
    const size_t at = line_of(this);
    if (at >= count) return;
    size_t to = 0;
    if (next)
        to = at + 1 < count ? at + 1 : (wrap ? 0 : count);
    else
        to = at > 0 ? at - 1 : (wrap ? count - 1 : count);
    if (to >= count) return;
    focus_line(to, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void KeyLine::focus_line(size_t to, Qt::FocusReason reason) {
    if (to >= line_count()) return;
    guarded([&] {
        // The column moves rather than focus leave the lines in sight. Each line
        // in sight has a row of its own, so focus moves to another object, which
        // a screen reader announces.
        auto* line = qobject_cast<KeyLine*>(line_into_sight(to));
        if (line && line != this) line->setFocus(reason);
    });
}

}  // namespace vessik
