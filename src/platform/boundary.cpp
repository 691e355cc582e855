#include "platform/boundary.h"

#include <cstdio>
#include <exception>

#ifdef _WIN32
#include <windows.h>

#include <QString>
#endif

namespace vessik {
namespace {
void to_stderr(const char* message) noexcept {
    std::fprintf(stderr, "Vessik: %s\n", message);
    std::fflush(stderr);
}
}  // namespace

void guarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        to_stderr(e.what());
    } catch (...) {
        to_stderr("unknown failure");
    }
}

void report_startup_failure(const std::string& message) noexcept {
    to_stderr(message.c_str());
#ifdef _WIN32
    const std::wstring text = QString::fromStdString(message).toStdWString();
    MessageBoxW(nullptr, text.c_str(), L"Vessik", MB_OK | MB_ICONERROR);
#endif
}

}  // namespace vessik
