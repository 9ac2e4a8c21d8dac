// String lists: an empty list paints and selects nothing, the indent moves the text
// but not the item picture (at both scales), and the item looks by state, with the
// selection look standing in for a selected row under the pointer.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "skinner/controls/list.h"

namespace {

using fw::Journal;
using fw::TestForm;
using skinner::ControlListStringSelectionStrategySingleRow;
using skinner::Point;

const platform::Colour kNormal = platform::rgb(0x20, 0x30, 0x40);
const platform::Colour kSelected = platform::rgb(0x3D, 0xD6, 0x8C);
const platform::Colour kHighlighted = platform::rgb(0x7A, 0x81, 0x90);
const platform::Colour kText = platform::rgb(0xFF, 0xFF, 0xFF);

class ListTest : public fw::FrameworkTest {
  protected:
    ListTest() : listener(&events) {}

    // ListHost: "lstTexts" (rows 20 high, Indent 10, no look for a selected row under
    // the pointer) and "lstPlain" (a grid kind without an indent).
    void open(std::vector<std::u16string> items) {
        close();
        form = std::make_unique<TestForm>(nullptr, props.get(), u"ListHost", &journal, &listener);
        list = std::make_unique<ControlListStringSelectionStrategySingleRow>(form.get(), u"lstTexts");
        plain = std::make_unique<ControlListStringSelectionStrategySingleRow>(form.get(), u"lstPlain");
        list->items = std::move(items);
        show(*form);
    }
    void close() {
        plain.reset();
        list.reset();
        form.reset();
    }
    void TearDown() override {
        close();
        FrameworkTest::TearDown();
    }
    // A point of row `row`, `x` pixels into the cell, on the row's middle line.
    Point in_row(int32_t row, int32_t x) {
        int32_t h = list->get_item_height();
        return list->get_painter().get_position() + Point{x, row * h + h / 2};
    }
    platform::Colour pixel(Point p) { return FrameworkTest::pixel(*form, p); }

    Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<ControlListStringSelectionStrategySingleRow> list, plain;
};

TEST_F(ListTest, AnEmptyListPaintsNoRowsAndTapsSelectNothing) {
    open({});
    EXPECT_EQ(list->get_row_count(), 0);
    for (int32_t row : {0, 1}) EXPECT_NE(pixel(in_row(row, 2)), kNormal) << row;
    tap(*form, in_row(0, 20));
    EXPECT_EQ(list->get_selected_row(), -1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "selection lstTexts"), 0);

    // Filled by its user and laid out again, the same tap selects.
    list->items = {u"One", u"Two"};
    list->set_rect(list->get_position(), list->get_size());
    list->invalidate();
    pump();
    EXPECT_EQ(pixel(in_row(1, 2)), kNormal);
    tap(*form, in_row(1, 20));
    EXPECT_EQ(list->get_selected_row(), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "selection lstTexts"), 1);
}

TEST_F(ListTest, TheIndentMovesTheTextWhileTheItemPictureCoversTheCell) {
    for (Point screen : {Point{240, 320}, Point{480, 640}}) {
        SCOPED_TRACE(fw::str(screen));
        close();
        open_screen(screen.x, screen.y);
        open({u"Interview"});
        int32_t scale = int32_t(props->get_scale());
        int32_t indent = 10 * scale;
        ASSERT_EQ(list->get_indent(), indent);
        int32_t width = list->get_painter().get_size().x;
        EXPECT_EQ(pixel(in_row(0, 0)), kNormal);
        EXPECT_EQ(pixel(in_row(0, indent - 1)), kNormal);
        EXPECT_EQ(pixel(in_row(0, indent)), kText);
        EXPECT_EQ(pixel(in_row(0, width - 1)), kNormal);
        EXPECT_EQ(plain->get_indent(), 0);
    }
}

TEST_F(ListTest, ASelectedRowUnderThePointerTakesTheSelectionLookWhenTheSkinHasNoOther) {
    open({u"a", u"b", u"c", u"d"});
    list->set_selected_row(1);
    struct Case {
        int32_t highlight;
        platform::Colour rows[4];
    };
    const Case cases[] = {
        {-1, {kNormal, kSelected, kNormal, kNormal}},
        {1, {kNormal, kSelected, kNormal, kNormal}},
        {2, {kNormal, kSelected, kHighlighted, kNormal}},
    };
    for (const Case& c : cases) {
        list->set_highlight(c.highlight < 0 ? -1 : 0, c.highlight);
        pump();
        for (int32_t row = 0; row < 4; ++row)
            EXPECT_EQ(pixel(in_row(row, 2)), c.rows[row]) << "row " << row << " highlight " << c.highlight;
    }
}

}  // namespace
