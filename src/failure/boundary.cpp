/*
 * Failures thrown in a handler end in guarded, which passes their message to stderr and, for
 * Report::shown, on to one process-wide sink.
 */
#include "failure/boundary.h"

#include <cstdio>
#include <exception>

namespace vessik {
namespace {
void to_stderr(const char* message) noexcept {
    std::fprintf(stderr, "Vessik: %s\n", message);
    std::fflush(stderr);
}

// Built on first use and empty until set_failure_sink fills it, so earlier reports reach stderr
// alone.
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void report_failure(const std::string& message) noexcept {
    to_stderr(message.c_str());
    // stderr has gone first, so a throwing sink cannot lose the message.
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
    try {
        handler();
    } catch (const std::exception& e) {
        tell(e.what());
    } catch (...) {
        // What is not a std::exception has no what() to pass on.
        tell("unknown failure");
    }
}

void report_to_stderr(const std::string& message) noexcept { to_stderr(message.c_str()); }

}  // namespace vessik
