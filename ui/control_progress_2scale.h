// A progress bar with a second scale: the bar's value and a second value drawn over
// it in the "Progress2" picture (the levels panel's voice-activation meters, whose
// second scale is the silence threshold). Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/progress.h"
#include "skinner/picture.h"

class ControlProgress2Scale : public skinner::ControlProgress {
  public:
    ControlProgress2Scale(skinner::Container* parent, std::u16string_view name_or_kind,
                          int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlProgress2Scale() override;

    // Orientations 0 and 3: the background, the value in "Progress", then the second
    // value in "Progress2". Orientations 1 and 2: "Progress" over the whole control,
    // the second value in "Progress2", then the background beyond the value. The
    // track at the value on top, then the focus picture.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    // "Progress2", then the progress bar's properties.
    void reload_skin() override;

    // Shown at the next repaint; no repaint of its own.
    void set_second_value(double v) { second_value = v; }
    double get_second_value() const { return second_value; }

  protected:
    double second_value = 0.0;
    skinner::Picture Progress2;
};
