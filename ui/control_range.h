// The bookmarks form's bar of chosen ranges: the file's length drawn as "Background"
// and every selected row of the range grid as "Range" over its part of the length.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/control.h"
#include "skinner/picture.h"

class RangeGrid;

class ControlRange : public skinner::Control {
  public:
    // The grid is not owned and must outlive the control; total is the length in the
    // rows' position units.
    ControlRange(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode, RangeGrid* grid,
                 int total);
    ~ControlRange() override;

    // The background, each selected row's range in ascending row order, then the
    // focus picture. A total of 0 or less draws the background alone.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    // "Range" and "Background", then the control's properties.
    void reload_skin() override;

    int get_total() const { return total; }

  protected:
    skinner::Picture Background;
    skinner::Picture Range;
    RangeGrid* grid;
    int total;
};
