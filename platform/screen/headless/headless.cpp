// Headless mode has no presenter: the framebuffer is composed on demand (screenshots)
// and input comes only from tests. Nothing here but the back-end choice.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"

namespace platform::screen {

// TOLVANE_DISPLAY when it names a back end (then `asked` is set), else sdl when a
// display is there ($DISPLAY or $WAYLAND_DISPLAY), else headless.
DisplayBackend default_backend(bool* asked) {
    *asked = false;
    const char* chosen = std::getenv("TOLVANE_DISPLAY");
    if (chosen && *chosen) {
        *asked = true;
        if (std::strcmp(chosen, "headless") == 0) return DisplayBackend::Headless;
        if (std::strcmp(chosen, "sdl") == 0) return DisplayBackend::Sdl;
        *asked = false;
        std::fprintf(stderr, "Tolvane: TOLVANE_DISPLAY=%s is neither sdl nor headless; it is ignored\n", chosen);
    }
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland) ? DisplayBackend::Sdl : DisplayBackend::Headless;
}

}  // namespace platform::screen
