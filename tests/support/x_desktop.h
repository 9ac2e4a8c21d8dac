// A desktop of the test's own: an Xvfb server without a window manager, and a
// connection to it through which the test puts a window of its own over the
// program's and reads what the desktop shows: the stacking order of its top-level
// windows and which window has the keyboard focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test {

class ChildProcess;

class XDesktop {
  public:
    using Window = unsigned long;

    // Starts the server (1024 x 768, 24 bits) on a free display; is_open() tells
    // whether it did.
    XDesktop();
    // Ends the server, which removes its lock and socket.
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool is_open() const { return display_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // The top-level window whose WM_CLASS class is `wm_class`; 0 when there is none.
    Window find(const std::string& wm_class);
    // Waits until such a window is viewable; 0 when none became so (test::wait_until's
    // guard against a hang).
    Window wait_for_viewable(const std::string& wm_class);
    bool is_viewable(Window window);
    // The viewable top-level windows, bottom to top.
    std::vector<Window> stacking();
    // Whether `window` is the top of the viewable ones.
    bool is_on_top(Window window);
    // The window that has the keyboard focus (0 for none).
    Window focus();

    // A plain window of the test's own over the whole screen, mapped on top and
    // given the keyboard focus, as another program the user turns to.
    Window cover();
    // Puts the window on top of the others.
    void raise(Window window);
    // Gives the window the keyboard focus.
    void give_focus(Window window);
    // Unmaps a window, as a window manager does with one the user minimizes.
    void unmap(Window window);

  private:
    std::unique_ptr<ChildProcess> server_;
    void* display_ = nullptr;
    std::string name_;
};

// A short account of the desktop for a failure message or a log: the stacking order
// bottom to top, each window as "name" (`names` gives them; others by their id), and
// the window with the focus.
std::string describe(XDesktop& desktop, const std::vector<std::pair<XDesktop::Window, std::string>>& names);

}  // namespace test
