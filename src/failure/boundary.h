#pragma once
#include <exception>
#include <functional>
#include <string>

namespace vessik {

class Failure;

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

// The same, for a failure as thrown: worded as below.
void report_failure(const std::exception& failure) noexcept;

// How a Failure is worded for the user, set by the panel (panel/failure_text.h);
// until then, and for other exceptions, what() is the message.
void set_failure_words(std::function<std::string(const Failure& failure)> words);
std::string message_of(const std::exception& failure) noexcept;

// Written to stderr alone, as "Vessik: <message>".
void report_to_stderr(const std::string& message) noexcept;

}  // namespace vessik
