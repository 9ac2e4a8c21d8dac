// The grid: column widths, pointer mapping, rows and columns brought into view, the
// wheel, painting, the in-place editor, and skins whose rows have no height.
#include <gtest/gtest.h>

#include "base/fatal_error.h"
#include "panel_fixture.h"
#include "platform/messages.h"
#include "skinner/controls/control_edit_skinned.h"

namespace {

using fw::Journal;
using fw::RecordingControl;
using fw::TestForm;
using skinner::Point;

using RowGrid = fw::TestGrid<skinner::GridSelectionStrategySingleRow>;

class GridTest : public fw::FrameworkTest {
  protected:
    GridTest() : listener(&events) {}

    // GridHost with a single-row grid "ctlGrid" (224 x 200 at (8, 8); borders 2, a
    // bar 10 wide with a margin of 1 on each side; rows 20 high) and the probe below it.
    void open(int32_t rows, std::vector<int32_t> widths, int32_t header = 0, bool shown = true) {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"GridHost", &journal, &listener);
        grid = std::make_unique<RowGrid>(form.get(), u"ctlGrid", &journal);
        other = std::make_unique<RecordingControl>(form.get(), u"ctlOther", &journal);
        grid->rows = rows;
        grid->widths = std::move(widths);
        grid->header = header;
        if (shown)
            show(*form);
        else
            grid->reload_skin();
    }
    void TearDown() override {
        editor.reset();
        other.reset();
        grid.reset();
        form.reset();
        FrameworkTest::TearDown();
    }
    // A point in a cell, relative to the cell's top-left as the last layout placed it.
    Point cell_point(int32_t column, int32_t row, Point inside = {3, 3}) {
        const auto& offsets = grid->get_column_offsets();
        Point origin = grid->get_painter().get_position();
        return Point{origin.x + offsets[size_t(column)] - grid->get_horizontal_position(),
                     origin.y + grid->header + (row - grid->get_first_row()) * grid->get_item_height()} +
               inside;
    }
    std::vector<int32_t> offsets() const { return grid->get_column_offsets(); }
    // Lays the grid out in a rectangle whose painter is `painter_size` (no bars needed).
    void lay_out(Point painter_size) { grid->set_rect({0, 0}, painter_size + Point{4, 4}); }

    Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<RowGrid> grid;
    std::unique_ptr<RecordingControl> other;
    std::unique_ptr<RecordingControl> editor;
};

TEST_F(GridTest, WeightedColumnsShareWhatTheFixedOnesLeave) {
    struct Case {
        std::vector<int32_t> widths;
        std::vector<int32_t> offsets;
    };
    const Case cases[] = {
        {{-1, -1, -1}, {0, 33, 66, 100}},           // the last weighted column takes the remainder
        {{40, -1, -3}, {0, 40, 55, 100}},
        {{80, -1, 50, -2}, {0, 80, 80, 130, 130}},  // fixed columns wider than the painter
        {{}, {0}},
    };
    open(0, {});
    for (const Case& c : cases) {
        grid->widths = c.widths;
        lay_out({100, 100});
        EXPECT_EQ(offsets(), c.offsets);
    }
    // The content is as wide as the fixed columns: the horizontal range follows the last offset.
    EXPECT_EQ(grid->get_horizontal_bar().get_max(), 0);
    grid->widths = {80, 50};
    lay_out({100, 100});
    EXPECT_EQ(grid->get_horizontal_bar().get_max(), 130);
    EXPECT_TRUE(grid->get_horizontal_bar().get_own_visible());
}

