// Headless mode has no presenter: the framebuffer is composed on demand (screenshots)
// and input comes only from tests. Nothing here but the back-end choice.
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"

namespace platform::screen {

DisplayBackend default_backend() {
    const char* chosen = std::getenv("TOLVANE_DISPLAY");
    if (chosen && std::strcmp(chosen, "headless") == 0) return DisplayBackend::Headless;
    if (chosen && std::strcmp(chosen, "sdl") == 0) return DisplayBackend::Sdl;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland) ? DisplayBackend::Sdl : DisplayBackend::Headless;
}

}  // namespace platform::screen
