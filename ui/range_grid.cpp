#include "ui/range_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/app_helpers.h"
#include "audio/file_reader.h"
#include "base/utf.h"
#include "skinner/canvas.h"

std::u16string format_range_time(double seconds) {
    // A bound far above any file keeps the integer conversions defined for a
    // position read from a damaged bookmark file.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    seconds = std::min(seconds, 1e12);
    const int64_t t = int64_t(seconds);
    const int64_t hours = t / 3600;
    const int minutes = int((t % 3600) / 60);
    const int secs = int(t % 60);
    const int hundredths = int(int64_t(seconds * 100) % 100);
    if (hours == 0)
        return format_two_digits(minutes) + u":" + format_two_digits(secs) + u":" + format_two_digits(hundredths);
    // A lecture runs past the hour. The hours lead, marked "h" so that the text is
    // not read as minutes, and the hundredths give way to them: "1h02:05" fits the
    // column that "00:00:00" fills.
    return liba::from_utf8(std::to_string(hours)) + u"h" + format_two_digits(minutes) + u":" +
           format_two_digits(secs);
}

namespace {

// A position as the reader takes it: start + length kept inside the int range.
int end_position(int start, int length) {
    return int(std::clamp<int64_t>(int64_t(start) + length, 0, std::numeric_limits<int>::max()));
}

}  // namespace

RangeMark::RangeMark(int start_, int length_, std::u16string_view name_, bool checked_, audio::FileReader& reader)
    : start(start_),
      length(length_),
      end_text(format_range_time(reader.position_to_time(end_position(start_, length_)))),
      start_text(format_range_time(reader.position_to_time(start_))),
      name(name_),
      checked(checked_) {}

RangeGrid::RangeGrid(skinner::Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlListGeneric(parent_, name_or_kind, mode_),
      inplace_editor(&panel_container, get_string(u"EditKind", u""), skinner::MODE_KIND_ONLY) {
    inplace_editor.set_visible(false);
}

RangeGrid::~RangeGrid() = default;

void RangeGrid::reload_skin() {
    ControlListGeneric::reload_skin();
    CheckEnabled = get_picture(u"CheckEnabled", skinner::Picture());
    CheckDisabled = get_picture(u"CheckDisabled", skinner::Picture());
    StartWidth = get_scaled_int(u"StartWidth", 0);
    DurationWidth = get_scaled_int(u"DurationWidth", 0);
    CheckBoxWidth = get_scaled_int(u"CheckBoxWidth", 0);
}

int32_t RangeGrid::get_column_width(int32_t column) {
    switch (column) {
        case 0: return CheckBoxWidth;
        case 2: return StartWidth;
        case 3: return DurationWidth;
        default: return -1;
    }
}

void RangeGrid::paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& at,
                           const skinner::Point& cell, bool selected, bool highlighted) {
    const skinner::Look& look = get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    if (row < 0 || row >= get_row_count()) return;
    const RangeMark& mark = items[size_t(row)];
    if (column == 0) {
        const skinner::Point box = CheckEnabled.get_size();
        const skinner::Point offset{(CheckBoxWidth - box.x) / 2, (CheckBoxWidth - box.y) / 2};
        (mark.checked ? CheckEnabled : CheckDisabled).draw(canvas, at + offset, box);
        return;
    }
    const std::u16string* text = column == 1 ? &mark.name : column == 2 ? &mark.start_text : &mark.end_text;
    look.font.draw_text(canvas, look.colour, *text, at + BorderMin, cell - BorderMin - BorderMax,
                        skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

void RangeGrid::rows_changed() {
    set_rect(position, size);
    invalidate();
}
