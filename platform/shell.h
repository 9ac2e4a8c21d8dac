// The handheld shell's services to forms: the full-screen state of a window (taskbar
// and input-panel button), the soft-key menu bar, the on-screen input panel and the
// input method.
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
// Back to a hidden panel, a working query, no requests, no full-screen states and
// working menu bars.
void reset_shell();

// ---- soft-key menu bar (SHCreateMenuBar, the toolbar messages, CommandBar_AddBitmap) ----
//
// A form's bar is a window of its own (class "TolvaneMenuBar") owned by the form's
// window, across the bottom strip of the screen that the work area leaves free (as
// high as the taskbar); it is never activated. It is drawn here with the default font:
// each button its image from the bar's image strip and its label, in order from the
// left; separators as thin gaps. A tap on a button sends its owner WM_COMMAND (the
// button's command, lParam the bar); on a drop-down button it sends WM_INITMENUPOPUP
// (wParam the button's menu, low word of lParam its command) and then shows that
// menu above the button, posting the chosen item's WM_COMMAND. F10 in the form (or
// WM_SYSCOMMAND SC_KEYMENU to the bar) lights the first button: Left and Right move,
// Enter, Space or Down press it, Escape or F10 leave. A bar whose owner is disabled
// takes no input. Interface thread.
struct MenuBarInfo {  // SHMENUBARINFO
    uint32_t cb_size = 0;  // 36
    Hwnd hwnd_parent;      // the owner
    uint32_t dw_flags = 0;
    uint32_t n_tool_bar_id = 0;  // the menu-bar template; each holds one button "Empty" (40011)
    std::u16string h_inst_res;   // the folder of the program's resources (load_bitmap)
    uint32_t n_bmp_id = 0;
    int32_t c_bmp_images = 0;
    Hwnd hwnd_mb;  // out: the bar
    uint32_t clr_bk = 0;
};
inline constexpr int32_t kMenuBarTemplateCommand = 40011;
// Creates and shows the bar for a shown window; false (hwnd_mb null) for a wrong
// size, an invalid or hidden owner, or while a test makes it fail.
bool sh_create_menu_bar(MenuBarInfo* info);

// One toolbar button (TBBUTTON). TB_INSERTBUTTON (wParam the position, lParam a
// TbButton*) inserts one; TB_DELETEBUTTON (wParam the position) deletes one;
// TB_BUTTONCOUNT answers their number. A drop-down button's menu (dw_data) belongs to
// the bar from its insertion and is destroyed with the button.
struct TbButton {
    int32_t i_bitmap = -2;  // image number in the bar's strip; -2 (I_IMAGENONE) none
    int32_t id_command = 0;
    uint8_t fs_state = 0;  // TBSTATE_ENABLED
    uint8_t fs_style = 0;  // TBSTYLE_SEP, TBSTYLE_DROPDOWN, TBSTYLE_AUTOSIZE, TBSTYLE_NO_DROPDOWN_ARROW
    uintptr_t dw_data = 0;  // drop-down: its Hmenu
    std::u16string label;   // empty: none
    std::u16string tooltip;  // what the button does, in the user's language; empty: none
};
inline constexpr int32_t I_IMAGENONE = -2;

// CommandBar_AddBitmap: appends `count` images of cx × cy from the program's bitmap
// resource `bitmap_id` (load_bitmap) to the bar's image strip; returns the number of
// the first one, -1 when the bitmap cannot be loaded or the bar is no bar.
int32_t command_bar_add_bitmap(Hwnd bar, std::u16string_view resources, int32_t bitmap_id, int32_t count,
                               int32_t cx, int32_t cy);

// Tests: what a bar holds and every button operation it took, in order ("count",
// "delete 0", "insert 2 File", "insert 3 |" for a separator); false for no bar.
struct MenuBarState {
    std::vector<TbButton> buttons;
    std::vector<Rect> rects;  // each button on the screen
    int32_t image_count = 0;
    int32_t image_size = 0;  // the height of the strip's images (0: none)
    std::vector<std::string> operations;
};
bool get_menu_bar_state(Hwnd bar, MenuBarState* state);
// Tests: SHCreateMenuBar fails while set.
void set_menu_bar_fails(bool fails);

// ---- input method ----
inline constexpr uint32_t GCS_RESULTSTR = 0x0800;
// The result string of the window's input-method composition (ImmGetContext,
// ImmGetCompositionStringW with GCS_RESULTSTR, ImmReleaseContext): false, since no
// input method exists here.
bool imm_get_result_string(Hwnd h, std::u16string* out);

// ---- short sounds (PlaySound with SND_FILENAME and no flags) ----
}  // namespace platform
