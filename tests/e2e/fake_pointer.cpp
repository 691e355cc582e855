// Moves and presses KWin's pointer through org_kde_kwin_fake_input, as a user
// would: the Wayland end-to-end runs drag with it. Steps are arguments, or with
// none, lines on standard input, each answered with "done" once KWin has taken
// it (or "error: ..."):
//   move X Y   the pointer to X,Y of the whole desktop, gliding
//   down, up   the left button
//   middle     a middle click
//   wait MS
// KWin's seat has a pointer only while a fake device exists, and XWayland takes
// a while to pick it up: a test keeps one running rather than starting many.
// Exits 1 when KWin offers no fake input, 2 for a step it cannot read.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fake_input = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3)
        fake_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
}
void global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


class Pointer {
public:
    Pointer(wl_display* display, org_kde_kwin_fake_input* input) : display_(display), input_(input) {}

    // Returns false at the first step it cannot read.
    bool run(const std::vector<std::string>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string& step = steps[i];
            if (step == "move" && i + 2 < steps.size()) {
                move(std::atof(steps[i + 1].c_str()), std::atof(steps[i + 2].c_str()));
                i += 2;
            } else if (step == "down" || step == "up") {
                button(BTN_LEFT, step == "down");
            } else if (step == "middle") {
                button(BTN_MIDDLE, true);
                button(BTN_MIDDLE, false);
            } else if (step == "wait" && i + 1 < steps.size()) {
                pause_ms(std::atoi(steps[++i].c_str()));
            } else {
                std::fprintf(stderr, "fake_pointer: cannot read step %s\n", step.c_str());
                return false;
            }
        }
        wl_display_roundtrip(display_);
        return true;
    }

private:
    void move(double to_x, double to_y) {
        // The first move jumps, from a pixel beside the target so that it is
        // motion even where the pointer already is; later ones glide, so drags
        // see motion on the way.
        if (!placed_) {
            x_ = to_x - 1;
            y_ = to_y;
        }
        const int steps = placed_ ? 16 : 2;
        for (int s = placed_ ? 1 : 0; s <= steps; ++s) {
            org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x_ + (to_x - x_) * s / steps),
                                                            wl_fixed_from_double(y_ + (to_y - y_) * s / steps));
            wl_display_roundtrip(display_);
            pause_ms(15);
        }
        x_ = to_x;
        y_ = to_y;
        placed_ = true;
    }
    void button(uint32_t which, bool pressed) {
        org_kde_kwin_fake_input_button(input_, which,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        wl_display_roundtrip(display_);
    }

    wl_display* display_;
    org_kde_kwin_fake_input* input_;
    double x_ = 0, y_ = 0;
    bool placed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fake_pointer: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (!fake_input) {
        std::fprintf(stderr, "fake_pointer: the compositor offers no org_kde_kwin_fake_input 3\n");
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "vessik tests", "drags in end-to-end tests");
    wl_display_roundtrip(display);

    Pointer pointer(display, fake_input);
    int status = 0;
    if (argc > 1) {
        status = pointer.run(std::vector<std::string>(argv + 1, argv + argc)) ? 0 : 2;
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::vector<std::string> steps;
            for (std::string w; words >> w;)
                steps.push_back(w);
            if (pointer.run(steps))
                std::printf("done\n");
            else
                std::printf("error: cannot read %s\n", line.c_str());
            std::fflush(stdout);
        }
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
