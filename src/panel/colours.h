#pragma once
// The panel's colours: pure blue lines wherever they can be read, the
// system's own colours where it asks for high contrast.

#include <QColor>
#include <QPalette>

class QWidget;

namespace vessik {

inline constexpr QColor kLineBlue{0, 0, 255};
// Drawn on where the desktop's window colour would hide blue: the light
// window colour of a default desktop.
inline constexpr QColor kLightBackground{240, 240, 240};
// The least contrast for text, and for a focus mark.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kMarkContrast = 3.0;
// Desktop palettes put their text between 12:1 (Adwaita) and 18.8:1 (Windows)
// from the window colour; only black on white or the reverse, or nearly,
// reaches this. A palette that does so in its active and inactive windows
// alike is a high-contrast theme.
inline constexpr double kHighContrastPalette = 19.5;

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor& c);
double contrast(const QColor& a, const QColor& b);

struct Colours {
    QColor background;  // the panel's
    QColor lines;       // the lines' text
    QColor notice_background;
    QColor notice_text;
    QColor focus;       // the keyboard focus mark
};

// The colours for a desktop whose palette is system, and which asks for high
// contrast apart from it (asked) or not.
Colours panel_colours(const QPalette& system, bool asked);

// The colours for the running desktop, as last applied.
const Colours& current_colours();

// Gives the panel and everything on it their colours now and again after
// every palette, theme or style change: a platform theme may hand every
// widget its own palette then.
void keep_colours(QWidget& panel);

}  // namespace vessik
