#pragma once
// Which Qt platform plugin the panel runs on in a Wayland or X11 session, and
// the line that says so. Plain C++: it is decided before QApplication exists.

#include <functional>
#include <string>
#include <vector>

namespace vessik::platform {

struct PlatformChoice {
    std::string platform;  // Qt's -platform argument, plugins to try in order ("xcb;wayland"); empty: Qt's own
    // What the stderr line needs once Qt has taken a plugin. No session: nothing to say.
    bool wayland = false;  // a Wayland session, so there is a line to say
    std::string desktop;   // the desktop it names: "KDE", "ubuntu:GNOME"; empty for none
    std::string as_set;    // the user's QT_QPA_PLATFORM, when that decided
    std::string display;   // DISPLAY
    bool keeps_place = false;  // the desktop keeps an X window's place and top
    bool x_answers = false;    // an X server answered at DISPLAY
};

// An environment variable's value, null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;
// Whether an X server answers at the address in DISPLAY.
using XProbe = std::function<bool(const std::string& display)>;

// Through XWayland where the desktop keeps a window's place and stacking there
// and ignores both for native Wayland windows (KDE, GNOME); natively elsewhere
// and when no X server answers; either way the other as Qt's fallback where it
// can work. An X11 session gets xcb, whatever WAYLAND_DISPLAY says. A user's
// QT_QPA_PLATFORM always wins, and headless platforms (offscreen, minimal)
// say nothing. Outside a session of either kind it chooses nothing.
PlatformChoice choose_platform(const EnvLookup& env, const XProbe& x_reachable);

// What the one stderr line for a Wayland session says, worded by the panel
// (panel/session_text.h). Each kind's arguments follow the desktop (empty for none).
enum class PlatformLineKind {
    none,                 // nothing to say: an X11 session, Windows, headless runs
    as_set,               // the user's QT_QPA_PLATFORM
    taken_from_as_set,    // the plugin used, the user's QT_QPA_PLATFORM
    xwayland_keeps_place, // nothing
    xwayland_fallback,    // nothing
    native,               // nothing
    native_no_x,          // nothing
    native_no_x_at,       // DISPLAY
    native_x_refused,     // DISPLAY
    other,                // the plugin used
};

struct PlatformLine {
    PlatformLineKind kind = PlatformLineKind::none;
    std::string desktop;
    std::vector<std::string> args;
};

// The line once Qt has taken the plugin named used (QGuiApplication::platformName()).
PlatformLine platform_line(const PlatformChoice& choice, const std::string& used);

// Connects to the X server's socket named by display ("[host]:N[.S]"), no more.
// Each system's file supplies it and this_session (Windows: no X, no choice).
bool x_server_reachable(const std::string& display);

// choose_platform for this process's environment and X server.
PlatformChoice this_session();

// [quirk: libxcb] an X server that takes the connection and drops it (one that refuses
// the panel) makes libxcb's first write raise SIGPIPE, which would end the panel before
// Qt can go on to Wayland: ignored while Qt chooses, then as it was, for what the panel
// opens. Nothing to do where there are no such signals.
void quiet_broken_pipes();
void restore_broken_pipes();

// The arguments QApplication gets: the program's name, then "-platform NAME"
// where this session calls for one. It is an argument rather than
// QT_QPA_PLATFORM so programs the panel opens inherit nothing. Must outlive
// the QApplication.
class QtArguments {
public:
    explicit QtArguments(char* program);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int argc = 0;
    char** argv() { return pointers_.data(); }
    // Lets broken pipes end the process again, and gives platform_line for the
    // plugin Qt took, for the caller to word and write to stderr.
    PlatformLine report(const std::string& used);

private:
    PlatformChoice choice_;
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace vessik::platform
