// Grid selection strategies: keys at and between the ends, the handheld's tap, drag
// and hold conventions for row sets, row insertion and removal, and notifications
// exactly when the selection changed.
#include <gtest/gtest.h>

#include <set>

#include "panel_fixture.h"

namespace {

using fw::Journal;
using fw::TestForm;
using fw::TestGrid;
using skinner::Key;
using skinner::Point;

class GridSelectionTest : public fw::FrameworkTest {
  protected:
    // The listener is given the events journal, so grid notifications land there apart from the
    // recording objects' journal.
    GridSelectionTest() : listener(&events) {}

    // Each call makes a fresh grid on one shared host form, created on the first call, so a test
    // may hold grids of several strategies at once. The grid needs reload_skin once its rows and
    // columns are set.
    template <class Strategy>
    std::unique_ptr<TestGrid<Strategy>> make_grid(int32_t rows, size_t columns = 1) {
        if (!form) form = std::make_unique<TestForm>(nullptr, props.get(), u"GridHost", &journal, &listener);
        auto grid = std::make_unique<TestGrid<Strategy>>(form.get(), u"ctlGrid");
        grid->rows = rows;
        // One width entry per column, so `columns` sets how many columns the column strategy can
        // pick from.
        grid->widths.assign(columns, -1);
        grid->reload_skin();
        return grid;
    }
    // The host form is dropped before the base tear-down resets the application. The test's grids
    // are already gone by then, as they are locals of the test body.
    void TearDown() override {
        form.reset();
        FrameworkTest::TearDown();
    }
    // Counts the selection notifications since the previous call and then empties the journal.
    // Calling it just before an action discards whatever setting up the case notified.
    int notifications() {
        int n = int(std::count(events.begin(), events.end(), "selection ctlGrid"));
        events.clear();
        return n;
    }

    Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
};

// One key case: the row or column selected before, the key, whether the strategy reports it
// handled, and the selection expected after. Minus one stands for no selection.
struct KeyCase {
    int32_t selected;  // before
    Key key;
    bool handled;
    int32_t after;
};

TEST_F(GridSelectionTest, SingleRowKeysStopAtTheEndsAndStartAtRowZero) {
    // With five rows, a page moves one row here (2 to 1 or 3). From no selection, both arrows land
    // on row 0 and End lands on row 4. Arrows past either end, and Left, are reported unhandled.
    const KeyCase cases[] = {
        {-1, skinner::KEY_DOWN, true, 0},      {-1, skinner::KEY_UP, true, 0},
        {0, skinner::KEY_UP, false, 0},        {4, skinner::KEY_DOWN, false, 4},
        {2, skinner::KEY_PAGE_UP, true, 1},    {2, skinner::KEY_PAGE_DOWN, true, 3},
        {2, skinner::KEY_HOME, true, 0},       {2, skinner::KEY_END, true, 4},
        {2, skinner::KEY_LEFT, false, 2},      {-1, skinner::KEY_END, true, 4},
    };
    auto grid = make_grid<skinner::GridSelectionStrategySingleRow>(5);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " key " + std::to_string(c.key));
        grid->set_selected_row(c.selected);
        // A highlight is set before every key, so that a handled key is seen to clear it.
        grid->set_highlight(0, 3);
        notifications();
        EXPECT_EQ(grid->strategy().on_key(c.key), c.handled);
        EXPECT_EQ(grid->get_selected_row(), c.after);
        // A notification is expected only when the selected row really moved, not for every
        // handled key.
        EXPECT_EQ(notifications(), c.after != c.selected ? 1 : 0);
        if (c.handled) {
            EXPECT_EQ(grid->get_highlight_row(), -1);
            EXPECT_EQ(grid->get_pending_row(), c.after);
        }
    }
    // With no rows, even Home is left unhandled.
    grid->rows = 0;
    EXPECT_FALSE(grid->strategy().on_key(skinner::KEY_HOME));
}

