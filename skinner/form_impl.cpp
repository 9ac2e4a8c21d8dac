/*
 * Turns the form window's messages into calls on its Form. window_proc dispatches sizing,
 * activation, painting, closing, setting changes, a second copy's command line, keys, IME text,
 * timers and pointer input, then rebuilds the soft-key bar once per message. Pointer input goes
 * through per-channel press state: the first press takes the capture (except on a drop-down), the
 * last release frees it, and a capture loss releases every pressed channel and destroys a
 * drop-down. Painting redraws only the pending dirty rectangle, through a back buffer unless the
 * Flicker setting is on, and on_size marks the whole window dirty.
 */
#include "skinner/form_impl.h"

#include "base/log.h"
#include "base/registry.h"
#include "platform/ipc.h"
#include "platform/screen.h"
#include "platform/script.h"
#include "platform/shell.h"
#include "skinner/application.h"
#include "skinner/canvas.h"
#include "skinner/controls/button.h"
#include "skinner/form.h"

namespace skinner {

using namespace platform;

namespace {

// The outer window size, frame included; (0, 0) when the rectangle cannot be read.
Point window_size_of(Hwnd h) {
    Rect r;
    if (!get_window_rect(h, &r)) return {};
    return Point{r.width(), r.height()};
}

Point lparam_point(LParam l) {
    platform::Point p = point_from_lparam(l);
    return Point{p.x, p.y};
}

// Without an application instance a fixed class name is used, so windows can still be registered
// and created.
std::u16string form_class_name() {
    os::Application* app = os::Application::instance();
    return app ? app->get_window_class_name() : std::u16string(u"SkinnerClass_");
}

}  // namespace

// The read's result is not checked: value starts at 0, and only a nonzero value read turns Flicker
// on.
bool read_flicker_setting() {
    int value = 0;
    (void)os::read_registry_dword(u"HKEY_CURRENT_USER\\Software\\Brask", u"Flicker", value);
    return value != 0;
}

// A form with a parent gets a popup window owned by the parent's window, and the main form gets a
// top-level one with a system menu. update_window runs before subclass, so this object's
// window_proc does not see that first paint.
FormImpl::FormImpl(Form* parent, bool popup_, bool visible) : flicker(read_flicker_setting()), popup(popup_) {
    // Registering again fails harmlessly: every later form finds the class there.
    register_class(WndClass{CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, form_class_name()});
    uint32_t style = WS_CLIPCHILDREN | (parent ? WS_POPUP : WS_SYSMENU) | (visible ? WS_VISIBLE : 0);
    Hwnd parent_window = parent ? parent->get_hwnd() : Hwnd{};
    Hwnd window = create_window(0, form_class_name(), u"Loading...", style, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                parent_window);
    update_window(window);
    subclass(window);
}

// The popup flag decides drop-down behaviour: the capture is held throughout, the window closes on
// capture loss, and no end-of-loop request is posted.
FormImpl::FormImpl(Hwnd window, bool popup_) : flicker(read_flicker_setting()), popup(popup_) {
    subclass(window);
}

FormImpl::~FormImpl() {
    // Destroying unhooks this object (the hook forgets the handle on WM_DESTROY).
    if (Hwnd h = get_hwnd()) destroy_window(h);
    unsubclass();
}

// A disabled window means a modal form runs above it (FormDisabler disables the others). The
// search takes the first enabled, visible window of the form class that this window owns directly.
void FormImpl::bring_to_front() {
    Hwnd self = get_hwnd();
    if (!self) return;
    if (is_window_enabled(self)) {
        set_foreground_window(self);
        return;
    }
    // The form that runs above it: a shown form window. The soft-key bar it owns and
    // a closed dialog not yet destroyed are enabled too, but taking the foreground
    // they would leave the dialog without its title and title-bar OK.
    const std::u16string form_class = form_class_name();
    Hwnd found;
    // Returning false stops the enumeration at the first match.
    enum_windows([&](Hwnd h) {
        if (is_window_enabled(h) && get_parent(h) == self && is_window_visible(h) &&
            get_class_name(h) == form_class) {
            found = h;
            return false;
        }
        return true;
    });
    // When nothing matches, the foreground is left as it is.
    if (found) set_foreground_window(found);
}

void FormImpl::bring_to_front_of_desktop() {
    bring_to_front();
    platform::bring_screen_to_front();
}

namespace {

// A control of the container or of a panel inside it; positions are the form's
// client coordinates throughout.
bool find_control_rect(const Container& container, std::u16string_view name, Rect* rect) {
    // Pre-order search: a control's own name is checked before its panel is entered, so with
    // duplicate names the first one found in control order wins.
    for (Control* c : container.get_controls()) {
        if (c->get_name() == name) {
            const Point& p = c->get_position();
            const Point& size = c->get_size();
            *rect = Rect{p.x, p.y, p.x + size.x, p.y + size.y};
            return true;
        }
        if (Container* inner = c->get_panel_container())
            if (find_control_rect(*inner, name, rect)) return true;
    }
    return false;
}

}  // namespace

// Cases that clear pass_on return their own result and keep the message from the window's own
// procedure; the others let it run on.
LResult FormImpl::window_proc(uint32_t message, WParam w, LParam l, bool& pass_on) {
    Form* form = owner;
    Hwnd self = get_hwnd();
    // A form on its way out no longer hears its window; the window's own procedure
    // still runs.
    if (!form || !self) return 0;
    switch (message) {
        case WM_SIZE:
            on_size();
            break;
        case WM_ACTIVATE:
            // The window is placed on every activation, so a work area that changed meanwhile
            // (taskbar, input panel) applies on return.
            if (low_word(w) != WA_INACTIVE) {
                form->activate(true);
                form->place_window();
            } else {
                form->activate(false);
            }
            break;
        case WM_SETFOCUS:
            pass_on = false;
            return 0;
        case WM_PAINT:
            paint();
            pass_on = false;
            return 0;
        // Closing only hides the window, which lives until its Form is deleted. A false
        // on_close_query leaves the window shown. The parent window takes the foreground before
        // hiding.
        case WM_CLOSE:
            pass_on = false;
            if (!form->on_close_query()) return 0;
            // Posted, not sent: message_loop sees it after this message, and only its handling
            // sets end_of_loop.
            if (!popup) post_message(self, WM_MY_END_LOOP);
            if (Hwnd parent = get_parent(self)) set_foreground_window(parent);
            show_window(self, SW_HIDE);
            menu_impl.show_bar(*form, false);  // the soft-key bar goes with its form
            return 0;
        // Returning 1 reports the background as erased; paint() covers the client area itself.
        case WM_ERASEBKGND:
            pass_on = false;
            return 1;
        case WM_SETTINGCHANGE:
        case WM_MY_SETTINGCHANGE:
            on_setting_change(w);
            break;
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const CopyDataStruct*>(l);
            // Only dw_data 0 is a command line. cb_data counts bytes at two per UTF-16 unit, so 14
            // bytes give 7 characters; a null lp_data gives an empty line.
            if (data && data->dw_data == 0) {
                size_t units = data->lp_data ? data->cb_data / 2 : 0;
                form->on_command_line(std::u16string(static_cast<const char16_t*>(data->lp_data), units));
            }
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            os::get_log() << "WM_KEYUP key=" << static_cast<int>(w) << "\n";
            form->on_key_up(translate_key(static_cast<uint32_t>(w)));
            break;
        case WM_IME_COMPOSITION:
            // Only a finished composition reaches the form as text; intermediate states are
            // ignored.
            if (static_cast<uint32_t>(l) & GCS_RESULTSTR) {
                std::u16string text;
                if (imm_get_result_string(self, &text)) form->on_text(text);
            }
            return 1;
        case WM_TIMER:
            // The id is the one start_timer returned.
            form->on_timer(static_cast<int32_t>(w));
            break;
        case WM_MOUSEMOVE:
            form->on_mouse_move(lparam_point(l));
            break;
        case WM_LBUTTONDOWN: {
            Point p = lparam_point(l);
            // Where the form wants gestures, a press-and-hold recognized as a context menu becomes
            // a full channel-2 press and release sent straight to the form, bypassing capture and
            // the press state. Anything else is a channel-0 press.
            if (form->wants_gestures_at(p) && recognize_gesture(self, platform::Point{p.x, p.y}) == GN_CONTEXTMENU) {
                // The form (and with it this hook) may have gone while the gesture was
                // decided: only the local handle may be looked at.
                if (!is_window(self)) break;
                form->on_button_down(2, p, false);
                form->on_button_up(2, p, false);
                break;
            }
            // The window is checked again because the form may have gone while the gesture was
            // decided.
            if (is_window(self)) on_button_down(p, 0, false);
            break;
        }
        case WM_LBUTTONUP:
            on_button_up(lparam_point(l), 0);
            break;
        case WM_LBUTTONDBLCLK:
            // A double click arrives as a second press flagged tap_twice; its release is an
            // ordinary WM_LBUTTONUP.
            on_button_down(lparam_point(l), 0, true);
            break;
        case WM_CAPTURECHANGED:
            on_capture_changed(l);
            break;
        case WM_HOTKEY:
            break;
        case WM_MY_TEXT:
            on_my_text(w, l);
            break;
        case WM_MY_END_LOOP:
            form->mark_end_of_loop();
            break;
        case WM_COMMAND:
            menu_impl.on_command(*form, low_word(w));
            break;
        case WM_QUERY_CONTROL_RECT: {
            auto* query = reinterpret_cast<ControlRectQuery*>(l);
            pass_on = false;
            // 1 with the rectangle filled when a control of that name exists, in client
            // coordinates; 0 when none exists, or when the query is null.
            return query && find_control_rect(*form, query->name, &query->rect) ? 1 : 0;
        }
        case WM_INITMENUPOPUP:
            menu_impl.on_init_menu_popup(*form, static_cast<Hmenu>(w), l);
            break;
    }
    // Whatever the message changed on the bar shows now, once per message. A form
    // deleted meanwhile took its window (and this hook) with it.
    if (is_window(self) && owner && owner->get_main_menu()) menu_impl.finish_refresh_menu(*owner);
    return 0;
}

// Marks the whole window dirty and drops the back buffer, then invalidates without erasing, so the
// next paint redraws everything at the new size. The size used is the outer window's.
void FormImpl::on_size() {
    Hwnd self = get_hwnd();
    Point size = window_size_of(self);
    dirty_position = Point{};
    dirty_size = size;
    back_buffer.reset();  // the next paint makes one of the new size
    invalidate_rect(self, nullptr, false);
    owner->invalidate_rect(Point{}, size);
}

void FormImpl::on_setting_change(WParam what) {
    // A reset or work-area change first sends the form the #ScreenResolution# command and then
    // re-places it. An input-panel change only re-places; relayout_all_forms relies on this.
    if (what == SETTINGCHANGE_RESET || what == SPI_SETWORKAREA) {
        owner->on_command(u"#ScreenResolution#");
        owner->place_window();
    } else if (what == SPI_SETSIPINFO) {
        owner->place_window();
    }
}

void FormImpl::on_button_down(const Point& point, int32_t channel, bool tap_twice) {
    Hwnd self = get_hwnd();
    // Capture is taken only on the first press among the three channels; a drop-down holds it
    // already.
    if (!pressed[0] && !pressed[1] && !pressed[2] && !popup) set_capture(self);
    // The point (-1, -1) is what a capture loss reports for a channel released before any release
    // position was recorded.
    last_pointer_position = Point{-1, -1};
    pressed[channel] = true;
    double_tap[channel] = tap_twice;
    if (popup) {
        platform::Point screen{point.x, point.y};
        client_to_screen(self, &screen);
        Rect r;
        get_window_rect(self, &r);
        // Outside the drop-down, the channel is already marked pressed, so on_capture_changed
        // releases it and then destroys the window.
        if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) {
            release_capture();  // the window closes on the capture loss
            return;
        }
    }
    owner->on_button_down(channel, point, tap_twice);
}

