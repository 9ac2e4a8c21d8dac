// The playback speed shown as text ("x1.0", "x0.8"): in the skin's "Normal" colour at
// normal speed, in its "Highlighted" colour at any other. Empty until the first real
// speed arrives. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/colour.h"
#include "skinner/control.h"
#include "skinner/font.h"

class ControlSpeed : public skinner::Control {
  public:
    ControlSpeed(skinner::Container* parent, std::u16string_view name_or_kind,
                 int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlSpeed() override;

    // The text, centred both ways, in the current colour.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    // The "Normal" font, the "Normal" and "Highlighted" colours (black when absent),
    // the current colour by the stored speed, then the control's properties.
    void reload_skin() override;

    // Nothing when s equals the stored speed; else stores it, writes "x" and the speed
    // with one decimal rounded half up (1.96 gives "x2.0"), picks the colour and repaints.
    void set_speed(double s);

    double get_speed() const { return speed; }
    const std::u16string& get_text() const { return text; }
    skinner::Colour get_current_colour() const { return current_colour; }

  protected:
    double speed = 0.0;
    std::u16string text;
    skinner::Colour current_colour{0, 0, 0, 0};
    skinner::Colour normal_colour{0, 0, 0, 0};
    skinner::Colour highlighted_colour{0, 0, 0, 0};
    skinner::Font font;

  private:
    void choose_colour() { current_colour = speed == 1.0 ? normal_colour : highlighted_colour; }
};
