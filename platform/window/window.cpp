// Window classes and windows, the per-thread queues with sent, posted, input, quit,
// paint and timer messages, capture, activation, focus and hot keys.
//
// One mutex guards all of it. It is never held while a window procedure runs:
// every call copies what it needs, unlocks, and then sends.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/tick_count.h"
#include "platform/window/ipc_link.h"
#include "platform/window/state.h"

namespace platform {

namespace win {

State& state() {
    static State* s = new State;
    return *s;
}

Window* find_locked(Hwnd h) {
    if (!h) return nullptr;
    auto it = state().windows.find(h.id);
    return it == state().windows.end() ? nullptr : it->second.get();
}

bool is_visible_locked(const Window* w) {
    for (; w; w = find_locked(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

Point screen_origin_locked(const Window* w) {
    Point p;
    for (; w; w = find_locked(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

namespace {

std::atomic<uint32_t> virtual_now{0};
std::atomic<bool> clock_virtual{false};

uint32_t virtual_tick() {
    return virtual_now.load(std::memory_order_acquire);
}

uint32_t now() {
    return tick_count();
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
        if (sender != s.queues.end()) sender->second->cv.notify_all();
    }
    s.queues.erase(it);
    std::erase_if(s.timers, [&](const Timer& t) { return t.thread == id; });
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

std::shared_ptr<Queue> queue_locked(uint32_t id) {
    auto it = state().queues.find(id);
    return it == state().queues.end() ? nullptr : it->second;
}

void notify_all_locked() {
    for (auto& [id, q] : state().queues)
        q->cv.notify_all();
}

void screen_changed_locked() {
    state().screen_serial++;
}

Window* top_level_locked(Window* w) {
    while (w && w->parent)
        w = find_locked(w->parent);
    return w;
}

bool is_descendant_locked(Hwnd ancestor, Hwnd h) {
    for (Window* w = find_locked(h); w; w = find_locked(w->parent))
        if (w->handle == ancestor) return true;
    return false;
}

bool is_enabled_chain_locked(const Window* w) {
    for (; w; w = find_locked(w->parent))
        if (w->style & WS_DISABLED) return false;
    return true;
}

// Raises a top-level window together with the windows it owns (which stay above it).
void raise_locked(Hwnd h) {
    State& s = state();
    auto owned_by_h = [&](Hwnd x) {
        for (Window* w = find_locked(x); w; w = find_locked(w->owner))
            if (w->handle == h) return true;
        return false;
    };
    std::vector<Hwnd> group, rest;
    for (Hwnd x : s.top)
        (owned_by_h(x) ? group : rest).push_back(x);
    group.insert(group.end(), rest.begin(), rest.end());
    s.top = std::move(group);
}

void unlink_locked(Window* w) {
    State& s = state();
    if (Window* p = find_locked(w->parent))
        std::erase(p->children, w->handle);
    else
        std::erase(s.top, w->handle);
}

void collect_subtree_locked(Window* w, std::vector<Hwnd>& out) {
    out.push_back(w->handle);
    for (Hwnd c : w->children)
        if (Window* cw = find_locked(c)) collect_subtree_locked(cw, out);
}

std::shared_ptr<Bitmap> make_surface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    return std::shared_ptr<Bitmap>(create_compatible_bitmap(nullptr, width, height).release(),
                                   BitmapDeleter{});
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
void serve_sent_locked(std::unique_lock<std::mutex>& lock, Queue& q) {
    State& s = state();
    while (!q.sent.empty()) {
        auto rec = q.sent.front();
        q.sent.pop_front();
        lock.unlock();
        LResult result = call_proc(rec->hwnd, rec->message, rec->wparam, rec->lparam);
        lock.lock();
        rec->result = result;
        rec->done = true;
        if (auto sender = queue_locked(rec->sender)) sender->cv.notify_all();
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

uint32_t modifiers_locked() {
    State& s = state();
    return (s.key_down[VK_MENU] ? MOD_ALT : 0) | (s.key_down[VK_CONTROL] ? MOD_CONTROL : 0) |
           (s.key_down[VK_SHIFT] ? MOD_SHIFT : 0);
}

char16_t default_character(uint32_t vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<char16_t>(vk);
    switch (vk) {
        case VK_SPACE:
            return u' ';
        case VK_RETURN:
            return u'\r';
        case VK_TAB:
            return u'\t';
        case VK_ESCAPE:
            return 27;
        case VK_BACK:
            return 8;
    }
    return 0;
}

Hwnd hit_test_locked(Point pt) {
    State& s = state();
    for (Hwnd h : s.top) {
        Window* w = find_locked(h);
        if (!w || !(w->style & WS_VISIBLE) || !w->rect.contains(pt.x, pt.y)) continue;
        if (w->style & WS_DISABLED) return {};
        Point local{pt.x - w->rect.left, pt.y - w->rect.top};
        for (bool descended = true; descended;) {
            descended = false;
            for (Hwnd c : w->children) {
                Window* cw = find_locked(c);
                if (!cw || !(cw->style & WS_VISIBLE) || !cw->rect.contains(local.x, local.y)) continue;
                if (cw->style & WS_DISABLED) break;  // a disabled child leaves the tap to its parent
                w = cw;
                local = {local.x - cw->rect.left, local.y - cw->rect.top};
                descended = true;
                break;
            }
        }
        return w->handle;
    }
    return {};
}

enum class Take { None, Got, Blocked };

// The head of the input queue as a message for this thread. Input is taken in order:
// an event that belongs to another thread's window blocks the ones behind it.
// Events without a receiver are dropped. `activate` receives the top-level window a
// tap must activate before its message is handled.
Take take_input_locked(Queue& q, Hwnd filter, uint32_t min, uint32_t max, bool remove, Msg* out,
                       Hwnd* activate) {
    State& s = state();
    while (!s.input.empty()) {
        const RawInput e = s.input.front();
        Msg m;
        m.time = e.time;
        m.pt = e.kind == RawInput::Kind::Stylus ? e.pt : s.stylus_pt;
        bool tap_down = false;
        bool hot = false;
        if (e.kind == RawInput::Kind::Stylus) {
            if (e.action != StylusAction::Down && !s.stylus_down) {
                s.input.pop_front();  // moves and lifts only while the stylus is down
                continue;
            }
            m.hwnd = s.capture ? s.capture : hit_test_locked(e.pt);
            Window* w = find_locked(m.hwnd);
            if (!w) {
                s.input.pop_front();
                if (e.action == StylusAction::Down) s.stylus_down = true;
                if (e.action == StylusAction::Up) s.stylus_down = false;
                s.stylus_pt = e.pt;
                continue;
            }
            Point o = screen_origin_locked(w);
            m.lparam = make_lparam(e.pt.x - o.x, e.pt.y - o.y);
            switch (e.action) {
                case StylusAction::Down:
                    tap_down = true;
                    m.message = WM_LBUTTONDOWN;
                    m.wparam = MK_LBUTTON;
                    if ((w->cls->style & CS_DBLCLKS) && s.last_tap_valid && s.last_tap_window == m.hwnd &&
                        e.time - s.last_tap_time <= double_tap_time_ms &&
                        std::abs(e.pt.x - s.last_tap_pt.x) <= double_tap_distance &&
                        std::abs(e.pt.y - s.last_tap_pt.y) <= double_tap_distance)
                        m.message = WM_LBUTTONDBLCLK;
                    break;
                case StylusAction::Move:
                    m.message = WM_MOUSEMOVE;
                    m.wparam = MK_LBUTTON;
                    break;
                case StylusAction::Up:
                    m.message = WM_LBUTTONUP;
                    break;
            }
        } else if (e.kind == RawInput::Kind::Char) {
            m.hwnd = s.focus ? s.focus : s.active;
            Window* w = find_locked(m.hwnd);
            if (!w || !is_enabled_chain_locked(w)) {
                s.input.pop_front();
                continue;
            }
            m.message = WM_CHAR;
            m.wparam = e.character;
            m.lparam = 1;
        } else {
            uint32_t mods = modifiers_locked() | e.modifiers;
            if (e.down) {
                for (const HotKey& k : s.hot_keys) {
                    if (k.vk == e.vk && (k.modifiers & ~MOD_KEYUP) == mods) {
                        m.hwnd = k.hwnd;
                        m.message = WM_HOTKEY;
                        m.wparam = static_cast<WParam>(k.id);
                        m.lparam = make_lparam(static_cast<int32_t>(mods), static_cast<int32_t>(e.vk));
                        hot = true;
                        break;
                    }
                }
            } else if (std::find(s.hot_downs.begin(), s.hot_downs.end(), e.vk) != s.hot_downs.end()) {
                s.input.pop_front();
                std::erase(s.hot_downs, e.vk);
                continue;
            }
            if (!hot) {
                m.hwnd = s.focus ? s.focus : s.active;
                Window* w = find_locked(m.hwnd);
                if (!w || !is_enabled_chain_locked(w)) {
                    s.input.pop_front();
                    if (e.vk < 256) s.key_down[e.vk] = e.down;
                    continue;
                }
                bool sys = s.key_down[VK_MENU] && e.vk != VK_MENU;
                m.message = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
                m.wparam = e.vk;
                m.lparam = e.down ? 1 : static_cast<LParam>(static_cast<int32_t>(0xC0000001u));
                if (e.down)
                    m.character = e.character ? e.character : default_character(e.vk, s.key_down[VK_SHIFT]);
            }
        }
        Window* target = find_locked(m.hwnd);
        if (target->thread != q.id) {
            if (auto other = queue_locked(target->thread)) other->cv.notify_all();
            return Take::Blocked;
        }
        if (!matches_locked(filter, m, min, max)) return Take::Blocked;
        *out = m;
        if (!remove) return Take::Got;
        s.input.pop_front();
        if (e.kind == RawInput::Kind::Stylus) {
            s.stylus_pt = e.pt;
            if (e.action == StylusAction::Down) s.stylus_down = true;
            if (e.action == StylusAction::Up) s.stylus_down = false;
            if (tap_down) {
                if (m.message == WM_LBUTTONDBLCLK) {
                    s.last_tap_valid = false;
                } else {
                    s.last_tap_valid = true;
                    s.last_tap_window = m.hwnd;
                    s.last_tap_pt = e.pt;
                    s.last_tap_time = e.time;
                }
                Window* top = top_level_locked(target);
                if (!s.capture && top->handle != s.active && !(top->style & (WS_CHILD | WS_DISABLED)))
                    *activate = top->handle;
            }
        } else if (e.kind == RawInput::Kind::Key) {
            if (e.vk < 256) s.key_down[e.vk] = e.down;
            if (hot) s.hot_downs.push_back(e.vk);
        }
        return Take::Got;
    }
    return Take::None;
}

Hwnd activate_impl(Hwnd h, uint32_t how);

// Retrieval shared by get_message and peek_message: 1 got one, 0 WM_QUIT (got), -1
// bad filter, 2 nothing (peek only).
int32_t retrieve(Msg* out, Hwnd filter, uint32_t min, uint32_t max, bool remove, bool wait) {
    uint32_t self = self_id();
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
            for (Timer& timer : s.timers) {
                if (timer.thread != self || (filter && !is_descendant_locked(filter, timer.hwnd))) continue;
                int32_t left = static_cast<int32_t>(timer.due - t);
                if (left <= 0) {
                    if (!due || static_cast<int32_t>(timer.due - due->due) < 0) due = &timer;
                } else if (wait_ms < 0 || left < wait_ms) {
                    wait_ms = left;
                }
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
        if (s.idle_hook) {
            auto hook = s.idle_hook;
            lock.unlock();
            hook();
            lock.lock();
            if (!q->sent.empty() || !q->posted.empty() || !s.input.empty()) continue;
        }
        // Bounded, so a clock replaced behind our back still lets timers fire.
        auto limit = std::chrono::milliseconds(s.max_wait_ms);
        if (wait_ms >= 0 && !clock_virtual.load())
            limit = std::min(limit, std::chrono::milliseconds(wait_ms));
        q->cv.wait_for(lock, limit);
    }
}

Hwnd set_focus_impl(Hwnd h);

// The window to activate when `leaving` (and what it owns) stops being active: its
// owner when that can be, else the top-most visible, enabled top-level window.
Hwnd next_active_locked(Window* leaving) {
    State& s = state();
    auto usable = [&](Window* w) {
        return w && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & (WS_DISABLED | WS_CHILD)) &&
               !w->parent && w != leaving;
    };
    auto owned_by_leaving = [&](Window* w) {
        for (; w; w = find_locked(w->owner))
            if (w == leaving) return true;
        return false;
    };
    Window* owner = find_locked(leaving->owner);
    if (usable(owner)) return owner->handle;
    for (Hwnd h : s.top) {
        Window* w = find_locked(h);
        if (usable(w) && !owned_by_leaving(w)) return h;
    }
    return {};
}

Hwnd activate_impl(Hwnd h, uint32_t how) {
    State& s = state();
    Hwnd old;
    {
        std::lock_guard lock(s.mutex);
        Window* w = find_locked(h);
        if (h && !w) return {};
        if (w) {
            w = top_level_locked(w);
            h = w->handle;
            raise_locked(h);
            screen_changed_locked();
        }
        old = s.active;
        if (old == h) return old;
        s.active = h;
    }
    if (old) send_message(old, WM_ACTIVATE, WA_INACTIVE, to_lparam(h));
    if (h)
        send_message(h, WM_ACTIVATE, how, to_lparam(old));
    else
        set_focus_impl({});
    return old;
}

// Moves the activation away from `leaving` when it (or its child) is active. Windows
// it owns keep theirs: they are not hidden with it (and are destroyed before it).
void deactivate_locked_then(std::unique_lock<std::mutex>& lock, Window* leaving) {
    State& s = state();
    if (!s.active || !is_descendant_locked(leaving->handle, s.active)) return;
    Hwnd next = next_active_locked(leaving);
    lock.unlock();
    activate_impl(next, WA_ACTIVE);
    lock.lock();
}

Hwnd set_focus_impl(Hwnd h) {
    State& s = state();
    if (h) {
        Hwnd top;
        {
            std::lock_guard lock(s.mutex);
            Window* w = find_locked(h);
            if (!w || !is_enabled_chain_locked(w)) return {};
            Window* t = top_level_locked(w);
            if (t->handle != s.active && !(t->style & WS_CHILD)) top = t->handle;
        }
        if (top) activate_impl(top, WA_ACTIVE);
    }
    Hwnd old;
    {
        std::lock_guard lock(s.mutex);
        if (h && !find_locked(h)) return {};
        old = s.focus;
        if (old == h) return old;
        s.focus = h;
    }
    if (old) send_message(old, WM_KILLFOCUS, h.id, 0);
    if (h) send_message(h, WM_SETFOCUS, old.id, 0);
    return old;
}

}  // namespace

std::vector<Layer> visible_layers() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<Layer> layers;
    std::function<void(Window*, Point, Rect)> add = [&](Window* w, Point parent_origin, Rect clip) {
        if (!(w->style & WS_VISIBLE)) return;
        Rect screen{parent_origin.x + w->rect.left, parent_origin.y + w->rect.top, 0, 0};
        screen.right = screen.left + w->rect.width();
        screen.bottom = screen.top + w->rect.height();
        Rect shown = intersect(screen, clip);
        if (shown.is_empty()) return;
        if (w->surface) layers.push_back(Layer{w->surface, screen, shown});
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            if (Window* c = find_locked(*it)) add(c, {screen.left, screen.top}, shown);
    };
    ScreenConfig sc = get_screen_config();
    Rect all{0, 0, sc.width, sc.height};
    for (auto it = s.top.rbegin(); it != s.top.rend(); ++it)
        if (Window* w = find_locked(*it)) add(w, {0, 0}, all);
    return layers;
}

}  // namespace win

using namespace win;

// ---- classes and windows ------------------------------------------------------------

bool register_class(const WndClass& wc) {
    if (wc.name.empty()) return false;
    auto info = std::make_shared<ClassInfo>();
    info->style = wc.style;
    info->proc = std::make_shared<const WndProc>(wc.proc ? wc.proc : WndProc(default_window_proc));
    info->name = wc.name;
    std::lock_guard lock(state().mutex);
    return state().classes.emplace(wc.name, info).second;
}

namespace {

std::shared_ptr<ClassInfo> find_class_locked(std::u16string_view name) {
    State& s = state();
    auto it = s.classes.find(std::u16string(name));
    if (it != s.classes.end()) return it->second;
    if (name == u"STATIC") {  // built in: paints nothing
        auto info = std::make_shared<ClassInfo>();
        info->proc = std::make_shared<const WndProc>(WndProc(default_window_proc));
        info->name = u"STATIC";
        s.classes.emplace(info->name, info);
        return info;
    }
    return nullptr;
}

}  // namespace

Hwnd create_window(uint32_t ex_style, std::u16string_view class_name, std::u16string_view title,
                   uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent) {
    uint32_t self = self_id();
    State& s = state();
    Hwnd h;
    {
        std::lock_guard lock(s.mutex);
        auto cls = find_class_locked(class_name);
        if (!cls) return {};
        Window* p = find_locked(parent);
        if (parent && !p) return {};
        if ((style & WS_CHILD) && !p) return {};
        auto w = std::make_unique<Window>();
        h = w->handle = Hwnd{s.next_handle++};
        w->cls = cls;
        w->proc = cls->proc;
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->text = title;
        w->thread = self;
        bool child = style & WS_CHILD;
        if (x == CW_USEDEFAULT) {
            ScreenConfig sc = get_screen_config();
            x = y = 0;
            if (width == CW_USEDEFAULT || width == 0) {
                width = child ? 0 : sc.width;
                height = child ? 0 : sc.height;
            }
        }
        if (width == CW_USEDEFAULT) width = height = 0;
        w->rect = Rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->surface = make_surface(w->rect.width(), w->rect.height());
        if (child) {
            w->parent = parent;
            p->children.insert(p->children.begin(), h);
        } else {
            // Owned windows stay above their owner; a child's top-level window owns in its place.
            w->owner = p ? top_level_locked(p)->handle : Hwnd{};
            s.top.insert(s.top.begin(), h);
        }
        s.windows.emplace(h.id, std::move(w));
    }
    if (send_message(h, WM_CREATE) == -1) {
        destroy_window(h);
        return {};
    }
    if (!(style & WS_CHILD)) publish_top_level();  // other processes see it from here on
    if (style & WS_VISIBLE) show_window(h, SW_SHOW);
    return h;
}

bool destroy_window(Hwnd h) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    Window* w = find_locked(h);
    if (!w || w->destroying) return false;
    w->destroying = true;
    std::vector<Hwnd> owned;
    for (Hwnd t : s.top)
        if (Window* o = find_locked(t); o && o->owner == h) owned.push_back(t);
    lock.unlock();
    for (Hwnd o : owned)
        destroy_window(o);
    lock.lock();
    w = find_locked(h);
    if (!w) return false;
    w->style &= ~WS_VISIBLE;
    screen_changed_locked();
    deactivate_locked_then(lock, w);
    bool had_focus = s.focus && is_descendant_locked(h, s.focus);
    lock.unlock();
    if (had_focus) set_focus_impl({});
    lock.lock();
    w = find_locked(h);
    if (!w) return false;
    if (s.capture && is_descendant_locked(h, s.capture)) s.capture = {};
    std::vector<Hwnd> subtree;
    collect_subtree_locked(w, subtree);
    lock.unlock();
    for (Hwnd x : subtree)
        send_message(x, WM_DESTROY);
    lock.lock();
    for (Hwnd x : subtree) {
        Window* xw = find_locked(x);
        if (!xw) continue;
        if (x == h) unlink_locked(xw);
        std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == x; });
        std::erase_if(s.hot_keys, [&](const HotKey& k) { return k.hwnd == x; });
        if (s.focus == x) s.focus = {};
        if (s.capture == x) s.capture = {};
        if (s.active == x) s.active = {};
        if (s.last_tap_window == x) s.last_tap_valid = false;
        s.windows.erase(x.id);
    }
    lock.unlock();
    publish_top_level();
    return true;
}

bool is_window(Hwnd h) {
    if (is_foreign(h)) return is_foreign_window(h);
    std::lock_guard lock(state().mutex);
    return find_locked(h) != nullptr;
}

WndProc get_window_proc(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w ? *w->proc : WndProc{};
}

WndProc set_window_proc(Hwnd h, WndProc proc) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return {};
    WndProc old = *w->proc;
    w->proc = std::make_shared<const WndProc>(proc ? std::move(proc) : WndProc(default_window_proc));
    return old;
}

LResult call_window_proc(const WndProc& proc, Hwnd h, uint32_t message, WParam w, LParam l) {
    return proc ? proc(h, message, w, l) : default_window_proc(h, message, w, l);
}

LResult default_window_proc(Hwnd h, uint32_t message, WParam w, LParam) {
    switch (message) {
        case WM_PAINT: {
            PaintStruct ps;
            begin_paint(h, &ps);
            end_paint(h, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            if (low_word(w) != WA_INACTIVE) {
                Hwnd focus = get_focus();
                if (!focus || !is_child(h, focus)) set_focus(h);
            }
            return 0;
        case WM_CLOSE:
            destroy_window(h);
            return 0;
        case WM_ERASEBKGND:
            return 1;
    }
    return 0;
}

int32_t get_window_long(Hwnd h, int32_t index) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<int32_t>(w->style);
        case GWL_EXSTYLE:
            return static_cast<int32_t>(w->ex_style);
        case GWL_USERDATA:
            return w->user_data;
    }
    return 0;
}

int32_t set_window_long(Hwnd h, int32_t index, int32_t value) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return 0;
    int32_t old = 0;
    switch (index) {
        case GWL_STYLE:
            old = static_cast<int32_t>(w->style);
            w->style = static_cast<uint32_t>(value);
            screen_changed_locked();
            break;
        case GWL_EXSTYLE:
            old = static_cast<int32_t>(w->ex_style);
            w->ex_style = static_cast<uint32_t>(value);
            break;
        case GWL_USERDATA:
            old = w->user_data;
            w->user_data = value;
            break;
    }
    return old;
}

bool set_window_text(Hwnd h, std::u16string_view text) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    w->text = text;
    return true;
}

std::u16string get_window_text(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w ? w->text : std::u16string();
}

std::u16string get_class_name(Hwnd h) {
    if (is_foreign(h)) return foreign_class_name(h);
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w ? w->cls->name : std::u16string();
}

uint32_t get_window_thread_id(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w ? w->thread : 0;
}

// ---- tree and z-order ---------------------------------------------------------------

Hwnd get_parent(Hwnd h) {
    if (is_foreign(h)) return foreign_parent(h);
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return {};
    return w->parent ? w->parent : w->owner;
}

Hwnd set_parent(Hwnd h, Hwnd parent) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    Window* p = find_locked(parent);
    if (!w || (parent && !p) || (p && is_descendant_locked(h, parent))) return {};
    Hwnd old = w->parent;
    unlink_locked(w);
    w->owner = {};
    if (p) {
        w->parent = parent;
        p->children.insert(p->children.begin(), h);
    } else {
        w->parent = {};
        s.top.insert(s.top.begin(), h);
    }
    screen_changed_locked();
    return old;
}

