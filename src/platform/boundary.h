#pragma once
#include <functional>
#include <string>

namespace vessik {

// The one place a failure inside an event handler stops: it is written to stderr
// as "Vessik: <message>" and the event loop goes on. Qt must never see it unwind.
void guarded(const std::function<void()>& handler) noexcept;

// A failure before the event loop runs: stderr, and on Windows a message box,
// since a GUI program there has no console.
void report_startup_failure(const std::string& message) noexcept;

}  // namespace vessik
