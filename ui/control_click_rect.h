// A frame that only reports taps: the main window lays one over the clock to switch
// its mode. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/frame.h"

class ControlClickRect : public skinner::ControlFrame {
  public:
    ControlClickRect(skinner::Container* parent, std::u16string_view name_or_kind,
                     int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlClickRect() override;

    // Raises the listener's on_click with this control and the lift point, once per tap.
    void on_tap_up(const skinner::Point& point, bool double_tap) override;
};