TEST_F(GridTest, PointsMapToRowsColumnsAndRegions) {
    open(20, {40, 40}, 20, false);
    grid->row_height = 40;
    // Header 20 + five rows of 40; the vertical bar takes 1 + 10 + 1 across.
    grid->set_rect({0, 0}, Point{100 + 4 + 12, 224});
    ASSERT_EQ(grid->get_painter().get_size(), (Point{100, 220}));
    grid->set_vertical_position(3);
    skinner::GridPainter& painter = grid->get_painter();
    Point origin = painter.get_position();

    Point offset;
    EXPECT_EQ(painter.row_at(origin + Point{5, 70}, offset), 4);
    EXPECT_EQ(offset.y, 10);
    EXPECT_EQ(painter.column_at(origin + Point{45, 70}, offset), 1);
    EXPECT_EQ(offset.x, 5);
    EXPECT_EQ(painter.region_at(origin + Point{5, 19}), 0);
    EXPECT_EQ(painter.region_at(origin + Point{5, 20}), 1);
    EXPECT_EQ(painter.region_at(origin + Point{5, 220}), 2);
    EXPECT_EQ(painter.region_at(origin + Point{5, -1}), 2);

    // Past the last column or left of the painter: -1, the offset untouched.
    offset = Point{77, 77};
    EXPECT_EQ(painter.column_at(origin + Point{90, 70}, offset), -1);
    EXPECT_EQ(painter.column_at(origin + Point{-1, 70}, offset), -1);
    EXPECT_EQ(offset, (Point{77, 77}));

    // Below the last row: the row count, the offset untouched.
    grid->rows = 3;
    grid->set_vertical_position(0);
    lay_out({100, 220});
    EXPECT_EQ(painter.row_at(painter.get_position() + Point{5, 20 + 3 * 40 + 5}, offset), 3);
    EXPECT_EQ(offset, (Point{77, 77}));

    // Fewer columns than at the last layout: the mapping reads only that layout's offsets.
    grid->widths = {40};
    EXPECT_EQ(painter.column_at(painter.get_position() + Point{60, 30}, offset), 1);
}

TEST_F(GridTest, PendingRowsAndColumnsComeIntoViewAtTheNextLayout) {
    open(50, {-1}, 0, false);
    lay_out({100, 100});  // a page of five rows
    ASSERT_EQ(grid->get_vertical_bar().get_page(), 5);
    struct Case {
        int32_t request, first;
    };
    for (Case c : {Case{8, 8}, Case{17, 13}, Case{12, 10}, Case{10, 10}, Case{14, 10}}) {
        SCOPED_TRACE(c.request);
        grid->set_vertical_position(10);
        grid->request_row_visible(c.request);
        EXPECT_EQ(grid->get_first_row(), 10);  // not before the layout
        lay_out({100, 100});
        EXPECT_EQ(grid->get_first_row(), c.first);
    }

    // A column wider than the painter ends with its left edge visible.
    grid->rows = 2;
    grid->widths = {30, 150, 20};
    lay_out({100, 100});
    grid->request_column_visible(1);
    lay_out({100, 100});
    EXPECT_EQ(grid->get_horizontal_position(), 30);
    grid->request_column_visible(2);
    lay_out({100, 100});
    EXPECT_EQ(grid->get_horizontal_position(), 100);  // 200 - 100: its right edge at the painter's
    grid->request_column_visible(0);
    lay_out({100, 100});
    EXPECT_EQ(grid->get_horizontal_position(), 0);
}

// A painter 90 high shows four rows of 20 whole and a fifth in part. Rows scroll
// whole, so that fifth row stays where the finger found it, and the list never
// scrolls so far down that an empty strip shows below its last row while rows
// above are hidden.
TEST_F(GridTest, ARowShownInPartStaysAndNoGapOpensBelowTheLastRow) {
    struct Case {
        int32_t rows, first, request, then_first;
    };
    const Case cases[] = {
        {5, 0, 4, 0},   // the row shown in part
        {5, 1, 0, 0},   // a row hidden above comes in at the top
        {10, 0, 4, 0},
        {10, 0, 5, 2},  // a row hidden below comes in whole at the bottom
        {10, 0, 9, 5},  // the last row: no further than the gap allows, the row in part
        {10, 2, 7, 4},
        {10, 6, 9, 6},  // scrolled to the end already: the last row is shown whole
    };
    open(0, {-1}, 0, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows from " << c.first << ", row " << c.request);
        grid->rows = c.rows;
        lay_out({100, 90});
        ASSERT_EQ(grid->get_painter().get_size().y, 90);
        grid->set_vertical_position(c.first);
        ASSERT_EQ(grid->get_first_row(), c.first);
        grid->request_row_visible(c.request);
        lay_out({100, 90});
        EXPECT_EQ(grid->get_first_row(), c.then_first);
    }
}

