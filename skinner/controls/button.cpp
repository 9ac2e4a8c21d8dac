/*
 * Reads a button's looks and action from the skin, picks the behaviour object that action selects,
 * and runs the button's drawing and input. reload_skin is where the pieces meet: it loads the
 * looks, text, alignments and action, then replaces the behaviour. The button forwards focus,
 * visibility, mouse, tap and text changes to the behaviour. Taps, keys, commands and the title-bar
 * OK all end in click, which calls the behaviour first and then raises the Listener event.
 */
#include "skinner/controls/button.h"

#include "base/log.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "skinner/canvas.h"
#include "skinner/container.h"
#include "skinner/form.h"

namespace skinner {

// ---- looks ---------------------------------------------------------------------------

void Look::load(const Control& control, std::u16string_view key, const Look* fallback) {
    // Each property's default is the fallback's value, so a key the skin leaves out inherits that
    // part from the fallback; without one it gets a default Picture, Font and Colour.
    picture = control.get_picture(key, fallback ? fallback->picture : Picture());
    font = control.get_font(key, fallback ? fallback->font : Font());
    colour = control.get_colour(key, fallback ? fallback->colour : Colour{});
}

void ButtonLooks::load(const Control& control, std::u16string_view prefix) {
    std::u16string key(prefix);
    // Normal must load first, because the other three use the freshly loaded normal look as their
    // fallback.
    normal_look.load(control, key + u"Normal", nullptr);
    pressed_look.load(control, key + u"Pressed", &normal_look);
    highlighted_look.load(control, key + u"Highlighted", &normal_look);
    disabled_look.load(control, key + u"Disabled", &normal_look);
}

std::optional<ButtonAction> button_action_from_text(std::u16string_view text) {
    // A text's index is its ButtonAction value, so this order must match the enum: "BUTTON_OK" at
    // index 14 gives ACTION_BUTTON_OK (14).
    static constexpr std::u16string_view kTexts[] = {
        u"NOTHING",          u"CAPTION",           u"BORDER_LEFT",        u"BORDER_RIGHT",
        u"BORDER_BOTTOM",    u"BORDER_TOP",        u"CORNER_BOTTOM_LEFT", u"CORNER_BOTTOM_RIGHT",
        u"CORNER_TOP_LEFT",  u"CORNER_TOP_RIGHT",  u"BUTTON_CLOSE",       u"BUTTON_MINIMIZE",
        u"BUTTON_MAXIMIZE",  u"BUTTON_SYSMENU",    u"BUTTON_OK",          u"BUTTON_CANCEL",
    };
    // Exact comparison: "button_ok" or an empty text matches nothing and yields nullopt.
    for (int32_t i = 0; i < int32_t(std::size(kTexts)); ++i)
        if (kTexts[i] == text) return ButtonAction(i);
    return std::nullopt;
}

// ---- behaviours ----------------------------------------------------------------------

std::unique_ptr<ControlButtonImpl> ControlButtonImpl::create(ControlButton* button) {
    // Minimize, maximize, cancel, nothing and any other value fall to the default: a plain button
    // that draws and can take the focus.
    switch (button->get_action()) {
        case ACTION_CAPTION:
            return std::make_unique<ControlButtonImplCaptionPocket>(button);
        case ACTION_BORDER_LEFT:
        case ACTION_BORDER_RIGHT:
        case ACTION_BORDER_BOTTOM:
        case ACTION_BORDER_TOP:
        case ACTION_CORNER_BOTTOM_LEFT:
        case ACTION_CORNER_BOTTOM_RIGHT:
        case ACTION_CORNER_TOP_LEFT:
        case ACTION_CORNER_TOP_RIGHT:
        // No system menu exists here: such a button stays out of sight and of the focus.
        case ACTION_BUTTON_SYSMENU:
            // A behaviour that does not draw also makes hit_test reject every point, and paint
            // draws nothing, not even the focus picture.
            return std::make_unique<ControlButtonImpl>(button, false, false);
        case ACTION_BUTTON_CLOSE:
            return std::make_unique<ControlButtonImplClosePocket>(button);
        case ACTION_BUTTON_OK:
            return std::make_unique<ControlButtonImplOKPocket>(button);
        default:
            return std::make_unique<ControlButtonImpl>(button, true, true);
    }
}

ControlButtonImplCaptionPocket::ControlButtonImplCaptionPocket(ControlButton* owner)
    : ControlButtonImpl(owner, false, false) {
    // Sets the window title at once; reload_skin reads the skin's Text before it creates this
    // behaviour, so the title shows that text.
    on_text_changed();
}

void ControlButtonImplCaptionPocket::on_text_changed() {
    platform::set_window_text(owner->get_form()->get_hwnd(), owner->get_text());
}

void ControlButtonImplClosePocket::on_click(const ClickEvent&) {
    os::get_log() << "ControlButtonImplClosePocket WM_CLOSE sent\n";
    // Posted, not sent: the form closes only after click returns, so the Listener's on_click still
    // runs on a live form.
    platform::post_message(owner->get_form()->get_hwnd(), platform::WM_CLOSE, 0, 0);
}

ControlButtonImplOKPocket::ControlButtonImplOKPocket(ControlButton* owner) : ControlButtonImpl(owner, false, false) {
    platform::Hwnd window = owner->get_form()->get_hwnd();
    platform::sh_done_button(window, platform::SHDB_SHOW);
    // Hooking the form's window lets window_proc see the WM_COMMAND that the shown OK sends.
    subclass(window);
}

ControlButtonImplOKPocket::~ControlButtonImplOKPocket() {
    platform::sh_done_button(owner->get_form()->get_hwnd(), platform::SHDB_HIDE);
    // Runs whenever impl is reset: on each reload_skin and when the button is destroyed.
    unsubclass();
}

// The low word of wParam carries the command id; pass_on is left untouched.
platform::LResult ControlButtonImplOKPocket::window_proc(uint32_t message, platform::WParam w, platform::LParam,
                                                         bool&) {
    // The click may close and delete the form, this hook with it: nothing of this
    // object is touched after it.
    if (message == platform::WM_COMMAND && (w & 0xFFFF) == platform::WParam(platform::IDOK)) owner->click_centre();
    return 0;
}

// ---- the button ----------------------------------------------------------------------

ControlButton::ControlButton(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode), impl(std::make_unique<ControlButtonImpl>(this, true, true)) {}

ControlButton::~ControlButton() {
    text.clear();
    looks = ButtonLooks();
    // The behaviour goes here, before Control's destructor unregisters from the parent; the OK
    // behaviour's destructor still reads owner->get_form().
    impl.reset();
}

ControlButton::State ControlButton::get_state() const {
    // Disabled outranks pressed, and pressed outranks hover: a disabled button that is held down
    // still shows the disabled look.
    if (!is_enabled()) return State::Disabled;
    if (tap_pressed || key_pressed) return State::Pressed;
    if (is_hover()) return State::Highlighted;
    return State::Normal;
}

const Look& ControlButton::get_current_look() const {
    const ButtonLooks& l = get_looks();
    switch (get_state()) {
        case State::Disabled:
            return l.disabled_look;
        case State::Pressed:
            return l.pressed_look;
        case State::Highlighted:
            return l.highlighted_look;
        default:
            return l.normal_look;
    }
}

void ControlButton::on_command(const std::u16string& command) {
    if (command == name) click_centre();
}

void ControlButton::on_kill_focus() {
    key_pressed = false;
    Control::on_kill_focus();
}

void ControlButton::on_visible_changed(bool visible_now) {
    impl->on_visible_changed(visible_now);
}

void ControlButton::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    if (!impl->draws_looks) return;
    const Look& look = get_current_look();
    look.picture.draw(canvas, position, size);
    look.font.draw_text(canvas, look.colour, text, position, size, HAlignment(h_alignment), VAlignment(v_alignment));
    Control::paint(canvas, dirty_position, dirty_size);
}

