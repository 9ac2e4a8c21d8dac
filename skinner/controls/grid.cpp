/*
 * Lays out, paints and takes input for a grid of columns and rows inside an auto-scrolling panel.
 * GridPainter is the panel's content: it maps points to a region, column and row, paints the
 * header and the rows in view from the grid's column offsets, and passes presses and drags to the
 * selection strategy. ControlGrid reads the item looks, turns fixed and weighted column widths
 * into offsets in set_rect, sizes the scroll bars, applies pending_row and pending_column, and
 * places the one in-place editor over its cell. Ending an edit clears the edited cell before the
 * event is raised.
 */
#include "skinner/controls/grid.h"

#include <algorithm>
#include <limits>

#include "base/fatal_error.h"
#include "skinner/canvas.h"

namespace skinner {

namespace {

// Layout sums in 64 bits, kept inside 32: many rows times their height must not wrap.
int32_t fit(int64_t v) {
    // Example: 3,000,000 rows of height 1,000 sum to 3e9, which comes back as 2147483647 instead
    // of a negative wrapped value.
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- the painter ---------------------------------------------------------------------

GridPainter::GridPainter(ControlGrid* grid_, Container* parent_)
    : Control(parent_, u"", MODE_NO_KIND), grid(grid_) {}

void GridPainter::reload_skin() {
    Control::reload_skin();
}

// The grid itself serves as the selection strategy that taps and drags are handed to.
GridSelectionStrategy& GridPainter::strategy() {
    return *grid;
}

// Every row takes row 0's height. While that height is zero or below, the input handlers ignore
// pointer events.
bool GridPainter::has_row_geometry() {
    return grid->get_row_height(0) > 0;
}

// 0 is the header, 1 the rows area, and 2 anything above or below the painter. Only the vertical
// position counts. Example: with header 30, y 10 gives 0, y 50 gives 1 and y -1 gives 2.
int32_t GridPainter::region_at(const Point& p) {
    int64_t y = int64_t(p.y) - position.y;
    if (y < 0 || y >= size.y) return 2;
    return y < grid->get_header_height() ? 0 : 1;
}

// The scroll position is added, and columns are half-open [offsets[c], offsets[c+1]). Example:
// offsets {0,100,250}, scroll 40 and x 70 give content x 110, so column 1 with offset.x 10. Left
// of the painter or past the last column gives -1.
int32_t GridPainter::column_at(const Point& p, Point& offset) {
    int64_t x = int64_t(p.x) - position.x;
    if (x < 0) return -1;
    int64_t content_x = x + grid->get_horizontal_position();
    const std::vector<int32_t>& offsets = grid->column_offsets;
    for (size_t c = 0; c + 1 < offsets.size(); ++c) {
        if (offsets[c] <= content_x && content_x < offsets[c + 1]) {
            offset.x = fit(content_x - offsets[c]);
            return int32_t(c);
        }
    }
    return -1;
}

// Returns the row count (one past the last row) when rows have no height or the point lies below
// the last row. Example: header 30, row height 40, first row 5, height 190 make the last row 8. y
// 100 gives row 6 with offset.y 30. A point in the header maps to row 5 with offset.y -20.
int32_t GridPainter::row_at(const Point& p, Point& offset) {
    int32_t rows = grid->get_row_count();
    int32_t row_height = grid->get_row_height(0);
    if (row_height <= 0) return rows;
    int32_t header = grid->get_header_height();
    int64_t first = grid->get_first_row();
    int64_t y = int64_t(p.y) - position.y;
    // The -1 stops a row whose top lies exactly on the bottom edge from counting as touched.
    int64_t last = first + (int64_t(size.y) - header - 1) / row_height;
    if (last <= 0) last = 0;
    int64_t r = y < header ? first : first + (y - header) / row_height;
    r = std::min(r, last);
    if (r >= rows) return rows;
    offset.y = fit(y - (r - first) * row_height - header);
    return int32_t(r);
}

// Headers are drawn at the painter's top, shifted left by the horizontal scroll. Rows follow below
// the header from the first row until y passes the painter's height, all inside the painter's
// clip.
void GridPainter::paint(Canvas& canvas, const Point&, const Point&) {
    canvas.set_clip(position, size);
    int32_t rows = grid->get_row_count();
    int32_t row_height = grid->get_row_height(0);
    int32_t header = grid->get_header_height();
    int64_t hpos = grid->get_horizontal_position();
    // Only the columns of the last layout: the count may have changed since.
    const std::vector<int32_t> offsets = grid->column_offsets;
    size_t columns = offsets.empty() ? 0 : offsets.size() - 1;
    for (size_t c = 0; c < columns; ++c)
        grid->paint_header(int32_t(c), canvas, Point{fit(position.x + offsets[c] - hpos), position.y},
                           Point{fit(int64_t(offsets[c + 1]) - offsets[c]), header});
    // With no row height, only the header is painted.
    if (row_height > 0) {
        int64_t y = header;
        for (int32_t row = grid->get_first_row(); row < rows && y < size.y; ++row) {
            for (size_t c = 0; c < columns; ++c) {
                int32_t column = int32_t(c);
                grid->paint_cell(column, row, canvas, Point{fit(position.x + offsets[c] - hpos), fit(position.y + y)},
                                 Point{fit(int64_t(offsets[c + 1]) - offsets[c]), row_height},
                                 grid->is_selected(column, row), grid->is_highlighted(column, row));
            }
            y += row_height;
        }
    }
    canvas.reset_clip();
}

// The highlight follows the pointer only over the rows area; anywhere else it is cleared with -1,
// -1.
void GridPainter::highlight_at(const Point& p) {
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    if (region_at(p) == 1)
        grid->set_highlight(column, row);
    else
        grid->set_highlight(-1, -1);
}

void GridPainter::on_mouse_move(const Point& p) {
    if (!has_row_geometry()) return;
    highlight_at(p);
    // Drags reach the strategy only while the press began in the rows area; tap-up sets tap_region
    // back to 2.
    if (tap_region != 1) return;
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    strategy().on_drag(column, row, offset, p, *this);
}

void GridPainter::on_mouse_leave() {
    grid->set_highlight(-1, -1);
}

void GridPainter::on_pointer_event(const Point& p, int32_t steps) {
    if (!has_row_geometry()) return;
    // Each wheel step moves three rows, positive steps towards the top. Example: first row 10 with
    // 2 steps asks for position 4. The highlight is redone because a different row now lies under
    // the pointer.
    grid->get_vertical_bar().set_position(fit(int64_t(grid->get_first_row()) - 3 * int64_t(steps)));
    highlight_at(p);
}

void GridPainter::on_tap_down(const Point& p, bool double_tap) {
    if (!has_row_geometry()) return;
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    // The expander test comes before the region test. An expander tap goes to on_expander_tap and
    // does not set tap_region.
    if (column == 0 && offset.x < grid->get_expander_width(row)) {
        grid->on_expander_tap(GridCellEvent{0, row, offset, p, double_tap});
        return;
    }
    tap_region = region_at(p);
    if (tap_region == 1) strategy().on_tap_down(column, row, offset, p, *this);
}

void GridPainter::on_tap_up(const Point& p, bool double_tap) {
    if (!has_row_geometry()) return;
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    int32_t region = region_at(p);
    // tap_region is read and reset before any event is raised. A header click needs both press and
    // release in the header. The strategy hears every release of a press in the rows area, but a
    // cell click is raised only if the release is also there.
    int32_t pressed_in = tap_region;
    tap_region = 2;
    if (pressed_in == 0 && region == 0) grid->raise_header_click(GridHeaderEvent{column, offset, p, double_tap});
    if (pressed_in == 1) {
        strategy().on_tap_up(column, row, offset, p, *this);
        if (region == 1) grid->raise_cell_click(GridCellEvent{column, row, offset, p, double_tap});
    }
}

void GridPainter::on_context_down(const Point& p, bool) {
    if (!has_row_geometry()) return;
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    if (column == 0 && offset.x < grid->get_expander_width(row)) return;
    if (region_at(p) != 1) return;
    // hold records that the press reached the strategy; a context release without it is ignored.
    hold = true;
    strategy().on_context_down(column, row, *this);
}

void GridPainter::on_context_up(const Point& p, bool double_tap) {
    if (!hold) return;
    hold = false;
    Point offset;
    int32_t column = column_at(p, offset);
    int32_t row = row_at(p, offset);
    strategy().on_context_up(column, row, *this);
    // The region of the release, not of the press, decides whether a header or a cell context
    // event is raised.
    int32_t region = region_at(p);
    if (region == 0)
        grid->raise_header_context(GridHeaderEvent{column, offset, p, double_tap});
    else if (region == 1)
        grid->raise_cell_context(GridCellEvent{column, row, offset, p, double_tap});
}

// ---- the grid ------------------------------------------------------------------------

ControlGrid::ControlGrid(Container* parent_, std::u16string_view name_or_kind, int32_t mode_)
    : ControlPanelAutoScroll(parent_, name_or_kind, mode_), painter(this, &panel_container) {}

ControlGrid::~ControlGrid() = default;

void ControlGrid::reload_skin() {
    ControlPanelAutoScroll::reload_skin();
    // The cell margins are the BorderMin / BorderMax the panel has just read.
    ItemHeight = get_scaled_int(u"ItemHeight", 40);
    ItemNormal.load(*this, u"ItemNormal", nullptr);
    ItemSelection.load(*this, u"ItemSelection", &ItemNormal);
    ItemHighlight.load(*this, u"ItemHighlight", &ItemNormal);
    ItemSelectionHighlight.load(*this, u"ItemSelectionHighlight", &ItemSelection);
    HeaderNormal.load(*this, u"HeaderNormal", &ItemNormal);
    Normal = get_picture(u"Normal", Picture());
    Highlighted = get_picture(u"Highlighted", Normal);
    Disabled = get_picture(u"Disabled", Normal);
    painter.set_gestures(gestures);
}

const Look& ControlGrid::get_item_look(bool selected, bool highlighted) const {
    if (selected && highlighted) return ItemSelectionHighlight;
    if (selected) return ItemSelection;
    if (highlighted) return ItemHighlight;
    return ItemNormal;
}

void ControlGrid::selection_changed() {
    // Listeners hear of the change before the repaint is requested.
    on_selection_changed(this);
    invalidate();
}

void ControlGrid::on_scroll(Control* sender) {
    if (sender == &vertical_bar || sender == &horizontal_bar) invalidate();
}

const Picture& ControlGrid::current_background() const {
    if (!is_enabled()) return Disabled;
    if (is_hover()) return Highlighted;
    return Normal;
}

void ControlGrid::paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    current_background().draw(canvas, position, size);
    ControlPanel::paint(canvas, dirty_position, dirty_size);
}

bool ControlGrid::hit_test(const Point& p) {
    // A point over any child of the panel's container hits; otherwise the background picture's
    // transparency decides.
    if (panel_container.hit_control(p)) return true;
    return !current_background().is_transparent_at(p, position, size);
}

void ControlGrid::on_kill_focus() {
    invalidate();
    // Losing focus accepts the running edit; disabling the grid cancels it.
    end_inplace_edit(true);
}

void ControlGrid::on_enabled_changed(bool e) {
    ControlPanel::on_enabled_changed(e);
    if (!e) end_inplace_edit(false);
}

void ControlGrid::end_edit_outside(const Point& p) {
    if (editor && !editor->hit_test(p)) end_inplace_edit(true);
}

void ControlGrid::on_tap_down(const Point& p, bool double_tap) {
    ControlPanel::on_tap_down(p, double_tap);
    end_edit_outside(p);
}

void ControlGrid::on_context_down(const Point& p, bool double_tap) {
    ControlPanel::on_context_down(p, double_tap);
    end_edit_outside(p);
}

void ControlGrid::on_secondary_down(const Point& p, bool double_tap) {
    ControlPanel::on_secondary_down(p, double_tap);
    end_edit_outside(p);
}

// While editing, Escape cancels, Enter accepts, and other keys go to the panel and so to the
// editor. Without an editor, Apps is swallowed, and a repaint follows only when on_key handles the
// key.
bool ControlGrid::on_key_down(Key key) {
    if (editor) {
        if (key == KEY_ESCAPE) {
            end_inplace_edit(false);
            return true;
        }
        if (key == KEY_ENTER) {
            end_inplace_edit(true);
            return true;
        }
        return ControlPanel::on_key_down(key);
    }
    if (key == KEY_APPS) return true;
    if (!on_key(key)) return false;
    invalidate();
    return true;
}

bool ControlGrid::on_key_up(Key key) {
    return editor ? ControlPanel::on_key_up(key) : false;
}

void ControlGrid::start_inplace_edit(Control* new_editor, int32_t column, int32_t row) {
    // Any running edit is accepted first, so a null editor or an out-of-range column still ends
    // the old edit. An editor that is not a child of the panel container stops the program.
    end_inplace_edit(true);
    if (!new_editor) return;
    if (new_editor->get_parent() != &panel_container)
        liba::fatal_error(u"ControlGrid::start_inplace_edit",
                          u"inplace_control->get_container() != get_panel_container()");
    // The layout would read the column offsets past their end.
    if (column < 0 || column >= get_column_count()) return;
    editor = new_editor;
    edit_column = column;
    edit_row = row;
    // The z order lifts the editor, and the focus lets it receive keys. It stays hidden until
    // set_rect gives it its cell's rectangle.
    editor->set_z_order(1);
    editor->take_focus();
    invalidate();
}

void ControlGrid::end_inplace_edit(bool accepted) {
    if (!editor) return;
    // The editor is hidden and the panel's focus cleared before the event, so a listener never
    // meets the old editor still active.
    editor->set_visible(false);
    panel_container.set_focus(nullptr);
    GridEditEvent event{edit_column, edit_row, accepted};
    edit_column = -1;
    edit_row = -1;
    editor = nullptr;
    // A listener may start the next edit from here.
    raise_inplace_edit_end(event);
    invalidate();
}

// Widths of 0 or more are fixed pixels; negative widths are weights sharing the room left over.
// Example: room 400 with widths {100, -1, -3} gives free 300, 300*-1/-4 = 75 for column 1 and the
// remaining 225 for column 2. The offsets are {0,100,175,400}.
bool ControlGrid::set_rect(const Point& new_position, const Point& new_size) {
    bool changed = store_rect(new_position, new_size);
    int32_t rows = get_row_count();
    int32_t columns = std::max(get_column_count(), 0);
    int32_t row_height = get_row_height(0);
    int32_t header = get_header_height();

    std::vector<int32_t> widths(size_t(columns), 0);
    int64_t fixed = 0;
    int64_t weights = 0;
    int32_t last_weighted = -1;
    for (int32_t c = 0; c < columns; ++c) {
        widths[size_t(c)] = get_column_width(c);
        if (widths[size_t(c)] >= 0) {
            fixed += widths[size_t(c)];
        } else {
            weights += widths[size_t(c)];
            last_weighted = c;
        }
    }

    // The painter's content size counts only the fixed widths, plus the header and every row. The
    // painter's size read after this is the room the weighted columns share.
    layout_content(painter, Point{fit(fixed), fit(int64_t(header) + int64_t(row_height) * rows)});

    const Point& area = painter.get_size();
    column_offsets.assign(size_t(columns) + 1, 0);
    // When the fixed widths exceed the room, weighted columns get zero width instead of a negative
    // one.
    int64_t free = std::max<int64_t>(int64_t(area.x) - fixed, 0);
    int64_t rest = free;
    int64_t total = 0;
    for (int32_t c = 0; c < columns; ++c) {
        int64_t w = widths[size_t(c)];
        if (w >= 0) {
            total += w;
        } else if (c == last_weighted) {
            total += rest;  // the rounding remainder goes to the last weighted column
        } else {
            int64_t amount = free * w / weights;
            total += amount;
            rest -= amount;
        }
        column_offsets[size_t(c) + 1] = fit(total);
    }

    // The earlier row count, read from the bar's maximum, tells below whether rows were removed.
    const int32_t rows_before = vertical_bar.get_max();
    if (row_height > 0) {
        // The vertical bar counts whole rows and the horizontal bar counts pixels.
        vertical_bar.set_range(0, rows);
        vertical_bar.set_page(fit((int64_t(area.y) - header) / row_height));
        horizontal_bar.set_range(0, column_offsets.back());
        horizontal_bar.set_page(area.x);
    }
    place_scroll_bars();

    // The edited cell comes into view first and the editor is placed after that
    // scroll, so it lies over its own row however far the layout scrolled.
    const bool editing = editor && edit_column >= 0 && edit_column < columns;
    if (editing) {
        request_column_visible(edit_column);
        request_row_visible(edit_row);
    }
    const int32_t first_before = get_first_row();
    const int32_t hpos_before = get_horizontal_position();
    // The rows the view touches, the one shown in part among them.
    const int64_t page = std::max(vertical_bar.get_page(), 1);
    const int64_t view = std::max<int64_t>(int64_t(area.y) - header, 0);
    const int64_t touched = row_height > 0 ? (view + row_height - 1) / row_height : 0;
    // Example: if rows fall from 20 to 8 with 5 touched and the first row at 10, the first row
    // moves to 3.
    if (row_height > 0 && rows < rows_before) {
        // Rows that went leave no empty strip below the last row while rows
        // above it are hidden: they move down into it.
        const int64_t last_first = std::max<int64_t>(int64_t(rows) - touched, 0);
        if (first_before > last_first) vertical_bar.set_position(fit(last_first));
    }
    if (pending_row != -1 && row_height > 0) {
        // Rows scroll whole, so a row shown in part stays where it is: bringing
        // it in whole would move every row by more than the part that is hidden,
        // under a finger about to tap. And the list never scrolls down so far that
        // an empty strip shows below its last row while rows above are hidden.
        // Only the edited row comes in whole, as its editor needs all of it.
        const int64_t first = get_first_row();
        const int64_t touched_here = editing ? page : touched;
        // Example: first 0, page 4, touched 5, 20 rows. Pending row 7 lies past the touched rows,
        // so the position becomes min(7-4+1, 15) = 4. While editing only whole rows count: pending
        // row 4 at first 0 moves the view to 1.
        if (pending_row < first) {
            vertical_bar.set_position(pending_row);
        } else if (pending_row >= first + touched_here) {
            const int64_t last_first = editing ? pending_row : std::max<int64_t>(first, int64_t(rows) - touched);
            vertical_bar.set_position(fit(std::min<int64_t>(pending_row - page + 1, last_first)));
        }
    }
    pending_row = -1;
    if (pending_column != -1) {
        // Only a column of this layout: the count may have changed since the request.
        if (pending_column >= 0 && pending_column < columns) {
            int64_t x = column_offsets[size_t(pending_column)];
            int64_t w = column_offsets[size_t(pending_column) + 1] - x;
            int64_t hpos = get_horizontal_position();
            // The right edge is brought in first, then the left. For a column wider than the
            // painter, the second step decides.
            if (area.x < x + w - hpos) horizontal_bar.set_position(fit(x + w - area.x));
            hpos = get_horizontal_position();
            // A column wider than the painter ends with its left edge visible.
            if (x - hpos < 0) horizontal_bar.set_position(fit(x));
        }
        pending_column = -1;
    }
    // The bars' thumbs were placed for the positions before the scroll.
    if (get_first_row() != first_before || get_horizontal_position() != hpos_before) place_scroll_bars();
    const Point& origin = painter.get_position();
    // The editor's rectangle uses the positions after scrolling and is cut at the painter's right
    // and bottom edges. Example: a column 0–300 with room 200 and scroll 0 gives an editor 200
    // wide.
    if (editing) {
        int64_t first = get_first_row();
        int64_t hpos = get_horizontal_position();
        int64_t left = column_offsets[size_t(edit_column)];
        int64_t top = int64_t(header) + int64_t(row_height) * (int64_t(edit_row) - first);
        int64_t width = std::min<int64_t>(column_offsets[size_t(edit_column) + 1] - left, area.x + hpos - left);
        int64_t height = std::min<int64_t>(row_height, area.y - top);
        editor->set_rect(Point{fit(left + origin.x - hpos), fit(origin.y + top)},
                         Point{fit(std::max<int64_t>(width, 0)), fit(std::max<int64_t>(height, 0))});
        editor->set_visible(true);
    }
    return changed;
}

}  // namespace skinner
