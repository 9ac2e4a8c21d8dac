// The framework's table view: rows of equal height, columns of fixed or weighted
// widths, an optional header row, scrolling through the auto-scroll panel's bars,
// item looks for the four combinations of selected and highlighted, and an in-place
// editor laid over one cell.
//
// What is selected, and how pointer and keys change that, is not decided here: the
// grid derives virtually from GridSelectionStrategy and a concrete grid combines it
// with a row source and one strategy. The cells are drawn and hit by a child, the
// painter, which fills the content area and turns pointer input into strategy calls
// and grid events (sender: the grid). The vertical bar's position is the first
// visible row, the horizontal bar's the content's pixel offset. Rows and columns
// asked into view (keys, the editor) come into view at the next layout.
//
// The editor belongs to the grid's user and must live in the grid's panel container;
// the grid only places, shows, focuses and hides it. An edit ends accepted on Enter,
// on a tap, hold or secondary press outside the editor, on loss of focus and when a
// new edit starts; it ends not accepted on Escape and when the grid is disabled.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skinner/colour.h"
#include "skinner/controls/button.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/panel_auto_scroll.h"
#include "skinner/font.h"
#include "skinner/listener.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlGrid;

// The child of a grid that draws and hits its cells. Pointer positions map to a
// column (-1 outside the columns), a row (the row count below the last row) and a
// region (0 header, 1 cells, 2 outside). It takes no text or keys.
class GridPainter : public Control {
  public:
    GridPainter(ControlGrid* grid, Container* parent);

    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    void on_mouse_move(const Point& p) override;
    void on_mouse_leave() override;
    // Wheel-like steps move three rows each (negative steps move down).
    void on_pointer_event(const Point& p, int32_t steps) override;
    void on_tap_down(const Point& p, bool double_tap) override;
    void on_tap_up(const Point& p, bool double_tap) override;
    void on_context_down(const Point& p, bool double_tap) override;
    void on_context_up(const Point& p, bool double_tap) override;
    void reload_skin() override;

    // 0 header, 1 cells, 2 above or below the painter; x is not considered.
    int32_t region_at(const Point& p);
    // The column under the point and the point's x inside it; -1 (offset untouched)
    // when no column is there.
    int32_t column_at(const Point& p, Point& offset);
    // The row under the point and the point's y inside it; the row count (offset
    // untouched) when no row is there, and always for a row height of 0 or less.
    int32_t row_at(const Point& p, Point& offset);

    int32_t get_tap_region() const { return tap_region; }
    // Copied from the grid at its every reload.
    void set_gestures(bool g) { gestures = g; }

  private:
    ControlGrid* grid;
    int32_t tap_region = 2;
    bool hold = false;

    // Rows need a positive height: without one no point maps to a row and the
    // pointer does nothing.
    bool has_row_geometry();
    // The grid as its strategy (the control's pointer operations share the names).
    GridSelectionStrategy& strategy();
    void highlight_at(const Point& p);
};

class ControlGrid : public ControlPanelAutoScroll, public virtual GridSelectionStrategy {
  public:
    using Painter = GridPainter;