void FormImpl::on_button_up(const Point& point, int32_t channel) {
    if (!popup) {
        // The position is recorded before release_capture, so a channel released by a
        // capture-change handler running inside that call reports this point.
        last_pointer_position = point;
        bool others = false;
        for (int32_t c = 0; c < 3; ++c)
            if (c != channel && pressed[c]) others = true;
        // Only the last release frees the capture: with channels 0 and 2 down, releasing 0 keeps
        // it.
        if (!others) release_capture();
    }
    // A channel no longer pressed, for example one already released by a capture loss, is not
    // reported twice.
    if (owner && pressed[channel]) {
        pressed[channel] = false;
        owner->on_button_up(channel, point, double_tap[channel]);
    }
}

void FormImpl::on_capture_changed(LParam new_holder) {
    Form* form = owner;
    // owner is rechecked each round because a release handler may delete the form. After a normal
    // last release no channel is still pressed, so this loop does nothing.
    for (int32_t channel = 0; channel < 3 && owner; ++channel) {
        if (!pressed[channel]) continue;
        pressed[channel] = false;
        form->on_button_up(channel, last_pointer_position, double_tap[channel]);
    }
    // A drop-down whose capture moved to another window (or to none) closes whatever
    // on_close_query answers.
    if (popup && owner && hwnd_from_lparam(new_holder) != get_hwnd()) {
        (void)form->on_close_query();  // a drop-down closes whatever it answers
        if (Hwnd h = get_hwnd()) destroy_window(h);
    }
}

