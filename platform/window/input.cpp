// Input from the device: the raw input queue turned into messages for the thread of
// the window they reach (hit test, capture, double taps), the key state and hot keys.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window/state.h"

namespace platform {

namespace win {

namespace {

uint32_t modifiers_locked() {
    State& s = state();
    return (s.key_down[VK_MENU] ? MOD_ALT : 0) | (s.key_down[VK_CONTROL] ? MOD_CONTROL : 0) |
           (s.key_down[VK_SHIFT] ? MOD_SHIFT : 0);
}

// The character a key makes when the display gave it none. With Ctrl, as the handheld's
// keyboard made it, a letter makes its control character (Ctrl+A 1), which no editor
// inserts, and other keys make none; with Ctrl and Alt nothing.
char16_t default_character(uint32_t vk, bool shift, bool ctrl, bool alt) {
    if (ctrl) return !alt && vk >= 'A' && vk <= 'Z' ? static_cast<char16_t>(vk - 'A' + 1) : 0;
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

}  // namespace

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

// The pen's state after a stylus event was taken or dropped.
void note_stylus_locked(const RawInput& e) {
    State& s = state();
    s.stylus_pt = e.pt;
    if (e.action == StylusAction::Down) {
        s.stylus_down = true;
        s.stylus_down_pt = e.pt;
        s.stylus_down_time = e.time;
    }
    if (e.action == StylusAction::Up) s.stylus_down = false;
}

// The head of the input queue as a message for this thread. Input is taken in order:
// an event that belongs to another thread's window blocks the ones behind it.
// Events without a receiver, or whose receiver's thread has ended, are dropped. `activate` receives the top-level window a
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
                note_stylus_locked(e);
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
                // Alt makes a menu key, unless the key brings its layout's character:
                // with Alt held that is AltGr's (the handheld's Ctrl+Alt), which types.
                bool sys = s.key_down[VK_MENU] && e.vk != VK_MENU && !e.character;
                m.message = e.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
                m.wparam = e.vk;
                m.lparam = e.down ? 1 : static_cast<LParam>(static_cast<int32_t>(0xC0000001u));
                // A key held down repeats: bit 30 says it was down before.
                if (e.down && e.vk < 256 && s.key_down[e.vk]) m.lparam |= 0x40000000;
                if (e.down)
                    m.character = e.character ? e.character
                                              : default_character(e.vk, s.key_down[VK_SHIFT],
                                                                  s.key_down[VK_CONTROL], s.key_down[VK_MENU]);
            }
        }
        Window* target = find_locked(m.hwnd);
        if (!queue_locked(target->thread)) {
            // Its thread has ended: nobody will ever take it, and it must not hold up
            // the input behind it.
            s.input.pop_front();
            if (e.kind == RawInput::Kind::Stylus) note_stylus_locked(e);
            if (e.kind == RawInput::Kind::Key && e.vk < 256) s.key_down[e.vk] = e.down;
            continue;
        }
        if (target->thread != q.id) {
            if (auto other = queue_locked(target->thread)) wake_locked(*other);
            return Take::Blocked;
        }
        if (!matches_locked(filter, m, min, max)) return Take::Blocked;
        *out = m;
        if (!remove) return Take::Got;
        s.input.pop_front();
        if (e.kind == RawInput::Kind::Stylus) {
            note_stylus_locked(e);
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
                if (!s.capture && top->handle != s.active && !(top->style & (WS_CHILD | WS_DISABLED)) &&
                    !(top->ex_style & WS_EX_NOACTIVATE))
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

}  // namespace win

using namespace win;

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

// ---- input --------------------------------------------------------------------------

namespace {

void queue_input(RawInput e, std::optional<uint32_t> time = {}) {
    e.time = time ? *time : now();
    // A press wakes a dark display, whichever window it goes to.
    if ((e.kind == RawInput::Kind::Stylus && e.action == StylusAction::Down) ||
        (e.kind == RawInput::Kind::Key && e.down))
        set_display_power(true);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.input_serial++;
    // A newer move of the same press replaces a queued one: a thread that lags behind
    // the pen repaints once for where it is now, not once for every place it was.
    if (e.kind == RawInput::Kind::Stylus && e.action == StylusAction::Move && !s.input.empty() &&
        s.input.back().kind == RawInput::Kind::Stylus && s.input.back().action == StylusAction::Move) {
        s.input.back() = e;
        notify_all_locked();
        return;
    }
    if (s.input.size() >= kMaxInput) {
        if (!s.input_overflow) std::fprintf(stderr, "window: input is not being read; device events dropped\n");
        s.input_overflow = true;
        return;
    }
    s.input_overflow = false;
    s.input.push_back(e);
    notify_all_locked();
}

}  // namespace

namespace {

void queue_stylus(StylusAction action, Point screen, std::optional<uint32_t> time) {
    if (shell_take_stylus(action, screen)) return;  // the taskbar's OK button
    RawInput e;
    e.kind = RawInput::Kind::Stylus;
    e.action = action;
    e.pt = screen;
    queue_input(e, time);
}

}  // namespace

void input_stylus(StylusAction action, Point screen) {
    queue_stylus(action, screen, {});
}

void win::input_stylus_at(StylusAction action, Point screen, uint32_t time) {
    queue_stylus(action, screen, time);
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

// ---- tap-and-hold ---------------------------------------------------------------------

namespace {

enum class Hold { Undecided, Held, Not };

// Whether the pen that went down last is held: it stays down, within a few pixels, for
// the hold time. Decided from what is queued (never taken: a release stays for the
// caller's loop) and the clock.
Hold hold_state_locked() {
    State& s = state();
    if (!s.stylus_down) return Hold::Not;
    uint32_t held_until = s.stylus_down_time + gesture_hold_time_ms;
    for (const RawInput& e : s.input) {
        if (e.kind != RawInput::Kind::Stylus) continue;
        if (static_cast<int32_t>(e.time - held_until) >= 0) return Hold::Held;  // lifted after the hold
        if (e.action != StylusAction::Move) return Hold::Not;
        if (std::abs(e.pt.x - s.stylus_down_pt.x) > gesture_hold_distance ||
            std::abs(e.pt.y - s.stylus_down_pt.y) > gesture_hold_distance)
            return Hold::Not;
    }
    return static_cast<int32_t>(now() - held_until) >= 0 ? Hold::Held : Hold::Undecided;
}

}  // namespace

int32_t recognize_gesture(Hwnd h, Point client) {
    ModalShown shown;
    shown.kind = ModalKind::Gesture;
    shown.owner = h;
    shown.at = client;
    client_to_screen(h, &shown.at);
    int32_t scripted = 0;
    bool held = false;
    if (take_scripted_answer(ModalKind::Gesture, &scripted)) {
        held = scripted != 0;
    } else {
        for (;;) {
            Hold state;
            {
                std::lock_guard lock(win::state().mutex);
                state = hold_state_locked();
            }
            if (state != Hold::Undecided) {
                held = state == Hold::Held;
                break;
            }
            // The virtual clock moves only when a test moves it: what is queued decides.
            if (is_clock_virtual()) break;
            wait_a_little(10);
        }
    }
    shown.answer = held ? GN_CONTEXTMENU : 0;
    record_modal(shown);
    return shown.answer;
}

}  // namespace platform
