/*
 * Draws the bookmarks form's range bar: the background over the whole control, then for each
 * selected grid row the "Range" picture from the row's start to its start plus its length. Each
 * end is turned into a fraction of the bar by at(), then into a pixel column within the control's
 * width.
 */
#include "ui/control_range.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "ui/range_grid.h"

ControlRange::ControlRange(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode,
                           RangeGrid* grid_, int total_, Place place_)
    : Control(parent, name_or_kind, mode), grid(grid_), total(total_), place(std::move(place_)) {}

ControlRange::~ControlRange() = default;

void ControlRange::reload_skin() {
    Range = get_picture(u"Range", skinner::Picture());
    Background = get_picture(u"Background", skinner::Picture());
    Control::reload_skin();
}

double ControlRange::at(int position) const {
    // Without a place, position 250 of a total of 1000 gives 0.25, which is 50 pixels into a
    // 200-pixel bar; paint calls this only when total is above 0, so the division never meets 0.
    const double f = place ? place(position) : double(position) / total;
    return f > 0 ? std::min(f, 1.0) : 0.0;
}

void ControlRange::paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
                         const skinner::Point& dirty_size) {
    Background.draw(canvas, position, size);
    if (grid && total > 0) {
        const int32_t left = position.x;
        const int32_t right = position.x + size.x;
        const std::vector<RangeMark>& rows = grid->get_rows();
        for (int32_t row : grid->get_selected_rows()) {
            // Selected rows that the grid's rows do not hold draw nothing.
            if (row < 0 || row >= int32_t(rows.size())) continue;
            const RangeMark& mark = rows[size_t(row)];
            const double s = at(mark.start);
            // The end is summed in 64 bits and clamped to 0..INT_MAX, so a start plus a length
            // beyond int's range cannot wrap around.
            const double e = at(int(std::clamp<int64_t>(int64_t(mark.start) + mark.length, 0, INT_MAX)));
            // Both ends are measured from the left edge across the width; the end
            // reaches one pixel further so that a short range still shows.
            const int32_t x1 = left + int32_t(size.x * s);
            const int32_t x2 = std::min(left + int32_t(size.x * e) + 1, right);
            Range.draw(canvas, skinner::Point{x1, position.y}, skinner::Point{x2 - x1, size.y});
        }
    }
    Control::paint(canvas, dirty_position, dirty_size);
}
