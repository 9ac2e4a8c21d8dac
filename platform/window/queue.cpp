// The per-thread queues: sent messages served while a thread waits, posted, input,
// quit, paint and timer messages in that order, timers and the clock behind them,
// and the pumps of tests and modal loops.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/tick_count.h"
#include "platform/window/ipc_link.h"
#include "platform/window/state.h"

namespace platform {

namespace win {

namespace {

std::atomic<uint32_t> virtual_now{0};
std::atomic<bool> clock_virtual{false};

uint32_t virtual_tick() {
    return virtual_now.load(std::memory_order_acquire);
}

struct ThreadGuard {
    uint32_t id = 0;
    ~ThreadGuard();
};
thread_local ThreadGuard this_thread;

// A thread that ends answers the messages still sent to it with 0 and loses its
// queue and timers; its windows stay, but nothing reaches them any more.
ThreadGuard::~ThreadGuard() {
    if (!id) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.queues.find(id);
    if (it == s.queues.end()) return;
    for (auto& rec : it->second->sent) {
        rec->done = true;
        auto sender = s.queues.find(rec->sender);
        if (sender != s.queues.end()) wake_locked(*sender->second);
    }
    s.queues.erase(it);
    std::erase_if(s.timers, [&](const Timer& t) { return t.thread == id; });
}

}  // namespace

uint32_t now() {
    return tick_count();
}

uint32_t self_id() {
    if (this_thread.id == 0) {
        State& s = state();
        std::lock_guard lock(s.mutex);
        this_thread.id = s.next_thread++;
        auto q = std::make_shared<Queue>();
        q->id = this_thread.id;
        s.queues[q->id] = q;
    }
    return this_thread.id;
}

LResult call_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    std::shared_ptr<const WndProc> proc;
    {
        std::lock_guard lock(state().mutex);
        Window* win = find_locked(h);
        if (!win) return 0;
        proc = win->proc;
    }
    return (*proc)(h, message, w, l);
}

// Delivers the messages other threads sent to this one; the lock is released around
// each call.
namespace {
// Set on an ipc thread while it sends on a peer's message; set on a window's thread
// while its procedure handles one.
thread_local bool sending_for_peer = false;
thread_local bool handling_peer_message = false;
}  // namespace

void set_sending_for_peer(bool on) {
    sending_for_peer = on;
}

void serve_sent_locked(std::unique_lock<std::mutex>& lock, Queue& q) {
    State& s = state();
    while (!q.sent.empty()) {
        auto rec = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        bool outer = handling_peer_message;
        handling_peer_message = rec->from_peer;
        LResult result = call_proc(rec->hwnd, rec->message, rec->wparam, rec->lparam);
        handling_peer_message = outer;
        lock.lock();
        rec->result = result;
        rec->done = true;
        if (auto sender = queue_locked(rec->sender)) wake_locked(*sender);
    }
    (void)s;
}

bool in_range(uint32_t message, uint32_t min, uint32_t max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool matches_locked(Hwnd filter, const Msg& m, uint32_t min, uint32_t max) {
    if (!in_range(m.message, min, max)) return false;
    return !filter || (m.hwnd && is_descendant_locked(filter, m.hwnd));
}

namespace {

// The longest a waiting thread sleeps without news: long enough that an idle program
// sleeps, short enough that a tick source replaced behind the layer's back still lets
// timers fire.
constexpr int64_t kIdleWaitMs = 1000;

// How much later than due a timer may fire so that one wake serves timers due close
// together (a form's tick, a caret's blink, an indicator's flash): a sixteenth of its
// period, and 10 ms for the short ones.
int64_t timer_slack(const Timer& timer) {
    return std::max<int64_t>(10, timer.period / 16);
}

// On the screen's thread: the display is read and shown from message retrieval, idle
// or not (the screen keeps it to one frame time when busy), so a program that only
// peeks still shows its frames and gets its taps.
void serve_screen(uint32_t self, bool idle) {
    State& s = state();
    // Hooks are set and cleared on the screen's own thread, so it reads them unlocked.
    if (s.screen.thread.load(std::memory_order_relaxed) == self && s.screen.service) s.screen.service(idle);
}

// Retrieval shared by get_message, peek_message and the pumps: 1 got one, 0 WM_QUIT
// (got), -1 bad filter, 2 nothing (peek only). With `timers_due_by`, only timers due
// at or before that tick are taken (a pump's start), so a pump cannot chase a timer.
int32_t retrieve(Msg* out, Hwnd filter, uint32_t min, uint32_t max, bool remove, bool wait,
                 const uint32_t* timers_due_by = nullptr) {
    uint32_t self = self_id();
    serve_screen(self, false);
    State& s = state();
    std::unique_lock lock(s.mutex);
    auto q = queue_locked(self);
    for (;;) {
        if (filter && !find_locked(filter)) return -1;
        if (!q->sent.empty()) {
            serve_sent_locked(lock, *q);
            continue;
        }
        for (auto it = q->posted.begin(); it != q->posted.end();) {
            if (it->hwnd && !find_locked(it->hwnd)) {
                it = q->posted.erase(it);  // its window is gone
                continue;
            }
            if (matches_locked(filter, *it, min, max)) {
                *out = *it;
                if (remove) q->posted.erase(it);
                return out->message == WM_QUIT ? 0 : 1;
            }
            ++it;
        }
        Hwnd activate;
        if (take_input_locked(*q, filter, min, max, remove, out, &activate) == Take::Got) {
            lock.unlock();
            if (activate) activate_impl(activate, WA_CLICKACTIVE);
            return 1;
        }
        if (q->quit && in_range(WM_QUIT, min, max)) {
            *out = Msg{};
            out->message = WM_QUIT;
            out->wparam = static_cast<WParam>(q->quit_code);
            out->time = now();
            if (remove) q->quit = false;
            return 0;
        }
        for (auto& [id, w] : s.windows) {
            if (w->thread != self || w->update.is_empty() || !is_visible_locked(w.get())) continue;
            if (filter && !is_descendant_locked(filter, w->handle)) continue;
            if (!in_range(WM_PAINT, min, max)) break;
            *out = Msg{};
            out->hwnd = w->handle;
            out->message = WM_PAINT;
            out->time = now();
            return 1;
        }
        uint32_t t = now();
        Timer* due = nullptr;
        int64_t wait_ms = -1;
        if (in_range(WM_TIMER, min, max)) {
            auto ours = [&](const Timer& timer) {
                return timer.thread == self && (!filter || is_descendant_locked(filter, timer.hwnd)) &&
                       !(timers_due_by && static_cast<int32_t>(timer.due - *timers_due_by) > 0);
            };
            // The wake comes at the last due time that keeps every timer within its
            // slack, so that timers due close together share it; as each restarts its
            // period from when it fired, they then keep in step.
            int64_t latest = -1;
            for (Timer& timer : s.timers) {
                if (!ours(timer)) continue;
                int32_t left = static_cast<int32_t>(timer.due - t);
                if (left <= 0) {
                    if (!due || static_cast<int32_t>(timer.due - due->due) < 0) due = &timer;
                    continue;
                }
                if (wait_ms < 0 || left < wait_ms) wait_ms = left;
                if (latest < 0 || left + timer_slack(timer) < latest) latest = left + timer_slack(timer);
            }
            for (const Timer& timer : s.timers) {
                int32_t left = static_cast<int32_t>(timer.due - t);
                if (left > wait_ms && left <= latest && ours(timer)) wait_ms = left;
            }
        }
        if (due) {
            *out = Msg{};
            out->hwnd = due->hwnd;
            out->message = WM_TIMER;
            out->wparam = due->id;
            out->time = t;
            if (remove) due->due = t + due->period;
            return 1;
        }
        if (!wait) return 2;
        int64_t limit = kIdleWaitMs;
        if (wait_ms >= 0 && !clock_virtual.load()) limit = std::min(limit, wait_ms);
        if (s.screen.thread.load(std::memory_order_relaxed) == self && s.screen.service) {
            // Show what changed and read the display; wait there (for its events, a
            // wake from a post, or the next timer) unless that brought something.
            uint64_t input_before = s.input_serial;
            lock.unlock();
            s.screen.service(true);
            lock.lock();
            if (!q->sent.empty() || !q->posted.empty() || s.input_serial != input_before) continue;
            lock.unlock();
            s.screen.wait(static_cast<int32_t>(limit));
            lock.lock();
            continue;
        }
        q->cv.wait_for(lock, std::chrono::milliseconds(limit));
    }
}

}  // namespace

}  // namespace win

using namespace win;

// ---- messages -----------------------------------------------------------------------

uint32_t get_current_thread_id() {
    return self_id();
}

bool is_message_from_peer() {
    return handling_peer_message;
}

namespace {

bool send_impl(Hwnd h, uint32_t message, WParam w, LParam l, int64_t timeout_ms, LResult* result) {
    if (is_foreign(h)) return send_foreign(h, message, w, l, timeout_ms, result);
    uint32_t self = self_id();
    State& s = state();
    std::unique_lock lock(s.mutex);
    Window* win = find_locked(h);
    if (!win) return false;
    if (win->thread == self) {
        auto proc = win->proc;
        lock.unlock();
        // A window procedure that handles a peer's message and sends one of its own
        // hands over pointers of this process.
        const bool outer = std::exchange(handling_peer_message, sending_for_peer);
        LResult r = (*proc)(h, message, w, l);
        handling_peer_message = outer;
        if (result) *result = r;
        return true;
    }
    auto target = queue_locked(win->thread);
    if (!target) return false;
    auto rec = std::make_shared<SentRecord>();
    rec->hwnd = h;
    rec->message = message;
    rec->wparam = w;
    rec->lparam = l;
    rec->sender = self;
    rec->from_peer = sending_for_peer;
    target->sent.push_back(rec);
    wake_locked(*target);
    auto me = queue_locked(self);
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    while (!rec->done) {
        if (!me->sent.empty()) {
            serve_sent_locked(lock, *me);
            continue;
        }
        if (timeout_ms >= 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                std::erase(target->sent, rec);  // not yet taken: it will never run
                return false;
            }
            me->cv.wait_until(lock, deadline);
        } else {
            me->cv.wait(lock);
        }
    }
    if (result) *result = rec->result;
    return true;
}

}  // namespace

