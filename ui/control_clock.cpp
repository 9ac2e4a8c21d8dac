/*
 * Formats a stored pair of times into the LCD text and the hours and minutes lamps. set_time is
 * the only place that redraws them, and set_elapsed_mode shows the stored pair again through it.
 */
#include "ui/control_clock.h"

#include <cmath>

#include "app/app_helpers.h"

namespace {

// 99:59:59, the last time whose hours fit two digits.
constexpr double kLongest = 359999.0;

// NaN and times at or below 0 give 0, times past 99:59:59 give 359999, and the cast truncates, so
// 59.9 shows as 59.
int32_t whole_seconds(double t) {
    if (std::isnan(t) || t <= 0.0) return 0;
    return int32_t(t < kLongest ? t : kLongest);
}

}  // namespace

ControlClock::ControlClock(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlPanel(parent, name_or_kind, mode),
      lcdClock(&panel_container, u"lcdClock"),
      chkMode(&panel_container, u"chkMode"),
      chkHours(&panel_container, u"chkHours"),
      chkMinutes(&panel_container, u"chkMinutes") {
    // Disabled so that taps leave the lamps alone; only set_time and set_elapsed_mode change them.
    chkMode.set_enabled(false);
    chkHours.set_enabled(false);
    chkMinutes.set_enabled(false);
}

ControlClock::~ControlClock() = default;

void ControlClock::set_time(double position_seconds, double remaining_seconds) {
    position = position_seconds;
    remaining = remaining_seconds;
    // Example: 3725.9 s truncates to 3725, which is hours 1, minutes 2, seconds 5, so the hours
    // lamp lights and the LCD reads 01:02; 59.5 s gives 00:59 with the minutes lamp lit.
    const int32_t t = whole_seconds(chkMode.is_checked() ? remaining : position);
    const int32_t hours = t / 3600;
    const int32_t minutes = t % 3600 / 60;
    const int32_t seconds = t % 60;
    chkHours.set_checked(hours != 0);
    chkMinutes.set_checked(hours == 0 && (minutes != 0 || seconds != 0));
    if (hours != 0)
        lcdClock.set_text(format_two_digits(hours) + u":" + format_two_digits(minutes));
    else
        lcdClock.set_text(format_two_digits(minutes) + u":" + format_two_digits(seconds));
}

void ControlClock::set_elapsed_mode(bool elapsed) {
    // A checked lamp means remaining mode, so a check state that differs from elapsed means the
    // requested mode is already shown.
    if (chkMode.is_checked() != elapsed) return;
    chkMode.set_checked(!elapsed);
    set_time(position, remaining);
}
