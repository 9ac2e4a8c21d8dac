// Windows, message queues and input: window classes, windows with a replaceable
// procedure, one message queue per thread (sent, posted, input, quit, paint, timer,
// in that order), send and post within and across threads, timers on a clock that
// tests replace, capture, activation and focus, hot keys, invalidation and paint on
// each window's own 32-bit surface, and the modal loops of message boxes, popup
// menus and tap-and-hold.
//
// Capture, focus, the active window and the key state are one set for the whole
// process (the handheld runs one interface thread). Window procedures always run on
// the window's own thread; every call here may be made from any thread unless its
// comment says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace platform {

class Dc;
class Bitmap;

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// A window handle. Handles are never reused, so a stale one stays invalid.
struct Hwnd {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const Hwnd&, const Hwnd&) = default;
};
inline LParam to_lparam(Hwnd h) {
    return static_cast<LParam>(h.id);
}
inline Hwnd hwnd_from_lparam(LParam l) {
    return Hwnd{static_cast<uint32_t>(l)};
}
// The low and high 16-bit words of a message parameter, and a parameter made of two.
inline uint16_t low_word(uintptr_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}
inline uint16_t high_word(uintptr_t v) {
    return static_cast<uint16_t>(v >> 16 & 0xFFFF);
}
inline LParam make_lparam(int32_t low, int32_t high) {
    return static_cast<LParam>((static_cast<uint32_t>(low) & 0xFFFF) | (static_cast<uint32_t>(high) & 0xFFFF)
                                                                           << 16);
}
// A point packed into a parameter as signed 16-bit x (low word) and y (high word).
inline Point point_from_lparam(LParam l) {
    return Point{static_cast<int16_t>(low_word(static_cast<uintptr_t>(l))),
                 static_cast<int16_t>(high_word(static_cast<uintptr_t>(l)))};
}

struct Msg {
    Hwnd hwnd;  // null for thread messages
    uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    uint32_t time = 0;  // tick count when the message was queued
    Point pt;           // stylus position on the screen when it was queued
    // Key messages: the character the key makes (0 for none); translate_message
    // posts it as WM_CHAR.
    char16_t character = 0;
};

using WndProc = std::function<LResult(Hwnd, uint32_t, WParam, LParam)>;

// ---- classes and windows ------------------------------------------------------------

struct WndClass {
    uint32_t style = 0;  // CS_DBLCLKS: taps close in time and place become WM_LBUTTONDBLCLK
    WndProc proc;        // null: default_window_proc
    std::u16string name;
};
// False (nothing changes) when the name is empty or already registered. Class names
// compare without regard to case. The class "STATIC" is built in and paints nothing.
bool register_class(const WndClass& wc);
// UnregisterClass: false (nothing changes) when no such class is registered or a
// window of it still exists. A library that registered a class with its own procedure
// unregisters it before it is unloaded.
bool unregister_class(std::u16string_view name);
// The date classes are built in as well: "SysMonthCal32" (a month calendar; taps on
// its arrows step months, a tap on a day selects it) and "SysDateTimePick32" (the
// fields of the locale's short date, platform/date_format.h, or with DTS_TIMEFORMAT hours, minutes and seconds; a tap selects a field, Up
// and Down change it within its range). A new one holds the local date and time; both
// take dates from 1753-01-01 to 9999-12-31 and refuse others. They have no drop-down,
// so DTM_GETMONTHCAL answers 0 and the colours DTM_SETMCCOLOR gives (MCSC_*) paint the
// picker's own field. A tap gives them the focus; they send no notifications.
// Registering them (InitCommonControlsEx) is therefore a no-op that answers true.
bool init_common_controls_ex(uint32_t classes);

// Creates a window of a registered class; its thread is the calling thread. A worker
// thread that creates a visible top-level window waits while the interface thread
// handles the activation messages (as any cross-thread send does). With
// WS_CHILD and a parent it is a child at (x, y) of the parent's client area; without
// WS_CHILD a given parent is its owner and it is a top-level window placed in screen
// coordinates above the owner. CW_USEDEFAULT for x or w gives the whole screen
// (top-level) or 0 (child). Sends WM_CREATE (a result of -1 destroys it); WS_VISIBLE
// shows it (and activates a top-level window). Null on an unknown class or a bad parent.
Hwnd create_window(uint32_t ex_style, std::u16string_view class_name, std::u16string_view title,
                   uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent);
