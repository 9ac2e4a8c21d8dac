/*
 * Blinks by the parity of elapsed half-periods. The timer only compares the picture that is wanted
 * now with the one last painted and requests a repaint when they differ; paint records what it
 * draws, so each change costs one repaint.
 */
#include "ui/control_flash.h"

ControlFlash::ControlFlash(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode) {
    start_timer(period);
}

ControlFlash::~ControlFlash() = default;

void ControlFlash::reload_skin() {
    off_picture = get_picture(u"Off", skinner::Picture());
    on_picture = get_picture(u"On", skinner::Picture());
    Control::reload_skin();
}

void ControlFlash::set_on(bool o) {
    on = o;
}

bool ControlFlash::shows_on() const {
    if (!on) return false;
    // Example: 1.2 s elapsed is 2 whole half-periods, even, so Off; 1.7 s is 3, odd, so On.
    return int64_t(stopwatch.elapsed() / period) % 2 == 1;
}

void ControlFlash::on_timer(int32_t) {
    if (shows_on() != shown_on) invalidate();
}

void ControlFlash::paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                         const skinner::Point& dirty_size) {
    shown_on = shows_on();
    (shown_on ? on_picture : off_picture).draw(canvas, position, size);
    Control::paint(canvas, dirty_position, dirty_size);
}
