/*
 * Implements the string list: reload_skin reads the indent, and paint_cell draws one row's text
 * over the item look; the single-row selection list only passes its construction on to
 * ControlListString.
 */
#include "skinner/controls/list.h"

#include "skinner/canvas.h"

namespace skinner {

ControlListString::ControlListString(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlListGeneric(parent_, name_or_kind, mode_) {}

ControlListString::~ControlListString() = default;

void ControlListString::reload_skin() {
    // ControlListGeneric adds no reload of its own, so the grid's runs first.
    ControlGrid::reload_skin();
    Indent = get_scaled_int(u"Indent", 0);
}

void ControlListString::paint_cell(int32_t, int32_t row, Canvas& canvas, const Point& cell_position,
                                   const Point& cell_size, bool selected, bool highlighted) {
    // A row outside items draws nothing, not even the look's picture.
    if (row < 0 || size_t(row) >= items.size()) return;
    const Look& look = get_item_look(selected, highlighted);
    look.picture.draw(canvas, cell_position, cell_size);
    // The column index is unused because a list has one column; the text area is the cell shifted
    // right and narrowed by Indent.
    look.font.draw_text(canvas, look.colour, items[size_t(row)], cell_position + Point{Indent, 0},
                        cell_size - Point{Indent, 0}, HAlignment::LEFT, VAlignment::VCENTER);
}

ControlListStringSelectionStrategySingleRow::ControlListStringSelectionStrategySingleRow(
    Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlListString(parent_, name_or_kind, mode_) {}

ControlListStringSelectionStrategySingleRow::~ControlListStringSelectionStrategySingleRow() = default;

}  // namespace skinner