bool ControlButton::hit_test(const Point& p) {
    if (!impl->draws_looks || !Control::hit_test(p)) return false;
    const Picture& picture = get_current_look().picture;
    // A look without a picture hits over its whole rectangle.
    return !picture.get_impl() || !picture.is_transparent_at(p, position, size);
}

void ControlButton::on_mouse_move(const Point& p) {
    impl->on_mouse_move(p);
}

void ControlButton::on_tap_down(const Point& p, bool double_tap) {
    // Set before invalidate so the repaint shows the pressed look.
    tap_pressed = true;
    impl->on_tap_down(p, double_tap);
    invalidate();
}

void ControlButton::on_tap_up(const Point& p, bool double_tap) {
    tap_pressed = false;
    // The release point is tested, so a tap dragged off the button and released elsewhere does not
    // click.
    if (hit_test(p) && is_enabled()) click(ClickEvent{double_tap, p});
    impl->on_tap_up(p, double_tap);
    invalidate();
}

bool ControlButton::on_key_down(Key key) {
    // Any other key returns false, so it is not consumed here.
    if (key != get_action_key()) return false;
    key_pressed = true;
    invalidate();
    return true;
}

bool ControlButton::on_key_up(Key key) {
    if (key != get_action_key()) return false;
    // Only a down seen by this button while it had the focus clicks; on_kill_focus clears
    // key_pressed.
    if (key_pressed) click_centre();
    key_pressed = false;
    invalidate();
    return true;
}

