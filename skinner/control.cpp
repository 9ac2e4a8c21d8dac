/*
 * Implements the listener's default handlers, the relay that forwards events, and the base
 * control. Listener's handlers do nothing. ListenerRelay hands each event to get_event_target()
 * and drops it when that is null. A Control's target is its parent container, and a container's
 * target is its listener, so an event climbs from control to container to listener. A control
 * registers with its parent in its constructor and unregisters in its destructor. It reads every
 * property under (kind, own name, parent's name) and combines its own visible and enabled flags
 * with the container's.
 */
#include "skinner/control.h"

#include "skinner/canvas.h"
#include "skinner/container.h"
#include "skinner/form.h"
#include "skinner/properties.h"

namespace skinner {

// ---- Listener ------------------------------------------------------------------------

void Listener::on_click(Control*, const ClickEvent&) {}
void Listener::on_cell_click(Control*, const GridCellEvent&) {}
void Listener::on_cell_context(Control*, const GridCellEvent&) {}
void Listener::on_inplace_edit_end(Control*, const GridEditEvent&) {}
void Listener::on_scroll(Control*) {}
void Listener::on_command(const std::u16string&) {}
void Listener::on_value_changed(Control*, double) {}
void Listener::on_position_changed(Control*) {}
void Listener::on_text_changed(Control*) {}
void Listener::on_header_click(Control*, const GridHeaderEvent&) {}
void Listener::on_header_context(Control*, const GridHeaderEvent&) {}
void Listener::on_selection_changed(Control*) {}
void Listener::on_child_focused() {}
void Listener::on_menu_popup(MenuEntry&) {}
void Listener::on_dropdown_closed(Control*) {}

// ---- ListenerRelay -------------------------------------------------------------------

void ListenerRelay::on_click(Control* sender, const ClickEvent& event) {
    if (Listener* t = get_event_target()) t->on_click(sender, event);
}
void ListenerRelay::on_cell_click(Control* sender, const GridCellEvent& event) {
    if (Listener* t = get_event_target()) t->on_cell_click(sender, event);
}
void ListenerRelay::on_cell_context(Control* sender, const GridCellEvent& event) {
    if (Listener* t = get_event_target()) t->on_cell_context(sender, event);
}
void ListenerRelay::on_inplace_edit_end(Control* sender, const GridEditEvent& event) {
    if (Listener* t = get_event_target()) t->on_inplace_edit_end(sender, event);
}
bool ListenerRelay::reserved_event_8() {
    Listener* t = get_event_target();
    // This is the only relayed call with a result, and with no target it answers false.
    return t ? t->reserved_event_8() : false;
}
void ListenerRelay::on_scroll(Control* sender) {
    if (Listener* t = get_event_target()) t->on_scroll(sender);
}
void ListenerRelay::on_command(const std::u16string& command) {
    if (Listener* t = get_event_target()) t->on_command(command);
}
void ListenerRelay::on_value_changed(Control* sender, double value) {
    if (Listener* t = get_event_target()) t->on_value_changed(sender, value);
}
void ListenerRelay::on_position_changed(Control* sender) {
    if (Listener* t = get_event_target()) t->on_position_changed(sender);
}
void ListenerRelay::on_text_changed(Control* sender) {
    if (Listener* t = get_event_target()) t->on_text_changed(sender);
}
void ListenerRelay::on_header_click(Control* sender, const GridHeaderEvent& event) {
    if (Listener* t = get_event_target()) t->on_header_click(sender, event);
}
void ListenerRelay::on_header_context(Control* sender, const GridHeaderEvent& event) {
    if (Listener* t = get_event_target()) t->on_header_context(sender, event);
}
void ListenerRelay::on_selection_changed(Control* sender) {
    if (Listener* t = get_event_target()) t->on_selection_changed(sender);
}
void ListenerRelay::on_child_focused() {
    if (Listener* t = get_event_target()) t->on_child_focused();
}
void ListenerRelay::on_menu_popup(MenuEntry& popup) {
    if (Listener* t = get_event_target()) t->on_menu_popup(popup);
}
void ListenerRelay::on_dropdown_closed(Control* sender) {
    if (Listener* t = get_event_target()) t->on_dropdown_closed(sender);
}

// ---- Control -------------------------------------------------------------------------

Anchor anchor_from_text(std::u16string_view text) {
    if (text == u"MIN_SIDE") return MIN_SIDE;
    if (text == u"BOTH_SIDE") return BOTH_SIDE;
    if (text == u"MAX_SIDE") return MAX_SIDE;
    if (text == u"RATIO") return RATIO;
    // Unknown or empty text gives MIN_SIDE, so an anchor property the skin omits means MIN_SIDE.
    return MIN_SIDE;
}

Control::Control(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : mode(mode_), parent(parent_) {
    if (mode == MODE_KIND_ONLY)
        kind = name_or_kind;
    else
        name = name_or_kind;
    // The kind is read from the skin under the parent's name and this control's name, and
    // reload_skin reads it again.
    if (mode == MODE_SKIN_KIND) kind = get_properties()->get_kind_name(parent->get_name(), name);
    // Registration runs in the base constructor, before any derived part is built. add_control
    // deletes a skin-created control of the same name.
    parent->add_control(this);
}

Control::~Control() {
    // Unregistering clears the parent's focus, hover, capture and timer references, but the focus
    // does not move to another control.
    parent->forget_control(this);
}

Listener* Control::get_event_target() const {
    return parent;
}

void Control::set_z_order(int32_t z) {
    z_order = z;
    // The new order takes effect at the parent's next sort_controls, which set_rect performs.
    parent->mark_unsorted();
}

void Control::set_want_focus(bool want) {
    want_focus = want;
    // Giving up the wish while focused passes the focus forward in tab order.
    if (!want && parent->get_focused() == this) parent->move_focus(true);
}

void Control::paint(Canvas& canvas, const Point&, const Point&) {
    // The base paint draws only the focus picture over the control's rectangle, and only while the
    // parent is active and focuses this control.
    if (parent->is_focused(this)) focus_picture.draw(canvas, position, size);
}

bool Control::hit_test(const Point& p) {
    // In 64 bits: a far-off rectangle must not wrap into the point.
    return p.x >= position.x && p.y >= position.y && int64_t(p.x) < int64_t(position.x) + size.x &&
           int64_t(p.y) < int64_t(position.y) + size.y;
}

void Control::dispatch_timer(int32_t id) {
    if (id == timer_id) on_timer(id);
}

bool Control::set_rect(const Point& new_position, const Point& new_size) {
    // An unchanged rectangle returns false without a repaint.
    if (new_position == position && new_size == size) return false;
    position = new_position;
    size = new_size;
    invalidate();
    return true;
}

void Control::reload_skin() {
    if (mode == MODE_SKIN_KIND) kind = get_properties()->get_kind_name(parent->get_name(), name);
    tooltip_text = get_string(u"TooltipText", u"");
    cursor = get_cursor_property(u"Cursor", os::Cursor());
    anchor_x = anchor_from_text(get_string(u"AnchorX", u""));
    anchor_y = anchor_from_text(get_string(u"AnchorY", u""));
    focus_picture = get_picture(u"Focus", Picture());
    tab_order = get_int(u"TabOrder", 0);
    skin_position = get_point(u"Position", Point{});
    skin_size = get_point(u"Size", Point{});
    // Visible, Enabled, Gestures, ZOrder and WantFocus default to the current values, so a
    // property the skin omits leaves that state as it is.
    set_visible(get_int(u"Visible", visible) != 0);
    set_enabled(get_int(u"Enabled", enabled) != 0);
    gestures = get_int(u"Gestures", gestures) != 0;
    // set_z_order marks the parent unsorted even when the value did not change.
    set_z_order(get_int(u"ZOrder", z_order));
    set_want_focus(get_int(u"WantFocus", want_focus) != 0);
}

Form* Control::get_form() const {
    return parent->get_form();
}

Properties* Control::get_properties() const {
    return parent->get_properties();
}

std::u16string Control::get_string(std::u16string_view property, std::u16string_view default_value) const {
    // Every property read uses the same triple: kind, own name and parent's name.
    return get_properties()->get_string(kind, name, parent->get_name(), property, default_value);
}
int32_t Control::get_int(std::u16string_view property, int32_t default_value) const {
    return get_properties()->get_int(kind, name, parent->get_name(), property, default_value);
}
int32_t Control::get_scaled_int(std::u16string_view property, int32_t default_value) const {
    return get_properties()->get_scaled_int(kind, name, parent->get_name(), property, default_value);
}
Point Control::get_point(std::u16string_view property, const Point& default_value) const {
    return get_properties()->get_point(kind, name, parent->get_name(), property, default_value);
}
Colour Control::get_colour(std::u16string_view property, const Colour& default_value) const {
    return get_properties()->get_colour(kind, name, parent->get_name(), property, default_value);
}
os::Cursor Control::get_cursor_property(std::u16string_view property, const os::Cursor& default_value) const {
    return get_properties()->get_cursor(kind, name, parent->get_name(), property, default_value);
}
Font Control::get_font(std::u16string_view property, const Font& default_value) const {
    return get_properties()->get_font(kind, name, parent->get_name(), property, default_value);
}
Picture Control::get_picture(std::u16string_view property, const Picture& default_value) const {
    Picture picture = get_properties()->get_picture(kind, name, parent->get_name(), property, default_value);
    report_if_failed(get_form(), picture);
    return picture;
}
std::u16string Control::translate_or(std::u16string_view key, std::u16string_view default_text) const {
    return get_properties()->translate_or(key, default_text);
}

bool Control::is_visible() const {
    // The effective state needs both the control's own flag and the container's.
    return visible && parent->get_visible();
}
bool Control::is_enabled() const {
    return enabled && parent->get_enabled();
}
bool Control::is_hover() const {
    return parent->get_hover() == this;
}
bool Control::is_focused() const {
    return parent->is_focused(this);
}

void Control::invalidate() {
    // A hidden control asks for no repaint. The form is given the current rectangle.
    if (is_visible()) get_form()->invalidate_rect(position, size);
}

void Control::set_visible(bool v) {
    bool old = visible && parent->get_visible();
    visible = v;
    // The flag itself is compared, not the new effective state.
    if (old != v) {
        // The handler gets the effective state, which stays false under a hidden container even
        // when v is true.
        on_visible_changed(v && parent->get_visible());
        // The form is called directly because invalidate would skip a control that has just become
        // hidden.
        get_form()->invalidate_rect(position, size);
    }
    // Hiding the focused control passes the focus forward.
    if (!visible && parent->get_focused() == this) parent->move_focus(true);
}

void Control::set_enabled(bool e) {
    bool old = enabled && parent->get_enabled();
    enabled = e;
    bool now = enabled && parent->get_enabled();
    // Only a change of the effective state calls the handler and repaints. For example, enabling a
    // control inside a disabled container changes nothing.
    if (old != now) {
        on_enabled_changed(now);
        invalidate();
    }
    if (!enabled && parent->get_focused() == this) parent->move_focus(true);
}

void Control::refresh_visible() {
    // The container calls this after its own flag changes. A hidden control is left alone, and a
    // visible one gets the container's new state.
    if (visible) on_visible_changed(parent->get_visible());
}

void Control::refresh_enabled() {
    // A disabled control is left alone, and an enabled one hears the container's new state and
    // repaints.
    if (enabled) {
        on_enabled_changed(parent->get_enabled());
        invalidate();
    }
}

void Control::take_focus() {
    parent->set_focus(this);
    // The listener hears on_child_focused even when the control already had the focus, because
    // set_focus returns early only for its own work.
    parent->on_child_focused();
}

void Control::start_timer(double seconds) {
    Form* f = get_form();
    // Any running timer of this control is stopped first, so timer_id tracks one timer at a time.
    f->stop_timer(timer_id);
    timer_id = f->start_timer(seconds);
}

void Control::stop_timer() {
    get_form()->stop_timer(timer_id);
    // Zero marks no timer, and forget_control skips stop_timer for it.
    timer_id = 0;
}

}  // namespace skinner
