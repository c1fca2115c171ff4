// Presses keys and clicks in a KWin session, through KWin's fake-input
// protocol, as a player at the keyboard and the mouse would:
// KWin has no virtual-keyboard protocol, so tools built on that one find
// nothing to talk to.
//
// One connection serves the whole run: KWin makes one input device of each
// client, and a new device would first have to be announced to the focused
// window. Commands come one a line on standard input, and each is answered
// once KWin has taken it:
//   key <evdev code> <1 pressed | 0 released>
//   click <x> <y>    the left button pressed and released at that point,
//                    in the compositor's logical coordinates
// The first line written is "ready", or "error: ..." and exit status 1 when
// KWin does not offer the protocol to this program.

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// keyboard_key came with version 4; nothing older can press a key. The
// absolute pointer motion a click needs is older (version 3).
constexpr uint32_t NeededVersion = 4;

// linux/input-event-codes.h; the header is not needed for one number.
constexpr uint32_t ButtonLeft = 0x110;

struct Globals
{
    org_kde_kwin_fake_input *fakeInput = nullptr;
    uint32_t offeredVersion = 0;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0)
        return;
    globals->offeredVersion = version;
    if (version >= NeededVersion)
        globals->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, NeededVersion));
}

void globalRemove(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener{global, globalRemove};

int fail(const std::string &message)
{
    std::cout << "error: " << message << std::endl;
    return 1;
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return fail("cannot connect to the Wayland display (WAYLAND_DISPLAY)");
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor closed the connection while listing its globals");
    if (!globals.fakeInput) {
        if (globals.offeredVersion == 0)
            return fail("the compositor offers no org_kde_kwin_fake_input to this program");
        return fail("the compositor offers org_kde_kwin_fake_input version " + std::to_string(globals.offeredVersion)
                    + ", which cannot press keys");
    }
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "Kriechderby tests", "plays the game as a player would");
    if (wl_display_roundtrip(display) < 0)
        return fail("the compositor closed the connection on authentication");
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "key") {
            uint32_t code = 0;
            uint32_t state = 0;
            if (!(words >> code >> state) || state > 1)
                return fail("bad command: " + line);
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, code, state);
        } else if (command == "click") {
            double x = 0;
            double y = 0;
            if (!(words >> x >> y) || x < 0 || y < 0)
                return fail("bad command: " + line);
            // The motion is read before the button, so the press lands
            // where the pointer now is.
            org_kde_kwin_fake_input_pointer_motion_absolute(globals.fakeInput, wl_fixed_from_double(x),
                                                            wl_fixed_from_double(y));
            org_kde_kwin_fake_input_button(globals.fakeInput, ButtonLeft, 1);
            org_kde_kwin_fake_input_button(globals.fakeInput, ButtonLeft, 0);
        } else {
            return fail("bad command: " + line);
        }
        // The answer waits until KWin has read the request: a key sent next
        // then cannot overtake it.
        if (wl_display_roundtrip(display) < 0)
            return fail("the compositor closed the connection");
        std::cout << "ok" << std::endl;
    }
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
