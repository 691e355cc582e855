#include "panel/keyboard_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

#include "failure/boundary.h"
#include "panel/colours.h"
#include "panel/line_actions.h"
#include "panel/panel.h"

namespace vessik {
namespace {

// The panel's lines that can take focus, top to bottom.
QList<KeyLine*> lines_in_column(const QWidget* panel) {
    QList<KeyLine*> out;
    const QLayout* layout = panel ? panel->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto* line = qobject_cast<KeyLine*>(layout->itemAt(i)->widget()); line && !line->isHidden())
            out << line;
    return out;
}

bool is_keyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

}  // namespace

KeyLine::KeyLine(QWidget* parent) : QLabel(parent) {
    // Tab only: a press never moves focus, so the mouse sees the panel as before.
    setFocusPolicy(Qt::TabFocus);
}

// [quirk: Qt] Qt's Windows styles make a label that can take focus 2 px taller
// than a plain one; a line keeps the size of a plain label, as mouse users know
// it, measured on a plain label with its text and font.
QSize KeyLine::plain_hint(bool minimum) const {
    if (!plain_) plain_ = std::make_unique<QLabel>();
    plain_->setFont(font());
    plain_->setTextFormat(textFormat());
    // An empty line is a cleared label (see show_name), which keeps an empty label's size.
    if (text().isEmpty())
        plain_->clear();
    else
        plain_->setText(text());
    return minimum ? plain_->minimumSizeHint() : plain_->sizeHint();
}

QSize KeyLine::sizeHint() const { return plain_hint(false); }
QSize KeyLine::minimumSizeHint() const { return plain_hint(true); }

void KeyLine::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() & ~Qt::KeypadModifier) return QLabel::keyPressEvent(e);
    const int key = e->key();
    const bool ours = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
                      key == Qt::Key_Delete || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!ours) return QLabel::keyPressEvent(e);
    e->accept();
    // Focus nobody has seen yet: the first key shows where it is rather than act on a line unseen.
    if (!marked_) return reveal();
    switch (key) {
    case Qt::Key_Up: return move_focus(false, false);
    case Qt::Key_Down: return move_focus(true, false);
    case Qt::Key_Delete: return remove_line();
    default: return open_line();
    }
}

void KeyLine::open_line() {
    const QString p = path();
    guarded([&] { open(p); }, Report::stderr_only);
}

void KeyLine::remove_line() {
    // Taken now: a row's path changes as lines move up.
    const QString p = path();
    guarded([&] { delete_entry(this, p); });
}

void KeyLine::focusInEvent(QFocusEvent* e) {
    QLabel::focusInEvent(e);
    marked_ = is_keyboard(e->reason()) || (e->reason() == Qt::ActiveWindowFocusReason && mark_on_return_);
    mark_on_return_ = false;
    if (marked_) guarded([this] { setText(path()); });
    update();
}

void KeyLine::focusOutEvent(QFocusEvent* e) {
    QLabel::focusOutEvent(e);
    const bool was = marked_;
    marked_ = false;
    mark_on_return_ = was && e->reason() == Qt::ActiveWindowFocusReason;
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
    if (isHidden()) {
        // Qt moves focus off a line being hidden, that is, removed: to the line
        // that moved up into its place, or the new last one.
        const QList<KeyLine*> lines = lines_in_column(parentWidget());
        KeyLine* heir = lines.isEmpty() ? nullptr : lines.last();
        for (KeyLine* line : lines)
            if (line->geometry().top() >= geometry().top()) {
                heir = line;
                break;
            }
        if (heir) heir->setFocus(marked_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
        return heir != nullptr;
    }
    if (hasFocus() && !marked_)
        reveal();
    else
        move_focus(next, true);
    return true;
}

void KeyLine::reveal() {
    marked_ = true;
    guarded([this] { setText(path()); });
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
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    guarded([&] {
        // The column moves rather than focus leave the lines in sight; the line
        // may then be this very row, showing its new path.
        auto* line = qobject_cast<KeyLine*>(line_into_sight(to));
        if (!line) return;
        if (line != this) return line->setFocus(reason);
        QAccessibleEvent focus(this, QAccessible::Focus);  // a screen reader reads the new line
        QAccessible::updateAccessibility(&focus);
    });
}

QString accessible_name(const QString& path) {
    // A folder saved with a trailing separator shows nothing; a button needs a name.
    const QString name = display_name(path);
    return name.isEmpty() ? path : name;
}

QString remove_action() { return QStringLiteral("Remove"); }

namespace {

// A line as assistive technology sees it: a button named as it shows at rest,
// described by its whole path (which tells equal names apart), with the
// actions of its two presses.
class LineAccessible : public QAccessibleWidget {
public:
    explicit LineAccessible(KeyLine* line) : QAccessibleWidget(line, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: return accessible_name(line()->path());
        case QAccessible::Description: return line()->path();
        default: return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        return QStringList{pressAction(), remove_action()} + QAccessibleWidget::actionNames();
    }
    QString localizedActionName(const QString& action) const override {
        if (action == pressAction()) return QStringLiteral("Open");
        if (action == remove_action()) return QStringLiteral("Remove");
        return QAccessibleWidget::localizedActionName(action);
    }
    QString localizedActionDescription(const QString& action) const override {
        if (action == pressAction()) return QStringLiteral("Opens it as the file manager would");
        if (action == remove_action()) return QStringLiteral("Takes it off the panel and out of the list");
        return QAccessibleWidget::localizedActionDescription(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Return")};
        if (action == remove_action()) return {QStringLiteral("Delete")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
    void doAction(const QString& action) override {
        KeyLine* l = line();
        if (l->isHidden()) return;  // on its way off the panel: it acts on nothing more
        if (action == pressAction())
            l->open_line();
        else if (action == remove_action())
            l->remove_line();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    KeyLine* line() const { return static_cast<KeyLine*>(widget()); }
};

QAccessibleInterface* make_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(KeyLine::staticMetaObject.className()))
        return new LineAccessible(static_cast<KeyLine*>(object));
    // The notice at the panel's foot is an alert: shown, screen readers speak it
    // at once (Qt's Alert event alone does not reach AT-SPI).
    if (class_name == QLatin1String("QLabel") && object->objectName() == QLatin1String("vessik-notice"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    // A bare top-level widget, the panel, is a window (Qt's default would call it a client area).
    if (class_name == QLatin1String("QWidget") && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

void install_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(make_accessible);
        return true;
    }();
    (void)installed;
}

}  // namespace vessik
