// The bookmarks form's bar of chosen ranges: the file's length drawn as "Background"
// and every selected row of the range grid as "Range" over its part of the length.
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "skinner/control.h"
#include "skinner/picture.h"

class RangeGrid;

class ControlRange : public skinner::Control {
  public:
    // Where a position stands on the bar, as a fraction of it.
    using Place = std::function<double(int position)>;

    // The grid is not owned and must outlive the control; total is the length in the
    // rows' position units. A row's ends stand at place(position), or at position /
    // total without a place.
    ControlRange(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode, RangeGrid* grid,
                 int total, Place place = {});
    ~ControlRange() override;

    // The background, each selected row's range in ascending row order, then the
    // focus picture. A total of 0 or less draws the background alone.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    // "Range" and "Background", then the control's properties.
    void reload_skin() override;

    int get_total() const { return total; }

  protected:
    // A position's place on the bar, in [0, 1].
    double at(int position) const;

    skinner::Picture Background;
    skinner::Picture Range;
    RangeGrid* grid;
    int total;
    Place place;
};
