// A desktop of the test's own: an Xvfb server, with or without a window manager, and
// a connection to it through which the test puts a window of its own over the
// program's, moves between the manager's desktops and reads what the desktop shows:
// the stacking order of its top-level windows, which window has the keyboard focus
// and on which desktop a window lies.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test {

class ChildProcess;

class XDesktop {
  public:
    using Window = unsigned long;

    enum class Manager {
        none,
        // openbox with its four desktops, the first one current.
        openbox,
        // The test's own connection takes the root's substructure redirect, as a
        // window manager does, and then answers no request: a window mapped there
        // never shows.
        stuck,
    };

    // Starts the server (1024 x 768, 24 bits) on a free display and the manager;
    // is_open() tells whether both did.
    explicit XDesktop(Manager manager = Manager::none);
    // Ends the server, which removes its lock and socket.
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool is_open() const { return display_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // The program's window whose WM_CLASS class is `wm_class` (a top-level window, or
    // one a window manager framed); 0 when there is none.
    Window find(const std::string& wm_class);
    // Waits until such a window is viewable; 0 when none became so (test::wait_until's
    // guard against a hang).
    Window wait_for_viewable(const std::string& wm_class);
    bool is_viewable(Window window);
    // The viewable top-level windows, bottom to top.
    std::vector<Window> stacking();
    // Whether `window` (or the frame around it) is the top of the viewable ones.
    bool is_on_top(Window window);
    // The window that has the keyboard focus (0 for none).
    Window focus();
    // Whether the focus is on `window` or in the frame around it.
    bool has_focus(Window window);

    // The manager's desktop of the window (its _NET_WM_DESKTOP; kAllDesktops for a
    // window shown on every one), and the current one; -1 when it tells none.
    static constexpr long kAllDesktops = 0xFFFFFFFF;
    long desktop_of(Window window);
    long current_desktop();
    // The user puts the window on that desktop; waits until the manager tells it so.
    bool move_to_desktop(Window window, long desktop);
    // The user turns to another desktop; waits until the manager tells it as the
    // current one (it may hide the other desktop's windows after that).
    bool switch_to_desktop(long desktop);

    // A plain window of the test's own over the whole screen, mapped on top and
    // given the keyboard focus, as another program the user turns to. Kept `above`,
    // it asks the manager to keep it over the other windows.
    Window cover(bool above = false);
    // Puts the window on top of the others.
    void raise(Window window);
    // Gives the window the keyboard focus.
    void give_focus(Window window);
    // Unmaps a window, as a window manager does with one the user minimizes.
    void unmap(Window window);
    // Puts the window into a frame of the test's own and unmaps the frame, as a
    // manager that hides a desktop by its frames leaves it: mapped, not viewable.
    void hide_in_frame(Window window);

  private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> manager_;
    void* display_ = nullptr;
    std::string name_;
};

// A short account of the desktop for a failure message or a log: the stacking order
// bottom to top, each window as "name" (`names` gives them; others by their id), and
// the window with the focus.
std::string describe(XDesktop& desktop, const std::vector<std::pair<XDesktop::Window, std::string>>& names);

}  // namespace test
