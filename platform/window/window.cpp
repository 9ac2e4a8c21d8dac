// Window classes and windows: creation and destruction, procedures, window longs
// and texts, the tree and z-order, geometry, showing and enabling, and the setting
// change broadcast.
//
// One mutex guards the whole window area (state.h). It is never held while a window
// procedure runs: every call copies what it needs, unlocks, and then sends.
#include <algorithm>

#include "platform/lower_case.h"
#include "platform/window/date_widgets.h"
#include "platform/window/ipc_link.h"
#include "platform/window/state.h"

namespace platform {

using namespace win;

namespace {

// A zero or negative side gives no surface at all, so a window sized 0×0 has a null surface;
// otherwise the bitmap is moved into a shared pointer that frees it through BitmapDeleter.
std::shared_ptr<Bitmap> make_surface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    return std::shared_ptr<Bitmap>(create_compatible_bitmap(nullptr, width, height).release(),
                                   BitmapDeleter{});
}

}  // namespace

// ---- classes and windows ------------------------------------------------------------

namespace {

// Class names compare without regard to case; the key is the name in lower case.
std::u16string class_key(std::u16string_view name) {
    return to_lower(name);
}

std::shared_ptr<ClassInfo> find_class_locked(std::u16string_view name) {
    State& s = state();
    // Registered classes are looked up first, so a class the program registers as "static" or
    // under a date widget's name is found before the built-in one.
    auto it = s.classes.find(class_key(name));
    if (it != s.classes.end()) return it->second;
    // Built-in classes are registered lazily, on the first lookup that needs them, and from then
    // on are found in the map like any other class.
    if (class_key(name) == u"static") {  // built in: paints nothing
        auto info = std::make_shared<ClassInfo>();
        info->proc = std::make_shared<const WndProc>(WndProc(default_window_proc));
        info->name = u"STATIC";
        s.classes.emplace(class_key(info->name), info);
        return info;
    }
    // date_widget_class yields an empty proc for names it does not know, which sends the lookup on
    // to the null result.
    if (DateWidgetClass date = date_widget_class(class_key(name)); date.proc) {  // built in: date_widgets.cpp
        auto info = std::make_shared<ClassInfo>();
        info->proc = std::make_shared<const WndProc>(std::move(date.proc));
        info->name = date.name;
        s.classes.emplace(class_key(info->name), info);
        return info;
    }
    return nullptr;
}

}  // namespace

bool unregister_class(std::u16string_view name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.classes.find(class_key(name));
    if (it == s.classes.end()) return false;
    // The class cannot go while any window, even one being destroyed, still points at its
    // ClassInfo; the caller gets false and the class stays registered.
    for (const auto& [id, w] : s.windows)
        if (w->cls == it->second) return false;
    s.classes.erase(it);
    return true;
}

bool register_class(const WndClass& wc) {
    if (wc.name.empty()) return false;
    auto info = std::make_shared<ClassInfo>();
    info->style = wc.style;
    // A class without a procedure gets default_window_proc, so a window's proc is never empty.
    info->proc = std::make_shared<const WndProc>(wc.proc ? wc.proc : WndProc(default_window_proc));
    info->name = wc.name;
    std::lock_guard lock(state().mutex);
    // Names differing only in case share one key, so registering "Foo" after "FOO" fails and
    // returns false.
    return state().classes.emplace(class_key(wc.name), info).second;
}

