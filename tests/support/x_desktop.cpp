/*
 * Runs a private X server (Xvfb) as a child process, with openbox, with the root's redirect held
 * by this connection so no other manager can take it, or bare, and gives tests a view of it
 * through its own Xlib connection. The constructor sets display_ only once the server and any
 * manager are up; the destructor closes that connection, then stops the manager before the server.
 * Windows are found by WM_CLASS below the root's children; stacking and focus are compared through
 * each window's top-level ancestor, so a client counts as its frame; desktop changes are sent to
 * the root as client messages and then polled until the property shows them.
 */
#include "support/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test {

namespace {

// display_ is kept untyped; each use converts it back here.
Display* display_of(void* d) {
    return static_cast<Display*>(d);
}

// XGetClassHint allocates both strings, freed here whatever the outcome; only res_class, the
// second WM_CLASS string, is compared.
bool has_class(Display* d, Window w, const std::string& wm_class) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool same = hint.res_class && wm_class == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return same;
}

std::vector<Window> children_of(Display* d, Window parent) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> all;
    // XQueryTree lists children in stacking order, bottom first, which stacking() and is_on_top()
    // rely on.
    if (XQueryTree(d, parent, &root, &up, &children, &count) && children) {
        all.assign(children, children + count);
        XFree(children);
    }
    return all;
}

std::vector<Window> top_levels(Display* d) {
    return children_of(d, DefaultRootWindow(d));
}

// The window's ancestor just below the root: itself, or the frame around it.
Window top_level_of(Display* d, Window w) {
    // Climbs parent links until the parent is the root; 0 when a query fails, as for a window
    // already destroyed.
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

// The first window at or below `w` of that class, top-level windows first.
Window find_below(Display* d, Window w, const std::string& wm_class, int depth) {
    if (has_class(d, w, wm_class)) return w;
    // Depth 0 still tests the window itself but nothing below it; from find(), depth 3 reaches
    // three levels under each top-level window.
    if (depth == 0) return 0;
    for (Window child : children_of(d, w))
        if (Window found = find_below(d, child, wm_class, depth - 1)) return found;
    return 0;
}

long cardinal(Display* d, Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    // Reads one 32-bit CARDINAL and gives -1 when the property is missing or of another type or
    // format; the mask keeps a stored 0xFFFFFFFF as 4294967295, so -1 stays free to mean no value.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul);  // sign-extended
    if (data) XFree(data);
    return value;
}

long current_desktop_of(Display* d) {
    return cardinal(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP");
}

// A request to the window manager about `about`, as a pager sends it (`second` is
// the time of the request or the source of it, by the message).
void ask_manager(Display* d, Window about, const char* message, long value, long second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = value;
    e.xclient.data.l[1] = second;
    // Sent to the root with both substructure masks so the manager, which selected redirect there,
    // receives it; XSync makes it reach the server before the caller starts polling.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

}  // namespace

XDesktop::XDesktop(Manager manager) {
    // -displayfd 1 makes Xvfb pick a free display number and write it to its standard output once
    // it accepts connections, so parallel test processes do not collide.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::string number = server_->read_line(60000);
    // Every early return leaves display_ null; the destructor still stops whatever children were
    // started.
    if (number.empty()) return;
    name_ = ":" + number;
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return;
    const Window root = DefaultRootWindow(d);
    if (manager == Manager::stuck) {
        // Holding the root's substructure redirect makes this connection the one other clients'
        // map and configure requests of top-level windows are sent to; nothing here acts on them.
        XSelectInput(d, root, SubstructureRedirectMask);
        XSync(d, False);
    } else if (manager == Manager::openbox) {
        // env sets DISPLAY for openbox alone, leaving this process's own environment untouched.
        manager_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + name_, "openbox", "--sm-disable"});
        // Up once it tells the desktop the user is on; it took the root's redirect before.
        const bool up = wait_until([&] { return current_desktop_of(d) == 0; });
        // On a timeout the connection is closed and display_ stays null; the openbox child is
        // still stopped by the destructor.
        if (!up) {
            XCloseDisplay(d);
            return;
        }
    }
    // Set last, so it is non-null only when every step above succeeded.
    display_ = d;
}

XDesktop::~XDesktop() {
    if (display_) XCloseDisplay(display_of(display_));
    // The manager is stopped before the server; each gets SIGTERM and a bounded wait, and is
    // skipped if it never started or has already ended.
    for (auto* child : {manager_.get(), server_.get()}) {
        if (child && child->is_running()) {
            child->signal(SIGTERM);
            (void)child->wait(30000);
        }
    }
}

XDesktop::Window XDesktop::find(const std::string& wm_class) {
    Display* d = display_of(display_);
    // Top-level windows come bottom to top, so of several matches the one under the lowest
    // top-level window is returned.
    for (Window w : top_levels(d))
        if (Window found = find_below(d, w, wm_class, 3)) return found;
    return 0;
}

XDesktop::Window XDesktop::wait_for_viewable(const std::string& wm_class) {
    Window shown = 0;
    (void)wait_until([&] {
        shown = find(wm_class);
        return shown && is_viewable(shown);
    });
    return shown && is_viewable(shown) ? shown : 0;
}

