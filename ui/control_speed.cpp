/*
 * Shows a playback speed as "x" and one decimal, centred in the skin's normal or highlighted
 * colour; set_speed and reload_skin each end in choose_colour, so the colour follows whichever of
 * the two changed last.
 */
#include "ui/control_speed.h"

#include "base/text.h"

ControlSpeed::ControlSpeed(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : Control(parent, name_or_kind, mode) {
    // The stored speed already starts at 0.0, so this returns at once and the text stays empty.
    set_speed(0.0);
}

ControlSpeed::~ControlSpeed() = default;

void ControlSpeed::set_speed(double s) {
    if (s == speed) return;
    speed = s;
    // Adding 0.05 and then truncating rounds half up: 1.96 gives 2.01, so whole 2 and tenths 0,
    // "x2.0"; 0.8 gives 0.85, so whole 0 and tenths 8, "x0.8".
    const double rounded = s + 0.05;
    const int whole = int(rounded);
    const int tenths = int((rounded - whole) * 10.0);
    std::u16string shown(u"x");
    liba::wstring_append_int(shown, whole);
    shown += u'.';
    liba::wstring_append_int(shown, tenths);
    text = std::move(shown);
    choose_colour();
    invalidate();
}

void ControlSpeed::reload_skin() {
    font = get_font(u"Normal", skinner::Font());
    normal_colour = get_colour(u"Normal", skinner::Colour{0, 0, 0, 0});
    highlighted_colour = get_colour(u"Highlighted", skinner::Colour{0, 0, 0, 0});
    choose_colour();
    Control::reload_skin();
}

void ControlSpeed::paint(skinner::Canvas& canvas, const skinner::Point&, const skinner::Point&) {
    font.draw_text(canvas, current_colour, text, position, size, skinner::HAlignment::CENTER,
                   skinner::VAlignment::VCENTER);
}
