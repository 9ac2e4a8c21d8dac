// Inside the screen area: what a back end that shows the framebuffer does. Only
// platform/screen/**/*.cpp and the screen's tests include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor.h"
#include "platform/gdi.h"

namespace platform::screen {

class Presenter {
  public:
    virtual ~Presenter() = default;
    // Shows the composed framebuffer, of which only `changed` differs from what the
    // last present showed.
    virtual void present(const Bitmap& framebuffer, const Rect& changed) = 0;
    // Turns the back end's pending events into input (platform/window.h); false when
    // the user closed the display.
    virtual bool poll() = 0;
    // Waits up to `timeout_ms` for an event of the back end or a wake.
    virtual void wait(int32_t timeout_ms) = 0;
    // Ends a wait; any thread, with the window lock held, so it must not call back.
    virtual void wake() = 0;
    // The title of the display's window (the foreground window's text).
    virtual void set_title(std::u16string_view title) = 0;
    // The framebuffer changed size.
    virtual void resize(int32_t width, int32_t height) = 0;
    // The shown frame, one pixel per zoomed block, as colour values.
    virtual std::vector<uint32_t> read_back() = 0;
    virtual int32_t zoom() const = 0;
    // Inhibits the desktop's screen saver, or allows it again; nothing by default.
    virtual void set_screen_saver_inhibited(bool) {}
    // Whether the user asked to turn the screen a quarter since the last call.
    virtual bool take_rotation() { return false; }
    // Maps the display's window: it stays unmapped until the program shows a window of
    // its own, so that a program started hidden puts nothing on the desktop.
    virtual void show() {}
    // Shows that pointer over the display's window.
    virtual void set_cursor(CursorShape) {}
    // Brings the display's window to the front of the desktop: shown, restored when
    // minimized, on the user's desktop, raised and given the keyboard focus, without
    // waiting on the window manager. Nothing without a desktop.
    virtual void bring_to_front() {}
    // Whether the desktop shows the display's window in front: mapped, not minimized,
    // with the keyboard focus, no other window over it. Always true without a desktop.
    virtual bool is_in_front() { return true; }
};

// How often a busy interface thread presents and reads the display at most.
inline constexpr uint32_t kFrameMs = 16;

// An SDL2 window of the framebuffer's size times the zoom; null when SDL shows no real
// display (its offscreen and dummy drivers are refused), with the reason in `why`.
std::unique_ptr<Presenter> make_sdl_presenter(int32_t width, int32_t height, std::string* why);

// Shows nothing: serves a scripted headless run (platform/script.h).
std::unique_ptr<Presenter> make_null_presenter();

// Opens the screen (as screen_open) over the given presenter; for tests of the
// presenting itself. Interface thread.
bool screen_open_with(std::unique_ptr<Presenter> presenter, int32_t width = 240, int32_t height = 320);

}  // namespace platform::screen