TEST_F(GridSelectionTest, SingleColumnKeysAreHandledAtBothEnds) {
    // Unlike the row strategy, arrows at an end are still reported handled. Right at column 2 of
    // three, and Left at 0, keep the selection. Up and Down belong to rows and go unhandled.
    const KeyCase cases[] = {
        {-1, skinner::KEY_LEFT, true, 0}, {-1, skinner::KEY_RIGHT, true, 0}, {0, skinner::KEY_LEFT, true, 0},
        {2, skinner::KEY_RIGHT, true, 2}, {1, skinner::KEY_HOME, true, 0},  {1, skinner::KEY_END, true, 2},
        {1, skinner::KEY_UP, false, 1},
    };
    auto grid = make_grid<skinner::GridSelectionStrategySingleColumn>(4, 3);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " key " + std::to_string(c.key));
        grid->set_selected_column(c.selected);
        grid->set_highlight(1, 1);
        notifications();
        EXPECT_EQ(grid->strategy().on_key(c.key), c.handled);
        EXPECT_EQ(grid->get_selected_column(), c.after);
        EXPECT_EQ(notifications(), c.after != c.selected ? 1 : 0);
        if (c.handled) {
            EXPECT_EQ(grid->get_highlight_column(), -1);
            EXPECT_EQ(grid->get_pending_column(), c.after);
        }
    }
    // Taps pick the column; one outside the columns changes nothing.
    grid->strategy().on_tap_down(1, 0, {}, {}, grid->get_painter());
    // Column 3 is past the three columns, so only the earlier tap at column 1 counts.
    grid->strategy().on_tap_down(3, 0, {}, {}, grid->get_painter());
    EXPECT_EQ(grid->get_selected_column(), 1);
}

TEST_F(GridSelectionTest, MultiRowTapDragAndHoldFollowTheHandheldsConventions) {
    using Rows = std::set<int32_t>;
    auto grid = make_grid<skinner::GridSelectionStrategyMultiRowCE>(8);
    skinner::GridSelectionStrategy& s = grid->strategy();
    auto& painter = grid->get_painter();

    // The tap at row 3 anchors the drag. Dragging to 1 selects 1 to 3, and then dragging to 5
    // selects 3 to 5, always from the anchor.
    s.on_tap_down(0, 3, {}, {}, painter);
    s.on_drag(0, 1, {}, {}, painter);
    EXPECT_EQ(grid->get_selected_rows(), (Rows{1, 2, 3}));
    s.on_drag(0, 5, {}, {}, painter);
    EXPECT_EQ(grid->get_selected_rows(), (Rows{3, 4, 5}));
    s.on_tap_up(0, 5, {}, {}, painter);

    grid->clear_selection();
    grid->set_row_selected(2, true);
    grid->set_row_selected(4, true);
    notifications();
    // A context press on a row already selected keeps the whole set and stays silent. On an
    // unselected row it narrows the set to that row, with one notification.
    s.on_context_down(0, 4, painter);
    EXPECT_EQ(grid->get_selected_rows(), (Rows{2, 4}));
    EXPECT_EQ(notifications(), 0);
    s.on_context_down(0, 3, painter);
    EXPECT_EQ(grid->get_selected_rows(), (Rows{3}));
    EXPECT_EQ(notifications(), 1);

    // Below the last row: the selection empties, and a drag selects to the last row.
    s.on_tap_down(0, 8, {}, {}, painter);
    EXPECT_TRUE(grid->get_selected_rows().empty());
    EXPECT_EQ(notifications(), 1);
    s.on_drag(0, 5, {}, {}, painter);
    EXPECT_EQ(grid->get_selected_rows(), (Rows{5, 6, 7}));

    // From > to selects nothing and clears; rows outside the grid are never added.
    grid->select_rows(4, 2);
    EXPECT_TRUE(grid->get_selected_rows().empty());
    grid->set_row_selected(8, true);
    grid->set_row_selected(-1, true);
    EXPECT_TRUE(grid->get_selected_rows().empty());
    // The range is clamped to rows 0 to 7, giving all eight rows.
    grid->select_rows(-3, 20);
    EXPECT_EQ(grid->get_selected_rows().size(), 8u);
}

TEST_F(GridSelectionTest, MultiRowKeysSelectNextToTheSelection) {
    using Rows = std::set<int32_t>;
    auto grid = make_grid<skinner::GridSelectionStrategyMultiRowCE>(5);
    skinner::GridSelectionStrategy& s = grid->strategy();
    struct Case {
        Rows before;
        Key key;
        Rows after;
        int notified;  // clearing and selecting notify apart
    };
    // With no selection, Down selects the last row and Up the first. Otherwise the new row is just
    // past the set: Down from {2, 3} gives {4}, and Page Up gives {1}. A key at an end keeps the
    // row but still counts two notifications, one for clearing and one for selecting.
    const Case cases[] = {
        {{}, skinner::KEY_DOWN, {4}, 1},        {{}, skinner::KEY_UP, {0}, 1},
        {{2, 3}, skinner::KEY_DOWN, {4}, 2},    {{2, 3}, skinner::KEY_PAGE_UP, {1}, 2},
        {{0}, skinner::KEY_UP, {0}, 2},         {{4}, skinner::KEY_PAGE_DOWN, {4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key));
        grid->clear_selection();
        for (int32_t r : c.before)
            grid->set_row_selected(r, true);
        notifications();
        EXPECT_TRUE(s.on_key(c.key));
        EXPECT_EQ(grid->get_selected_rows(), c.after);
        EXPECT_EQ(notifications(), c.notified);
        // The pending row follows the single row selected.
        EXPECT_EQ(grid->get_pending_row(), *c.after.begin());
    }
    EXPECT_FALSE(s.on_key(skinner::KEY_HOME));
    EXPECT_FALSE(s.on_key(skinner::KEY_END));
}

