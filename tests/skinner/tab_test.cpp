// Tab controls: one page shown after the reload with its header selected, headers
// that show their pages without telling the form, the header row at the top or
// bottom, scroll buttons only for captions wider than the tab and their steps of one
// whole caption, keys at the last header, and pages that leave.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "skinner/controls/tab.h"

namespace {

using fw::Journal;
using fw::TestForm;
using skinner::ControlTabElement;
using skinner::ControlTabSkinner;
using skinner::Point;

// A tab control with its three pages, in creation order.
struct Tabs {
    Tabs(skinner::Container* parent, std::u16string_view name) : tab(parent, name) {
        for (const char16_t* page : {u"pgGeneral", u"pgRecording", u"pgSounds"})
            pages.push_back(std::make_unique<ControlTabElement>(&tab, page));
    }
    ~Tabs() { pages.clear(); }  // pages go before their tab

    // The own visibility flags of the pages still there, "1" for shown.
    std::string shown() const {
        std::string s;
        for (const auto& p : pages)
            if (p) s += p->get_own_visible() ? "1" : "0";
        return s;
    }
    int32_t selected_header() { return tab.get_header_grid().get_selected_column(); }

    ControlTabSkinner tab;
    std::vector<std::unique_ptr<ControlTabElement>> pages;
};

class TabTest : public fw::FrameworkTest {
  protected:
    TabTest() : listener(&events) {}

    // TabHost: "ctlTabs" (224 x 100, "bottom"), "ctlTabsLow" (224 x 80, "BOTTOM")
    // and "ctlTabsNarrow" (100 x 56); captions of 50, 62 and 44 pixels.
    void open() {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"TabHost", &journal, &listener);
        tabs = std::make_unique<Tabs>(form.get(), u"ctlTabs");
        low = std::make_unique<Tabs>(form.get(), u"ctlTabsLow");
        narrow = std::make_unique<Tabs>(form.get(), u"ctlTabsNarrow");
        show(*form);
        events.clear();
    }
    void TearDown() override {
        narrow.reset();
        low.reset();
        tabs.reset();
        form.reset();
        FrameworkTest::TearDown();
    }
    static void expect_rect(skinner::Control& c, Point p, Point s) {
        EXPECT_EQ(c.get_position(), p);
        EXPECT_EQ(c.get_size(), s);
    }

    Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<Tabs> tabs, low, narrow;
};

TEST_F(TabTest, AfterTheReloadTheFirstPageIsShownWithItsHeaderOnTopOrBottom) {
    open();
    for (Tabs* t : {tabs.get(), low.get(), narrow.get()}) {
        EXPECT_EQ(t->shown(), "100");
        EXPECT_EQ(t->selected_header(), 0);
    }
    // "bottom" is not "BOTTOM": the header row stays on top.
    EXPECT_FALSE(tabs->tab.are_headers_at_bottom());
    expect_rect(tabs->tab.get_header_grid(), {8, 8}, {224, 20});
    for (auto& page : tabs->pages) expect_rect(*page, {8, 28}, {224, 80});
    EXPECT_TRUE(low->tab.are_headers_at_bottom());
    expect_rect(low->tab.get_header_grid(), {8, 176}, {224, 20});
    for (auto& page : low->pages) expect_rect(*page, {8, 116}, {224, 60});
    EXPECT_EQ(tabs->tab.get_header_grid().get_column_widths(), (std::vector<int32_t>{50, 62, 44}));
}

TEST_F(TabTest, AHeaderShowsItsPageWithoutTellingTheForm) {
    open();
    tap(*form, Point{8 + 50 + 62 + 3, 8 + 5});
    EXPECT_EQ(tabs->shown(), "001");
    EXPECT_EQ(tabs->selected_header(), 2);
    for (const std::string& e : events) EXPECT_FALSE(e.starts_with("selection")) << e;

    // Right at the last header is handled and changes nothing; Left goes back one.
    skinner::ControlGrid& header = tabs->tab.get_header_grid();
    EXPECT_TRUE(header.on_key_down(skinner::KEY_RIGHT));
    EXPECT_EQ(tabs->shown(), "001");
    EXPECT_TRUE(header.on_key_down(skinner::KEY_LEFT));
    EXPECT_EQ(tabs->shown(), "010");

    // The application showing a page moves the header along.
    tabs->pages[0]->set_visible(true);
    EXPECT_EQ(tabs->shown(), "100");
    EXPECT_EQ(tabs->selected_header(), 0);
    for (const std::string& e : events) EXPECT_FALSE(e.starts_with("selection")) << e;
}

TEST_F(TabTest, ScrollButtonsTakeTheRightEndOnlyWhenTheCaptionsDoNotFit) {
    open();
    ControlTabSkinner& tab = tabs->tab;
    struct Case {
        int32_t width, buttons;
        int32_t row;  // the header row: whole captions only, unless one alone is too wide
    };
    for (Case c : {Case{224, 0, 224}, Case{157, 0, 157}, Case{156, 0, 156}, Case{155, 16, 112},
                   Case{40, 16, 8}}) {
        SCOPED_TRACE(c.width);
        tab.set_rect(Point{8, 8}, Point{c.width, 100});
        expect_rect(tab.get_header_grid(), {8, 8}, {c.row, 20});
        expect_rect(tab.get_min_button(), {8 + c.width - 2 * c.buttons, 8}, {c.buttons, 20});
        expect_rect(tab.get_max_button(), {8 + c.width - c.buttons, 8}, {c.buttons, 20});
    }

    // 100 wide: room for 68 of the captions' 156; each button moves the row by one
    // whole caption, and the row shows no part of a caption.
    skinner::ControlTabSkinner::Grid& header = narrow->tab.get_header_grid();
    ASSERT_EQ(header.get_size().x, 50);
    Point min_button = narrow->tab.get_min_button().get_position() + Point{4, 4};
    Point max_button = narrow->tab.get_max_button().get_position() + Point{4, 4};
    struct Step {
        Point at;
        int32_t position, row;
    };
    for (Step s : {Step{max_button, 50, 62}, Step{max_button, 112, 44}, Step{max_button, 112, 44},
                   Step{min_button, 50, 62}, Step{min_button, 0, 50}, Step{min_button, 0, 50}}) {
        tap(*form, s.at);
        EXPECT_EQ(header.get_horizontal_position(), s.position);
        EXPECT_EQ(header.get_size().x, s.row);
    }
    // Showing a page brings its header into view.
    narrow->pages[2]->set_visible(true);
    EXPECT_EQ(header.get_horizontal_position(), 112);
    narrow->pages[0]->set_visible(true);
    EXPECT_EQ(header.get_horizontal_position(), 0);
    EXPECT_EQ(narrow->shown(), "100");
    EXPECT_TRUE(lines("TabHost:click").empty());  // the buttons' clicks stay in the tab
}

TEST_F(TabTest, APageThatLeavesHandsTheViewToTheFirstRemainingOne) {
    open();
    // A hidden page before the shown one leaves: the header follows the shown page.
    tabs->pages[2]->set_visible(true);
    tabs->pages[0].reset();
    EXPECT_EQ(tabs->shown(), "01");
    EXPECT_EQ(tabs->selected_header(), 1);
    // The shown page leaves: the first remaining one is shown.
    tabs->pages[2].reset();
    EXPECT_EQ(tabs->shown(), "1");
    EXPECT_EQ(tabs->selected_header(), 0);
    EXPECT_EQ(tabs->tab.get_pages().size(), 1u);
}

}  // namespace