Hwnd create_window(uint32_t ex_style, std::u16string_view class_name, std::u16string_view title,
                   uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent) {
    uint32_t self = self_id();
    State& s = state();
    Hwnd h;
    {
        std::lock_guard lock(s.mutex);
        auto cls = find_class_locked(class_name);
        // An unknown class, a parent handle that names no window, or WS_CHILD without a parent all
        // yield the empty handle and create nothing.
        if (!cls) return {};
        Window* p = find_locked(parent);
        if (parent && !p) return {};
        if ((style & WS_CHILD) && !p) return {};
        auto w = std::make_unique<Window>();
        h = w->handle = Hwnd{s.next_handle++};
        w->cls = cls;
        w->proc = cls->proc;
        // WS_VISIBLE is held back here so that show_window at the end sees a hidden window and
        // runs the full show path (WM_SHOWWINDOW, paint, activation).
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->text = title;
        w->thread = self;
        bool child = style & WS_CHILD;
        // CW_USEDEFAULT as x puts the window at 0,0; with a default or zero width a top-level
        // window takes the whole screen, for example 240×320, while a child gets 0×0.
        if (x == CW_USEDEFAULT) {
            ScreenConfig sc = get_screen_config();
            x = y = 0;
            if (width == CW_USEDEFAULT || width == 0) {
                width = child ? 0 : sc.width;
                height = child ? 0 : sc.height;
            }
        }
        // A default width with an explicit x gives a zero size, as does any negative width or
        // height after the clamp below.
        if (width == CW_USEDEFAULT) width = height = 0;
        w->rect = Rect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->surface = make_surface(w->rect.width(), w->rect.height());
        if (child) {
            w->parent = parent;
            // New windows go to the front of their list, the top of the z-order, since HWND_BOTTOM
            // in set_window_pos means the back of the same list.
            p->children.insert(p->children.begin(), h);
        } else {
            // Owned windows stay above their owner; a child's top-level window owns in its place.
            w->owner = p ? top_level_locked(p)->handle : Hwnd{};
            s.top.insert(s.top.begin(), h);
        }
        s.windows.emplace(h.id, std::move(w));
    }
    // WM_CREATE runs with the window fully in the tree; a procedure that answers -1 has the window
    // destroyed again and the caller gets the empty handle.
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
    // The destroying flag makes a second call for the same window, from a WM_DESTROY handler or
    // from an owner's destruction, return false at once.
    if (!w || w->destroying) return false;
    w->destroying = true;
    std::vector<Hwnd> owned;
    for (Hwnd t : s.top)
        if (Window* o = find_locked(t); o && o->owner == h) owned.push_back(t);
    lock.unlock();
    // Owned windows go first, each through its own full destroy, while the lock is released; every
    // later step looks the window up again because those calls may already have removed it.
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
    // Capture is dropped when it lies in the dying subtree; focus was handled just above, outside
    // the lock, since set_focus_impl sends messages.
    if (s.capture && is_descendant_locked(h, s.capture)) s.capture = {};
    std::vector<Hwnd> subtree;
    collect_subtree_locked(w, subtree);
    lock.unlock();
    // Every window of the subtree gets WM_DESTROY while all of them still exist, so handlers can
    // still query their children.
    for (Hwnd x : subtree)
        send_message(x, WM_DESTROY);
    lock.lock();
    for (Hwnd x : subtree) {
        Window* xw = find_locked(x);
        if (!xw) continue;
        // Only the root is unlinked from its parent's or the top-level list; its descendants live
        // only in the root's child lists and leave with the erase.
        if (x == h) unlink_locked(xw);
        // Timers and hot keys of every destroyed window go too, so none fires for a handle that is
        // gone.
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
    // Handles of other processes are answered by the link between processes, without this
    // process's lock.
    if (is_foreign(h)) return is_foreign_window(h);
    std::lock_guard lock(state().mutex);
    return find_locked(h) != nullptr;
}

WndProc get_window_proc(Hwnd h) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    // A copy of the function comes back; a missing window gives an empty WndProc.
    return w ? *w->proc : WndProc{};
}

WndProc set_window_proc(Hwnd h, WndProc proc) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    if (!w) return {};
    WndProc old = *w->proc;
    // A new shared object replaces the pointer instead of assigning into the old one, so anyone
    // still holding the previous pointer keeps a valid function; an empty proc again falls back to
    // the default.
    w->proc = std::make_shared<const WndProc>(proc ? std::move(proc) : WndProc(default_window_proc));
    return old;
}

LResult call_window_proc(const WndProc& proc, Hwnd h, uint32_t message, WParam w, LParam l) {
    return proc ? proc(h, message, w, l) : default_window_proc(h, message, w, l);
}

namespace {

// The shown soft-key bar that the window's top-level window owns, or null.
Hwnd menu_bar_of(Hwnd h) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    if (!w) return {};
    Hwnd top = top_level_locked(w)->handle;
    for (Hwnd t : s.top) {
        Window* bar = find_locked(t);
        // The first matching window in z-order wins: a visible top-level window owned by the same
        // top-level window whose class key is "tolvanemenubar".
        if (bar && bar->owner == top && (bar->style & WS_VISIBLE) && class_key(bar->cls->name) == u"tolvanemenubar")
            return t;
    }
    return {};
}

}  // namespace