bool XDesktop::is_viewable(Window window) {
    XWindowAttributes a;
    // IsViewable needs the window and all its ancestors mapped; a mapped window inside an unmapped
    // frame, as hide_in_frame leaves it, is IsUnviewable.
    return XGetWindowAttributes(display_of(display_), window, &a) && a.map_state == IsViewable;
}

std::vector<XDesktop::Window> XDesktop::stacking() {
    std::vector<Window> shown;
    for (Window w : top_levels(display_of(display_)))
        if (is_viewable(w)) shown.push_back(w);
    return shown;
}

bool XDesktop::is_on_top(Window window) {
    const std::vector<Window> shown = stacking();
    // The window is lifted to its top-level ancestor, since with a manager the root's child is the
    // frame and not the client.
    return !shown.empty() && shown.back() == top_level_of(display_of(display_), window);
}

XDesktop::Window XDesktop::focus() {
    ::Window focused = 0;
    int revert = 0;
    // The result may be None or PointerRoot rather than a window; has_focus rules both out.
    XGetInputFocus(display_of(display_), &focused, &revert);
    return focused;
}

bool XDesktop::has_focus(Window window) {
    Display* d = display_of(display_);
    const Window focused = focus();
    // Both sides are lifted to their top-level ancestors, so focus on a client, its frame or a
    // child of either counts for all of them.
    return focused != None && focused != PointerRoot && top_level_of(d, focused) == top_level_of(d, window);
}

long XDesktop::desktop_of(Window window) {
    return cardinal(display_of(display_), window, "_NET_WM_DESKTOP");
}

long XDesktop::current_desktop() {
    return current_desktop_of(display_of(display_));
}

bool XDesktop::switch_to_desktop(long desktop) {
    Display* d = display_of(display_);
    // CurrentTime stands as the request's time; the wait then polls _NET_CURRENT_DESKTOP on the
    // root.
    ask_manager(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP", desktop, CurrentTime);
    return wait_until([&] { return current_desktop() == desktop; });
}

bool XDesktop::move_to_desktop(Window window, long desktop) {
    ask_manager(display_of(display_), window, "_NET_WM_DESKTOP", desktop, 2);  // the user's own request
    return wait_until([&] { return desktop_of(window) == desktop; });
}

XDesktop::Window XDesktop::cover(bool above) {
    Display* d = display_of(display_);
    const Window w =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1024, 768, 0, BlackPixel(d, 0), WhitePixel(d, 0));
    XClassHint hint{const_cast<char*>("cover"), const_cast<char*>("TestCover")};
    XSetClassHint(d, w, &hint);
    if (above) {
        // The state a manager reads when the window is mapped.
        Atom state = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&state), 1);
    }
    XSelectInput(d, w, StructureNotifyMask);
    XMapRaised(d, w);
    // Focus goes only to a viewable window.
    XEvent e;
    do {
        // Blocks until MapNotify arrives; other StructureNotify events, such as a ConfigureNotify
        // from a manager placing the window, are read and skipped.
        XWindowEvent(d, w, StructureNotifyMask, &e);
    } while (e.type != MapNotify);
    give_focus(w);
    return w;
}

void XDesktop::raise(Window window) {
    Display* d = display_of(display_);
    XRaiseWindow(d, window);
    XSync(d, False);
}

void XDesktop::give_focus(Window window) {
    Display* d = display_of(display_);
    // With RevertToParent, focus falls to the parent if the window becomes unviewable; XSync makes
    // the change reach the server before the caller checks it.
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

void XDesktop::unmap(Window window) {
    Display* d = display_of(display_);
    XUnmapWindow(d, window);
    XSync(d, False);
}

void XDesktop::hide_in_frame(Window window) {
    Display* d = display_of(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return;
    // The frame copies the window's place and size; because it stays unmapped, the window becomes
    // unviewable and leaves stacking() while its own map state is unchanged.
    const Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), a.x, a.y, a.width, a.height, 0,
                                             BlackPixel(d, 0), BlackPixel(d, 0));
    // The window goes back to the root when this connection closes.
    XAddToSaveSet(d, window);
    // Reparenting keeps a mapped window mapped; the frame was never mapped.
    XReparentWindow(d, window, frame, 0, 0);
    XSync(d, False);
}

std::string describe(XDesktop& desktop, const std::vector<std::pair<XDesktop::Window, std::string>>& names) {
    auto name = [&](XDesktop::Window w) {
        for (const auto& [window, text] : names)
            if (window == w) return text;
        // A window not in `names` shows by number, and a focus of 0 (None) as "none": one unnamed
        // window under a named cover gives "bottom to top: 2097153 cover; focus: cover".
        return w ? std::to_string(w) : std::string("none");
    };
    std::string text = "bottom to top:";
    for (XDesktop::Window w : desktop.stacking())
        text.append(" ").append(name(w));
    return text.append("; focus: ").append(name(desktop.focus()));
}

}  // namespace test
