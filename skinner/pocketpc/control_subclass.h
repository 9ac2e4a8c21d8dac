// Hooks on a window: any number of hook objects see a window's messages, newest
// first, before the window's own procedure. Forms, the hardware-key grabber, the
// display power manager and the calendar control hook windows this way.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace skinner {

class ControlSubclass {
  public:
    ControlSubclass() = default;
    ControlSubclass(const ControlSubclass&) = delete;
    ControlSubclass& operator=(const ControlSubclass&) = delete;

    // A hook's view of one message. Clearing `pass_on` marks it handled: the result is
    // then used and the window's own procedure does not run. The base does nothing.
    virtual platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                          bool& pass_on);

    // Attaches this hook to the window (installing the shared procedure on its first
    // hook). UI thread only.
    void subclass(platform::Hwnd window);
    // Detaches this hook; the window's own procedure comes back with its last hook.
    // Nothing when not attached. UI thread only.
    void unsubclass();
    platform::Hwnd get_hwnd() const { return hwnd_; }

    // The procedure installed on every hooked window: offers the message to each hook,
    // last attached first; unhooks everything on WM_DESTROY. 0 for a window without hooks.
    static platform::LResult shared_window_proc(platform::Hwnd window, uint32_t message, platform::WParam w,
                                                platform::LParam l);

    // Not virtual: derived classes deleted through a base pointer declare their own.
    ~ControlSubclass() { unsubclass(); }

  private:
    platform::Hwnd hwnd_;
};

}  // namespace skinner
