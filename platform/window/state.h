// Inside the window area: the one lock-guarded state of every window, queue, timer
// and input event, and the helpers its files share (state.cpp: lookups and the tree;
// window.cpp: windows; queue.cpp: queues, timers, clock and pumps; input.cpp: device
// input; activation.cpp: activation, focus and capture; paint.cpp, modal.cpp and
// ipc_link.cpp). Only platform/window/*.cpp and platform/screen/*.cpp include this.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"

namespace platform::win {

struct ClassInfo {
    uint32_t style = 0;
    std::shared_ptr<const WndProc> proc;
    std::u16string name;
};

struct Window {
    Hwnd handle;
    std::shared_ptr<ClassInfo> cls;
    std::shared_ptr<const WndProc> proc;  // copied out before a call, so a call may replace it
    uint32_t style = 0;
    uint32_t ex_style = 0;
    int32_t user_data = 0;
    Hwnd parent;                 // children
    Hwnd owner;                  // top-level windows
    std::vector<Hwnd> children;  // top of the z-order first
    Rect rect;                   // parent's client coordinates, or the screen
    std::u16string text;
    uint32_t thread = 0;
    Rect update;  // pending paint area; empty: none
    bool erase = false;
    bool destroying = false;
    std::shared_ptr<Bitmap> surface;  // client size; null while a side is 0
};

struct SentRecord {
    Hwnd hwnd;
    uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    LResult result = 0;
    bool done = false;
    uint32_t sender = 0;
    bool from_peer = false;  // sent on by the ipc layer for another process
};

struct Queue {
    uint32_t id = 0;
    std::condition_variable cv;
    std::deque<Msg> posted;
    std::deque<std::shared_ptr<SentRecord>> sent;
    bool quit = false;
    int32_t quit_code = 0;
    bool overflow = false;  // posts are refused (logged once per flood)
};

struct Timer {
    Hwnd hwnd;
    uint32_t id = 0;
    uint32_t period = 0;
    uint32_t due = 0;
    uint32_t thread = 0;
};

struct RawInput {
    enum class Kind { Stylus, Key, Char } kind = Kind::Stylus;
    StylusAction action = StylusAction::Down;
    Point pt;
    uint32_t vk = 0;
    bool down = false;
    char16_t character = 0;
    uint32_t modifiers = 0;  // held by the device itself (MOD_WIN for hardware buttons)
    uint32_t time = 0;
};

struct HotKey {
    Hwnd hwnd;
    int32_t id = 0;
    uint32_t modifiers = 0;
    uint32_t vk = 0;
};

// The screen's thread (the interface thread when a display is shown) is served from
// its message retrieval and waits for display events as well as messages.
struct ScreenHooks {
    std::atomic<uint32_t> thread{0};  // 0: no screen to serve
    // Reads the display's events into input and presents when the screen changed.
    // `idle`: the thread is about to wait; otherwise at most once per frame time.
    // Called without the lock, on the screen's thread.
    std::function<void(bool idle)> service;
    // Waits up to `timeout_ms` for a display event or a wake; without the lock.
    std::function<void(int32_t timeout_ms)> wait;
    // Ends that wait; called with the lock held from any thread, so it must not call back.
    std::function<void()> wake;
};

// Bounds that keep a flood from growing without end.
inline constexpr size_t kMaxPosted = 10000;  // per queue: post_message fails beyond
inline constexpr size_t kMaxInput = 4096;    // device events waiting: newer ones are dropped

struct State {
    std::mutex mutex;
    std::unordered_map<std::u16string, std::shared_ptr<ClassInfo>> classes;
    std::map<uint32_t, std::unique_ptr<Window>> windows;  // creation order
    std::vector<Hwnd> top;                                // top-level z-order, top first
    uint32_t next_handle = 2;                             // 1 is HWND_BOTTOM
    uint32_t next_thread = 1;
    std::unordered_map<uint32_t, std::shared_ptr<Queue>> queues;
    std::vector<Timer> timers;
    std::deque<RawInput> input;
    uint64_t input_serial = 0;  // raised by every queued device event
    std::vector<HotKey> hot_keys;
    std::vector<uint32_t> hot_downs;  // keys whose press became a hot key: their release is dropped
    Hwnd capture, focus, active;
    bool stylus_down = false;
    Point stylus_pt;
    Point stylus_down_pt;  // where and when the pen went down (tap-and-hold)
    uint32_t stylus_down_time = 0;
    bool input_overflow = false;  // the input queue is full and refuses events (logged once)
    Hwnd last_tap_window;
    Point last_tap_pt;
    uint32_t last_tap_time = 0;
    bool last_tap_valid = false;
    bool key_down[256] = {};
    ScreenHooks screen;
    // Raised whenever what the screen shows may have changed, and the part of the
    // screen that changed since the screen last took it (all of it when unknown).
    uint64_t screen_serial = 1;
    Rect screen_damage;
    bool screen_damage_all = true;
};

// The process-wide state; never destroyed, since threads may outlive static objects.
State& state();

// ---- state.cpp: lookups and the tree (the caller holds state().mutex) ----------------
Window* find_locked(Hwnd h);
bool is_visible_locked(const Window* w);
Point screen_origin_locked(const Window* w);
std::shared_ptr<Queue> queue_locked(uint32_t thread);
// Wakes the thread of the queue (its condition, or the screen's wait).
void wake_locked(Queue& q);
void notify_all_locked();
// What the screen shows may have changed anywhere, or (damaged) in the rectangle of
// screen coordinates.
void screen_changed_locked();
void screen_damaged_locked(const Rect& r);
// The part of the screen changed since the last call: false when unknown (all of it).
bool take_screen_damage(Rect* damage);
Window* top_level_locked(Window* w);
bool is_descendant_locked(Hwnd ancestor, Hwnd h);
bool is_enabled_chain_locked(const Window* w);
// Raises a top-level window together with the windows it owns (which stay above it).
void raise_locked(Hwnd h);
void unlink_locked(Window* w);
void collect_subtree_locked(Window* w, std::vector<Hwnd>& out);

// ---- input.cpp ----------------------------------------------------------------------
// A stylus event as the device would have reported it at `time` on the layer's clock
// (a scripted pen that is lifted while the thread is busy deciding on a hold).
void input_stylus_at(StylusAction action, Point screen, uint32_t time);

// ---- queue.cpp ----------------------------------------------------------------------
// The layer's clock: the tick count, or the virtual clock of tests.
uint32_t now();
// The calling thread's id; starts its queue.
uint32_t self_id();
// Calls the window's procedure (copied out under the lock); 0 for an invalid window.
LResult call_proc(Hwnd h, uint32_t message, WParam w, LParam l);
void serve_sent_locked(std::unique_lock<std::mutex>& lock, Queue& q);
// The ipc layer marks the sends it makes for another process (the calling thread's).
void set_sending_for_peer(bool on);
bool in_range(uint32_t message, uint32_t min, uint32_t max);
bool matches_locked(Hwnd filter, const Msg& m, uint32_t min, uint32_t max);
// Handles what was queued for the calling thread when it is called, no more: at most
// that many messages, and timers only when they were already due. A handler slower
// than its timer's period, or one that posts to itself, cannot keep it from returning.
int32_t pump_queued();
// Waits up to `timeout_ms` for something new for the calling thread (its queue, the
// display, the clock); serves the display on the screen's thread. Without the lock.
void wait_a_little(int32_t timeout_ms);

// ---- input.cpp ----------------------------------------------------------------------
Hwnd hit_test_locked(Point pt);
enum class Take { None, Got, Blocked };
// The head of the input queue as a message for the thread of `q` (see input.cpp).
Take take_input_locked(Queue& q, Hwnd filter, uint32_t min, uint32_t max, bool remove, Msg* out,
                       Hwnd* activate);

// ---- activation.cpp -----------------------------------------------------------------
Hwnd activate_impl(Hwnd h, uint32_t how);
// Moves the activation away from `leaving` when it (or its child) is active; the lock
// is released meanwhile.
void deactivate_locked_then(std::unique_lock<std::mutex>& lock, Window* leaving);
Hwnd set_focus_impl(Hwnd h);
// The user closed the display: WM_CLOSE to the visible top-level windows, top first,
// so the program's own close path runs; the first one that stays stops the round.
// WM_QUIT when there is no window to ask.
void close_on_user_request();

// ---- modal.cpp ----------------------------------------------------------------------
// The next scripted answer for the kind (its own queue, then the shared one for boxes
// and menus); false when there is none.
bool take_scripted_answer(ModalKind kind, int32_t* answer);
void record_modal(const ModalShown& shown);

// A snapshot of what the screen shows: visible windows bottom to top, each with its
// surface, its rectangle on the screen and the clip its ancestors give it.
struct Layer {
    std::shared_ptr<Bitmap> surface;
    Rect screen;  // where the client area lies
    Rect clip;    // the part of it that is shown
};
std::vector<Layer> visible_layers();

}  // namespace platform::win