// Destroys the window, the windows it owns and its children (WM_DESTROY to the
// window, then its children); it gives up capture, focus and activation first
// (activating its owner, else the next top-level window). False for an invalid one.
bool destroy_window(Hwnd h);
bool is_window(Hwnd h);

// The procedure, and replacing it (returns the previous one); null on an invalid window.
WndProc get_window_proc(Hwnd h);
WndProc set_window_proc(Hwnd h, WndProc proc);
LResult call_window_proc(const WndProc& proc, Hwnd h, uint32_t message, WParam w, LParam l);
// What a window does with messages its procedure leaves: WM_PAINT validates,
// WM_ACTIVATE focuses the window, WM_CLOSE destroys it, WM_ERASEBKGND answers 1.
LResult default_window_proc(Hwnd h, uint32_t message, WParam w, LParam l);

// GWL_STYLE, GWL_EXSTYLE, GWL_USERDATA; 0 for an invalid window or index. Setting
// returns the previous value; a style change moves nothing (as SetWindowLong).
int32_t get_window_long(Hwnd h, int32_t index);
int32_t set_window_long(Hwnd h, int32_t index, int32_t value);

bool set_window_text(Hwnd h, std::u16string_view text);
std::u16string get_window_text(Hwnd h);
std::u16string get_class_name(Hwnd h);
// The thread that owns the window (get_current_thread_id of its creator), 0 when invalid.
uint32_t get_window_thread_id(Hwnd h);

// ---- tree and z-order ---------------------------------------------------------------

