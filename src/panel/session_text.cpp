#include "panel/session_text.h"

#include <QCoreApplication>

namespace vessik {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("Session", text); }

const char* sentence(platform::PlatformLineKind kind) {
    using K = platform::PlatformLineKind;
    switch (kind) {
    case K::as_set: return QT_TRANSLATE_NOOP("Session", "running on QT_QPA_PLATFORM=%1 as set");
    case K::taken_from_as_set: return QT_TRANSLATE_NOOP("Session", "running on %1, which Qt took from QT_QPA_PLATFORM=%2");
    case K::xwayland_keeps_place:
        return QT_TRANSLATE_NOOP("Session", "running through XWayland so the panel keeps its place and stays on top");
    case K::xwayland_fallback:
        return QT_TRANSLATE_NOOP("Session", "Qt could not run natively on Wayland, so running through XWayland: the "
                                            "desktop decides the panel's place and whether it stays on top");
    case K::native:
        return QT_TRANSLATE_NOOP("Session", "running natively on Wayland: the desktop decides the panel's place and "
                                            "whether it stays on top");
    case K::native_no_x:
        return QT_TRANSLATE_NOOP("Session", "no X server, so running natively on Wayland: the desktop decides the "
                                            "panel's place and whether it stays on top");
    case K::native_no_x_at:
        return QT_TRANSLATE_NOOP("Session", "no X server answers at DISPLAY=%1, so running natively on Wayland: the "
                                            "desktop decides the panel's place and whether it stays on top");
    case K::native_x_refused:
        return QT_TRANSLATE_NOOP("Session", "the X server at DISPLAY=%1 did not take the panel, so running natively "
                                            "on Wayland: the desktop decides the panel's place and whether it stays "
                                            "on top");
    case K::other: return QT_TRANSLATE_NOOP("Session", "running on %1");
    case K::none: break;
    }
    return nullptr;
}

}  // namespace

QString session_text(const platform::PlatformLine& line) {
    const char* said = sentence(line.kind);
    if (!said) return {};
    // In one pass each, so a value that holds "%1" stays as it is.
    QString body = tr(said);
    if (line.args.size() == 1) body = body.arg(QString::fromStdString(line.args[0]));
    if (line.args.size() == 2) body = body.arg(QString::fromStdString(line.args[0]), QString::fromStdString(line.args[1]));
    const QString session = line.desktop.empty()
                                ? tr(QT_TRANSLATE_NOOP("Session", "Wayland session"))
                                : tr(QT_TRANSLATE_NOOP("Session", "Wayland session on %1")).arg(QString::fromStdString(line.desktop));
    return QStringLiteral("Vessik: ") + tr(QT_TRANSLATE_NOOP("Session", "%1: %2")).arg(session, body);
}

}  // namespace vessik
