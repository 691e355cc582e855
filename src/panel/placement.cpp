#include "panel/placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "failure/boundary.h"

namespace vessik {

QPoint panel_place(const std::vector<QRect>& available, const QRect& primary, QSize content, QMargins frame) {
    const QSize outer = content.grownBy(frame);
    const QRect built_in(kPanelPlace, outer);
    // One single area must hold the whole frame, so a window straddling two screens does not count
    // as placed.
    if (std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(built_in); }))
        return kPanelPlace;
    if (primary.isEmpty()) return kPanelPlace;
    // A screen narrower or lower than the window keeps its title bar in reach.
    const int x = std::max(primary.left(), primary.left() + primary.width() - kPanelRightGap);
    // QRect::bottom() is top + height - 1, hence the + 1. With top 0, height 1000 and an outer
    // height of 900, y is at most 100; with an outer height of 1200 the inner result is -200 and
    // max brings it back to 0.
    const int y = std::max(primary.top(), std::min(primary.top() + kPanelPlace.y(), primary.bottom() + 1 - outer.height()));
    return {x, y};
}

namespace {

std::vector<QRect> available_areas() {
    std::vector<QRect> available;
    for (const QScreen* s : QGuiApplication::screens()) available.push_back(s->availableGeometry());
    return available;
}

QRect primary_area() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

}  // namespace

QSize panel_size(const std::vector<QRect>& available, const QRect& primary, QMargins frame) {
    const QRect built_in(kPanelPlace, kPanelSize.grownBy(frame));
    if (primary.isEmpty() ||
        std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(built_in); }))
        return kPanelSize;
    const int room = primary.height() - frame.top() - frame.bottom();
    return {kPanelSize.width(), std::clamp(room, 1, kPanelSize.height())};
}

QPoint panel_place_on_screens(QSize content) { return panel_place(available_areas(), primary_area(), content); }

QSize panel_size_on_screens() { return panel_size(available_areas(), primary_area()); }

std::optional<QPoint> place_after_change(const std::vector<QRect>& available, const QRect& primary,
                                         const QRect& frame, QMargins margins) {
    if (std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(frame); }))
        return std::nullopt;
    // panel_place adds the margins again, so they are taken off the frame's size first.
    return panel_place(available, primary, frame.size().shrunkBy(margins), margins);
}

void bring_on_screen(QWidget& window) {
    // Until the window is shown its frame is unknown: the start-up allowance stands in.
    const QRect inner = window.geometry();
    const QRect outer = window.isVisible() ? window.frameGeometry() : inner.marginsAdded(kFrameAllowance);
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    const std::vector<QRect> available = available_areas();
    const QRect primary = primary_area();
    if (place_after_change(available, primary, outer, margins)) {
        const QSize content(window.width(), panel_size(available, primary, margins).height());
        window.resize(content);
        window.move(panel_place(available, primary, content, margins));
    }
}

namespace {

// Screens change in bursts (an output goes, the others move, work areas
// follow): the window is placed once they have settled.
class ScreenWatch : public QObject {
public:
    explicit ScreenWatch(QWidget& window) : QObject(&window), window_(&window) {
        // Named, so that a test can tell when the wait is over.
        settle_.setObjectName(QStringLiteral("screen-settle"));
        settle_.setSingleShot(true);
        settle_.setInterval(200);
        connect(&settle_, &QTimer::timeout, this, [this] {
            if (window_) guarded([this] { bring_on_screen(*window_); });
        });
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            watch(s);
            settle_.start();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, [this] { settle_.start(); });
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { settle_.start(); });
        for (QScreen* s : QGuiApplication::screens()) watch(s);
    }

private:
    void watch(QScreen* s) {
        connect(s, &QScreen::geometryChanged, this, [this] { settle_.start(); });
        connect(s, &QScreen::availableGeometryChanged, this, [this] { settle_.start(); });
        connect(s, &QScreen::logicalDotsPerInchChanged, this, [this] { settle_.start(); });
    }

    QPointer<QWidget> window_;
    QTimer settle_{this};
};

}  // namespace

void keep_on_screen(QWidget& window) { new ScreenWatch(window); }

}  // namespace vessik