    ControlGrid(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlGrid() override;

    // ---- what a concrete grid answers ----
    virtual int32_t get_row_height(int32_t) { return ItemHeight; }
    // 0: no header row.
    virtual int32_t get_header_height() { return 0; }
    // A width >= 0 is fixed pixels; a negative one is a weight: the weighted columns
    // share what the fixed ones leave, in proportion.
    virtual int32_t get_column_width(int32_t) { return -1; }
    virtual void paint_cell(int32_t column, int32_t row, Canvas& canvas, const Point& position, const Point& size,
                            bool selected, bool highlighted) = 0;
    virtual void paint_header(int32_t, Canvas&, const Point&, const Point&) {}
    virtual void raise_cell_click(const GridCellEvent& event) { on_cell_click(this, event); }
    virtual bool reserved_grid_1() { return false; }
    virtual void raise_cell_context(const GridCellEvent& event) { on_cell_context(this, event); }
    virtual bool reserved_grid_2() { return false; }
    virtual void raise_header_click(const GridHeaderEvent& event) { on_header_click(this, event); }
    virtual void raise_header_context(const GridHeaderEvent& event) { on_header_context(this, event); }
    virtual void raise_inplace_edit_end(const GridEditEvent& event) { on_inplace_edit_end(this, event); }
    virtual bool reserved_grid_3() { return false; }
    // Trees toggle a node here.
    virtual void on_expander_tap(const GridCellEvent&) {}
    virtual int32_t get_expander_width(int32_t) { return 0; }

    // ---- the grid's side of the selection interface ----
    // Raises on_selection_changed (sender: the grid) and repaints.
    void selection_changed() override;
    void highlight_changed() override { invalidate(); }
    void request_column_visible(int32_t column) override { pending_column = column; }
    // Applied by the next layout: a row hidden above comes in at the top, one hidden
    // below at the bottom, never leaving an empty strip below the last row while
    // rows above are hidden; a row shown in part stays (the edited row comes in whole).
    void request_row_visible(int32_t row) override { pending_row = row; }

    // ---- control operations ----
    void on_kill_focus() override;
    void on_enabled_changed(bool e) override;
    // The background by state, then the panel (painter, bars, editor, focus picture).
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // Over a child, or over an opaque point of the background picture.
    bool hit_test(const Point& p) override;
    void on_tap_down(const Point& p, bool double_tap) override;
    void on_context_down(const Point& p, bool double_tap) override;
    void on_secondary_down(const Point& p, bool double_tap) override;
    // With an editor: Escape and Enter end the edit, other keys go to the editor.
    // Without: Apps is consumed, the rest goes to the strategy.
    bool on_key_down(Key key) override;
    bool on_key_up(Key key) override;
    // Lays out the bars, the painter and the column offsets, brings the pending row
    // and column (the edited cell's among them) into view, then places the editor.
    // With fewer rows than at the last layout, the rows move down into what would
    // be an empty strip below the last row while rows above it are hidden.
    bool set_rect(const Point& position, const Point& size) override;
    void reload_skin() override;
    // Only the grid's own bars repaint it; other senders are ignored.
    void on_scroll(Control* sender) override;

    // Ends a running edit (accepted) and lays `editor`, a control of this grid's
    // panel container, over the cell at the next layout. A column outside the current
    // columns starts nothing. An editor from another container ends the program.
    void start_inplace_edit(Control* editor, int32_t column, int32_t row);
    // Hides the editor, drops the focus inside and raises on_inplace_edit_end; a
    // listener may start a new edit from there. Nothing without an edit.
    void end_inplace_edit(bool accepted);

    const Look& get_item_look(bool selected, bool highlighted) const;
    const Look& get_header_look() const { return HeaderNormal; }

    GridPainter& get_painter() { return painter; }
    Control* get_editor() const { return editor; }
    int32_t get_edit_column() const { return edit_column; }
    int32_t get_edit_row() const { return edit_row; }
    int32_t get_item_height() const { return ItemHeight; }
    // The first visible row (the vertical bar's position).
    int32_t get_first_row() const { return vertical_bar.get_scroll_position(); }
    // Left edges of the columns in content pixels, one entry more than columns, as
    // of the last layout.
    const std::vector<int32_t>& get_column_offsets() const { return column_offsets; }

  protected:
    Picture Normal;
    Picture Highlighted;
    Picture Disabled;
    int32_t ItemHeight = 40;
    Control* editor = nullptr;
    std::vector<int32_t> column_offsets;
    int32_t edit_row = -1;
    int32_t edit_column = -1;
    int32_t pending_column = -1;
    int32_t pending_row = -1;
    Look ItemNormal;
    Look ItemSelection;
    Look ItemHighlight;
    Look ItemSelectionHighlight;
    Look HeaderNormal;
    GridPainter painter;

  private:
    const Picture& current_background() const;
    void end_edit_outside(const Point& p);

    friend class GridPainter;
};

}  // namespace skinner