TEST_F(GridSelectionTest, InsertedAndRemovedRowsMoveTheSelection) {
    auto single = make_grid<skinner::GridSelectionStrategySingleRow>(10);
    struct Case {
        bool insert;
        int32_t after, count;
        int32_t selected;  // from 5
    };
    // Every case starts from row 5. Removing two rows after 2 (rows 3 and 4) moves it to 3.
    // Removing rows 5 and 6 drops it to -1. Removing after 5 leaves it alone. Inserting three
    // after 4 moves it to 8, and inserting after 5 leaves it. A count of zero changes nothing.
    const Case cases[] = {
        {false, 2, 2, 3}, {false, 4, 2, -1}, {false, 5, 2, 5}, {true, 5, 3, 5},
        {true, 4, 3, 8},  {true, 2, 0, 5},   {false, 2, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.insert ? "insert after " : "remove after ") + std::to_string(c.after) + " count " +
                     std::to_string(c.count));
        single->set_selected_row(5);
        notifications();
        if (c.insert)
            single->strategy().on_rows_inserted(c.after, c.count);
        else
            single->strategy().on_rows_removed(c.after, c.count);
        EXPECT_EQ(single->get_selected_row(), c.selected);
        EXPECT_EQ(notifications(), c.selected != 5 ? 1 : 0);
    }

    using Rows = std::set<int32_t>;
    auto multi = make_grid<skinner::GridSelectionStrategyMultiRowCE>(10);
    auto reset = [&] {
        multi->clear_selection();
        for (int32_t r : {0, 2, 3, 5})
            multi->set_row_selected(r, true);
        notifications();
    };
    reset();
    // Two rows inserted after row 1 shift every selected row above 1 by two: {0, 2, 3, 5} becomes
    // {0, 4, 5, 7}, with one notification for the whole set.
    multi->strategy().on_rows_inserted(1, 2);
    EXPECT_EQ(multi->get_selected_rows(), (Rows{0, 4, 5, 7}));
    EXPECT_EQ(notifications(), 1);
    reset();
    // Removing rows 2 and 3 drops both from the set and moves row 5 down to 3.
    multi->strategy().on_rows_removed(1, 2);
    EXPECT_EQ(multi->get_selected_rows(), (Rows{0, 3}));
    EXPECT_EQ(notifications(), 1);
    reset();
    multi->strategy().on_rows_inserted(1, 0);
    multi->strategy().on_rows_removed(1, 0);
    // Rows 6 to 8 are removed, and none of them is selected, so nothing changes.
    multi->strategy().on_rows_removed(5, 3);  // nothing selected after row 5
    EXPECT_EQ(multi->get_selected_rows(), (Rows{0, 2, 3, 5}));
    EXPECT_EQ(notifications(), 0);
}

TEST_F(GridSelectionTest, NothingNotifiesWhenTheSelectionStaysTheSame) {
    auto single = make_grid<skinner::GridSelectionStrategySingleRow>(4);
    single->set_selected_row(2);
    notifications();
    // Selecting the row that is already selected, tapping it again and tapping below the last row
    // all leave the selection as it was, and none of them notifies.
    single->set_selected_row(2);
    single->strategy().on_tap_down(0, 2, {}, {}, single->get_painter());
    single->strategy().on_tap_down(0, 4, {}, {}, single->get_painter());  // below the last row
    EXPECT_EQ(single->get_selected_row(), 2);
    EXPECT_EQ(notifications(), 0);

    auto multi = make_grid<skinner::GridSelectionStrategyMultiRowCE>(4);
    multi->clear_selection();
    // Starting from an empty set, this one change notifies once. Every later call below restates
    // the same one-row set and stays silent.
    multi->select_only_row(1);
    EXPECT_EQ(notifications(), 1);
    multi->select_only_row(1);
    multi->select_rows(1, 1);
    multi->set_row_selected(1, true);
    multi->set_row_selected(3, false);
    EXPECT_EQ(notifications(), 0);
    // The highlight repaints but never notifies.
    multi->set_highlight(0, 2);
    EXPECT_TRUE(multi->is_highlighted(0, 2));
    EXPECT_EQ(notifications(), 0);
}

}  // namespace
