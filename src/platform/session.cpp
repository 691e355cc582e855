#include "platform/session.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

#ifdef _WIN32

bool x_server_reachable(const std::string&) { return false; }

#else

namespace {

bool connect_unix(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                    (abstract ? 0 : 1));
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return ok;
}

// A host that drops packets must not hold the panel's start for long.
bool connect_tcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            ok = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            ok = poll(&p, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace

bool x_server_reachable(const std::string& display) {
    // [protocol/][host]:number[.screen]
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 >= display.size())
        return false;
    std::string host = display.substr(0, colon);
    if (const std::size_t slash = host.find('/'); slash != std::string::npos)
        host.erase(0, slash + 1);
    const std::string rest = display.substr(colon + 1);
    const std::size_t screen = rest.find_first_not_of("0123456789");
    const std::size_t digits = screen == std::string::npos ? rest.size() : screen;
    if (digits == 0 || digits > 5 || (screen != std::string::npos && rest[screen] != '.'))
        return false;
    const int number = std::atoi(rest.substr(0, digits).c_str());
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return connect_unix(path, false) || connect_unix(path, true);
    }
    return connect_tcp(host, 6000 + number);
}

#endif

QtArguments::QtArguments(char* program) {
    strings_.emplace_back(program ? program : "vessik");
#ifndef _WIN32
    // [quirk: libxcb] an X server that takes the connection and drops it (one that refuses
    // the panel) makes libxcb's first write raise SIGPIPE, which would end the panel before
    // Qt can go on to Wayland: ignored while Qt chooses, then as it was, for what the panel opens.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipe_was_);
    choice_ = choose_platform([](const char* name) { return std::getenv(name); }, x_server_reachable);
    if (!choice_.platform.empty()) {
        strings_.emplace_back("-platform");
        strings_.push_back(choice_.platform);
    }
#endif
    for (std::string& s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    argc = static_cast<int>(strings_.size());
}

void QtArguments::report(const std::string& used) {
#ifndef _WIN32
    sigaction(SIGPIPE, &pipe_was_, nullptr);
#endif
    const std::string line = platform_line(choice_, used);
    if (!line.empty())
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace vessik::platform
