#include "platform/session.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vessik::platform {

namespace {

// Where an X client keeps its place and stays above while a native Wayland
// window gets neither (measured with KWin 5.27 and mutter 43). wlroots and
// weston give an X window nothing more, and break drops from Wayland programs.
constexpr const char* kXWaylandDesktops[] = {"KDE", "GNOME"};

std::string value_of(const EnvLookup& env, const char* name) {
    const char* value = env(name);
    return value ? value : "";
}

bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME"); any of its
// names counts.
const char* xwayland_desktop(const std::string& desktops) {
    std::size_t start = 0;
    while (start <= desktops.size()) {
        std::size_t end = desktops.find(':', start);
        if (end == std::string::npos)
            end = desktops.size();
        const std::string name = desktops.substr(start, end - start);
        for (const char* known : kXWaylandDesktops)
            if (same_name(name, known))
                return known;
        start = end + 1;
    }
    return nullptr;
}

}  // namespace

PlatformChoice choose_platform(const EnvLookup& env, const XProbe& x_reachable) {
    const std::string type = value_of(env, "XDG_SESSION_TYPE");
    const std::string user = value_of(env, "QT_QPA_PLATFORM");
    // A WAYLAND_DISPLAY in an X11 session (a nested compositor, a stale
    // variable) would have Qt try Wayland first, and the panel open inside
    // that other compositor.
    if (type == "x11")
        return {user.empty() ? "xcb" : ""};
    // A compositor started from a console runs in a "tty" session.
    const bool wayland = type == "wayland" || !value_of(env, "WAYLAND_DISPLAY").empty();
    if (!wayland)
        return {};

    // Headless runs (tests, tools) have no window to place.
    const std::string user_name = user.substr(0, user.find_first_of(":;"));
    if (user_name == "offscreen" || user_name == "minimal")
        return {};

    PlatformChoice choice;
    const std::string desktops = value_of(env, "XDG_CURRENT_DESKTOP");
    const char* keeps_place = xwayland_desktop(desktops);
    choice.session = "Vessik: Wayland session" + (keeps_place ? std::string(" on ") + keeps_place
                                                              : desktops.empty() ? std::string() : " on " + desktops);
    choice.keeps_place = keeps_place != nullptr;
    if (!user.empty()) {
        choice.as_set = user;
        return choice;
    }

    choice.display = value_of(env, "DISPLAY");
    choice.x_answers = !choice.display.empty() && x_reachable(choice.display);
    // The probe only connects: an X server that then refuses the panel (its
    // authority, say) leaves it native rather than not started.
    if (keeps_place)
        choice.platform = choice.x_answers ? "xcb;wayland" : "wayland";
    else  // natively where possible; XWayland when Qt has no Wayland plugin
        choice.platform = choice.x_answers ? "wayland;xcb" : "wayland";
    return choice;
}

std::string platform_line(const PlatformChoice& choice, const std::string& used) {
    if (choice.session.empty())
        return {};
    const std::string head = choice.session + ": ";
    if (!choice.as_set.empty()) {
        const std::string first = choice.as_set.substr(0, choice.as_set.find_first_of(":;"));
        if (used == first)
            return head + "running on QT_QPA_PLATFORM=" + choice.as_set + " as set";
        return head + "running on " + used + ", which Qt took from QT_QPA_PLATFORM=" + choice.as_set;
    }
    const std::string desktop_decides = "the desktop decides the panel's place and whether it stays on top";
    if (used == "xcb") {
        if (choice.keeps_place)
            return head + "running through XWayland so the panel keeps its place and stays on top";
        return head + "Qt could not run natively on Wayland, so running through XWayland: " + desktop_decides;
    }
    if (used.compare(0, 7, "wayland") == 0) {
        if (!choice.keeps_place)
            return head + "running natively on Wayland: " + desktop_decides;
        if (!choice.x_answers)
            return head + "no X server" + (choice.display.empty() ? "" : " answers at DISPLAY=" + choice.display) +
                   ", so running natively on Wayland: " + desktop_decides;
        return head + "the X server at DISPLAY=" + choice.display +
               " did not take the panel, so running natively on Wayland: " + desktop_decides;
    }
    return head + "running on " + used;
}

QtArguments::QtArguments(char* program) {
    strings_.emplace_back(program ? program : "vessik");
    quiet_broken_pipes();
    choice_ = this_session();
    if (!choice_.platform.empty()) {
        strings_.emplace_back("-platform");
        strings_.push_back(choice_.platform);
    }
    for (std::string& s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc = static_cast<int>(strings_.size());
}

void QtArguments::report(const std::string& used) {
    restore_broken_pipes();
    const std::string line = platform_line(choice_, used);
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace vessik::platform