TEST_F(GridTest, TapsSelectAndRaiseEventsAndAHoldOnTheHeaderRaisesNothing) {
    open(4, {60, -1}, 20);
    journal.clear();
    tap(*form, cell_point(1, 2));
    EXPECT_EQ(grid->get_selected_row(), 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "selection ctlGrid");
    EXPECT_EQ(events[1], "cell_click ctlGrid 1,2 3,3 " + fw::str(cell_point(1, 2)));
    EXPECT_EQ(form->get_focused(), grid.get());

    // The header clicks; below the last row the click still fires, the selection stays.
    events.clear();
    tap(*form, cell_point(1, 0, {5, 3 - 20}));
    tap(*form, cell_point(0, 4));
    // The header's offset comes from the same mapping as the cells' (y above the rows);
    // below the last row the offset's y is left at 0.
    EXPECT_EQ(events,
              (Journal{"header_click ctlGrid 1 5,-17", "cell_click ctlGrid 0,4 3,0 " + fw::str(cell_point(0, 4))}));
    EXPECT_EQ(grid->get_selected_row(), 2);

    events.clear();
    hold(*form, cell_point(0, 0, {3, 3 - 20}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(grid->get_selected_row(), 2);
    hold(*form, cell_point(0, 1));
    EXPECT_EQ(grid->get_selected_row(), 1);
    EXPECT_EQ(events.back(), "cell_context ctlGrid 0,1 3,3 " + fw::str(cell_point(0, 1)));
}

TEST_F(GridTest, TheWheelMovesThreeRowsPerStep) {
    open(30, {-1});
    Point p = cell_point(0, 1);
    form->on_pointer_event(p, -1);
    EXPECT_EQ(grid->get_first_row(), 3);
    form->on_pointer_event(p, -2);
    EXPECT_EQ(grid->get_first_row(), 9);
    form->on_pointer_event(p, 1);
    EXPECT_EQ(grid->get_first_row(), 6);
    form->on_pointer_event(p, 100);
    EXPECT_EQ(grid->get_first_row(), 0);
    // The highlight follows the row now under the pointer.
    EXPECT_EQ(grid->get_highlight_row(), 1);
}

TEST_F(GridTest, AnEmptyGridPaintsOnlyItsHeaderAndAppsIsConsumed) {
    open(0, {60, -1}, 20);
    journal.clear();
    form->invalidate_rect(Point{}, form->get_window_size());
    pump();
    EXPECT_FALSE(lines("header ").empty());
    EXPECT_TRUE(lines("cell ").empty());

    grid->take_focus();
    events.clear();
    EXPECT_TRUE(grid->on_key_down(skinner::KEY_APPS));
    EXPECT_FALSE(grid->on_key_down(skinner::KEY_DOWN));  // no rows: the strategy declines
    EXPECT_TRUE(events.empty());
}

TEST_F(GridTest, RowsWithoutHeightMapNoPointAndPaintNoRows) {
    form = std::make_unique<TestForm>(nullptr, props.get(), u"GridHost", &journal, &listener);
    RowGrid flat(form.get(), u"ctlFlatGrid", &journal);
    flat.rows = 5;
    flat.header = 20;
    show(*form);
    ASSERT_EQ(flat.get_item_height(), 0);
    Point inside = flat.get_painter().get_position() + Point{10, 50};

    journal.clear();
    events.clear();
    Point offset;
    EXPECT_EQ(flat.get_painter().row_at(inside, offset), 5);
    flat.get_painter().on_tap_down(inside, false);
    flat.get_painter().on_mouse_move(inside + Point{0, 30});
    flat.get_painter().on_tap_up(inside, false);
    flat.get_painter().on_pointer_event(inside, -1);
    flat.get_painter().on_context_down(inside, false);
    flat.get_painter().on_context_up(inside, false);
    form->invalidate_rect(Point{}, form->get_window_size());
    pump();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(lines("header ").empty());
    EXPECT_EQ(flat.get_selected_row(), -1);
    EXPECT_EQ(flat.get_first_row(), 0);
    EXPECT_TRUE(lines("cell ").empty());
}

TEST_F(GridTest, AGridWithHeaderSelectionAndHighlightMatchesTheReviewedImage) {
    open(30, {60, -1, 48}, 20);
    grid->set_selected_row(2);
    grid->set_highlight(1, 4);
    grid->set_vertical_position(1);
    form->invalidate_rect(Point{}, form->get_window_size());
    pump();
    expect_screen_matches("grid_240x320.png");
}

// ---- the in-place editor -------------------------------------------------------------

class GridEditTest : public GridTest {
  protected:
    void open_with_editor() {
        open(12, {60, -1}, 20);
        editor = std::make_unique<RecordingControl>(grid->get_panel_container(), u"ctlEditor", &journal);
        editor->set_visible(false);
        show(*form);
    }
    void start(int32_t column, int32_t row) {
        grid->start_inplace_edit(editor.get(), column, row);
        form->invalidate_rect(Point{}, form->get_window_size());
        pump();  // the form lays the grid out before it paints
    }
};

TEST_F(GridEditTest, TheEditorLiesOverItsCellClippedToThePainter) {
    open_with_editor();
    start(1, 2);
    EXPECT_TRUE(editor->get_own_visible());
    EXPECT_TRUE(editor->is_focused());
    EXPECT_EQ(form->get_focused(), grid.get());
    EXPECT_EQ(editor->get_position(), cell_point(1, 2, {0, 0}));
    EXPECT_EQ(editor->get_size(), (Point{offsets()[2] - offsets()[1], 20}));

    // The last, partly visible row, and a row far below the page: the layout scrolls
    // each into view and places the editor whole over it in the same pass.
    Point painter_size = grid->get_painter().get_size();
    int32_t visible = (painter_size.y - 20) / 20;
    grid->start_inplace_edit(editor.get(), 0, visible);
    grid->set_rect(grid->get_position(), grid->get_size());
    EXPECT_EQ(grid->get_first_row(), 1);
    EXPECT_EQ(editor->get_size(), (Point{60, 20}));
    EXPECT_EQ(editor->get_position(), cell_point(0, visible, {0, 0}));
    grid->start_inplace_edit(editor.get(), 0, 11);
    grid->set_rect(grid->get_position(), grid->get_size());
    EXPECT_EQ(grid->get_first_row(), 11 - visible + 1);
    EXPECT_EQ(editor->get_size(), (Point{60, 20}));
    EXPECT_EQ(editor->get_position(), cell_point(0, 11, {0, 0}));

    // A column wider than the painter is scrolled to its left edge first, then the
    // editor is cut at the painter's right edge.
    grid->widths = {60, 400};
    grid->start_inplace_edit(editor.get(), 1, 2);
    grid->set_rect(grid->get_position(), grid->get_size());
    EXPECT_EQ(grid->get_horizontal_position(), 60);
    EXPECT_EQ(editor->get_size().x, grid->get_painter().get_size().x);
}

TEST_F(GridEditTest, HowAnEditEndsDecidesWhetherItIsAccepted) {
    open_with_editor();
    struct Case {
        const char* what;
        std::function<void()> end;
        bool accepted;
    };
    const Case cases[] = {
        {"Enter", [] { type(platform::VK_RETURN); }, true},
        {"Escape", [] { type(platform::VK_ESCAPE); }, false},
        {"a tap outside", [&] { tap(*form, cell_point(0, 5)); }, true},
        {"a hold outside", [&] { hold(*form, cell_point(0, 5)); }, true},
        {"disabling the grid", [&] { grid->set_enabled(false); }, false},
        {"losing the focus", [&] { other->take_focus(); }, true},
        {"a new edit", [&] { grid->start_inplace_edit(editor.get(), 0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->set_enabled(true);
        grid->end_inplace_edit(true);
        start(1, 2);
        ASSERT_EQ(grid->get_editor(), editor.get());
        events.clear();
        c.end();
        Journal ends;
        for (const std::string& e : events)
            if (e.starts_with("edit_end")) ends.push_back(e);
        EXPECT_EQ(ends, (Journal{std::string("edit_end ctlGrid 1,2 ") + (c.accepted ? "accepted" : "dropped")}));
        EXPECT_FALSE(editor->get_own_visible());
    }
    grid->end_inplace_edit(true);

    // Other keys go to the editor; a tap inside it keeps the edit.
    start(1, 2);
    journal.clear();
    type(platform::VK_LEFT);
    EXPECT_EQ(lines("ctlEditor:key_down"), (std::vector<std::string>{"ctlEditor:key_down 4"}));
    tap(*form, editor->get_position() + Point{2, 2});
    EXPECT_EQ(grid->get_editor(), editor.get());
    EXPECT_EQ(lines("ctlEditor:tap_down").size(), 1u);
}

TEST_F(GridEditTest, AListenerMayStartTheNextEditWhenOneEnds) {
    open_with_editor();
    listener.on_edit_end = [&](const skinner::GridEditEvent& e) {
        if (e.row < 4) grid->start_inplace_edit(editor.get(), e.column, e.row + 1);
    };
    start(1, 2);
    type(platform::VK_RETURN);
    EXPECT_EQ(grid->get_edit_row(), 3);
    type(platform::VK_RETURN);
    EXPECT_EQ(grid->get_edit_row(), 4);
    type(platform::VK_RETURN);
    EXPECT_EQ(grid->get_editor(), nullptr);
    EXPECT_FALSE(editor->get_own_visible());
}

TEST_F(GridEditTest, AColumnOutOfRangeEndsTheRunningEditAndStartsNothing) {
    open_with_editor();
    start(1, 2);
    events.clear();
    for (int32_t column : {2, -1}) {
        grid->start_inplace_edit(editor.get(), column, 0);
        EXPECT_EQ(grid->get_editor(), nullptr);
        EXPECT_EQ(grid->get_edit_column(), -1);
    }
    EXPECT_EQ(events, (Journal{"edit_end ctlGrid 1,2 accepted"}));

    // Columns dropped while an edit runs: the layout leaves the editor where it was.
    start(1, 2);
    grid->widths = {60};
    grid->set_rect(grid->get_position(), grid->get_size());
    form->invalidate_rect(Point{}, form->get_window_size());
    pump();
    EXPECT_EQ(grid->get_editor(), editor.get());
}

TEST_F(GridEditTest, TheEditControlEditsACellInPlace) {
    open(12, {60, -1}, 20);
    skinner::ControlEdit edit(grid->get_panel_container(), u"ctlEditor");
    edit.set_visible(false);
    show(*form);
    std::u16string kept;
    listener.on_edit_end = [&](const skinner::GridEditEvent& e) {
        if (e.accepted) kept = edit.get_text();
    };
    auto start_editing = [&] {
        edit.set_text(u"");
        grid->start_inplace_edit(&edit, 1, 2);
        form->invalidate_rect(Point{}, form->get_window_size());
        pump();
        ASSERT_TRUE(edit.get_own_visible());
        ASSERT_TRUE(edit.is_focused());
        EXPECT_EQ(edit.get_position(), cell_point(1, 2, {0, 0}));
        type(0x4F, u'o');
        type(0x4B, u'k');
        EXPECT_EQ(edit.get_text(), u"ok");
    };
    start_editing();
    type(platform::VK_RETURN);
    EXPECT_EQ(kept, u"ok");
    EXPECT_FALSE(edit.get_own_visible());
    EXPECT_FALSE(edit.is_focused());

    kept.clear();
    start_editing();
    type(platform::VK_LEFT);  // the caret moves inside the editor
    type(0x58, u'x');
    EXPECT_EQ(edit.get_text(), u"oxk");
    type(platform::VK_ESCAPE);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(grid->get_editor(), nullptr);
}

TEST_F(GridEditTest, AnEditorFromAnotherContainerEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    open_with_editor();
    EXPECT_EXIT(grid->start_inplace_edit(other.get(), 0, 0), testing::ExitedWithCode(liba::kFatalExitCode),
                "inplace_control->get_container\\(\\) != get_panel_container\\(\\) @ ControlGrid::start_inplace_edit");
}

}  // namespace
