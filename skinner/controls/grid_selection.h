// What being selected means in a grid, kept apart from the grid itself.
//
// GridSelectionStrategy is an interface that both the grid and the strategy classes
// derive from virtually, so a concrete grid (ControlGrid + a row source + one
// strategy) has exactly one copy of it. The row source answers the counts; the
// strategy answers selection and highlight state and turns pointer and key input
// into selection changes; the grid repaints on change and brings rows and columns
// into view. Notifications (selection_changed) come only when the selection really
// changed. Interface thread only.
#pragma once

#include <cstdint>
#include <set>

#include "skinner/key.h"
#include "skinner/point.h"

namespace skinner {

class GridPainter;

class GridSelectionStrategy {
  public:
    virtual ~GridSelectionStrategy() = default;

    // ---- the row source ----
    virtual int32_t get_row_count() = 0;
    virtual int32_t get_column_count() = 0;

    // ---- the strategy ----
    virtual bool is_selected(int32_t column, int32_t row) = 0;
    virtual void on_tap_down(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                             GridPainter& painter) = 0;
    virtual void on_drag(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                         GridPainter& painter) = 0;
    virtual void on_tap_up(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                           GridPainter& painter) = 0;
    // Tap-and-hold.
    virtual void on_context_down(int32_t column, int32_t row, GridPainter& painter) = 0;
    virtual void on_context_up(int32_t column, int32_t row, GridPainter& painter) = 0;
    // Rows after + 1 ... after + count are new / gone.
    virtual void on_rows_inserted(int32_t, int32_t) {}
    virtual void on_rows_removed(int32_t, int32_t) {}
    virtual void set_highlight(int32_t column, int32_t row) = 0;
    virtual bool is_highlighted(int32_t column, int32_t row) = 0;
    virtual int32_t get_highlight_column() = 0;
    virtual int32_t get_highlight_row() = 0;
    // True when the key was handled; false lets the grid's container move the focus.
    virtual bool on_key(Key key) = 0;

    // ---- the grid ----
    virtual void selection_changed() = 0;
    virtual void highlight_changed() = 0;
    // Brought into view at the grid's next layout.
    virtual void request_column_visible(int32_t column) = 0;
    virtual void request_row_visible(int32_t row) = 0;
};

// Holds the highlighted cell (the one under the pointer); -1 when none.
class GridSelectionStrategyWithHighlight : public virtual GridSelectionStrategy {
  public:
    // Stores both; a change repaints the grid.
    void set_highlight(int32_t column, int32_t row) override;
    int32_t get_highlight_column() override { return highlight_column; }
    int32_t get_highlight_row() override { return highlight_row; }

  protected:
    int32_t highlight_row = -1;
    int32_t highlight_column = -1;
};

// One selected row (-1 = none). A tap, drag or hold selects the row under the
// pointer; Up, Down, PageUp, PageDown (one row each), Home and End move it.
class GridSelectionStrategySingleRow : public GridSelectionStrategyWithHighlight {
  public:
    bool is_selected(int32_t, int32_t row) override { return row == selected_row; }
    bool is_highlighted(int32_t, int32_t row) override { return row == highlight_row; }
    void on_tap_down(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                     GridPainter& painter) override;
    void on_drag(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                 GridPainter& painter) override;
    void on_tap_up(int32_t, int32_t, const Point&, const Point&, GridPainter&) override {}
    void on_context_down(int32_t column, int32_t row, GridPainter& painter) override;
    void on_context_up(int32_t, int32_t, GridPainter&) override {}
    void on_rows_inserted(int32_t after, int32_t count) override;
    void on_rows_removed(int32_t after, int32_t count) override;
    bool on_key(Key key) override;

    // Stores the row without any range check; notifies when it differs.
    void set_selected_row(int32_t row);
    int32_t get_selected_row() const { return selected_row; }

  protected:
    int32_t selected_row = -1;

  private:
    void select_in_range(int32_t row);
};

// One selected column (-1 = none); Left, Right, Home and End move it and are always
// handled, also at either end.
class GridSelectionStrategySingleColumn : public GridSelectionStrategyWithHighlight {
  public:
    bool is_selected(int32_t column, int32_t) override { return column == selected_column; }
    bool is_highlighted(int32_t column, int32_t) override { return column == highlight_column; }
    void on_tap_down(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                     GridPainter& painter) override;
    void on_drag(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                 GridPainter& painter) override;
    void on_tap_up(int32_t, int32_t, const Point&, const Point&, GridPainter&) override {}
    void on_context_down(int32_t column, int32_t row, GridPainter& painter) override;
    void on_context_up(int32_t, int32_t, GridPainter&) override {}
    bool on_key(Key key) override;

    // Stores the column without any range check; notifies when it differs.
    void set_selected_column(int32_t column);
    int32_t get_selected_column() const { return selected_column; }

  protected:
    int32_t selected_column = -1;

  private:
    void select_in_range(int32_t column);
};

// A set of selected rows; the pointer and key conventions are left to subclasses.
class GridSelectionStrategyMultiRowBase : public GridSelectionStrategyWithHighlight {
  public:
    bool is_selected(int32_t, int32_t row) override { return is_row_selected(row); }
    bool is_highlighted(int32_t, int32_t row) override { return row == highlight_row; }
    void on_rows_inserted(int32_t after, int32_t count) override;
    void on_rows_removed(int32_t after, int32_t count) override;

    const std::set<int32_t>& get_selected_rows() const { return selected_rows; }
    bool is_row_selected(int32_t row) const { return selected_rows.count(row) != 0; }
    // Empties a non-empty set and notifies.
    void clear_selection();
    // Adds or removes an existing row; notifies when the set changed.
    void set_row_selected(int32_t row, bool selected);
    // Exactly {row} (nothing for a row that does not exist); notifies on a change.
    void select_only_row(int32_t row);
    // Rows from ... to, clamped to the rows; a selection already inside the span
    // stays and is extended, any other is replaced. From > to clears.
    void select_rows(int32_t from, int32_t to);

  protected:
    std::set<int32_t> selected_rows;
};

// The set driven by the handheld's conventions: a tap selects one row and anchors
// there, a drag selects from the anchor to the row under the pointer, a hold on a
// selected row keeps the whole selection. Up and Down (and PageUp, PageDown) select
// the row before the first or after the last selected one.
class GridSelectionStrategyMultiRowCE : public GridSelectionStrategyMultiRowBase {
  public:
    void on_tap_down(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                     GridPainter& painter) override;
    void on_drag(int32_t column, int32_t row, const Point& offset, const Point& pointer,
                 GridPainter& painter) override;
    void on_tap_up(int32_t, int32_t, const Point&, const Point&, GridPainter&) override {}
    void on_context_down(int32_t column, int32_t row, GridPainter& painter) override;
    void on_context_up(int32_t, int32_t, GridPainter&) override {}
    bool on_key(Key key) override;

    int32_t get_anchor_row() const { return anchor_row; }

  protected:
    int32_t anchor_row = -1;
};

}  // namespace skinner