LResult default_window_proc(Hwnd h, uint32_t message, WParam w, LParam) {
    switch (message) {
        case WM_PAINT: {
            PaintStruct ps;
            // Painting nothing still pairs begin_paint with end_paint for the window.
            begin_paint(h, &ps);
            end_paint(h, &ps);
            return 0;
        }
        case WM_ACTIVATE:
            if (low_word(w) != WA_INACTIVE) {
                Hwnd focus = get_focus();
                // Activation focuses the window itself unless focus already sits on one of its
                // descendants.
                if (!focus || !is_child(h, focus)) set_focus(h);
            }
            return 0;
        case WM_CLOSE:
            destroy_window(h);
            return 0;
        case WM_ERASEBKGND:
            // Nonzero reports the background as erased.
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // F10 hands the keys to the soft-key bar of the window's top-level window
            // (platform/shell/menu_bar.cpp), once this key is done with.
            if (w == VK_F10)
                if (Hwnd bar = menu_bar_of(h)) post_message(bar, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
    }
    // Any other message is answered with 0.
    return 0;
}

int32_t get_window_long(Hwnd h, int32_t index) {
    std::lock_guard lock(state().mutex);
    Window* w = find_locked(h);
    // A missing window and an unknown index both give 0, which cannot be told apart from a stored
    // 0.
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
            // A style change can show, hide or disable the window, so the screen is marked
            // changed; ex-style and user data changes are not.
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
    // The text is stored as given; no message goes to the window.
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
    // The name comes back in the case it was registered with, for example "STATIC" for the
    // built-in class.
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
    // A top-level window reports its owner, so get_parent is non-null for an owned window as well
    // as for a child.
    return w->parent ? w->parent : w->owner;
}

Hwnd set_parent(Hwnd h, Hwnd parent) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    Window* w = find_locked(h);
    Window* p = find_locked(parent);
    // A missing window, a parent handle that names no window, or a parent inside the window's own
    // subtree is refused with the empty handle and nothing changes.
    if (!w || (parent && !p) || (p && is_descendant_locked(h, parent))) return {};
    Hwnd old = w->parent;
    unlink_locked(w);
    // The owner is cleared in both branches, and the WS_CHILD style is left as it is; the result
    // is the old parent, never the old owner.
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
    // A window is not its own child, and the null handle matches nothing.
    return parent && h && parent != h && is_descendant_locked(parent, h);
}

void enum_windows(const std::function<bool(Hwnd)>& visit) {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    // The list is a snapshot, so windows destroyed by earlier visits are skipped by is_window; a
    // visitor returning false stops before the foreign windows are reached.
    for (Hwnd h : top)
        if (is_window(h) && !visit(h)) return;
    enum_foreign(visit);  // then the windows of the user's other processes
}

