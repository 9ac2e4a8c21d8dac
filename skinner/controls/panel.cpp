/*
 * Implements the panel by handing nearly every Control callback to panel_container, the embedded
 * Container built in the constructor. Focus, timers and geometry go to both the Control base and
 * the container, so each keeps its own state. Pointer buttons become the container's numbered
 * buttons: tap 0, secondary 1, context 2. reload_skin renames the container before reloading it,
 * so the container reads the template the skin names now.
 */
#include "skinner/controls/panel.h"

namespace skinner {

ControlPanel::ControlPanel(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : Control(parent_, name_or_kind, mode_),
      panel_container(parent_->get_form(), parent_->get_properties(), get_string(u"FormTemplate", u""),
                      MODE_SKIN_KIND, this) {}

ControlPanel::~ControlPanel() = default;

void ControlPanel::on_set_focus() {
    Control::on_set_focus();
    // The base runs first on gaining focus and last on losing it, so the container is active only
    // while the panel holds focus.
    panel_container.activate(true);
}

void ControlPanel::on_kill_focus() {
    panel_container.activate(false);
    Control::on_kill_focus();
}

void ControlPanel::on_visible_changed(bool v) {
    // The container's visibility follows the panel's.
    panel_container.set_visible(v);
}

bool ControlPanel::wants_gestures(const Point& p) {
    return panel_container.wants_gestures_at(p);
}

void ControlPanel::on_enabled_changed(bool e) {
    panel_container.set_enabled(e);
}

void ControlPanel::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    // Background under the children, Control::paint last so its drawing lies over them.
    Background.draw(canvas, position, size);
    panel_container.paint_controls(canvas, dirty_position, dirty_size);
    Control::paint(canvas, dirty_position, dirty_size);
}

bool ControlPanel::hit_test(const Point& p) {
    // No test against the panel's own rectangle is made.
    return panel_container.hit_control(p);
}

void ControlPanel::on_mouse_move(const Point& p) {
    panel_container.on_mouse_move(p);
}

void ControlPanel::on_mouse_leave() {
    panel_container.on_mouse_leave();
}

void ControlPanel::on_tap_down(const Point& p, bool double_tap) {
    panel_container.on_button_down(0, p, double_tap);
}

void ControlPanel::on_tap_up(const Point& p, bool double_tap) {
    panel_container.on_button_up(0, p, double_tap);
}

void ControlPanel::on_context_down(const Point& p, bool double_tap) {
    panel_container.on_button_down(2, p, double_tap);
}

void ControlPanel::on_context_up(const Point& p, bool double_tap) {
    panel_container.on_button_up(2, p, double_tap);
}

void ControlPanel::on_secondary_down(const Point& p, bool double_tap) {
    panel_container.on_button_down(1, p, double_tap);
}

void ControlPanel::on_secondary_up(const Point& p, bool double_tap) {
    panel_container.on_button_up(1, p, double_tap);
}

void ControlPanel::on_pointer_event(const Point& p, int32_t steps) {
    panel_container.on_pointer_event(p, steps);
}

bool ControlPanel::on_text(const std::u16string& text) {
    return panel_container.on_text(text);
}

bool ControlPanel::on_key_down(Key key) {
    return panel_container.on_key_down(key);
}

bool ControlPanel::on_key_up(Key key) {
    return panel_container.on_key_up(key);
}

void ControlPanel::dispatch_timer(int32_t id) {
    Control::dispatch_timer(id);
    panel_container.on_timer(id);
}

bool ControlPanel::set_rect(const Point& new_position, const Point& new_size) {
    bool changed = Control::set_rect(new_position, new_size);
    // The container is laid out again even when the base reports no change; the returned flag is
    // the base's.
    panel_container.set_rect(new_position, new_size);
    return changed;
}

bool ControlPanel::store_rect(const Point& new_position, const Point& new_size) {
    // Control::set_rect rather than this class's override, so the container only stores the
    // rectangle.
    bool changed = Control::set_rect(new_position, new_size);
    panel_container.store_rect(new_position, new_size);
    return changed;
}

Point ControlPanel::get_skin_size() {
    // Per coordinate: skin (100, 20) and children needing (80, 40) give (100, 40).
    return max_point(Control::get_skin_size(), panel_container.get_min_size());
}

void ControlPanel::reload_skin() {
    Control::reload_skin();
    // The new name must be in place before the container's reload reads its template.
    panel_container.set_name(get_string(u"FormTemplate", u""));
    panel_container.reload_skin();
    Background = get_picture(u"Background", Picture());
    // The panel's picture becomes the fallback for the template's.
    Background = panel_container.get_picture(u"Background", Background);
}

}  // namespace skinner
