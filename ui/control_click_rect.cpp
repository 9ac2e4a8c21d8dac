/*
 * Turns a lifted tap into the listener's on_click with the lift point; a double tap reports the
 * same as a single one.
 */
#include "ui/control_click_rect.h"

ControlClickRect::ControlClickRect(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlFrame(parent, name_or_kind, mode) {}

ControlClickRect::~ControlClickRect() = default;

void ControlClickRect::on_tap_up(const skinner::Point& point, bool) {
    skinner::ClickEvent event;
    event.point = point;
    on_click(this, event);
}
