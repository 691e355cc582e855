#include "panel/wheel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "failure/boundary.h"
#include "panel/key_line.h"
#include "panel/line_actions.h"

namespace vessik {
namespace {

// One notch of a wheel, in the eighths of a degree Qt counts.
constexpr int kNotch = 120;

class WheelWatch : public QObject {
public:
    explicit WheelWatch(QWidget* panel) : QObject(panel), panel_(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != panel_) return QObject::eventFilter(watched, e);
        if (e->type() == QEvent::Wheel) {
            guarded([&] { wheel(*static_cast<QWheelEvent*>(e)); });
            e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress && parked_) {
            bool taken = false;
            guarded([&] { taken = bring_back(static_cast<QKeyEvent*>(e)); });
            return taken;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void wheel(const QWheelEvent& e) {
        // A touchpad sends a notch in small steps: they add up.
        rest_ += e.angleDelta().y() * QApplication::wheelScrollLines();
        const int lines = rest_ / kNotch;
        rest_ -= lines * kNotch;
        if (lines == 0) return;
        auto* had = qobject_cast<KeyLine*>(QApplication::focusWidget());
        const size_t focused = had && had->parentWidget() == panel_ ? line_of(had) : line_count();
        const QString path = focused < line_count() ? line_path(focused) : QString();
        const bool marked = had && had->keyboard_focused();
        // The wheel up shows the lines above.
        scroll_column(-static_cast<std::ptrdiff_t>(lines));
        if (focused >= line_count()) return;
        QLabel* row = line_label(focused);
        if (row && row->isVisible() && row->geometry().bottom() < panel_->height()) {
            // Rows keep their lines, but among equal paths another row may show it now.
            if (row != QApplication::focusWidget()) row->setFocus(marked ? Qt::TabFocusReason : Qt::OtherFocusReason);
            return;
        }
        // Out of sight: no row of another line may hold its focus meanwhile.
        parked_ = true;
        parked_line_ = focused;
        parked_path_ = path;
        parked_marked_ = marked;
        if (QWidget* now = QApplication::focusWidget(); now && now->parentWidget() == panel_) now->clearFocus();
    }

    // The first key after focus left sight: its line comes back and takes the key.
    bool bring_back(QKeyEvent* e) {
        parked_ = false;
        // Focus went elsewhere meanwhile (the window given focus again): that is where the key goes.
        if (QApplication::focusWidget() && QApplication::focusWidget() != panel_) return false;
        size_t to = parked_line_;
        if (to >= line_count() || line_path(to) != parked_path_) {
            // The list changed meanwhile: the entry where it is now, else the line in its place.
            to = std::min(parked_line_, line_count() ? line_count() - 1 : 0);
            for (size_t i = 0; i < line_count(); ++i)
                if (line_path(i) == parked_path_) {
                    to = i;
                    break;
                }
        }
        QLabel* row = line_into_sight(to);
        if (!row) return false;
        row->setFocus(parked_marked_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
        QCoreApplication::sendEvent(row, e);
        return true;
    }

    QPointer<QWidget> panel_;
    int rest_ = 0;
    bool parked_ = false;
    size_t parked_line_ = 0;
    QString parked_path_;
    bool parked_marked_ = false;
};

}  // namespace

void follow_the_wheel(QWidget& panel) { panel.installEventFilter(new WheelWatch(&panel)); }

}  // namespace vessik
