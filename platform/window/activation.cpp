// Activation, focus and capture: one set for the whole process, changed under the
// lock and announced to the windows (WM_ACTIVATE, WM_KILLFOCUS / WM_SETFOCUS,
// WM_CAPTURECHANGED) after it is released.
#include "platform/window/state.h"

namespace platform {

namespace win {

namespace {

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

}  // namespace

Hwnd activate_impl(Hwnd h, uint32_t how) {
    State& s = state();
    Hwnd old, lost_capture;
    {
        std::lock_guard lock(s.mutex);
        Window* w = find_locked(h);
        if (h && !w) return {};
        if (w) {
            w = top_level_locked(w);
            if (w->style & WS_DISABLED) return {};  // a modal window runs above it
            h = w->handle;
            raise_locked(h);
            screen_changed_locked();
        }
        old = s.active;
        if (old == h) return old;
        s.active = h;
        // The capture belongs to the window being left: a drop-down holding it closes
        // on its loss, and the newly active window's first tap reaches that window.
        if (Window* c = find_locked(s.capture); c && top_level_locked(c) != w) {
            if (!c->destroying) lost_capture = s.capture;
            s.capture = {};
        }
    }
    if (lost_capture) send_message(lost_capture, WM_CAPTURECHANGED, 0, 0);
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

}  // namespace win

using namespace win;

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
    if (!is_window(h) || !is_window_enabled(h)) return false;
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

}  // namespace platform