Point ControlButton::get_skin_size() {
    // The size follows the state's font, so it can change when the state changes.
    return get_current_look().font.measure_text(text);
}

void ControlButton::reload_skin() {
    auto log_focus = [this] {
        os::get_log() << "ControlButton::reload_skin() id=" << std::u16string_view(name)
                      << " want_focus=" << (want_focus ? "true" : "false") << "\n";
    };
    log_focus();
    Control::reload_skin();
    log_focus();
    looks.load(*this, u"");
    // The current text is the default, so a skin without Text keeps text set through set_text.
    text = get_string(u"Text", text);
    // A missing or unknown alignment text gives CENTER / VCENTER.
    h_alignment = int32_t(h_alignment_from_text(get_string(u"HAlignment", u"")).value_or(HAlignment::CENTER));
    v_alignment = int32_t(v_alignment_from_text(get_string(u"VAlignment", u"")).value_or(VAlignment::VCENTER));
    // A missing or unknown Action keeps the previous action.
    if (auto a = button_action_from_text(get_string(u"Action", u""))) action = *a;
    // The old behaviour goes first. With a single assignment the new OK behaviour would show the
    // title-bar OK and hook the window, then the old one's destructor would hide that OK again and
    // unhook.
    impl.reset();
    impl = ControlButtonImpl::create(this);
    // The behaviour can only clear the flag: a behaviour that cannot focus turns it off, and one
    // that can leaves the current value.
    set_want_focus(want_focus && impl->can_focus);
}

void ControlButton::set_text(const std::u16string& t) {
    // Equal text returns early, with no behaviour call and no repaint.
    if (t == text) return;
    text = t;
    impl->on_text_changed();
    invalidate();
}

void ControlButton::click(const ClickEvent& event) {
    impl->on_click(event);
    // The behaviour acts first: a close button has posted WM_CLOSE before the Listener event.
    on_click(this, event);
}

void ControlButton::click_centre() {
    // Each half truncated like a double.
    Point centre{position.x + int32_t(size.x / 2.0), position.y + int32_t(size.y / 2.0)};
    // For position (10, 20) and size (31, 9) the halves are 15.5 → 15 and 4.5 → 4, so the click
    // lands at (25, 24).
    click(ClickEvent{false, centre});
}

Control* make_skin_button(Container* parent, std::u16string_view name) {
    // The string is the button's name; its kind comes from the skin.
    return new ControlButton(parent, name, MODE_SKIN_KIND);
}

}  // namespace skinner
