// The bookmarks form's list of ranges: every bookmark starts a range that runs to the
// next bookmark by position (or to the end of the file). One row per range in four
// columns: a check box (the range is played), the bookmark's name, and the range's
// start and end times. Several rows can be selected (the handheld's conventions);
// the name is edited in place with the grid's own editor. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/control_edit_skinned.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/list.h"
#include "skinner/picture.h"

namespace audio {
class FileReader;
}

// The time of a range's start or end as minutes:seconds:hundredths, two digits each;
// from an hour on as hours "h" minutes:seconds (3725.5 s gives "1h02:05"). A negative
// or non-finite time shows as "00:00:00".
std::u16string format_range_time(double seconds);

// One row of the grid.
struct RangeMark {
    // Both times come from the reader's position-to-seconds conversion.
    RangeMark(int start, int length, std::u16string_view name, bool checked, audio::FileReader& reader);

    int start = 0;   // the bookmark's position, in the reader's position units
    int length = 0;  // in the same units
    std::u16string end_text;
    std::u16string start_text;
    std::u16string name;
    bool checked = false;  // the range is played
};

class RangeGrid : public skinner::ControlListGeneric<std::vector<RangeMark>>,
                  public skinner::GridSelectionStrategyMultiRowCE {
  public:
    // Reads the editor's kind ("EditKind"); the editor stays hidden until an edit starts.
    RangeGrid(skinner::Container* parent, std::u16string_view name_or_kind,
              int32_t mode = skinner::MODE_SKIN_KIND);
    ~RangeGrid() override;

    int32_t get_column_count() override { return 4; }
    // 0 "CheckBoxWidth", 2 "StartWidth", 3 "DurationWidth" (skin-scaled, 0 when the skin
    // has none); the name column takes what is left.
    int32_t get_column_width(int32_t column) override;
    // The item look's background; the check picture centred in a square of
    // "CheckBoxWidth" at the cell's origin, or the name, start or end text on one line.
    void paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                    const skinner::Point& size, bool selected, bool highlighted) override;
    // The grid's properties, the check pictures and the column widths.
    void reload_skin() override;

    // The rows (the list's items); after changing how many there are, call rows_changed.
    std::vector<RangeMark>& get_rows() { return items; }
    const std::vector<RangeMark>& get_rows() const { return items; }
    // Lays the grid out for the rows it now has and repaints it.
    void rows_changed();
    skinner::ControlEditSkinned& get_inplace_editor() { return inplace_editor; }

  protected:
    skinner::ControlEditSkinned inplace_editor;
    skinner::Picture CheckEnabled;
    skinner::Picture CheckDisabled;
    int32_t CheckBoxWidth = 0;
    int32_t StartWidth = 0;
    int32_t DurationWidth = 0;
};
