#include "panel/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace vessik {

QPoint panel_place(const std::vector<QRect>& available, const QRect& primary, QSize content, QMargins frame) {
    const QSize outer = content.grownBy(frame);
    const QRect built_in(kPanelPlace, outer);
    if (std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(built_in); }))
        return kPanelPlace;
    if (primary.isEmpty()) return kPanelPlace;
    // A screen narrower or lower than the window keeps its title bar in reach.
    const int x = std::max(primary.left(), primary.left() + primary.width() - kPanelRightGap);
    const int y = std::max(primary.top(), std::min(primary.top() + kPanelPlace.y(), primary.bottom() + 1 - outer.height()));
    return {x, y};
}

QPoint panel_place_on_screens() {
    std::vector<QRect> available;
    for (const QScreen* s : QGuiApplication::screens()) available.push_back(s->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    return panel_place(available, primary ? primary->availableGeometry() : QRect());
}

}  // namespace vessik
