#pragma once
// Which Qt platform plugin the panel runs on in a Wayland session. Plain C++:
// it is decided before QApplication exists.

#include <functional>
#include <string>
#include <vector>

namespace vessik::platform {

struct PlatformChoice {
    std::string platform;  // Qt's -platform argument, plugins to try in order ("xcb;wayland"); empty: Qt's own
    std::string message;   // one line for stderr; empty where there is nothing to say
};

// An environment variable's value, null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;
// Whether an X server answers at the address in DISPLAY.
using XProbe = std::function<bool(const std::string& display)>;

// Through XWayland where the desktop keeps a window's place and stacking there
// and ignores both for native Wayland windows (KDE, GNOME); natively elsewhere
// and when no X server answers; either way the other as Qt's fallback where it
// can work. A user's QT_QPA_PLATFORM always wins, and headless platforms
// (offscreen, minimal) say nothing. Outside a Wayland session it chooses
// nothing and says nothing.
PlatformChoice choose_platform(const EnvLookup& env, const XProbe& x_reachable);

// Connects to the X server's socket named by display ("[host]:N[.S]"), no more.
bool x_server_reachable(const std::string& display);

// The arguments QApplication gets: the program's name, then "-platform NAME"
// where this session calls for one. It is an argument rather than
// QT_QPA_PLATFORM so programs the panel opens inherit nothing. Writes the
// choice's message to stderr. Must outlive the QApplication.
class QtArguments {
public:
    explicit QtArguments(char* program);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int argc = 0;
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace vessik::platform
