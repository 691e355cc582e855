// Start-up and memory of GUI programs on one X server, taken side by side.
//
//   map_listener RUNS SETTLE_MS NAME DIR PROGRAM [NAME DIR PROGRAM ...]
//
// Each run forks and execs PROGRAM in DIR and times it up to the MapNotify of
// its window titled "Vessik" (with no window manager the top-level is mapped on
// the root, whose SubstructureNotify we watch), and on to the window's first
// paint: the first damage inside it after the map. A window can map empty and
// paint late; what the user waits for is the paint. After SETTLE_MS more it
// reads the child's VmHWM and kills it. The programs take turns, the first of
// each round moving on by one, so drift in the machine's load falls on all alike.
// A file named "environment" in DIR, one NAME=VALUE a line, is put in that program's
// environment (a language to start in, say).
// Prints one row per program: median map ms, median, min and max first-paint ms,
// median VmHWM, ratios to the first, and the median of the minor page faults.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Windows come and go while we look at them; a vanished one is no failure.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::string text_property(Display* d, Window w, Atom prop) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    // Qt sets WM_NAME as UTF8_STRING, which XFetchName would refuse.
    if (XGetWindowProperty(d, w, prop, 0, 256, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        if (format == 8) out.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    return out;
}

bool titled_vessik(Display* d, Window w) {
    static const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    return text_property(d, w, XA_WM_NAME) == "Vessik" || text_property(d, w, net_wm_name) == "Vessik";
}

int g_damage_event = 0;  // the Damage extension's first event code

struct Watch {
    double mapped_at = 0;
    double painted_at = 0;
    Window window = 0;
    XRectangle area{};  // the window on the root, once mapped
};

bool inside(const XRectangle& r, const XRectangle& w) {
    return r.x < w.x + w.width && w.x < r.x + r.width && r.y < w.y + w.height && w.y < r.y + r.height;
}

// Waits for X events up to deadline; true once a window titled "Vessik" has
// been mapped and then drawn on (with watch null: only drains events).
bool wait_for_paint(Display* d, double deadline, Watch* watch) {
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (!watch) continue;
            if (ev.type == MapNotify && !watch->window && titled_vessik(d, ev.xmap.window)) {
                watch->mapped_at = now_ms();
                watch->window = ev.xmap.window;
                XWindowAttributes a;
                Window child;
                int x = 0, y = 0;
                if (XGetWindowAttributes(d, watch->window, &a) &&
                    XTranslateCoordinates(d, watch->window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
                    watch->area = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(a.width),
                                   static_cast<unsigned short>(a.height)};
            } else if (ev.type == g_damage_event + XDamageNotify && watch->window) {
                const auto& dn = reinterpret_cast<const XDamageNotifyEvent&>(ev);
                if (inside(dn.area, watch->area)) {
                    watch->painted_at = now_ms();
                    return true;
                }
            }
        }
        const double left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
    }
}

long vm_hwm_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Minor page faults so far: on a VM where the first touch of a page is dear they explain much.
long minor_faults(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the command: state, ppid, pgrp, session, tty, tpgid, flags, minflt.
    const char* p = stat.c_str() + close + 1;
    for (int field = 0; field < 7; ++field) p = std::strchr(p + 1, ' ');
    return p ? std::atol(p + 1) : -1;
}

struct Program {
    std::string name, dir, path;
    std::vector<double> map_ms;
    std::vector<double> ms;  // to the first paint
    std::vector<double> hwm_kb;
    std::vector<double> faults;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool run_once(Display* d, Program& p, int settle_ms) {
    XSync(d, False);
    wait_for_paint(d, now_ms() + 50, nullptr);  // drop what earlier runs left behind
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(p.dir.c_str()) != 0) _exit(126);
        std::ifstream environment("environment");
        for (std::string line; std::getline(environment, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
        const int log = open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, 1), dup2(log, 2);
        execl(p.path.c_str(), p.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Watch watch;
    const bool ok = wait_for_paint(d, start + 30000, &watch);
    if (ok) {
        wait_for_paint(d, now_ms() + settle_ms, nullptr);
        p.map_ms.push_back(watch.mapped_at - start);
        p.ms.push_back(watch.painted_at - start);
        p.hwm_kb.push_back(static_cast<double>(vm_hwm_kb(pid)));
        p.faults.push_back(static_cast<double>(minor_faults(pid)));
    }
    int status = 0;
    const bool exited_early = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited_early) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (!ok || exited_early) {
        std::fprintf(stderr, "map_listener: %s (%s) %s; see %s/run.log\n", p.name.c_str(), p.path.c_str(),
                     exited_early ? "exited before it was measured"
                     : watch.window ? "mapped its window but never painted it" : "mapped no window titled Vessik",
                     p.dir.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 3) % 3 != 0) {
        std::fprintf(stderr, "usage: %s RUNS SETTLE_MS NAME DIR PROGRAM [NAME DIR PROGRAM ...]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int settle_ms = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; i += 3) programs.push_back({argv[i], argv[i + 1], argv[i + 2], {}, {}, {}, {}});

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "map_listener: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    fcntl(ConnectionNumber(d), F_SETFD, FD_CLOEXEC);
    XSetErrorHandler(ignore_errors);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    int damage_error = 0;
    if (!XDamageQueryExtension(d, &g_damage_event, &damage_error)) {
        std::fprintf(stderr, "map_listener: the X server has no Damage extension\n");
        return 1;
    }
    // Drawing into any window on the screen damages the root: one watch set up
    // before any program starts, so no paint can come before it.
    XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);

    const size_t n = programs.size();
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < n; ++k)
            if (!run_once(d, programs[(r + k) % n], settle_ms)) return 1;
    XCloseDisplay(d);

    const double base_ms = median(programs[0].ms), base_kb = median(programs[0].hwm_kb);
    std::printf("%-24s %7s %9s %7s %7s %8s %10s %8s %7s\n", "program", "map ms", "paint ms", "min", "max",
                "x first", "VmHWM MiB", "x first", "faults");
    for (const Program& p : programs) {
        const double ms = median(p.ms), kb = median(p.hwm_kb);
        std::printf("%-24s %7.1f %9.1f %7.1f %7.1f %8.2f %10.1f %8.2f %7.0f\n", p.name.c_str(), median(p.map_ms), ms,
                    *std::min_element(p.ms.begin(), p.ms.end()), *std::max_element(p.ms.begin(), p.ms.end()),
                    ms / base_ms, kb / 1024, kb / base_kb, median(p.faults));
    }
    return 0;
}
