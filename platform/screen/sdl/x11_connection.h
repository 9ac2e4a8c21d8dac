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
// Shows the window in front, waiting for nothing but the server's answer, whatever
// other programs do meanwhile. Under a window manager (one that names itself on the
// root window, as EWMH asks) it maps the window, moves it to the desktop the user is
// on and asks the manager to activate it, which restores, raises and focuses it; the
// manager does that in its own time. Without one it maps and raises the window and
// gives it the focus when it is viewable. Errors of these requests are ignored.
void bring_to_front(void* display, unsigned long window);
// Whether the window is viewable (mapped, as a minimized one is not), holds the
// keyboard focus (on it or in the window manager's frame around it, or, where the
// focus follows the pointer, the pointer is over it) and no other viewable window
// lies over it (a panel or dock of the desktop aside).
bool is_in_front(void* display, unsigned long window);

}  // namespace platform::screen::x11