// A key arrives with its character, or 0 when it has none or a control character. The text goes to
// the form first, and a form that takes it suppresses the key-down. Otherwise the key goes to
// on_key_down, and an unhandled Escape falls to leave_by_escape. owner is checked after on_text.
void FormImpl::on_my_text(WParam key, LParam character) {
    bool call_keydown = true;
    if (character != 0) {
        std::u16string text(1, static_cast<char16_t>(character));
        call_keydown = !owner->on_text(text);
    }
    os::get_log() << "WM_MY_TEXT key=" << static_cast<int>(key) << " char=" << static_cast<int>(character)
                  << " call_keydown=" << (call_keydown ? "true" : "false") << "\n";
    if (!call_keydown || !owner) return;
    Key down = translate_key(static_cast<uint32_t>(key));
    if (!owner->on_key_down(down) && down == KEY_ESCAPE) leave_by_escape(*owner);
}

namespace {

// The shown, enabled button of that name on the form or a panel of it, or null.
ControlButton* find_button(const Container& container, std::u16string_view name) {
    // This search matches find_control_rect, except that a hidden or disabled match, or one that
    // is not a button, is passed over and the search goes on.
    for (Control* c : container.get_controls()) {
        if (c->get_name() == name && c->is_visible() && c->is_enabled())
            if (auto* button = dynamic_cast<ControlButton*>(c)) return button;
        if (Container* inner = c->get_panel_container())
            if (ControlButton* found = find_button(*inner, name)) return found;
    }
    return nullptr;
}

// The button of the title-bar OK or of the window's close, which the skin places out
// of sight.
ControlButton* find_leave_action(const Container& container) {
    // Only the form's own controls are searched, not panels. Visibility is not required because
    // these buttons sit out of sight.
    for (Control* c : container.get_controls()) {
        auto* button = dynamic_cast<ControlButton*>(c);
        if (button && button->is_enabled() &&
            (button->get_action() == ACTION_BUTTON_OK || button->get_action() == ACTION_BUTTON_CLOSE))
            return button;
    }
    return nullptr;
}

}  // namespace

