#pragma once
#include <functional>
#include <string>

namespace vessik {

enum class Report {
    shown,        // stderr and the sink: a change the user asked for did not happen
    stderr_only,  // the desktop shell speaks for itself when it cannot open an item
};

// The one place a failure inside an event handler stops: it is reported and the
// event loop goes on. Qt must never see it unwind.
void guarded(const std::function<void()>& handler, Report report = Report::shown) noexcept;

// A failure the user should hear of: written to stderr as "Vessik: <message>",
// and handed to the sink, which shows it where the user is looking.
void report_failure(const std::string& message) noexcept;
void set_failure_sink(std::function<void(const std::string& message)> sink);

// Written to stderr alone, as "Vessik: <message>".
void report_to_stderr(const std::string& message) noexcept;

}  // namespace vessik
