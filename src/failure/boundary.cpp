#include "failure/boundary.h"

#include "failure/failure.h"

#include <cstdio>
#include <exception>

namespace vessik {
namespace {
void to_stderr(const char* message) noexcept {
    std::fprintf(stderr, "Vessik: %s\n", message);
    std::fflush(stderr);
}

std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}

std::function<std::string(const Failure&)>& words() {
    static std::function<std::string(const Failure&)> w;
    return w;
}
}  // namespace

// A kind without arguments, as the panel words it; the code's name should even that fail.
std::string worded(FailureKind kind) noexcept {
    try {
        return message_of(Failure(kind, {}));
    } catch (...) {
        return name_of(kind);
    }
}

void set_failure_words(std::function<std::string(const Failure& failure)> w) { words() = std::move(w); }

std::string message_of(const std::exception& e) noexcept {
    try {
        if (const auto* failure = dynamic_cast<const Failure*>(&e); failure && words()) return words()(*failure);
        return e.what();
    } catch (...) {
        return e.what();
    }
}

void report_failure(const std::exception& failure) noexcept {
    try {
        report_failure(message_of(failure));
    } catch (...) {
        to_stderr(failure.what());
    }
}

void report_failure(const std::string& message) noexcept {
    to_stderr(message.c_str());
    try {
        if (sink()) sink()(message);
    } catch (...) {
        to_stderr(worded(FailureKind::failure_not_shown).c_str());
    }
}

void set_failure_sink(std::function<void(const std::string& message)> s) { sink() = std::move(s); }

void guarded(const std::function<void()>& handler, Report report) noexcept {
    auto tell = [&](const std::string& message) {
        if (report == Report::shown)
            report_failure(message);
        else
            to_stderr(message.c_str());
    };
    try {
        handler();
    } catch (const std::exception& e) {
        try {
            tell(message_of(e));
        } catch (...) {
            to_stderr(e.what());
        }
    } catch (...) {
        tell(worded(FailureKind::unknown_failure));
    }
}

void report_to_stderr(const std::string& message) noexcept { to_stderr(message.c_str()); }

}  // namespace vessik
