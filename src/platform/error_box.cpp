#include "platform/error_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vessik::platform {

void show_error_box(const std::string& message) noexcept {
#ifdef _WIN32
    // The system's own box: it shows even when Qt could not start.
    const std::wstring text = QString::fromStdString(message).toStdWString();
    MessageBoxW(nullptr, text.c_str(), L"Vessik", MB_OK | MB_ICONERROR);
#else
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
