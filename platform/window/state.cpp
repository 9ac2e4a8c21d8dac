// The one state of the window area and the tree helpers every part of it shares:
// lookups, visibility, origins, ancestry, z-order, and what the screen composes.
#include <functional>
#include <utility>

#include "platform/window/state.h"

namespace platform {

namespace win {

// The heap object is never deleted, so every call returns the same State for the life of the
// process.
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
    // Visible only when the window and each ancestor have WS_VISIBLE; a parent handle that no
    // longer resolves ends the walk as visible.
    for (; w; w = find_locked(w->parent))
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

Point screen_origin_locked(const Window* w) {
    Point p;
    // Each rect is in its parent's client coordinates, so summing up the chain gives the client
    // origin on the screen: a child at (10,20) in a top-level window at (100,50) yields (110,70).
    for (; w; w = find_locked(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

std::shared_ptr<Queue> queue_locked(uint32_t id) {
    auto it = state().queues.find(id);
    return it == state().queues.end() ? nullptr : it->second;
}

void wake_locked(Queue& q) {
    q.cv.notify_all();
    State& s = state();
    // The screen's thread waits in screen.wait rather than on the condition, so it needs its own
    // wake as well.
    if (q.id == s.screen.thread && s.screen.wake) s.screen.wake();
}

void notify_all_locked() {
    for (auto& [id, q] : state().queues)
        wake_locked(*q);
}

void screen_changed_locked() {
    // Raising the serial tells the screen something changed; the all flag makes the next
    // take_screen_damage report the whole screen.
    state().screen_serial++;
    state().screen_damage_all = true;
}

void screen_damaged_locked(const Rect& r) {
    State& s = state();
    s.screen_serial++;
    s.screen_damage = bounding(s.screen_damage, r);
}

bool take_screen_damage(Rect* damage) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    *damage = std::exchange(s.screen_damage, Rect{});
    // The flag starts true, so the first call returns false; afterwards it returns true with the
    // bounding rectangle of every damage since the last call.
    return !std::exchange(s.screen_damage_all, false);
}

Window* top_level_locked(Window* w) {
    // A parent handle that no longer resolves makes the result null, not the last window found.
    while (w && w->parent)
        w = find_locked(w->parent);
    return w;
}

bool is_descendant_locked(Hwnd ancestor, Hwnd h) {
    // The walk starts at h itself, so a window counts as its own descendant, which lets a message
    // filter match its own window.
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
        // Follows the owner chain, so h itself and the windows it owns, directly or through
        // others, join the group.
        for (Window* w = find_locked(x); w; w = find_locked(w->owner))
            if (w->handle == h) return true;
        return false;
    };
    std::vector<Hwnd> group, rest;
    // The split keeps relative order in both halves: with top [A,B,H,C] and C owned by H, the
    // result is [H,C,A,B].
    for (Hwnd x : s.top)
        (owned_by_h(x) ? group : rest).push_back(x);
    group.insert(group.end(), rest.begin(), rest.end());
    s.top = std::move(group);
}

void unlink_locked(Window* w) {
    State& s = state();
    // A window with a resolvable parent sits in its children; any other sits in the top-level
    // list.
    if (Window* p = find_locked(w->parent))
        std::erase(p->children, w->handle);
    else
        std::erase(s.top, w->handle);
}

void collect_subtree_locked(Window* w, std::vector<Hwnd>& out) {
    // Preorder: each window comes before its subtree, children in stored z-order.
    out.push_back(w->handle);
    for (Hwnd c : w->children)
        if (Window* cw = find_locked(c)) collect_subtree_locked(cw, out);
}

std::vector<Layer> visible_layers() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<Layer> layers;
    std::function<void(Window*, Point, Rect)> add = [&](Window* w, Point parent_origin, Rect clip) {
        // A hidden or wholly clipped window drops its whole subtree; a window without a surface
        // adds no layer but still passes its clip to its children.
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
    // Both lists are stored top first and walked in reverse, so layers come out bottom to top and
    // later ones cover earlier ones.
    for (auto it = s.top.rbegin(); it != s.top.rend(); ++it)
        if (Window* w = find_locked(*it)) add(w, {0, 0}, all);
    return layers;
}

}  // namespace win

using namespace win;

void reset_window_system() {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        // The list is copied under the lock so that the loop of destroy_window calls runs without
        // holding it.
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
        s.input_overflow = false;
        s.last_tap_valid = false;
        std::fill(std::begin(s.key_down), std::end(s.key_down), false);
        // Only the calling thread's queue is cleared; self_id above has made sure that queue
        // exists.
        if (auto q = queue_locked(self)) {
            q->posted.clear();
            q->quit = false;
        }
    }
    script_modal_answers(std::vector<int32_t>{});
    script_menu_answers({});
    for (ModalKind kind : {ModalKind::MessageBox, ModalKind::PopupMenu, ModalKind::Gesture})
        script_modal_answers(kind, {});
    clear_modal_history();
    use_real_clock();
}

}  // namespace platform
