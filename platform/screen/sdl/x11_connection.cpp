#include "platform/screen/sdl/x11_connection.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace platform::screen::x11 {

namespace {

// The windows asked about belong to other programs too, which may destroy them at
// any time: an error of such a request is an answer, not the end of the program
// (Xlib's own handler ends it).
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

// Runs `requests` with their errors ignored, and returns once the server has handled
// them. Whatever was sent before goes first, under the handler it was sent under.
template <class Requests>
auto quietly(Display* display, Requests requests) {
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(ignore_error);
    auto result = requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return result;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The 32-bit values of a window's property of that type; empty when it has none.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, atom(display, name), 0, 64, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data && actual == type && format == 32) {
        // Xlib hands 32-bit values over as longs, sign-extended.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    return values;
}

// Whether a window manager that follows EWMH runs: the root names its check window,
// which names itself (a manager that died leaves the root's value behind).
bool has_manager(Display* display, Window root) {
    const auto check = property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !check.empty() && property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

// A request to the window manager about `window`, as EWMH sends them: to the root.
void ask_manager(Display* display, Window root, Window window, const char* message, long first, long second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = atom(display, message);
    e.xclient.format = 32;
    e.xclient.data.l[0] = first;
    e.xclient.data.l[1] = second;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// EWMH's source indication of a request made on the user's direct action, and the
// desktop value of a window shown on all of them.
constexpr long kUserAction = 2;
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

// The window's children, bottom to top; none when it is gone.
std::vector<Window> children_of(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> all;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        all.assign(children, children + count);
        XFree(children);
    }
    return all;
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

bool holds_focus(Display* display, Window window, const XWindowAttributes& attributes) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) return false;
    if (focus == PointerRoot || focus == attributes.root) {
        Window root = 0, child = 0;
        int root_x, root_y, x, y;
        unsigned int mask;
        if (!XQueryPointer(display, attributes.root, &root, &child, &root_x, &root_y, &x, &y, &mask))
            return false;
        focus = child;
        if (focus == None) return false;
    }
    const Window top = top_level(display, window);
    return top != 0 && top_level(display, focus) == top;
}

// Whether a top-level window is a panel or dock of the desktop, or holds one (a
// manager's frame around the program's window, which carries the type), searched a
// few levels down.
bool is_panel(Display* display, Window window, int depth = 2) {
    const Atom dock = atom(display, "_NET_WM_WINDOW_TYPE_DOCK");
    for (unsigned long type : property(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM))
        if (type == dock) return true;
    if (depth == 0) return false;
    for (Window child : children_of(display, window))
        if (is_panel(display, child, depth - 1)) return true;
    return false;
}

// Whether another viewable top-level window, above the window's own (or its frame),
// overlaps it.
bool is_covered(Display* display, Window window, const XWindowAttributes& attributes) {
    int left = 0, top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &left, &top, &child)) return false;
    const std::vector<Window> stacking = children_of(display, attributes.root);
    const auto own = std::find(stacking.begin(), stacking.end(), top_level(display, window));
    if (own == stacking.end()) return false;
    return std::any_of(own + 1, stacking.end(), [&](Window w) {
        XWindowAttributes other;
        if (!XGetWindowAttributes(display, w, &other) || other.map_state != IsViewable ||
            other.c_class != InputOutput)
            return false;
        const int border = 2 * other.border_width;
        return other.x < left + attributes.width && left < other.x + other.width + border &&
               other.y < top + attributes.height && top < other.y + other.height + border && !is_panel(display, w);
    });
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

void bring_to_front(void* display, unsigned long window) {
    Display* d = static_cast<Display*>(display);
    quietly(d, [&] {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, window, &attributes)) return false;
        if (!has_manager(d, attributes.root)) {
            XMapRaised(d, window);
            // Only a viewable window takes the focus; a frame hidden around it keeps it so.
            if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
                XSetInputFocus(d, window, RevertToParent, CurrentTime);
            return true;
        }
        // Never shown, or minimized: mapping it asks the manager to show it.
        if (attributes.map_state == IsUnmapped) XMapWindow(d, window);
        // A manager may only mark a window on another desktop as asking for attention:
        // the window the user called for comes to where the user is.
        const auto current = property(d, attributes.root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        const auto own = property(d, window, "_NET_WM_DESKTOP", XA_CARDINAL);
        if (!current.empty() && !own.empty() && own[0] != current[0] && own[0] != kAllDesktops)
            ask_manager(d, attributes.root, window, "_NET_WM_DESKTOP", static_cast<long>(current[0]),
                        kUserAction);
        ask_manager(d, attributes.root, window, "_NET_ACTIVE_WINDOW", kUserAction, CurrentTime);
        return true;
    });
}

bool is_in_front(void* display, unsigned long window) {
    Display* d = static_cast<Display*>(display);
    return quietly(d, [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable &&
               holds_focus(d, window, attributes) && !is_covered(d, window, attributes);
    });
}

}  // namespace platform::screen::x11