bool is_child(Hwnd parent, Hwnd h) {
    std::lock_guard lock(state().mutex);
    return parent && h && parent != h && is_descendant_locked(parent, h);
}

void enum_windows(const std::function<bool(Hwnd)>& visit) {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    for (Hwnd h : top)
        if (is_window(h) && !visit(h)) return;
    enum_foreign(visit);  // then the windows of the user's other processes
}

Hwnd find_window(std::u16string_view class_name, const std::u16string* title) {
    std::lock_guard lock(state().mutex);
    for (Hwnd h : state().top) {
        Window* w = find_locked(h);
        if (w && w->cls->name == class_name && (!title || w->text == *title)) return h;
    }
    return {};
}

Hwnd window_from_point(Point screen) {
    std::lock_guard lock(state().mutex);
    return hit_test_locked(screen);
}

bool set_window_pos(Hwnd h, Hwnd after, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
    Rect r;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        Window* w = find_locked(h);
        if (!w) return false;
        r = w->rect;
        if (!(flags & SWP_NOZORDER)) {
            std::vector<Hwnd>& list = w->parent ? find_locked(w->parent)->children : s.top;
            std::erase(list, h);
            if (after == HWND_BOTTOM)
                list.push_back(h);
            else if (auto it = std::find(list.begin(), list.end(), after); after && it != list.end())
                list.insert(it + 1, h);
            else
                list.insert(list.begin(), h);
            if (!w->parent && after != HWND_BOTTOM) raise_locked(h);
            screen_changed_locked();
        }
    }
    if (!(flags & SWP_NOMOVE)) r = Rect{x, y, x + r.width(), y + r.height()};
    if (!(flags & SWP_NOSIZE)) r.right = r.left + width, r.bottom = r.top + height;
    if (!(flags & (SWP_NOMOVE | SWP_NOSIZE)) ||
        (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        move_window(h, r.left, r.top, r.width(), r.height(), true);
    if (flags & SWP_SHOWWINDOW) show_window(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) show_window(h, SW_HIDE);
    return true;
}

// ---- geometry and state -------------------------------------------------------------

bool move_window(Hwnd h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    bool moved, sized;
    {
        std::lock_guard lock(state().mutex);
        Window* w = find_locked(h);
        if (!w) return false;
        width = std::max(width, 0);
        height = std::max(height, 0);
        Rect r{x, y, x + width, y + height};
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = r.width() != w->rect.width() || r.height() != w->rect.height();
        w->rect = r;
        if (sized) w->surface = make_surface(width, height);
        screen_changed_locked();
    }
    if (moved) send_message(h, WM_MOVE, 0, make_lparam(x, y));
    if (sized) send_message(h, WM_SIZE, SIZE_RESTORED, make_lparam(width, height));
    if (repaint || sized) invalidate_rect(h, nullptr, true);
    return true;
}

bool get_window_rect(Hwnd h, Rect* rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    Point o = screen_origin_locked(w);
    *rect = Rect{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
    return true;
}

bool get_client_rect(Hwnd h, Rect* rect) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    *rect = Rect{0, 0, w->rect.width(), w->rect.height()};
    return true;
}

bool client_to_screen(Hwnd h, Point* p) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    Point o = screen_origin_locked(w);
    p->x += o.x;
    p->y += o.y;
    return true;
}

