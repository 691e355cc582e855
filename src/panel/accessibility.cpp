#include "panel/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <climits>

#include "panel/key_line.h"
#include "panel/line_actions.h"
#include "panel/line_name.h"

namespace vessik {

QString remove_action() { return QStringLiteral("Remove"); }

namespace {

QAccessibleInterface* list_of_lines(const QWidget* panel);

// A line as assistive technology sees it: an item of the panel's list, named
// as it shows at rest, described by its whole path (which tells equal names
// apart), with the actions of its two presses.
class LineAccessible : public QAccessibleWidget {
public:
    explicit LineAccessible(KeyLine* line) : QAccessibleWidget(line, QAccessible::ListItem) {}

    QAccessibleInterface* parent() const override {
        if (QAccessibleInterface* list = list_of_lines(line()->parentWidget())) return list;
        return QAccessibleWidget::parent();
    }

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
        if (action == pressAction()) return QCoreApplication::translate("Line", "Open");
        if (action == remove_action()) return QCoreApplication::translate("Line", "Remove");
        return QAccessibleWidget::localizedActionName(action);
    }
    QString localizedActionDescription(const QString& action) const override {
        if (action == pressAction()) return QCoreApplication::translate("Line", "Opens it as the file manager would");
        if (action == remove_action()) return QCoreApplication::translate("Line", "Takes it off the panel and out of the list");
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

// A line with no row (out of sight): it only holds its place, so that the count
// and each line's position are the whole list's. It names the line at that
// place now; its actions are reached by bringing the line into sight.
class PlaceAccessible : public QAccessibleInterface {
public:
    PlaceAccessible(QAccessibleInterface* list, size_t index) : list_(list), index_(index) {}
    bool isValid() const override { return list_->isValid() && index_ < line_count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_->window(); }
    QAccessibleInterface* parent() const override { return list_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return accessible_name(line_path(index_));
        if (t == QAccessible::Description) return line_path(index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        s.offscreen = true;
        s.focusable = true;
        return s;
    }
    size_t index() const { return index_; }

private:
    QAccessibleInterface* list_;
    size_t index_;
};

// The panel's lines as one list: its children are the whole list's lines, in
// order, so a screen reader counts them all and tells a line's position ("3 of
// 500") from the line's place in the list, whichever lines are in sight. A line
// in sight is its row's own object; the others are places.
class ListAccessible : public QAccessibleInterface {
public:
    explicit ListAccessible(QWidget* panel) : panel_(panel) {}
    ~ListAccessible() override {
        for (QAccessible::Id id : std::as_const(places_)) QAccessible::deleteAccessibleInterface(id);
    }
    bool isValid() const override { return panel_ && panel_ == panel(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return panel_ ? panel_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return panel_ ? QAccessible::queryAccessibleInterface(panel_) : nullptr;
    }
    int childCount() const override {
        return isValid() ? static_cast<int>(std::min<size_t>(line_count(), INT_MAX)) : 0;
    }
    QAccessibleInterface* child(int i) const override {
        if (i < 0 || i >= childCount()) return nullptr;
        const size_t at = static_cast<size_t>(i);
        if (QLabel* row = line_label(at)) return QAccessible::queryAccessibleInterface(row);
        // One object per place, made as it is first asked for.
        if (const QAccessible::Id id = places_.value(at)) return QAccessible::accessibleInterface(id);
        auto* place = new PlaceAccessible(const_cast<ListAccessible*>(this), at);
        places_.insert(at, QAccessible::registerAccessibleInterface(place));
        return place;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !isValid()) return -1;
        size_t at = line_count();
        if (auto* row = qobject_cast<const QLabel*>(child->object()))
            at = line_of(row);
        else if (auto* place = dynamic_cast<const PlaceAccessible*>(child); place && place->parent() == this)
            at = line_label(place->index()) ? line_count() : place->index();
        return at < line_count() && at <= INT_MAX ? static_cast<int>(at) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!isValid()) return nullptr;
        for (auto* row : panel_->findChildren<KeyLine*>(Qt::FindDirectChildrenOnly)) {
            QAccessibleInterface* line = QAccessible::queryAccessibleInterface(row);
            if (row->isVisible() && line_of(row) < line_count() && line->rect().contains(x, y)) return line;
        }
        return nullptr;
    }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QAccessibleInterface* window = parent();
        return window ? window->rect() : QRect();
    }
    // Orca counts a list's items one by one as focus enters it, asking each for its
    // role over the bus: 0.6 s at 1,000 lines, 89 s at 100,000. A longer list is a
    // group of lines, which it does not count; each line keeps its position and the count.
    QAccessible::Role role() const override {
        return line_count() > kListedLines ? QAccessible::Grouping : QAccessible::List;
    }
    QAccessible::State state() const override { return {}; }

private:
    QPointer<QWidget> panel_;
    mutable QHash<size_t, QAccessible::Id> places_;
};

// The panel's window: its lines are one list, its other parts (the notice, the
// empty panel's hint) follow it.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
    ~PanelAccessible() override {
        if (list_id_) QAccessible::deleteAccessibleInterface(list_id_);
    }
    // Null for a window that is not the panel.
    QAccessibleInterface* list() const {
        if (widget() != panel()) return nullptr;
        if (!list_id_) list_id_ = QAccessible::registerAccessibleInterface(new ListAccessible(widget()));
        return QAccessible::accessibleInterface(list_id_);
    }
    int childCount() const override { return (list() ? 1 : 0) + static_cast<int>(parts().size()); }
    QAccessibleInterface* child(int i) const override {
        QAccessibleInterface* lines = list();
        if (lines && i == 0) return lines;
        const QList<QWidget*> others = parts();
        i -= lines ? 1 : 0;
        return i >= 0 && i < others.size() ? QAccessible::queryAccessibleInterface(others[i]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* lines = list();
        if (!child) return -1;
        if (lines && child == lines) return 0;
        const qsizetype at = parts().indexOf(qobject_cast<QWidget*>(child->object()));
        return at < 0 ? -1 : static_cast<int>(at) + (lines ? 1 : 0);
    }

private:
    // The child widgets Qt would list, but the lines.
    QList<QWidget*> parts() const {
        QList<QWidget*> out;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !qobject_cast<KeyLine*>(w)) out << w;
        }
        return out;
    }

    mutable QAccessible::Id list_id_ = 0;
};

QAccessibleInterface* list_of_lines(const QWidget* panel) {
    auto* window = dynamic_cast<PanelAccessible*>(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(panel)));
    return window ? window->list() : nullptr;
}

QAccessibleInterface* make_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(KeyLine::staticMetaObject.className()))
        return new LineAccessible(static_cast<KeyLine*>(object));
    // The notice at the panel's foot is a notification: screen readers speak one
    // as it shows (Orca leaves an alert unspoken, and Qt's Alert event never
    // reaches AT-SPI).
    if (class_name == QLatin1String("QLabel") && object->objectName() == QLatin1String("vessik-notice"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    // A bare top-level widget, the panel, is a window (Qt's default would call it a client area).
    if (class_name == QLatin1String("QWidget") && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
        return new PanelAccessible(static_cast<QWidget*>(object));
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
