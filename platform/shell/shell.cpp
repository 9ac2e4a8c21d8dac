// The shell's full-screen states, the input panel that is never drawn, and the
// input method that does not exist.

#include <map>
#include <mutex>

#include "platform/gdi.h"
#include "platform/shell.h"

namespace platform {

namespace {

// Every field is read or written only under mutex; both maps gain an entry the first time a handle
// is written and keep it until reset_shell().
struct ShellState {
    std::mutex mutex;
    std::map<uint32_t, FullScreenState> full_screen;  // by window handle; handles are never reused
    bool panel_shown = false;
    Rect visible_desktop;
    bool query_fails = false;
    std::vector<SipRequest> requests;
    std::map<uint32_t, bool> done_button;  // by window handle: the title-bar OK shown
    bool done_pressed = false;             // the stylus went down on the shown OK
};

ShellState& shell() {
    static auto* s = new ShellState;
    return *s;
}

}  // namespace

bool sh_full_screen(Hwnd h, uint32_t flags) {
    if (!is_window(h)) return false;
    std::lock_guard lock(shell().mutex);
    FullScreenState& state = shell().full_screen[h.id];
    // Hide is applied before show, so a call carrying both flags for one item leaves it shown;
    // flags touching neither item still create a default entry for the window.
    if (flags & SHFS_HIDETASKBAR) state.taskbar_hidden = true;
    if (flags & SHFS_SHOWTASKBAR) state.taskbar_hidden = false;
    if (flags & SHFS_HIDESIPBUTTON) state.sip_button_hidden = true;
    if (flags & SHFS_SHOWSIPBUTTON) state.sip_button_hidden = false;
    return true;
}

FullScreenState get_full_screen_state(Hwnd h) {
    std::lock_guard lock(shell().mutex);
    auto it = shell().full_screen.find(h.id);
    return it == shell().full_screen.end() ? FullScreenState{} : it->second;
}

int32_t taskbar_height(int32_t screen_width) {
    // 480 or 640 pixels wide gives 52; 240 or any other width gives 26.
    return screen_width == 480 || screen_width == 640 ? 52 : 26;
}

bool is_taskbar_shown() {
    Hwnd foreground = get_foreground_window();
    return foreground && !get_full_screen_state(foreground).taskbar_hidden;
}

bool sh_done_button(Hwnd h, uint32_t state) {
    if (!is_window(h) || (state != SHDB_SHOW && state != SHDB_HIDE)) return false;
    std::lock_guard lock(shell().mutex);
    shell().done_button[h.id] = state == SHDB_SHOW;
    return true;
}

bool is_done_button_shown(Hwnd h) {
    std::lock_guard lock(shell().mutex);
    auto it = shell().done_button.find(h.id);
    return it != shell().done_button.end() && it->second;
}

Rect done_button_rect(int32_t screen_width) {
    int32_t height = taskbar_height(screen_width);
    // The OK is 36/26 of the bar's height wide and sits at the bar's right end: width 240 gives
    // {204, 0, 240, 25}; width 480 gives {408, 0, 480, 51}.
    return Rect{screen_width - height * 36 / 26, 0, screen_width, height - 1};
}

namespace {

// The foreground window while it shows the OK on a shown taskbar, else null.
Hwnd done_button_owner() {
    Hwnd foreground = get_foreground_window();
    if (!foreground || !is_taskbar_shown() || !is_done_button_shown(foreground)) return {};
    return foreground;
}

}  // namespace

// True when the shell consumes the event: a Down inside a showing OK starts a press, Moves are
// then swallowed, and the Up presses the OK only if lifted inside, so sliding off cancels.
bool shell_take_stylus(StylusAction action, Point at) {
    Rect ok = done_button_rect(get_screen_config().width);
    bool inside = ok.contains(at.x, at.y);
    if (action == StylusAction::Down) {
        // Worked out before locking, since done_button_owner() reaches get_full_screen_state() and
        // is_done_button_shown(), which take this same non-recursive mutex.
        bool take = inside && done_button_owner();
        std::lock_guard lock(shell().mutex);
        // Any other Down clears a press left over, so a lost Up cannot keep swallowing later
        // events.
        shell().done_pressed = take;
        return take;
    }
    {
        std::lock_guard lock(shell().mutex);
        if (!shell().done_pressed) return false;
        if (action == StylusAction::Move) return true;
        shell().done_pressed = false;
    }
    if (inside) (void)press_done_button();
    return true;
}

bool press_done_button() {
    Hwnd owner = done_button_owner();
    return owner && post_message(owner, WM_COMMAND, WParam(IDOK), 0);
}

bool sh_sip_info(uint32_t action, SipInfo* info) {
    // Only the get action with a size field of 48 is answered; otherwise the record is left
    // untouched.
    if (action != SPI_GETSIPINFO || !info || info->cb_size != 48) return false;
    ScreenConfig screen = get_screen_config();
    int32_t t = taskbar_height(screen.width);
    std::lock_guard lock(shell().mutex);
    if (shell().query_fails) return false;
    if (shell().panel_shown) {
        info->fdw_flags = SIPF_ON;
        info->rc_visible_desktop = shell().visible_desktop;
        // Screen 240x320 (t = 26) with a visible bottom of 200 gives a panel of {0, 200, 240,
        // 294}.
        info->rc_sip_rect = Rect{0, shell().visible_desktop.bottom, screen.width, screen.height - t};
    } else {
        info->fdw_flags = 0;
        // Hidden panel: 240x320 gives a visible desktop of {0, 26, 240, 294}.
        info->rc_visible_desktop = Rect{0, t, screen.width, screen.height - t};
        info->rc_sip_rect = Rect{};
    }
    info->dw_img_desc_size = 0;
    info->pv_im_data = nullptr;
    return true;
}

bool sh_sip_preference(Hwnd h, int32_t request) {
    if (!is_window(h) || (request != SIP_UP && request != SIP_DOWN)) return false;
    std::lock_guard lock(shell().mutex);
    shell().requests.push_back(SipRequest{h, request});
    return true;
}

std::vector<SipRequest> sip_requests() {
    std::lock_guard lock(shell().mutex);
    return shell().requests;
}

void set_input_panel(bool shown, Rect visible_desktop) {
    {
        std::lock_guard lock(shell().mutex);
        shell().panel_shown = shown;
        shell().visible_desktop = visible_desktop;
    }
    // Broadcast after unlocking, so a handler that calls sh_sip_info() on this thread does not
    // meet the mutex already held.
    broadcast_setting_change(SPI_SETSIPINFO);
}

void set_sip_info_fails(bool fails) {
    std::lock_guard lock(shell().mutex);
    shell().query_fails = fails;
}

// Every field goes back to its ShellState default, then the menu-bar failure switch outside this
// state is cleared too.
void reset_shell() {
    {
        std::lock_guard lock(shell().mutex);
        shell().full_screen.clear();
        shell().panel_shown = false;
        shell().visible_desktop = Rect{};
        shell().query_fails = false;
        shell().requests.clear();
        shell().done_button.clear();
        shell().done_pressed = false;
    }
    set_menu_bar_fails(false);
}

bool imm_get_result_string(Hwnd, std::u16string*) {
    // Never a result string; the output is not touched.
    return false;
}

}  // namespace platform
