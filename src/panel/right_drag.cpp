#include "panel/right_drag.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "failure/boundary.h"
#include "panel/colours.h"
#include "panel/key_line.h"
#include "panel/line_actions.h"

namespace vessik {
namespace {

constexpr char kMarkName[] = "vessik-move-mark";
constexpr int kMarkHeight = 2;

// One pointer, one drag at a time.
struct Drag {
    enum class State { idle, pressed, moving, given_up } state = State::idle;
    QPointer<KeyLine> line;
    QString path;
    QPoint start;                // where the press was, on the screen
    size_t target = 0;           // the line whose place it would take
    QPointer<QFrame> mark;       // made for the drag only, so that it is no part of the panel at rest
    QPointer<QObject> escape;    // the filter that hears Escape while the line moves
};
Drag g_drag;

void end_moving() {
    delete g_drag.mark;
    // Ended from inside the filter itself, which must outlive its own call.
    if (g_drag.escape) {
        qApp->removeEventFilter(g_drag.escape);
        g_drag.escape->deleteLater();
    }
    if (g_drag.line) g_drag.line->releaseKeyboard();
}

// Painted in the focus mark's colour: the panel gives its children their palette again
// whenever the theme changes.
class Mark : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), current_colours().focus); }
};

// Escape, wherever focus is: the drag's label holds the keyboard while it lasts.
class EscapeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
            g_drag.state == Drag::State::moving) {
            g_drag.state = Drag::State::given_up;
            end_moving();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }
};

// The line whose place the dragged line would take, for a pointer at y of the panel:
// the line in sight there, the nearest at either end.
size_t target_at(const QWidget& panel, int y) {
    size_t top = line_count(), bottom = 0;
    int top_y = 0, bottom_y = 0;
    for (auto* row : panel.findChildren<KeyLine*>(Qt::FindDirectChildrenOnly)) {
        const size_t at = line_of(row);
        if (!row->isVisible() || at >= line_count()) continue;
        const QRect g = row->geometry();
        if (y >= g.top() && y <= g.bottom()) return at;
        if (top == line_count() || at < top) top = at, top_y = g.top();
        if (at >= bottom) bottom = at, bottom_y = g.bottom();
    }
    if (top == line_count()) return line_of(g_drag.line);
    return y < top_y ? top : (y > bottom_y ? bottom : line_of(g_drag.line));
}

// The mark: a bar across the panel at the edge of the target where the line would go in.
void show_mark(QWidget& panel, size_t from) {
    QLabel* row = line_label(g_drag.target);
    if (!row || g_drag.target == from) {
        if (g_drag.mark) g_drag.mark->hide();
        return;
    }
    if (!g_drag.mark) {
        auto* mark = new Mark(&panel);
        mark->setObjectName(kMarkName);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        g_drag.mark = mark;
    }
    const QRect g = row->geometry();
    const int y = g_drag.target < from ? g.top() : g.bottom() + 1 - kMarkHeight;
    g_drag.mark->setGeometry(0, qBound(0, y, panel.height() - kMarkHeight), panel.width(), kMarkHeight);
    g_drag.mark->show();
    g_drag.mark->raise();
}

void moved_to(const QPoint& global) {
    QWidget* panel = g_drag.line ? g_drag.line->parentWidget() : nullptr;
    if (!panel) return;
    const size_t from = line_of(g_drag.line);
    if (from >= line_count()) return;
    if (g_drag.state == Drag::State::pressed) {
        if ((global - g_drag.start).manhattanLength() < QApplication::startDragDistance()) return;
        g_drag.state = Drag::State::moving;
        g_drag.escape = new EscapeWatch(qApp);
        qApp->installEventFilter(g_drag.escape);
        // The panel is seldom the active window: Escape must reach it all the same.
        g_drag.line->grabKeyboard();
    }
    g_drag.target = target_at(*panel, panel->mapFromGlobal(global).y());
    show_mark(*panel, from);
}

void released(const QPoint& global) {
    const Drag::State state = g_drag.state;
    QPointer<KeyLine> line = g_drag.line;
    const QString path = g_drag.path;
    const size_t target = g_drag.target;
    if (state == Drag::State::moving) end_moving();
    g_drag = Drag();
    // Off the panel meanwhile (the list changed under the drag): it acts on nothing more.
    if (!line || line->isHidden()) return;
    if (state == Drag::State::pressed) return line->open_menu(global);
    if (state != Drag::State::moving) return;
    const size_t from = line_of(line);
    if (from >= line_count() || line->path() != path) return;  // gone from under the drag
    guarded([&] {
        move_entry(line, path, static_cast<std::ptrdiff_t>(target) - static_cast<std::ptrdiff_t>(from));
    });
}

}  // namespace

bool right_drag(KeyLine* line, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton) return false;
        if (g_drag.state == Drag::State::moving) end_moving();
        g_drag = Drag();
        if (line->isHidden()) return true;  // off the panel: no drag, no menu
        g_drag.state = Drag::State::pressed;
        g_drag.line = line;
        g_drag.path = line->path();
        g_drag.start = m->globalPosition().toPoint();
        g_drag.target = line_of(line);
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (g_drag.line != line || !(m->buttons() & Qt::RightButton)) return false;
        if (g_drag.state == Drag::State::pressed || g_drag.state == Drag::State::moving)
            guarded([&] { moved_to(m->globalPosition().toPoint()); });
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::RightButton) return false;
        // A drag whose line was deleted meanwhile ends on whichever line hears the release.
        if (g_drag.line == line || !g_drag.line) released(m->globalPosition().toPoint());
        return true;
    }
    default: return false;
    }
}

}  // namespace vessik
