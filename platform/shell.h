// The handheld shell's services to forms: the full-screen state of a window (taskbar
// and input-panel button), the on-screen input panel and the input method.
//
// A desktop keyboard is the input here, so the input panel is never drawn: it stays
// hidden unless a test sets its state (every top-level window is then told
// SPI_SETSIPINFO). The screen draws the taskbar strip across the top while the
// foreground window has not hidden it. No input method exists: composition never
// yields text. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace platform {

// ---- full screen (SHFullScreen; the SHFS_* flags are in messages.h) ----
// Records for the window whether it wants the taskbar and the input-panel button
// shown (a hide and a show of one thing in one call: the show wins). False for an
// invalid window.
bool sh_full_screen(Hwnd h, uint32_t flags);
struct FullScreenState {
    bool taskbar_hidden = false;
    bool sip_button_hidden = false;
};
// What the window asked for last; both shown for a window that never asked.
FullScreenState get_full_screen_state(Hwnd h);

// The taskbar strip's height on a screen of this width: 26, or 52 on the
// double-resolution screens (480 and 640 wide).
int32_t taskbar_height(int32_t screen_width);
// Whether the screen shows the taskbar now: a foreground window exists and has not
// hidden it.
bool is_taskbar_shown();

// ---- title-bar OK (SHDoneButton; SHDB_SHOW and SHDB_HIDE in messages.h) ----
// Shows or hides the OK button at the right of the taskbar strip for the window; it
// appears while that window is the foreground window. False for an invalid window
// or state.
bool sh_done_button(Hwnd h, uint32_t state);
bool is_done_button_shown(Hwnd h);
// The OK button's rectangle on a screen of this width, at the right of the strip.
Rect done_button_rect(int32_t screen_width);
// A stylus event at a screen point, seen before any window: a press on the shown OK
// button is taken, and its release there sends WM_COMMAND(IDOK) to the foreground
// window. True when the shell took the event (no window sees it).
bool shell_take_stylus(StylusAction action, Point at);
// Tests: what a tap on the shown OK button does; false when none is shown.
bool press_done_button();

// ---- input panel (SHSipInfo, SHSipPreference; SPI_GETSIPINFO and SIPF_ON in messages.h) ----
struct SipInfo {
    uint32_t cb_size = 0;  // 48
    uint32_t fdw_flags = 0;
    Rect rc_visible_desktop;  // the screen above the panel (below the taskbar)
    Rect rc_sip_rect;         // the panel itself
    uint32_t dw_img_desc_size = 0;
    void* pv_im_data = nullptr;
};
// SPI_GETSIPINFO: fills `info` (cb_size must be 48). False for any other action, a
// wrong size, or while a test makes the query fail.
bool sh_sip_info(uint32_t action, SipInfo* info);

inline constexpr int32_t SIP_UP = 1;
inline constexpr int32_t SIP_DOWN = 2;
// A window asks for the panel up or down; the request is recorded (the panel is
// not shown here). False for an invalid window or request.
bool sh_sip_preference(Hwnd h, int32_t request);
struct SipRequest {
    Hwnd window;
    int32_t request = 0;
};
std::vector<SipRequest> sip_requests();

// Tests: shows or hides the panel (the visible desktop given when shown) and tells
// every top-level window SPI_SETSIPINFO; make the query fail or work again.
void set_input_panel(bool shown, Rect visible_desktop = {});
void set_sip_info_fails(bool fails);
// Back to a hidden panel, a working query, no requests and no full-screen states.
void reset_shell();

// ---- input method ----
inline constexpr uint32_t GCS_RESULTSTR = 0x0800;
// The result string of the window's input-method composition (ImmGetContext,
// ImmGetCompositionStringW with GCS_RESULTSTR, ImmReleaseContext): false, since no
// input method exists here.
bool imm_get_result_string(Hwnd h, std::u16string* out);

}  // namespace platform
