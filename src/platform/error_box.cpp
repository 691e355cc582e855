#include "platform/error_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vessik::platform {

#ifdef _WIN32
namespace {

int g_status_on_end = 1;

// Windows tells every top-level window, hidden ones too, that the session
// ends, and may end the process as soon as it has been told.
LRESULT CALLBACK on_session_end(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION && w) ExitProcess(static_cast<UINT>(g_status_on_end));
    return DefWindowProcW(window, message, w, l);
}

HWND session_watch() {
    WNDCLASSW c{};
    c.lpfnWndProc = on_session_end;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"VessikErrorBoxSession";
    RegisterClassW(&c);
    return CreateWindowExW(0, c.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, c.hInstance, nullptr);
}

}  // namespace
#endif

void show_error_box(const std::string& message, int status) noexcept {
#ifdef _WIN32
    g_status_on_end = status;
    const HWND watch = session_watch();
    // The system's own box: it shows even when Qt could not start.
    const std::wstring text = QString::fromStdString(message).toStdWString();
    MessageBoxW(nullptr, text.c_str(), L"Vessik", MB_OK | MB_ICONERROR);
    if (watch) DestroyWindow(watch);
#else
    (void)status;  // the box's loop ends on a signal, and the caller returns the status
    // Only where there is a screen: not offscreen, as the tests run.
    const QString platform = QGuiApplication::platformName();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        try {
            QMessageBox::critical(nullptr, QStringLiteral("Vessik"), QString::fromStdString(message));
        } catch (...) {
        }
    }
#endif
}

}  // namespace vessik::platform