LResult send_message(Hwnd h, uint32_t message, WParam w, LParam l) {
    LResult r = 0;
    send_impl(h, message, w, l, -1, &r);
    return r;
}

bool send_message_timeout(Hwnd h, uint32_t message, WParam w, LParam l, uint32_t timeout_ms,
                          LResult* result) {
    return send_impl(h, message, w, l, timeout_ms, result);
}

namespace {

bool post_locked(uint32_t thread, const Msg& m) {
    auto q = queue_locked(thread);
    if (!q) return false;
    if (q->posted.size() >= kMaxPosted) {
        if (!q->overflow) std::fprintf(stderr, "window: the queue of thread %u is full; posts fail\n", thread);
        q->overflow = true;
        return false;
    }
    q->overflow = false;
    q->posted.push_back(m);
    wake_locked(*q);
    return true;
}

Msg make_msg(Hwnd h, uint32_t message, WParam w, LParam l) {
    Msg m;
    m.hwnd = h;
    m.message = message;
    m.wparam = w;
    m.lparam = l;
    m.time = now();
    return m;
}

}  // namespace

bool post_message(Hwnd h, uint32_t message, WParam w, LParam l) {
    Msg m = make_msg(h, message, w, l);
    std::lock_guard lock(state().mutex);
    Window* win = find_locked(h);
    if (!win) return false;
    m.pt = state().stylus_pt;
    return post_locked(win->thread, m);
}