Hwnd find_window(std::u16string_view class_name, const std::u16string* title) {
    std::lock_guard lock(state().mutex);
    for (Hwnd h : state().top) {
        Window* w = find_locked(h);
        // The class compares without case, the title exactly; a null title matches any, and only
        // this process's top-level windows are searched, front-most first.
        if (w && class_key(w->cls->name) == class_key(class_name) && (!title || w->text == *title)) return h;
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
            // HWND_BOTTOM goes to the back; an after that is null or not in the same list puts the
            // window at the front; otherwise it lands just behind after.
            if (after == HWND_BOTTOM)
                list.push_back(h);
            else if (auto it = std::find(list.begin(), list.end(), after); after && it != list.end())
                list.insert(it + 1, h);
            else
                list.insert(list.begin(), h);
            // Raising applies to top-level windows only and never to one sent to the bottom.
            if (!w->parent && after != HWND_BOTTOM) raise_locked(h);
            screen_changed_locked();
        }
    }
    // The rectangle is the one read under the lock: moving keeps its size, so {10,10,110,60} moved
    // to 0,5 becomes {0,5,100,55}, and a new size then replaces right and bottom.
    if (!(flags & SWP_NOMOVE)) r = Rect{x, y, x + r.width(), y + r.height()};
    if (!(flags & SWP_NOSIZE)) r.right = r.left + width, r.bottom = r.top + height;
    // The two tests together are true unless both SWP_NOMOVE and SWP_NOSIZE are set, so any other
    // call goes through move_window and always repaints.
    if (!(flags & (SWP_NOMOVE | SWP_NOSIZE)) ||
        (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
        move_window(h, r.left, r.top, r.width(), r.height(), true);
    // SWP_NOACTIVATE only changes how SWP_SHOWWINDOW shows; with both show and hide flags the
    // window ends up hidden.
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
        // The rectangle is kept relative to the parent, and get_window_rect adds the screen
        // origin.
        Rect r{x, y, x + width, y + height};
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = r.width() != w->rect.width() || r.height() != w->rect.height();
        w->rect = r;
        // The surface is rebuilt only on a size change; a pure move keeps it.
        if (sized) w->surface = make_surface(width, height);
        screen_changed_locked();
    }
    // WM_MOVE carries the requested x and y, WM_SIZE the clamped size, and both are sent after
    // unlocking, each only when that part changed.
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
    // Only SW_SHOW and SW_SHOWNORMAL on a top-level, non-child window that neither has
    // WS_EX_NOACTIVATE nor is being destroyed activate it; SW_SHOWNA, for example, shows without
    // activating.
    bool activate = show && (command == SW_SHOW || command == SW_SHOWNORMAL) && !w->parent &&
                    !(w->style & WS_CHILD) && !(w->ex_style & WS_EX_NOACTIVATE) && !w->destroying;
    // A window already in the asked state gets no WM_SHOWWINDOW, but a visible one is still
    // activated again; the result is always the previous visibility.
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
    // Hiding then deactivates the window and drops focus held inside it, after WM_SHOWWINDOW has
    // run.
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
        // Asking for the state the window already has returns at once, without WM_ENABLE; the
        // result is whether the window was disabled before.
        if (was_disabled == !enable) return was_disabled;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            drop_focus = s.focus && is_descendant_locked(h, s.focus);
            // Capture held inside the subtree is remembered here and released further down, only
            // if it is still the same window once focus has moved.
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

// ---- settings and closing -------------------------------------------------------------

void broadcast_setting_change(WParam what) {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    // Only this process's top-level windows get it, each by a plain send without a time-out.
    for (Hwnd h : top)
        send_message(h, WM_SETTINGCHANGE, what, 0);
}

void broadcast_message(uint32_t message, WParam w, LParam l) {
    std::vector<Hwnd> top;
    {
        std::lock_guard lock(state().mutex);
        top = state().top;
    }
    // Each send is bounded: a window whose thread or process is stuck costs the
    // sender one time-out, never the rest of the broadcast.
    const uint32_t timeout = ipc_send_timeout();
    for (Hwnd h : top)
        (void)send_message_timeout(h, message, w, l, timeout, nullptr);
    // The foreign windows are gathered first and sent to afterwards, so no send runs inside the
    // enumeration.
    std::vector<Hwnd> others;
    enum_foreign([&](Hwnd h) {
        others.push_back(h);
        return true;
    });
    for (Hwnd h : others)
        (void)send_message_timeout(h, message, w, l, timeout, nullptr);
}

namespace win {

void close_on_user_request() {
    static bool closing = false;  // a second close while the first one's handlers run
    // A nested request while the first one's handlers run returns at once and does nothing.
    if (closing) return;
    closing = true;
    std::vector<Hwnd> shown;
    {
        std::lock_guard lock(state().mutex);
        for (Hwnd h : state().top)
            if (Window* w = find_locked(h); w && (w->style & WS_VISIBLE) && !w->destroying) shown.push_back(h);
    }
    // With nothing shown the program is asked to quit; the loop below then has nothing to do.
    if (shown.empty()) post_quit_message(0);
    // Top first, so a modal form closes before the form that runs it; each answers
    // through its own close path, and one that stays (it refused) keeps the rest.
    for (Hwnd h : shown) {
        // An earlier close may already have removed or hidden this window, for instance an owned
        // form destroyed with its owner.
        if (!is_window(h) || !is_window_visible(h)) continue;
        send_message(h, WM_CLOSE);
        // A window still shown after WM_CLOSE refused to close, and the windows behind it are left
        // alone.
        if (is_window(h) && is_window_visible(h)) break;
    }
    closing = false;
}

}  // namespace win

}  // namespace platform
