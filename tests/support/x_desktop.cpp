#include "support/x_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test {

namespace {

Display* display_of(void* d) {
    return static_cast<Display*>(d);
}

bool has_class(Display* d, Window w, const std::string& wm_class) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool same = hint.res_class && wm_class == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return same;
}

std::vector<Window> top_levels(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> all;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) && children) {
        all.assign(children, children + count);
        XFree(children);
    }
    return all;
}

}  // namespace

XDesktop::XDesktop() {
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::string number = server_->read_line(60000);
    if (number.empty()) return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

XDesktop::~XDesktop() {
    if (display_) XCloseDisplay(display_of(display_));
    if (server_->is_running()) {
        server_->signal(SIGTERM);
        (void)server_->wait(30000);
    }
}

XDesktop::Window XDesktop::find(const std::string& wm_class) {
    Display* d = display_of(display_);
    for (Window w : top_levels(d))
        if (has_class(d, w, wm_class)) return w;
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
    return !shown.empty() && shown.back() == window;
}

XDesktop::Window XDesktop::focus() {
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_of(display_), &focused, &revert);
    return focused;
}

XDesktop::Window XDesktop::cover() {
    Display* d = display_of(display_);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1024, 768, 0, BlackPixel(d, 0),
                                         WhitePixel(d, 0));
    XClassHint hint{const_cast<char*>("cover"), const_cast<char*>("TestCover")};
    XSetClassHint(d, w, &hint);
    XSelectInput(d, w, StructureNotifyMask);
    XMapRaised(d, w);
    // Focus goes only to a viewable window.
    XEvent e;
    do {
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
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

void XDesktop::unmap(Window window) {
    Display* d = display_of(display_);
    XUnmapWindow(d, window);
    XSync(d, False);
}

std::string describe(XDesktop& desktop, const std::vector<std::pair<XDesktop::Window, std::string>>& names) {
    auto name = [&](XDesktop::Window w) {
        for (const auto& [window, text] : names)
            if (window == w) return text;
        return w ? std::to_string(w) : std::string("none");
    };
    std::string text = "bottom to top:";
    for (XDesktop::Window w : desktop.stacking())
        text.append(" ").append(name(w));
    return text.append("; focus: ").append(name(desktop.focus()));
}

}  // namespace test