bool post_thread_message(uint32_t thread_id, uint32_t message, WParam w, LParam l) {
    Msg m = make_msg({}, message, w, l);
    std::lock_guard lock(state().mutex);
    return post_locked(thread_id, m);
}

void post_quit_message(int32_t exit_code) {
    uint32_t self = self_id();
    std::lock_guard lock(state().mutex);
    auto q = queue_locked(self);
    q->quit = true;
    q->quit_code = exit_code;
}

int32_t get_message(Msg* msg, Hwnd filter, uint32_t min, uint32_t max) {
    return retrieve(msg, filter, min, max, true, true);
}

bool peek_message(Msg* msg, Hwnd filter, uint32_t min, uint32_t max, uint32_t remove) {
    int32_t r = retrieve(msg, filter, min, max, remove & PM_REMOVE, false);
    return r == 0 || r == 1;
}

bool translate_message(const Msg& msg) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || !msg.character) return false;
    // With Alt held the character is a menu key, not text.
    Msg m = make_msg(msg.hwnd, msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, msg.character, msg.lparam);
    m.pt = msg.pt;
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(msg.hwnd);
    return w && post_locked(w->thread, m);
}

LResult dispatch_message(const Msg& msg) {
    if (!msg.hwnd) return 0;
    // Posted messages are this process's own, also in a modal loop run while a
    // peer's message is handled.
    const bool outer = std::exchange(handling_peer_message, false);
    const LResult r = call_proc(msg.hwnd, msg.message, msg.wparam, msg.lparam);
    handling_peer_message = outer;
    return r;
}

