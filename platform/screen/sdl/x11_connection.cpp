#include "platform/screen/sdl/x11_connection.h"

#include <SDL_syswm.h>

namespace platform::screen::x11 {

namespace {

// The windows asked about belong to other programs too, which may destroy them at
// any time: an error of such a request is an answer, not the end of the program
// (Xlib's own handler ends it).
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

// The window's ancestor just below the root: the window itself, or the frame a window
// manager put it in; 0 when the window is gone.
Window top_level(Display* display, Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

bool holds_focus(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) return false;
    if (focus == PointerRoot || focus == attributes.root) {
        Window root = 0, child = 0;
        int root_x, root_y, x, y;
        unsigned int mask;
        if (!XQueryPointer(display, attributes.root, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
        focus = child;
        if (focus == None) return false;
    }
    const Window top = top_level(display, window);
    return top != 0 && top_level(display, focus) == top;
}

}  // namespace

void* display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

unsigned long window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

int socket_of(void* display) {
    return ConnectionNumber(static_cast<Display*>(display));
}

bool has_events(void* display, bool read) {
    return XEventsQueued(static_cast<Display*>(display), read ? QueuedAfterFlush : QueuedAlready) > 0;
}

void sync(void* display) {
    XSync(static_cast<Display*>(display), False);
}

bool is_in_front(void* display, unsigned long window) {
    Display* d = static_cast<Display*>(display);
    // Whatever was sent before goes first, under the handler it was sent under.
    XSync(d, False);
    XErrorHandler previous = XSetErrorHandler(ignore_error);
    const bool in_front = holds_focus(d, window);
    XSync(d, False);
    XSetErrorHandler(previous);
    return in_front;
}

}  // namespace platform::screen::x11
