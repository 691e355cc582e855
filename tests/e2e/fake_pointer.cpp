// Moves and presses KWin's pointer through org_kde_kwin_fake_input, as a user
// would: the Wayland end-to-end runs drag with it. Steps are arguments:
//   move X Y   the pointer to X,Y of the whole desktop, in 16 steps
//   down, up   the left button
//   middle     a middle click
//   wait MS
// Exits 0 once KWin has taken every step, 1 when it offers no fake input, 2
// for a step it cannot read.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    // KWin adds its fake device for this client on the way: events sent at
    // once can be lost before the device is there.
    wl_display_roundtrip(display);
    pause_ms(200);

    double x = 0, y = 0;
    bool placed = false;
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const std::string step = argv[i];
        if (step == "move" && i + 2 < argc) {
            const double to_x = std::atof(argv[i + 1]), to_y = std::atof(argv[i + 2]);
            i += 2;
            // The first move jumps; later ones glide, so drags see motion on the way.
            const int steps = placed ? 16 : 1;
            for (int s = 1; s <= steps; ++s) {
                org_kde_kwin_fake_input_pointer_motion_absolute(
                    fake_input, wl_fixed_from_double(x + (to_x - x) * s / steps),
                    wl_fixed_from_double(y + (to_y - y) * s / steps));
                wl_display_roundtrip(display);
                pause_ms(15);
            }
            x = to_x;
            y = to_y;
            placed = true;
        } else if (step == "down" || step == "up") {
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT,
                                           step == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                          : WL_POINTER_BUTTON_STATE_RELEASED);
            wl_display_roundtrip(display);
        } else if (step == "middle") {
            for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
                org_kde_kwin_fake_input_button(fake_input, BTN_MIDDLE, state);
                wl_display_roundtrip(display);
            }
        } else if (step == "wait" && i + 1 < argc) {
            pause_ms(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "fake_pointer: cannot read step %s\n", argv[i]);
            status = 2;
        }
    }
    wl_display_roundtrip(display);
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
