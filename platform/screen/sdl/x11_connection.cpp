#include "platform/screen/sdl/x11_connection.h"

#include <SDL_syswm.h>

namespace platform::screen::x11 {

void* display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

int socket_of(void* display) {
    return ConnectionNumber(static_cast<Display*>(display));
}

bool has_events(void* display, bool read) {
    return XEventsQueued(static_cast<Display*>(display), read ? QueuedAfterFlush : QueuedAlready) > 0;
}

}  // namespace platform::screen::x11
