#include "platform/session.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace vessik::platform {

namespace {

// Where an X client keeps its place and stays above while a native Wayland
// window gets neither (measured with KWin 5.27 and mutter 43). wlroots and
// weston give an X window nothing more, and break drops from Wayland programs.
constexpr const char* kXWaylandDesktops[] = {"KDE", "GNOME"};

// Folds unset into empty, as a std::string must not be built from a null pointer; callers cannot
// tell the two apart.
std::string value_of(const EnvLookup& env, const char* name) {
    const char* value = env(name);
    return value ? value : "";
}

// Ignores ASCII case. Equal lengths are checked first, so b[i] stays in bounds, and the casts
// matter because tolower is undefined for negative char values.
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
    // With "ubuntu:GNOME" the first pass takes 0 to 6, the second 7 to 12, and start becomes 13,
    // past the size of 12. An empty list or a trailing colon gives one empty name, which matches
    // nothing.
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
    choice.wayland = true;
    choice.desktop = keeps_place ? std::string(keeps_place) : desktops;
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

PlatformLine platform_line(const PlatformChoice& choice, const std::string& used) {
    using K = PlatformLineKind;
    if (!choice.wayland)
        return {};
    auto line = [&](K kind, std::vector<std::string> args) { return PlatformLine{kind, choice.desktop, std::move(args)}; };
    if (!choice.as_set.empty()) {
        const std::string first = choice.as_set.substr(0, choice.as_set.find_first_of(":;"));
        if (used == first)
            return line(K::as_set, {choice.as_set});
        return line(K::taken_from_as_set, {used, choice.as_set});
    }
    if (used == "xcb")
        return line(choice.keeps_place ? K::xwayland_keeps_place : K::xwayland_fallback, {});
    if (used.compare(0, 7, "wayland") == 0) {
        if (!choice.keeps_place)
            return line(K::native, {});
        if (!choice.x_answers)
            return choice.display.empty() ? line(K::native_no_x, {}) : line(K::native_no_x_at, {choice.display});
        return line(K::native_x_refused, {choice.display});
    }
    return line(K::other, {used});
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

PlatformLine QtArguments::report(const std::string& used) {
    restore_broken_pipes();
    return platform_line(choice_, used);
}

}  // namespace vessik::platform
