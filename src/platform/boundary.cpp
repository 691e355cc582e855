/*
 * Failures end up here as text: each goes to stderr first, and those meant for the user go on to a
 * replaceable sink or, at start-up, to a message box. guarded turns what a handler throws into
 * such a message, and Report decides whether it takes the sink route through report_failure or
 * stays on stderr.
 */
#include "platform/boundary.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <exception>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vessik {
namespace {
void to_stderr(const char* message) noexcept {
    std::fprintf(stderr, "Vessik: %s\n", message);
    std::fflush(stderr);
}

// The one slot that set_failure_sink fills and report_failure reads, made on first use. While it
// is empty, messages stop at stderr.
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void report_failure(const std::string& message) noexcept {
    to_stderr(message.c_str());
    // A throw from the sink would leave a noexcept function and end the program, so it becomes a
    // second stderr line.
    try {
        if (sink()) sink()(message);
    } catch (...) {
        to_stderr("the failure above could not be shown on the panel");
    }
}

void set_failure_sink(std::function<void(const std::string& message)> s) { sink() = std::move(s); }

void guarded(const std::function<void()>& handler, Report report) noexcept {
    auto tell = [&](const char* message) {
        if (report == Report::shown)
            report_failure(message);
        else
            to_stderr(message);
    };
    // An empty handler lands here too: calling it throws std::bad_function_call, which is reported
    // like other exceptions.
    try {
        handler();
    } catch (const std::exception& e) {
        tell(e.what());
    } catch (...) {
        tell("unknown failure");
    }
}

void report_startup_failure(const std::string& message) noexcept {
    to_stderr(message.c_str());
#ifdef _WIN32
    const std::wstring text = QString::fromStdString(message).toStdWString();
    MessageBoxW(nullptr, text.c_str(), L"Vessik", MB_OK | MB_ICONERROR);
#else
    // Only where there is a screen: not offscreen, as the tests run.
    const QString platform = QGuiApplication::platformName();
    // With no application object yet the cast gives null, and stderr is all there is.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && platform != QLatin1String("offscreen") &&
        platform != QLatin1String("minimal")) {
        try {
            QMessageBox::critical(nullptr, QStringLiteral("Vessik"), QString::fromStdString(message));
        } catch (...) {
        }
    }
#endif
}

}  // namespace vessik