// ---- timers -------------------------------------------------------------------------

uint32_t set_timer(Hwnd h, uint32_t id, uint32_t period_ms) {
    if (id == 0) return 0;
    // A period of 0 (any fraction of a millisecond truncated) would always be due and
    // keep every pump and wait busy.
    period_ms = std::max(period_ms, minimum_timer_period_ms);
    uint32_t t = now();
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    if (!w) return 0;
    std::erase_if(s.timers, [&](const Timer& x) { return x.hwnd == h && x.id == id; });
    s.timers.push_back(Timer{h, id, period_ms, t + period_ms, w->thread});
    if (auto q = queue_locked(w->thread)) wake_locked(*q);
    return id;
}

bool kill_timer(Hwnd h, uint32_t id) {
    std::lock_guard lock(state().mutex);
    return std::erase_if(state().timers, [&](const Timer& x) { return x.hwnd == h && x.id == id; }) > 0;
}

// ---- clock --------------------------------------------------------------------------

void use_virtual_clock(uint32_t start_ms) {
    virtual_now.store(start_ms);
    clock_virtual.store(true);
    set_tick_source(&virtual_tick);
}

void advance_clock(uint32_t ms) {
    virtual_now.fetch_add(ms);
    std::lock_guard lock(state().mutex);
    notify_all_locked();
}

void use_real_clock() {
    clock_virtual.store(false);
    set_tick_source(nullptr);
    std::lock_guard lock(state().mutex);
    notify_all_locked();
}

bool is_clock_virtual() {
    return clock_virtual.load();
}

// ---- pumps --------------------------------------------------------------------------

namespace {

// peek_message with PM_REMOVE for the pumps: timers only when due by `due_by`.
bool take_for_pump(Msg* m, uint32_t due_by) {
    int32_t r = retrieve(m, {}, 0, 0, true, false, &due_by);
    return r == 0 || r == 1;
}

}  // namespace

int32_t pump_until_idle(const std::function<bool(const Msg&)>& dispatch) {
    int32_t count = 0;
    uint32_t self = self_id();
    uint32_t start = now();
    Msg m;
    for (;;) {
        bool any = false;
        while (take_for_pump(&m, start)) {
            ++count;
            any = true;
            if (dispatch) {
                if (!dispatch(m)) return count;
            } else {
                translate_message(m);
                dispatch_message(m);
            }
        }
        // The screen presents and collects the display's input here, as it does when a
        // thread waits; what that brings is handled before the pump counts as idle.
        State& s = state();
        if (s.screen.thread.load(std::memory_order_relaxed) != self || !s.screen.service) return count;
        serve_screen(self, true);
        if (!any && retrieve(&m, {}, 0, 0, false, false, &start) == 2) return count;
    }
}

namespace win {

int32_t pump_queued() {
    uint32_t self = self_id();
    serve_screen(self, true);
    uint32_t start = now();
    size_t queued = 0;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        auto q = queue_locked(self);
        queued = q->sent.size() + q->posted.size() + s.input.size();
        for (auto& [id, w] : s.windows)
            if (w->thread == self && !w->update.is_empty() && is_visible_locked(w.get())) ++queued;
        for (const Timer& t : s.timers)
            if (t.thread == self && static_cast<int32_t>(t.due - start) <= 0) ++queued;
    }
    int32_t count = 0;
    Msg m;
    while (static_cast<size_t>(count) < queued && take_for_pump(&m, start)) {
        ++count;
        if (m.message == WM_QUIT) {
            post_quit_message(static_cast<int32_t>(m.wparam));  // for the loop that runs this one
            break;
        }
        translate_message(m);
        dispatch_message(m);
    }
    return count;
}

void wait_a_little(int32_t timeout_ms) {
    uint32_t self = self_id();
    State& s = state();
    if (s.screen.thread.load(std::memory_order_relaxed) == self && s.screen.service) {
        s.screen.service(true);
        s.screen.wait(timeout_ms);
        return;
    }
    std::unique_lock lock(s.mutex);
    auto q = queue_locked(self);
    q->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms));
}

}  // namespace win

}  // namespace platform
