// The main window's time display: the elapsed or the remaining time of the current
// file in LCD digits ("mm:ss" below an hour, "hh:mm" from one hour on), with three
// lamps that only display: the mode (lit for the remaining time), hours and minutes.
// Its controls come from the template form named by "FormTemplate". Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/check_box.h"
#include "skinner/controls/lcd.h"
#include "skinner/controls/panel.h"

class ControlClock : public skinner::ControlPanel {
  public:
    ControlClock(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlClock() override;

    // Stores both times (seconds) and shows the remaining one in remaining mode, else
    // the position, truncated to whole seconds. A time past the ends (a remaining time
    // below 0 after an estimated length, an infinite one) shows as 0 or as 359999 s,
    // the longest the four digits hold; a time that is no number shows as 0.
    void set_time(double position_seconds, double remaining_seconds);
    // Switches the mode and shows the stored times again; nothing when unchanged.
    void set_elapsed_mode(bool elapsed);
    // True while the mode lamp is off.
    bool is_elapsed_mode() const { return !chkMode.is_checked(); }

    const skinner::ControlLCD& get_lcd() const { return lcdClock; }
    const skinner::ControlCheckBox& get_hours_lamp() const { return chkHours; }
    const skinner::ControlCheckBox& get_minutes_lamp() const { return chkMinutes; }

  private:
    skinner::ControlLCD lcdClock;
    skinner::ControlCheckBox chkMode;
    skinner::ControlCheckBox chkHours;
    skinner::ControlCheckBox chkMinutes;
    double position = 0.0;
    double remaining = 0.0;
};
