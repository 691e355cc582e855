#include "panel/colours.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <optional>

#include "failure/boundary.h"
#include "platform/theme.h"

namespace vessik {
namespace {

constexpr QColor kNoticeBackground{255, 244, 206};
constexpr QColor kNoticeText{96, 0, 0};
constexpr char kNoticeName[] = "vessik-notice";

std::optional<Colours> g_current;

double linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QPalette palette_of(const QColor& background, const QColor& text) {
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    return p;
}

// Set only where it differs, so a widget that already shows them (most rows
// inherit them from the panel) keeps following its parent.
void give(QWidget& w, const QPalette& p) {
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const auto role : {QPalette::Window, QPalette::WindowText})
            if (w.palette().color(group, role) != p.color(group, role)) return w.setPalette(p);
}

void apply(QWidget& panel) {
    g_current = panel_colours(QApplication::palette(), platform::high_contrast_asked());
    const QPalette lines = palette_of(g_current->background, g_current->lines);
    const QPalette notice = palette_of(g_current->notice_background, g_current->notice_text);
    give(panel, lines);
    for (QWidget* w : panel.findChildren<QWidget*>())
        give(*w, w->objectName() == QLatin1String(kNoticeName) ? notice : lines);
}

// Applies the colours again once a change has gone through: a platform theme
// sets its palette on each widget in turn, and what it sets last would win.
class ColourWatch : public QObject {
public:
    explicit ColourWatch(QWidget& panel) : QObject(&panel), panel_(&panel) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
        case QEvent::StyleChange: break;
        default: return false;
        }
        // Our own changes come back as palette changes: those are no news.
        if (applying_ || pending_ || !panel_) return false;
        const bool ours = watched == qApp || watched == panel_ ||
                          (watched->isWidgetType() && panel_->isAncestorOf(static_cast<QWidget*>(watched)));
        if (!ours) return false;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (!panel_) return;
            applying_ = true;
            guarded([this] { apply(*panel_); });
            applying_ = false;
        });
        return false;
    }

private:
    QPointer<QWidget> panel_;
    bool applying_ = false;
    bool pending_ = false;
};

}  // namespace

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colours panel_colours(const QPalette& system, bool asked) {
    const QColor window = system.color(QPalette::Active, QPalette::Window);
    const QColor text = system.color(QPalette::Active, QPalette::WindowText);
    // A theme made for contrast keeps it when the window is inactive; light
    // themes that happen to put black on white grey it out.
    const bool palette_asks = contrast(window, text) >= kHighContrastPalette &&
                              contrast(system.color(QPalette::Inactive, QPalette::Window),
                                       system.color(QPalette::Inactive, QPalette::WindowText)) >= kHighContrastPalette;
    if (asked || palette_asks) return {window, text, window, text, text};
    const QColor background = contrast(kLineBlue, window) >= kTextContrast ? window : kLightBackground;
    // Blue is readable only on a light background, where black stands out most;
    // a blue mark would run into the blue lines above and below.
    return {background, kLineBlue, kNoticeBackground, kNoticeText, Qt::black};
}

const Colours& current_colours() {
    if (!g_current) g_current = panel_colours(QApplication::palette(), platform::high_contrast_asked());
    return *g_current;
}

void keep_colours(QWidget& panel) {
    g_current.reset();
    apply(panel);
    new ColourWatch(panel);
}

}  // namespace vessik
