// The handheld's screen: composes the visible windows bottom to top (children inside
// their parents) into one framebuffer of the configured size, black while the display
// is off; shows it in an SDL2 window (integer zoom; mouse = stylus, keyboard = keys,
// F1-F8 = hardware buttons) when a display exists, else runs headless. Tests inject
// input (platform/window.h), move the virtual clock, pump, and dump PNG screenshots.
//
// The screen is opened, composed and presented on the interface thread: the SDL
// window is served from that thread's message retrieval.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace platform {

enum class DisplayBackend { Headless, Sdl };

// The sizes the handheld comes in: 240 × 320 (default), 320 × 240, 480 × 640, 640 × 480.
// The double-resolution ones report 192 dots per inch, the others 96.
bool is_supported_screen_size(int32_t width, int32_t height);

// The size a program starts with: TOLVANE_SCREEN as "WxH" (one of the supported
// sizes), 240 × 320 when it is not set. False, with a message that names the value
// and the supported sizes, for any other value.
bool screen_size_from_environment(int32_t* width, int32_t* height, std::string* error);

// Opens the screen once per process at the given size: the back end as given, else
// from TOLVANE_DISPLAY ("sdl" or "headless"; by default sdl when $DISPLAY or
// $WAYLAND_DISPLAY is set; another value is reported on stderr). False for an
// unsupported size (nothing changes), and when the SDL display was asked for (given,
// or TOLVANE_DISPLAY=sdl) but SDL shows no real display (its offscreen and dummy
// drivers are refused; the reason goes to stderr). Without such a request, a display
// that cannot be opened leaves the screen headless, said on stderr. Interface thread.
//
// The display's window is mapped only once a window of the program is shown (a
// program started hidden puts nothing on the desktop), shows the current cursor
// (platform/cursor.h), is titled after the foreground window, zoomed by TOLVANE_ZOOM
// (1 to 8) or by default as far as fits (2 up to 320 wide), and served from the
// interface thread's message retrieval: it presents what changed when the thread is
// about to wait and at most once per frame time while it is busy, peeking or not, and
// the thread sleeps until a display event, a message or its next timer. Closing it
// sends WM_CLOSE to the shown top-level windows, top first (a refusal stops there).
// With TOLVANE_SCRIPT set, the script's steps run from the same retrieval, headless
// or not (platform/script.h); a malformed script ends the program.
bool screen_open(std::optional<DisplayBackend> backend = {}, int32_t width = 240, int32_t height = 320);
// Closes the SDL window (if any); the framebuffer stays. Interface thread.
void screen_close();
DisplayBackend screen_backend();

// The desktop's side of the foreground: on the handheld the program's front window
// was the front of the whole screen; on a desktop other programs' windows lie over
// the display's window. Brings it to the front of the desktop (shown, restored when
// minimized, moved to the desktop the user is on, raised and given the keyboard focus)
// once a window of the program is shown, waiting for no window manager; headless,
// nothing. Interface thread.
void bring_screen_to_front();
// Whether the desktop shows the screen in front: the display's window is mapped, not
// minimized, has the keyboard focus and no other window lies over it (the desktop's
// docks and panels aside). Always true headless. Interface thread.
bool is_screen_in_front();

// Rotation or another size: resizes the framebuffer and tells every top-level window
// (WM_SETTINGCHANGE, SETTINGCHANGE_RESET). False for an unsupported size.
bool set_screen_size(int32_t width, int32_t height);

// Display power: while off the framebuffer is black. A key press, a hardware button
// or the stylus going down switches it on, as a touch screen's driver does, and is
// delivered as well. screen_open switches it on.
void set_display_power(bool on);
bool is_display_on();

// The display driver's escapes: QUERYESCSUPPORT (8) with a 4-byte escape number,
// SETPOWERMANAGEMENT (6147) and GETPOWERMANAGEMENT (6148) with the 12-byte record
// {Length 12, DPMSVersion 1, PowerState 1 on / 4 off}. Returns > 0 on success (or
// support), 0 for an unknown escape, < 0 for bad sizes.
int32_t ext_escape(Dc* dc, int32_t escape, const void* in, int32_t in_size, void* out, int32_t out_size);
inline constexpr int32_t QUERYESCSUPPORT = 8;
inline constexpr int32_t SETPOWERMANAGEMENT = 6147;
inline constexpr int32_t GETPOWERMANAGEMENT = 6148;

// SystemIdleTimerReset: keeps the display from blanking (with SDL the desktop's
// screen saver is inhibited) until kKeepAwakeHoldMs pass without another call; then
// the saver is allowed again. Headless it is only recorded (is_kept_awake).
// Interface thread.
void system_idle_timer_reset();
// Whether a reset keeps the display awake now.
bool is_kept_awake();
inline constexpr uint32_t kKeepAwakeHoldMs = 3000;

// Tests: a display driver without the power escapes (QUERYESCSUPPORT then answers 0
// for them, and they do nothing). screen_open makes them supported again.
void set_power_escapes_supported(bool supported);

// Composes the windows into the framebuffer now and returns it (owned by the screen;
// valid until the next size change). Interface thread.
const Bitmap* screen_compose();
// The composed screen as PNG bytes, and written to a file (false when it cannot be).
std::vector<uint8_t> screen_png();
bool screen_dump_png(std::u16string_view path);

// Test helpers: a tap (stylus down and up) at a screen point; a key press and release.
void screen_tap(Point at);
void screen_key(uint32_t vk, char16_t character = 0);

// With a display, message boxes are windows of their own (class "TolvaneMessageBox"):
// caption, text and buttons, answered by a tap on a button, Enter (the first button)
// or Escape (the last); headless ones keep their scripted answers. The screen
// rectangle of a shown box's button (IDOK, IDCANCEL, IDYES, IDNO); false when the
// box or the button is not there. Interface thread.
bool get_message_box_button(Hwnd box, int32_t id, Rect* rect);

// With a display, popup menus are windows of their own too (class "TolvaneMenu"), one
// per open level, answered by taps and keys (see track_popup_menu); headless ones keep
// their scripted answers unless a test shows them as windows as well (on until
// screen_close or show_menu_windows(false)). The screen rectangle of item `index` of
// open level `level` (0 the menu, 1 its open sub-menu, ...) of the innermost menu
// shown now; false when there is none or it is scrolled out of view. Interface thread.
void show_menu_windows(bool on);
bool get_popup_menu_item(size_t level, size_t index, Rect* rect);

// SDL only (tests): the frame the SDL window shows, read back at the framebuffer's
// size (one pixel per zoomed block), as colour values row by row; and the zoom.
std::vector<uint32_t> screen_read_presented();
int32_t screen_zoom();

}  // namespace platform
