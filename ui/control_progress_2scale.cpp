#include "ui/control_progress_2scale.h"

ControlProgress2Scale::ControlProgress2Scale(skinner::Container* parent, std::u16string_view name_or_kind,
                                             int32_t mode)
    : ControlProgress(parent, name_or_kind, mode) {}

ControlProgress2Scale::~ControlProgress2Scale() = default;

void ControlProgress2Scale::reload_skin() {
    Progress2 = get_picture(u"Progress2", skinner::Picture());
    ControlProgress::reload_skin();
}

void ControlProgress2Scale::paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                                  const skinner::Point& dirty_size) {
    // The fill rectangle of a reversed orientation (1, 2) is the unfilled part beyond
    // the value, so both values are measured in the bar's own orientation: the part
    // drawn for the second scale then ends where the track of that value would sit.
    skinner::ProgressRect r1 = get_fill_rect(value, Orientation);
    skinner::ProgressRect r2 = get_fill_rect(second_value, Orientation);
    if (Orientation == 1 || Orientation == 2) {
        Progress.draw(canvas, position, size);
        Progress2.draw(canvas, r2.position, r2.size);
        Background.draw(canvas, r1.position, r1.size);
    } else {
        Background.draw(canvas, position, size);
        Progress.draw(canvas, r1.position, r1.size);
        Progress2.draw(canvas, r2.position, r2.size);
    }
    paint_track(canvas);
    Control::paint(canvas, dirty_position, dirty_size);
}