bool screen_to_client(Hwnd h, Point* p) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    Point o = screen_origin_locked(w);
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

bool show_window(Hwnd h, int32_t command) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    Window* w = find_locked(h);
    if (!w) return false;
    bool was = w->style & WS_VISIBLE;
    bool show = command != SW_HIDE;
    bool activate = show && (command == SW_SHOW || command == SW_SHOWNORMAL) && !w->parent &&
                    !(w->style & WS_CHILD) && !w->destroying;
    if (show == was) {
        lock.unlock();
        if (activate) activate_impl(h, WA_ACTIVE);
        return was;
    }
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    screen_changed_locked();
    lock.unlock();
    send_message(h, WM_SHOWWINDOW, show ? 1 : 0);
    if (show) {
        invalidate_rect(h, nullptr, true);
        if (activate) activate_impl(h, WA_ACTIVE);
        return was;
    }
    lock.lock();
    w = find_locked(h);
    if (!w) return was;
    deactivate_locked_then(lock, w);
    bool had_focus = s.focus && is_descendant_locked(h, s.focus);
    lock.unlock();
    if (had_focus) set_focus_impl({});
    return was;
}

bool is_window_visible(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w && is_visible_locked(w);
}

bool enable_window(Hwnd h, bool enable) {
    State& s = state();
    bool was_disabled;
    bool drop_focus = false;
    Hwnd old_capture;
    {
        std::lock_guard lock(s.mutex);
        Window* w = find_locked(h);
        if (!w) return false;
        was_disabled = w->style & WS_DISABLED;
        if (was_disabled == !enable) return was_disabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            drop_focus = s.focus && is_descendant_locked(h, s.focus);
            if (s.capture && is_descendant_locked(h, s.capture)) old_capture = s.capture;
        }
    }
    if (drop_focus) set_focus_impl({});
    if (old_capture && get_capture() == old_capture) release_capture();
    send_message(h, WM_ENABLE, enable ? 1 : 0);
    return was_disabled;
}