// The parent of a child, or the owner of an owned top-level window; null otherwise.
Hwnd get_parent(Hwnd h);
// Makes `h` a child of `parent`, or a top-level window without owner when `parent`
// is null (at the top of the z-order); the position keeps its numbers. Returns the
// previous parent (null on failure or when it had none).
Hwnd set_parent(Hwnd h, Hwnd parent);
bool is_child(Hwnd parent, Hwnd h);
// Calls `visit` for every top-level window, top of the z-order first, until it answers false.
void enum_windows(const std::function<bool(Hwnd)>& visit);
// The first top-level window of the class (and title, when given).
Hwnd find_window(std::u16string_view class_name, const std::u16string* title = nullptr);
// The top-most visible, enabled window at a screen point (see the input rules).
Hwnd window_from_point(Point screen);
// SetWindowPos: after = HWND_TOP, HWND_BOTTOM or a window to place below; flags SWP_*.
bool set_window_pos(Hwnd h, Hwnd after, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
inline constexpr Hwnd HWND_TOP{0};
inline constexpr Hwnd HWND_BOTTOM{1};

// ---- geometry and state -------------------------------------------------------------

// Moves and sizes the window (child: parent's client coordinates); sends WM_MOVE
// and WM_SIZE when those changed; repaint invalidates the whole window.
bool move_window(Hwnd h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// The window in screen coordinates (there is no non-client area, so the client
// rectangle is (0, 0, width, height)).
bool get_window_rect(Hwnd h, Rect* rect);
bool get_client_rect(Hwnd h, Rect* rect);
bool client_to_screen(Hwnd h, Point* p);
bool screen_to_client(Hwnd h, Point* p);

// SW_HIDE, SW_SHOWNORMAL, SW_SHOW, SW_SHOWNOACTIVATE, SW_SHOWNA. Returns whether the
// window was visible before. Showing a top-level window activates it (except the NA
// and NOACTIVATE forms); hiding the active window activates its owner.
bool show_window(Hwnd h, int32_t command);
// Visible itself and every ancestor visible.
bool is_window_visible(Hwnd h);
// Returns whether the window was disabled before. Disabling takes focus and capture
// from it; disabled windows get no input.
bool enable_window(Hwnd h, bool enable);
bool is_window_enabled(Hwnd h);

// ---- messages -----------------------------------------------------------------------

// The calling thread's id in this layer (never 0); starts its message queue.
uint32_t get_current_thread_id();
// True while the calling thread's procedure handles a message that another process
// sent: pointers among its parameters are not this process's (except WM_COPYDATA's,
// which the layer made). What the procedure sends or dispatches meanwhile is this
// process's own again.
bool is_message_from_peer();

// Same thread: calls the procedure. Another thread: queues it and waits, serving the
// calling thread's own incoming sent messages meanwhile. 0 for an invalid window or
// when the window's thread has ended.
LResult send_message(Hwnd h, uint32_t message, WParam w = 0, LParam l = 0);
// As send_message, giving up after `timeout_ms` (false; the message may still be
// handled later). The result goes to `*result` when given.
bool send_message_timeout(Hwnd h, uint32_t message, WParam w, LParam l, uint32_t timeout_ms, LResult* result);
// Appends to the queue of the window's thread; false for an invalid window, an ended
// thread or a full queue (10,000 posted messages waiting).
bool post_message(Hwnd h, uint32_t message, WParam w = 0, LParam l = 0);
// A message without window to a thread's queue; false when no such thread runs.
bool post_thread_message(uint32_t thread_id, uint32_t message, WParam w = 0, LParam l = 0);
// The calling thread's next get_message returns WM_QUIT (after its posted and input messages).
void post_quit_message(int32_t exit_code);

// The next message of the calling thread's queue for window `filter` (null: any,
// thread messages included) in [min, max] (both 0: all): sent messages are handled
// inline first, then come posted, input, quit, paint and timer messages. Waits.
// Returns 0 for WM_QUIT, -1 for an invalid filter window, else 1.
int32_t get_message(Msg* msg, Hwnd filter = {}, uint32_t min = 0, uint32_t max = 0);
// As get_message without waiting; PM_REMOVE takes the message out. False when there
// is none.
bool peek_message(Msg* msg, Hwnd filter, uint32_t min, uint32_t max, uint32_t remove);
// Key downs that make a character post WM_CHAR with it (WM_SYSCHAR for WM_SYSKEYDOWN,
// Alt held); true when one was posted.
bool translate_message(const Msg& msg);
// Calls the message's window procedure; 0 for thread messages and invalid windows.
LResult dispatch_message(const Msg& msg);

// ---- timers -------------------------------------------------------------------------

// Sets (or replaces) timer `id` of the window; WM_TIMER (wParam id) comes when the
// period has passed and nothing else is queued, at most one at a time. Periods under
// minimum_timer_period_ms are raised to it. Returns id, or 0 for an invalid window or id 0.
uint32_t set_timer(Hwnd h, uint32_t id, uint32_t period_ms);
inline constexpr uint32_t minimum_timer_period_ms = 10;
bool kill_timer(Hwnd h, uint32_t id);

// ---- capture, activation, focus -----------------------------------------------------

// Sets the capture and returns the previous holder, which is told WM_CAPTURECHANGED
// (lParam the new holder) before this returns.
Hwnd set_capture(Hwnd h);
// Clears the capture, telling the holder WM_CAPTURECHANGED (lParam 0).
bool release_capture();
Hwnd get_capture();

// Activates a top-level window: the old one is told WM_ACTIVATE WA_INACTIVE, the new
// one WA_ACTIVE; it is raised with its owned windows. A capture held in another
// top-level window is released first (its holder gets WM_CAPTURECHANGED). A disabled
// window is refused (null, nothing changes). Returns the previous one.
Hwnd set_active_window(Hwnd h);
Hwnd get_active_window();
bool set_foreground_window(Hwnd h);
Hwnd get_foreground_window();
// Moves the focus (WM_KILLFOCUS to the old window, WM_SETFOCUS to the new); activates
// the new window's top-level window when needed. Null refused for a disabled window.
Hwnd set_focus(Hwnd h);
Hwnd get_focus();

// Key state of a virtual key: bit 15 set while it is down.
int16_t get_key_state(int32_t vk);

// A key with these modifiers (MOD_*) becomes WM_HOTKEY (wParam id, lParam
// modifiers | vk << 16) to the window instead of key messages. False when another
// window holds the combination.
bool register_hot_key(Hwnd h, int32_t id, uint32_t modifiers, uint32_t vk);
bool unregister_hot_key(Hwnd h, int32_t id);

// Double-tap limits: the second tap within this time and distance (each axis) of the first.
inline constexpr uint32_t double_tap_time_ms = 500;
inline constexpr int32_t double_tap_distance = 4;

// ---- paint --------------------------------------------------------------------------

// Adds the rectangle (client coordinates; null: all) to the window's pending update
// area (one bounding rectangle); WM_PAINT comes when nothing else is queued.
bool invalidate_rect(Hwnd h, const Rect* rect, bool erase);
bool validate_rect(Hwnd h, const Rect* rect);
// The pending area, empty when none; false when it is empty.
bool get_update_rect(Hwnd h, Rect* rect);
// Sends WM_PAINT now when the window has a pending area.
bool update_window(Hwnd h);

struct PaintStruct {
    Dc* hdc = nullptr;  // owned by the layer until end_paint
    Rect paint;         // the area to paint (client coordinates)
};
// A context on the window's surface clipped to the pending area, which becomes
// valid. Null on an invalid window, or while 1,024 contexts are not given back.
Dc* begin_paint(Hwnd h, PaintStruct* ps);
bool end_paint(Hwnd h, PaintStruct* ps);
// A context on the window's surface (the whole client area); release it.
Dc* get_dc(Hwnd h);
bool release_dc(Hwnd h, Dc* dc);
// The window's own surface (client size, 32-bit XRGB), for the screen; null when none.
Bitmap* window_surface(Hwnd h);

// ---- settings -----------------------------------------------------------------------

// Sends WM_SETTINGCHANGE (wParam as given) to every top-level window: screen rotation
// or size (SETTINGCHANGE_RESET), work area (SPI_SETWORKAREA), input panel (SPI_SETSIPINFO).
void broadcast_setting_change(WParam what);
// SendMessage(HWND_BROADCAST): sends the message to every top-level window of this
// process, then to those other processes published; each send waits at most the
// layer's time-out (ipc_send_timeout), so a stuck window cannot stall the sender.
// Other processes take only plain messages (see the ipc link): WM_SETTINGCHANGE
// there only with lParam 0.
void broadcast_message(uint32_t message, WParam w, LParam l);

// ---- modal loops --------------------------------------------------------------------

// The modal interactions the layer runs in nested loops.
enum class ModalKind { MessageBox, PopupMenu, Gesture };
// One item of a popup menu as it was shown; a sub-menu's items follow it one level deeper.
struct ShownMenuItem {
    std::u16string label;
    uint32_t flags = 0;  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    uintptr_t id = 0;
    int32_t level = 0;
};
// What the layer showed (kept for tests).
struct ModalShown {
    ModalKind kind = ModalKind::MessageBox;
    Hwnd owner;
    std::u16string caption;
    std::u16string text;
    uint32_t type = 0;                  // message boxes: MB_*; popup menus: TPM_*
    std::vector<std::u16string> items;  // popup menus: the labels of the choosable items
    std::vector<ShownMenuItem> entries;  // popup menus: every item, depth first
    Point at;                            // menus and gestures: the screen point
    int32_t answer = 0;                  // menus: the id chosen, 0 when dismissed
};
// MessageBox: shows text and caption (type MB_*); returns the button chosen (IDOK ...).
// The owner's top-level window is disabled while the box is up (its queued taps are
// dropped) and told WA_INACTIVE before and WA_ACTIVE after when it was active.
// Interface thread.
int32_t message_box(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type);
// With a display the screen shows message boxes as windows of its own: it installs
// the function that runs one (null, the default: the scripted answers). Either way
// the box is recorded in modal_history.
using MessageBoxRunner = int32_t (*)(Hwnd owner, std::u16string_view text, std::u16string_view caption,
                                     uint32_t type);
void set_message_box_runner(MessageBoxRunner runner);

// SHRecognizeGesture with SHRG_RETURNCMD at a client point, called while handling the
// pen's press: GN_CONTEXTMENU when the pen stays down within gesture_hold_distance for
// gesture_hold_time_ms, 0 when it is lifted or moved first. Nothing queued is taken or
// dispatched: a release stays for the caller's loop. On the real clock it waits up to
// the hold time for the pen; on the virtual clock what is queued and the time decide
// (a press not yet held that long answers 0). A scripted gesture answer comes first.
int32_t recognize_gesture(Hwnd h, Point client);
inline constexpr uint32_t gesture_hold_time_ms = 500;
inline constexpr int32_t gesture_hold_distance = 4;

// Popup menus (CreatePopupMenu, AppendMenu, DeleteMenu by position, DestroyMenu,
// TrackPopupMenuEx with TPM_RETURNCMD): handles are never reused.
using Hmenu = uint32_t;
Hmenu create_popup_menu();
// MF_STRING (0), MF_GRAYED, MF_CHECKED, MF_POPUP (id is the sub-menu), MF_SEPARATOR.
bool append_menu(Hmenu menu, uint32_t flags, uintptr_t id, std::u16string_view label);
bool delete_menu(Hmenu menu, uint32_t position);
bool destroy_menu(Hmenu menu);
int32_t get_menu_item_count(Hmenu menu);
// Shows the menu at a screen point, placed by the TPM_* alignment flags (the point is
// its left / centre / right and top / centre / bottom) and kept on the screen; runs a
// nested loop (other messages go on being handled) until an item is chosen or the
// menu is dismissed (a tap outside it, Escape). Returns the chosen item's id, 0 when
// dismissed. Grayed items and separators are never chosen; sub-menus open beside
// their item. A menu without items shows nothing (0, not recorded). Interface
// thread.
int32_t track_popup_menu(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner);
// The items of a menu in order (GetMenuItemInfo by position); empty for an invalid one.
struct MenuItemInfo {
    uint32_t flags = 0;
    uintptr_t id = 0;  // the sub-menu for MF_POPUP
    std::u16string label;
};
std::vector<MenuItemInfo> get_menu_items(Hmenu menu);
bool is_menu(Hmenu menu);

// Headless answers of popup menus, taken before the numbered ones below: dismiss,
// choose the item with a command id, or walk a path of labels (sub-menu labels, then
// the item's; a label matches whole or up to its tab). An answer no user could give
// (a grayed item or sub-menu, a separator, an id or label that is not there) counts
// as a dismissal.
struct MenuAnswer {
    enum class Kind { Dismiss, Command, Path };
    Kind kind = Kind::Dismiss;
    uintptr_t id = 0;
    std::vector<std::u16string> labels;
    static MenuAnswer dismiss();
    static MenuAnswer command(uintptr_t id);
    static MenuAnswer path(std::vector<std::u16string> labels);
};
// Replaces the menu answers; any thread.
void script_menu_answers(std::vector<MenuAnswer> answers);
// With a display the screen shows popup menus as windows of its own: it installs the
// function that runs one (null, the default: the scripted answers). Either way the
// menu is recorded in modal_history.
using PopupMenuRunner = int32_t (*)(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner);
void set_popup_menu_runner(PopupMenuRunner runner);

// How the nested loops are decided. Headless: the scripted answers of the kind in
// order (message boxes: the button id; menus, after script_menu_answers: the 1-based
// number of the choosable item
// in menu order, 0 to dismiss; gestures: non-zero for a hold), then the default (IDOK,
// 0; gestures follow the pen). Before each box or menu answer the calling thread's
// messages queued at that moment are dispatched (no more, so a busy timer cannot keep
// the box from returning). Any thread; each call replaces that kind's script.
void script_modal_answers(ModalKind kind, std::vector<int32_t> answers);
// Answers shared by message boxes and popup menus in the order they come (taken when
// the kind has no script of its own); gestures never take them.
void script_modal_answers(std::vector<int32_t> answers);
// What was shown, the most recent kModalHistoryLimit entries.
std::vector<ModalShown> modal_history();
void clear_modal_history();
inline constexpr size_t kModalHistoryLimit = 256;

// ---- input from the screen back ends (and tests) ------------------------------------

enum class StylusAction { Down, Move, Up };
// Queues a stylus event at a screen point. Taps go to the capture window, else to the
// top-most enabled visible window under the point; moves only while the stylus is down,
// and a move replaces a move still queued before it. Events for a window whose thread
// has ended are dropped. Beyond 4,096 events not yet read, new ones are dropped.
void input_stylus(StylusAction action, Point screen);
// Queues a key press or release; `character` is what the key makes (0: the layer's
// own map for letters, digits, space and control keys; with Ctrl a letter makes its
// control character and other keys none). A key with Alt held is WM_SYSKEYDOWN, unless
// it brings a character (AltGr's). A press of a key that is already down (a held key
// repeating) has bit 30 of lParam set.
void input_key(uint32_t vk, bool down, char16_t character = 0);
// A character without a key (the input panel's, or text the keyboard composed):
// WM_CHAR alone to the focus window.
void input_char(char16_t character);
// The handheld's hardware button n (1 to 8): key VK_APP1 + n - 1 with MOD_WIN held.
void input_button(int32_t n, bool down);

// ---- clock --------------------------------------------------------------------------

// Replaces the clock behind the tick count and the timers with a virtual one starting
// at `start_ms`; time then moves only by advance_clock. use_real_clock goes back.
void use_virtual_clock(uint32_t start_ms = 0);
void advance_clock(uint32_t ms);
void use_real_clock();
bool is_clock_virtual();

// ---- tests --------------------------------------------------------------------------

// Handles every message queued for the calling thread (each through `dispatch`, or
// translate_message + dispatch_message), including due timers and paints, until
// none is left or `dispatch` answers false. Returns the number handled.
int32_t pump_until_idle(const std::function<bool(const Msg&)>& dispatch = {});
// Destroys every window, drops queued input, hot keys, capture, focus and scripted
// answers, and goes back to the real clock.
void reset_window_system();

}  // namespace platform
