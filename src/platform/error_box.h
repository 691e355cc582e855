#pragma once
#include <string>

namespace vessik::platform {

// A failure before the event loop runs, in a message box where there is a
// screen to show it on: a program started from a menu has no terminal. A
// session that ends while it is up closes it; on Windows, which ends the
// process once told, the program ends there with status.
void show_error_box(const std::string& message, int status = 1) noexcept;

}  // namespace vessik::platform
