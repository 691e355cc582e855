#pragma once
#include <string>

namespace vessik::platform {

// A failure before the event loop runs, in a message box where there is a
// screen to show it on: a program started from a menu has no terminal.
void show_error_box(const std::string& message) noexcept;

}  // namespace vessik::platform