void FormImpl::leave_by_escape(Form& form) {
    // The main window and drop-downs are not dialogs: Escape leaves them alone.
    if (popup || !form.get_parent_form()) return;
    ControlButton* button = find_button(form, u"btnCancel");
    if (!button) button = find_button(form, u"btnNo");
    if (!button) button = find_leave_action(form);
    if (button) {
        button->click_centre();
    } else if (form.is_modal_run()) {
        // Never its OK, which may keep an edit: the window's close, which a form
        // answers as left without it.
        form.close();
    }
}

// Back-buffer mode makes a missing buffer (first paint, or after on_size) at client size, fills it
// and marks the whole window dirty. Only the dirty rectangle is redrawn into the buffer, clipped
// by its canvas, and then the whole client is blitted.
void FormImpl::paint() {
    Form* form = owner;
    Hwnd self = get_hwnd();
    Point window_size = window_size_of(self);
    form->set_rect(Point{}, window_size);
    PaintStruct ps;
    Dc* dc = begin_paint(self, &ps);
    // Without a device context the dirty rectangle stays pending for the next paint.
    if (!dc) return;
    Rect client;
    get_client_rect(self, &client);
    if (!flicker) {
        bool fresh = false;
        if (!back_buffer) {
            back_buffer = create_compatible_bitmap(dc, client.width(), client.height());
            dirty_position = Point{};
            dirty_size = window_size;
            fresh = true;
        }
        {
            HDCSelector memory(dc, back_buffer.get());
            if (fresh) fill_rect(memory.get_dc(), client, Brush{rgb(0, 255, 255)});
            // A zero dirty size means nothing changed, so the buffer is only copied out again, for
            // example when the window is uncovered.
            if (!(dirty_size == Point{})) {
                Canvas canvas(std::make_unique<CanvasImpl>(memory.get_dc(), dirty_position, dirty_size));
                form->get_background().draw(canvas, Point{}, window_size);
                form->paint_controls(canvas, dirty_position, dirty_size);
                dirty_size = Point{};
            }
            bit_blt(dc, 0, 0, client.width(), client.height(), memory.get_dc(), 0, 0, RasterOp::SrcCopy);
        }
    } else {
        // Direct mode draws over the union of the dirty and client rectangles. A dirty
        // (10,10)-(30,30) with client (0,0)-(240,320) gives area (240,320) at (0,0), so the whole
        // client is filled and repainted.
        Point top_left = min_point(dirty_position, Point{client.left, client.top});
        Point bottom_right = max_point(dirty_position + dirty_size, Point{client.right, client.bottom});
        Point area = bottom_right - top_left;
        Canvas canvas(std::make_unique<CanvasImpl>(dc, top_left, area));
        canvas.fill_rect(top_left, area, Colour{255, 0, 255, 255});
        form->get_background().draw(canvas, Point{}, window_size);
        form->paint_controls(canvas, top_left, area);
        dirty_size = Point{};
    }
    end_paint(self, &ps);
}

}  // namespace skinner
