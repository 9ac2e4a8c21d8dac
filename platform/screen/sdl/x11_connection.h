// The X server connection under an SDL window, kept apart from the rest of the SDL
// presenter because Xlib's headers define names (None, Bool, Status) that ours use.
#pragma once

#include <SDL.h>

namespace platform::screen::x11 {

// The window's X display, or null when SDL shows it through another driver.
void* display_of(SDL_Window* window);
// The window's own X window, or 0 when SDL shows it through another driver.
unsigned long window_of(SDL_Window* window);
// The socket of the display's connection to the server.
int socket_of(void* display);
// Whether events wait in Xlib's queue; with `read`, after sending what is buffered and
// reading what the server has sent.
bool has_events(void* display, bool read);
// Waits until the server has handled every request sent so far; the events they
// caused, for this connection, are then in Xlib's queue.
void sync(void* display);
// Whether the window is viewable (mapped, as a minimized one is not) and holds the
// keyboard focus: the focus is on it or in the window manager's frame around it, or,
// where the focus follows the pointer, the pointer is over it.
bool is_in_front(void* display, unsigned long window);

}  // namespace platform::screen::x11
