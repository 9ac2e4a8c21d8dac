// The X server connection under an SDL window, kept apart from the rest of the SDL
// presenter because Xlib's headers define names (None, Bool, Status) that ours use.
#pragma once

#include <SDL.h>

namespace platform::screen::x11 {

// The window's X display, or null when SDL shows it through another driver.
void* display_of(SDL_Window* window);
// The socket of the display's connection to the server.
int socket_of(void* display);
// Whether events wait in Xlib's queue; with `read`, after sending what is buffered and
// reading what the server has sent.
bool has_events(void* display, bool read);

}  // namespace platform::screen::x11
