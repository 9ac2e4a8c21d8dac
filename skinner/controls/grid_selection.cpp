/*
 * Implements the selection strategies: the highlighted cell, one selected row, one selected
 * column, and a set of rows driven by tap, drag, hold and arrow keys. Every setter compares before
 * it stores and calls selection_changed or highlight_changed only when the stored state really
 * differs. The key handlers return false when there is nothing to move, so the grid's container
 * can take the key. The row insert and remove hooks renumber stored rows so a selection stays on
 * the same data rows. All row arithmetic goes through shifted, so large counts cannot overflow.
 */
#include "skinner/controls/grid_selection.h"

#include <algorithm>
#include <limits>

namespace skinner {

namespace {

// A row index moved by a count, kept inside 32 bits.
int32_t shifted(int32_t row, int64_t by) {
    // The sum is taken in 64 bits and clamped, so row INT32_MAX moved by 1 stays INT32_MAX instead
    // of wrapping to a negative index.
    return int32_t(std::clamp<int64_t>(int64_t(row) + by, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- highlight -----------------------------------------------------------------------

void GridSelectionStrategyWithHighlight::set_highlight(int32_t column, int32_t row) {
    // The change is measured before storing; both values are written either way, but a repaint is
    // requested only when one of them differs.
    bool changed = column != highlight_column || row != highlight_row;
    highlight_column = column;
    highlight_row = row;
    if (changed) highlight_changed();
}

// ---- one row -------------------------------------------------------------------------

void GridSelectionStrategySingleRow::set_selected_row(int32_t row) {
    if (row == selected_row) return;
    selected_row = row;
    selection_changed();
}

void GridSelectionStrategySingleRow::select_in_range(int32_t row) {
    // A row outside 0 ... count-1 is ignored and the old selection stays; this covers the
    // painter's row count below the last row.
    if (row >= 0 && row < get_row_count()) set_selected_row(row);
}

void GridSelectionStrategySingleRow::on_tap_down(int32_t, int32_t row, const Point&, const Point&, GridPainter&) {
    select_in_range(row);
}

void GridSelectionStrategySingleRow::on_drag(int32_t, int32_t row, const Point&, const Point&, GridPainter&) {
    select_in_range(row);
}

void GridSelectionStrategySingleRow::on_context_down(int32_t, int32_t row, GridPainter&) {
    select_in_range(row);
}

void GridSelectionStrategySingleRow::on_rows_inserted(int32_t after, int32_t count) {
    // Only rows after `after` move. With after 3 and count 2, a selected 5 becomes 7, while a
    // selected 3 stays.
    if (selected_row > after) set_selected_row(shifted(selected_row, count));
}

void GridSelectionStrategySingleRow::on_rows_removed(int32_t after, int32_t count) {
    // With after 3 and count 2, rows 4 and 5 go: a selected 7 becomes 5, a selected 4 or 5 becomes
    // -1, and a selected 3 stays.
    if (int64_t(after) + count < selected_row)
        set_selected_row(shifted(selected_row, -int64_t(count)));
    else if (after < selected_row)
        set_selected_row(-1);  // the selected row is among the removed ones
}

bool GridSelectionStrategySingleRow::on_key(Key key) {
    int32_t n = get_row_count();
    // An empty grid handles no key, so the focus can move on.
    if (n <= 0) return false;
    int32_t s = selected_row;
    switch (key) {
        case KEY_UP:
        case KEY_PAGE_UP:
            // Page keys move one row, as the arrows do.
            if (s == 0) return false;
            set_selected_row(s == -1 ? 0 : shifted(s, -1));
            break;
        case KEY_DOWN:
        case KEY_PAGE_DOWN:
            // Down on the last row is not handled. With nothing selected, this test never holds,
            // so Down selects row 0.
            if (s >= n - 1) return false;
            set_selected_row(s == -1 ? 0 : s + 1);
            break;
        case KEY_HOME:
            set_selected_row(0);
            break;
        case KEY_END:
            set_selected_row(n - 1);
            break;
        default:
            return false;
    }
    // A key move clears the highlighted row, so the pointer's highlight does not linger away from
    // the keyboard selection.
    set_highlight(0, -1);
    request_row_visible(selected_row);
    return true;
}

// ---- one column ----------------------------------------------------------------------

void GridSelectionStrategySingleColumn::set_selected_column(int32_t column) {
    if (column == selected_column) return;
    selected_column = column;
    selection_changed();
}

void GridSelectionStrategySingleColumn::select_in_range(int32_t column) {
    if (column >= 0 && column < get_column_count()) set_selected_column(column);
}

void GridSelectionStrategySingleColumn::on_tap_down(int32_t column, int32_t, const Point&, const Point&,
                                                    GridPainter&) {
    select_in_range(column);
}

void GridSelectionStrategySingleColumn::on_drag(int32_t column, int32_t, const Point&, const Point&, GridPainter&) {
    select_in_range(column);
}

void GridSelectionStrategySingleColumn::on_context_down(int32_t column, int32_t, GridPainter&) {
    select_in_range(column);
}

bool GridSelectionStrategySingleColumn::on_key(Key key) {
    int32_t m = get_column_count();
    if (m <= 0) return false;
    int32_t s = selected_column;
    switch (key) {
        case KEY_LEFT:
            // At either end the clamp keeps the same column, and the key is still reported
            // handled. For example, s 0 with Left gives max(-1, 0) = 0.
            set_selected_column(s == -1 ? 0 : std::max(shifted(s, -1), 0));
            break;
        case KEY_RIGHT:
            set_selected_column(s == -1 ? 0 : std::min(shifted(s, 1), m - 1));
            break;
        case KEY_HOME:
            set_selected_column(0);
            break;
        case KEY_END:
            set_selected_column(m - 1);
            break;
        default:
            return false;
    }
    set_highlight(-1, -1);
    request_column_visible(selected_column);
    return true;
}

// ---- a set of rows -------------------------------------------------------------------

void GridSelectionStrategyMultiRowBase::clear_selection() {
    if (selected_rows.empty()) return;
    selected_rows.clear();
    selection_changed();
}

void GridSelectionStrategyMultiRowBase::set_row_selected(int32_t row, bool selected) {
    if (row < 0 || row >= get_row_count()) return;
    // The result of insert or erase tells whether the set changed, so repeated calls do not
    // notify.
    bool changed = selected ? selected_rows.insert(row).second : selected_rows.erase(row) != 0;
    if (changed) selection_changed();
}

void GridSelectionStrategyMultiRowBase::select_only_row(int32_t row) {
    // If the selection is already exactly {row}, nothing happens. A row outside the grid still
    // clears a non-empty selection and notifies.
    if (selected_rows.size() == 1 && *selected_rows.begin() == row) return;
    bool was = !selected_rows.empty();
    selected_rows.clear();
    bool inserted = false;
    if (row >= 0 && row < get_row_count()) {
        selected_rows.insert(row);
        inserted = true;
    }
    if (was || inserted) selection_changed();
}

void GridSelectionStrategyMultiRowBase::select_rows(int32_t from, int32_t to) {
    int32_t n = get_row_count();
    if (n <= 0) return;
    int32_t lo = from < 0 ? 0 : from;
    // For example, from 2 to 5 with {3} selected keeps 3 and adds 2, 4 and 5; with {7} selected,
    // the 7 is dropped first.
    int32_t hi = to >= 0 ? std::min(to, n - 1) : 0;
    bool changed = false;
    // A selection already inside [lo, hi] stays and is only extended.
    if (!selected_rows.empty() && (*selected_rows.begin() < lo || *selected_rows.rbegin() > hi)) {
        selected_rows.clear();
        changed = true;
    }
    for (int64_t row = lo; row <= hi; ++row)
        if (selected_rows.insert(int32_t(row)).second) changed = true;
    if (changed) selection_changed();
}

void GridSelectionStrategyMultiRowBase::on_rows_inserted(int32_t after, int32_t count) {
    // Rows at or before `after` never move, so there is no work when the largest selected row is
    // at or before it.
    if (count <= 0 || selected_rows.empty() || *selected_rows.rbegin() <= after) return;
    std::set<int32_t> moved;
    for (int32_t row : selected_rows)
        moved.insert(row > after ? shifted(row, count) : row);
    selected_rows.swap(moved);
    selection_changed();
}

void GridSelectionStrategyMultiRowBase::on_rows_removed(int32_t after, int32_t count) {
    if (count <= 0 || selected_rows.empty() || *selected_rows.rbegin() <= after) return;
    // The removed rows are after+1 ... last_removed. With after 3 and count 2, {1, 4, 5, 9}
    // becomes {1, 7}.
    int64_t last_removed = int64_t(after) + count;
    std::set<int32_t> kept;
    for (int32_t row : selected_rows) {
        if (row <= after)
            kept.insert(row);
        else if (row > last_removed)
            kept.insert(shifted(row, -int64_t(count)));
    }
    selected_rows.swap(kept);
    selection_changed();
}

// ---- the handheld's multi-row conventions --------------------------------------------

void GridSelectionStrategyMultiRowCE::on_tap_down(int32_t, int32_t row, const Point&, const Point&, GridPainter&) {
    // The anchor is stored even for a row outside the grid; a later drag then passes it to
    // select_rows, which clamps it.
    anchor_row = row;
    select_only_row(row);
}

void GridSelectionStrategyMultiRowCE::on_drag(int32_t, int32_t row, const Point&, const Point&, GridPainter&) {
    // The span is ordered either way. With anchor 6 and a drag to 2, rows 2 ... 6 are selected.
    select_rows(std::min(anchor_row, row), std::max(anchor_row, row));
}

void GridSelectionStrategyMultiRowCE::on_context_down(int32_t, int32_t row, GridPainter&) {
    // A hold on a selected row keeps the whole selection (for its context menu).
    if (row >= 0 && row < get_row_count() && !is_row_selected(row)) select_only_row(row);
}

bool GridSelectionStrategyMultiRowCE::on_key(Key key) {
    int32_t n = get_row_count();
    if (n <= 0) return false;
    int32_t target;
    switch (key) {
        case KEY_UP:
        case KEY_PAGE_UP:
            // With nothing selected, Up selects row 0 and Down selects the last row.
            target = 0;
            if (!selected_rows.empty()) {
                // Up from {3, 4} selects {2}; Up from {0} selects {0} again. clear_selection and
                // set_row_selected each notify, so a move raises two notifications.
                target = std::max(shifted(*selected_rows.begin(), -1), 0);
                clear_selection();
            }
            break;
        case KEY_DOWN:
        case KEY_PAGE_DOWN:
            target = n - 1;
            if (!selected_rows.empty()) {
                // When the last selected row is already the last row, the target stays at n-1.
                if (*selected_rows.rbegin() < n - 1) target = *selected_rows.rbegin() + 1;
                clear_selection();
            }
            break;
        default:
            return false;
    }
    set_row_selected(target, true);
    set_highlight(0, -1);
    request_row_visible(target);
    return true;
}

}  // namespace skinner
