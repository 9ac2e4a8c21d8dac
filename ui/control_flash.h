// A two-picture indicator that blinks while switched on: "On" and "Off" alternate each
// half second, in a phase counted from the control's construction; while off it shows
// "Off". A timer tick repaints it only when the picture it shows changes. Interface
// thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/stopwatch.h"
#include "skinner/control.h"
#include "skinner/picture.h"

class ControlFlash : public skinner::Control {
  public:
    // Off, with empty pictures; starts the stopwatch and the half-second timer.
    ControlFlash(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlFlash() override;

    // The current picture over the whole control.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    void on_timer(int32_t id) override;
    // "Off" and "On", then the control's properties.
    void reload_skin() override;

    // Takes effect at the next repaint, at the latest with the next timer tick.
    void set_on(bool on);
    bool is_on() const { return on; }
    // Whether a repaint now would show "On".
    bool shows_on() const;

  private:
    skinner::Picture off_picture;
    skinner::Picture on_picture;
    double period = 0.5;
    bool on = false;
    bool shown_on = false;  // the picture of the last paint
    liba::Stopwatch stopwatch;
};