bool is_window_enabled(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    return w && !(w->style & WS_DISABLED);
}

// ---- messages -----------------------------------------------------------------------

uint32_t get_current_thread_id() {
    return self_id();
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
        LResult r = (*proc)(h, message, w, l);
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
    target->sent.push_back(rec);
    target->cv.notify_all();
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
    q->posted.push_back(m);
    q->cv.notify_all();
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
    Msg m = make_msg(msg.hwnd, WM_CHAR, msg.character, msg.lparam);
    m.pt = msg.pt;
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(msg.hwnd);
    return w && post_locked(w->thread, m);
}

LResult dispatch_message(const Msg& msg) {
    if (!msg.hwnd) return 0;
    return call_proc(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

// ---- timers -------------------------------------------------------------------------

uint32_t set_timer(Hwnd h, uint32_t id, uint32_t period_ms) {
    if (id == 0) return 0;
    uint32_t t = now();
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    if (!w) return 0;
    std::erase_if(s.timers, [&](const Timer& x) { return x.hwnd == h && x.id == id; });
    s.timers.push_back(Timer{h, id, period_ms, t + period_ms, w->thread});
    if (auto q = queue_locked(w->thread)) q->cv.notify_all();
    return id;
}

bool kill_timer(Hwnd h, uint32_t id) {
    std::lock_guard lock(state().mutex);
    return std::erase_if(state().timers, [&](const Timer& x) { return x.hwnd == h && x.id == id; }) > 0;
}

// ---- capture, activation, focus -----------------------------------------------------

Hwnd set_capture(Hwnd h) {
    Hwnd old;
    {
        std::lock_guard lock(state().mutex);
        if (h && !find_locked(h)) return {};
        old = state().capture;
        state().capture = h;
    }
    if (old && old != h) send_message(old, WM_CAPTURECHANGED, 0, to_lparam(h));
    return old;
}

bool release_capture() {
    Hwnd old;
    {
        std::lock_guard lock(state().mutex);
        old = state().capture;
        state().capture = {};
    }
    if (old) send_message(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

Hwnd get_capture() {
    std::lock_guard lock(state().mutex);
    return state().capture;
}

Hwnd set_active_window(Hwnd h) {
    return activate_impl(h, WA_ACTIVE);
}

Hwnd get_active_window() {
    std::lock_guard lock(state().mutex);
    return state().active;
}

bool set_foreground_window(Hwnd h) {
    if (!is_window(h)) return false;
    activate_impl(h, WA_ACTIVE);
    return true;
}

Hwnd get_foreground_window() {
    return get_active_window();
}

Hwnd set_focus(Hwnd h) {
    return set_focus_impl(h);
}

Hwnd get_focus() {
    std::lock_guard lock(state().mutex);
    return state().focus;
}

int16_t get_key_state(int32_t vk) {
    std::lock_guard lock(state().mutex);
    return vk >= 0 && vk < 256 && state().key_down[vk] ? static_cast<int16_t>(0x8000) : 0;
}

bool register_hot_key(Hwnd h, int32_t id, uint32_t modifiers, uint32_t vk) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!find_locked(h)) return false;
    for (const HotKey& k : s.hot_keys)
        if (k.vk == vk && (k.modifiers & ~MOD_KEYUP) == (modifiers & ~MOD_KEYUP) &&
            !(k.hwnd == h && k.id == id))
            return false;
    std::erase_if(s.hot_keys, [&](const HotKey& k) { return k.hwnd == h && k.id == id; });
    s.hot_keys.push_back(HotKey{h, id, modifiers, vk});
    return true;
}

bool unregister_hot_key(Hwnd h, int32_t id) {
    std::lock_guard lock(state().mutex);
    return std::erase_if(state().hot_keys, [&](const HotKey& k) { return k.hwnd == h && k.id == id; }) > 0;
}

// ---- settings -----------------------------------------------------------------------

void broadcast_setting_change(WParam what) {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    for (Hwnd h : top)
        send_message(h, WM_SETTINGCHANGE, what, 0);
}

// ---- input --------------------------------------------------------------------------

namespace {

void queue_input(RawInput e) {
    e.time = now();
    std::lock_guard lock(state().mutex);
    state().input.push_back(e);
    notify_all_locked();
}

}  // namespace

void input_stylus(StylusAction action, Point screen) {
    RawInput e;
    e.kind = RawInput::Kind::Stylus;
    e.action = action;
    e.pt = screen;
    queue_input(e);
}

void input_key(uint32_t vk, bool down, char16_t character) {
    RawInput e;
    e.kind = RawInput::Kind::Key;
    e.vk = vk & 0xFF;
    e.down = down;
    e.character = character;
    queue_input(e);
}

void input_char(char16_t character) {
    RawInput e;
    e.kind = RawInput::Kind::Char;
    e.character = character;
    queue_input(e);
}

void input_button(int32_t n, bool down) {
    if (n < 1 || n > 8) return;
    RawInput e;
    e.kind = RawInput::Kind::Key;
    e.vk = VK_APP1 + static_cast<uint32_t>(n - 1);
    e.down = down;
    e.modifiers = MOD_WIN;
    queue_input(e);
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

// ---- tests --------------------------------------------------------------------------

int32_t pump_until_idle(const std::function<bool(const Msg&)>& dispatch) {
    int32_t count = 0;
    Msg m;
    for (;;) {
        bool any = false;
        while (peek_message(&m, {}, 0, 0, PM_REMOVE)) {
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
        std::function<void()> hook;
        {
            std::lock_guard lock(state().mutex);
            hook = state().idle_hook;
        }
        if (!hook) return count;
        hook();
        if (!any && !peek_message(&m, {}, 0, 0, PM_NOREMOVE)) return count;
    }
}

void reset_window_system() {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    for (Hwnd h : top)
        destroy_window(h);
    uint32_t self = self_id();
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.input.clear();
        s.hot_keys.clear();
        s.hot_downs.clear();
        s.capture = s.focus = s.active = {};
        s.stylus_down = false;
        s.last_tap_valid = false;
        std::fill(std::begin(s.key_down), std::end(s.key_down), false);
        if (auto q = queue_locked(self)) {
            q->posted.clear();
            q->quit = false;
        }
    }
    script_modal_answers({});
    clear_modal_history();
    use_real_clock();
}

}  // namespace platform
