// Lists: one-column grids whose rows are the elements of a vector.
//
// ControlListGeneric<V> is the grid over a row vector V that its user fills and
// changes; the list does not watch the vector. A user that changes it tells the
// strategy where the selection has to follow (on_rows_inserted / on_rows_removed)
// and lays the grid out again; the row count is read afresh at every layout and
// paint. How a row looks is left to paint_cell. ControlListString draws wide texts
// over the item look's picture; ControlListStringSelectionStrategySingleRow is that
// list with one selected row, the list a form creates for a plain list of texts.
// Interface thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/grid.h"
#include "skinner/controls/grid_selection.h"

namespace skinner {

template <class V>
class ControlListGeneric : public ControlGrid {
  public:
    ControlListGeneric(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND)
        : ControlGrid(parent, name_or_kind, mode) {}

    // The number of elements at the moment of the call (no more than int32 holds).
    int32_t get_row_count() override {
        return int32_t(std::min<size_t>(items.size(), size_t(std::numeric_limits<int32_t>::max())));
    }
    int32_t get_column_count() override { return 1; }

    // The rows in display order, owned by the list and filled by its user.
    V items;
};

class ControlListString : public ControlListGeneric<std::vector<std::u16string>> {
  public:
    ControlListString(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlListString() override;

    // The item look's picture over the whole cell, then the row's text left-aligned
    // and vertically centred, `Indent` pixels in from the cell's left edge. Texts that
    // do not fit are clipped, never ended with an ellipsis.
    void paint_cell(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                    bool selected, bool highlighted) override;
    // The grid's properties, then the skin-scaled "Indent" (0 when absent).
    void reload_skin() override;

    int32_t get_indent() const { return Indent; }

  protected:
    int32_t Indent = 0;
};

class ControlListStringSelectionStrategySingleRow : public ControlListString, public GridSelectionStrategySingleRow {
  public:
    ControlListStringSelectionStrategySingleRow(Container* parent, std::u16string_view name_or_kind,
                                                int32_t mode = MODE_SKIN_KIND);
    ~ControlListStringSelectionStrategySingleRow() override;
};

}  // namespace skinner
