#pragma once
// Where the panel goes. Sizes and places are Qt's device-independent pixels,
// as every window on a scaled desktop has them.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QWidget;

namespace vessik {

inline constexpr QSize kPanelSize{260, 600};
inline constexpr QPoint kPanelPlace{2295, 88};
// The built-in place suits a 2560-pixel-wide screen: it leaves this much from
// the frame's left edge to the screen's right edge.
inline constexpr int kPanelRightGap = 2560 - 2295;
// Before it is first shown the frame is unknown: room for a title bar and borders.
inline constexpr QMargins kFrameAllowance{0, 32, 5, 5};

// The top-left corner of the window's frame, for content of size content: the
// built-in place wherever the whole window fits on one of the available areas;
// otherwise as far from the top-right corner of the primary area as the
// built-in place is from a 2560-pixel-wide screen's, kept inside that area
// when the area is smaller than the window.
QPoint panel_place(const std::vector<QRect>& available, const QRect& primary, QSize content = kPanelSize,
                   QMargins frame = kFrameAllowance);

// The content's size: the built-in size, but where the window cannot be whole
// at its built-in place and the primary area is too low for it, that area's
// height less the frame's, so that every line in sight is on the screen.
QSize panel_size(const std::vector<QRect>& available, const QRect& primary, QMargins frame = kFrameAllowance);

// The same on the screens the application has.
QPoint panel_place_on_screens(QSize content = kPanelSize);
QSize panel_size_on_screens();

// Where a window goes when the screens change, its frame at frame and its
// content inside that by margins: nowhere while the frame lies wholly on one
// of the available areas, wherever the user put it; else to its start-up place.
std::optional<QPoint> place_after_change(const std::vector<QRect>& available, const QRect& primary,
                                         const QRect& frame, QMargins margins);

// Puts window by that rule on the screens the application has now, at the
// height panel_size gives for them when it moves.
void bring_on_screen(QWidget& window);

// Does so whenever screens come, go, or change their size, work area or scale.
void keep_on_screen(QWidget& window);

}  // namespace vessik
