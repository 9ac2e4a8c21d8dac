// Combo boxes: where the drop-down opens and how wide, the layout of edit area and
// button, what the parent hears for each way of browsing and closing, the keys and
// the button, and the open drop-down's picture.
#include <gtest/gtest.h>

#include <memory>

#include "panel_fixture.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "skinner/controls/combo_box.h"

namespace {

using fw::TestForm;
using skinner::Point;

// The text combo box with its drop-down height open to the test.
class TestCombo : public skinner::ControlComboBoxStringReadonly {
  public:
    TestCombo(skinner::Container* parent, std::u16string_view name) : ControlComboBoxStringReadonly(parent, name) {
        items = {u"Alpha", u"Beta", u"Gamma", u"Delta"};
    }
    void set_dropdown_height(int32_t h) { dropdown_size.y = h; }
    // Moves the box where every later layout of its form keeps it.
    void place(Point at, Point box) {
        skin_position = at;
        skin_size = box;
        set_rect(at, box);
    }
    void paint(skinner::Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override {
        ++paints;
        ControlComboBoxStringReadonly::paint(canvas, dirty_position, dirty_size);
    }
    int paints = 0;
};

class ComboTest : public fw::FrameworkTest {
  protected:
    ComboTest() : listener(&events) {}

    // Combos: "cmbTop" (160 x 20 at (8, 8)), "cmbWide" (100 x 20 at (8, 40), no
    // button, a drop-down of 150 x 60) and "cmbLow" (160 x 20 at (8, 200)); every
    // drop-down list has rows 20 high inside a margin of 2. The form is 240 x 268.
    void SetUp() override {
        FrameworkTest::SetUp();
        make_form();
    }
    void TearDown() override {
        drop_form();
        FrameworkTest::TearDown();
    }
    void make_form() {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"Combos", &journal, &listener);
        top = std::make_unique<TestCombo>(form.get(), u"cmbTop");
        wide = std::make_unique<TestCombo>(form.get(), u"cmbWide");
        low = std::make_unique<TestCombo>(form.get(), u"cmbLow");
        show(*form);
    }
    void drop_form() {
        low.reset();
        wide.reset();
        top.reset();
        form.reset();
    }

    // The open drop-down's rectangle in the form's client coordinates.
    Point drop_position(TestCombo& c) const {
        return c.get_dropdown()->get_window_position() - form->get_window_position();
    }
    // A tap on a row of the open list (margin 2, rows 20 high).
    void tap_row(TestCombo& c, int32_t row) { tap(*c.get_dropdown(), Point{10, 2 + row * 20 + 10}); }
    void close_by_tap_outside() { tap(*form, Point{230, 250}); }

    fw::Journal events;
    fw::RecordingListener listener;
    std::unique_ptr<TestForm> form;
    std::unique_ptr<TestCombo> top, wide, low;
};

TEST_F(ComboTest, TheEditAreaAndTheButtonShareTheWidth) {
    EXPECT_EQ(top->get_frame().get_position(), (Point{8, 8}));
    EXPECT_EQ(top->get_frame().get_size(), (Point{140, 20}));
    EXPECT_EQ(top->get_button().get_position(), (Point{148, 8}));
    EXPECT_EQ(top->get_button().get_size(), (Point{20, 20}));
    // Without a button width the edit area takes it all.
    EXPECT_EQ(wide->get_frame().get_size(), (Point{100, 20}));
    EXPECT_EQ(wide->get_button().get_size(), (Point{0, 20}));
}

// Each paint of the form lays its controls out again; the combo box, which places its
// own children, must not move them away and back, which repaints it with every paint.
TEST_F(ComboTest, APaintElsewhereDoesNotRepaintTheCombo) {
    pump();
    top->paints = 0;
    form->invalidate_rect(Point{200, 240}, Point{10, 10});
    pump();
    EXPECT_EQ(top->paints, 0);
    EXPECT_EQ(top->get_frame().get_position(), (Point{8, 8}));
    EXPECT_EQ(top->get_button().get_position(), (Point{148, 8}));
}

// The form lies at (0, 26) of a 240 x 320 screen, below the taskbar strip.
TEST_F(ComboTest, TheDropDownOpensBelowUnlessItFitsOnlyAboveAndStaysOnTheScreen) {
    // Width 0 takes the combo's width; a given width stands.
    top->open_dropdown();
    pump();
    EXPECT_EQ(drop_position(*top), (Point{8, 28}));
    EXPECT_EQ(top->get_dropdown()->get_window_size(), (Point{160, 100}));
    wide->open_dropdown();
    pump();
    EXPECT_EQ(wide->get_dropdown()->get_window_size(), (Point{150, 60}));
    EXPECT_FALSE(top->is_dropped_down());  // the second drop-down took the capture

    struct Case {
        int32_t x, y, height;
        Point want_at, want_size;
    };
    const Case cases[] = {
        {8, 200, 100, {8, 100}, {160, 100}},  // no room below in the form, room above
        {8, 201, 200, {8, 1}, {160, 200}},
        {8, 148, 100, {8, 168}, {160, 100}},  // ends exactly at the form's bottom: still below
        {8, 60, 200, {8, 80}, {160, 200}},    // past the form's bottom, on the screen: below
        // y - height = 0 is no room above in the form, but below it would leave the
        // screen: above, up to the taskbar strip.
        {8, 200, 200, {8, 0}, {160, 200}},
        // Room for it on neither side: the larger side, cut to the screen's edge.
        {8, 100, 250, {8, 120}, {160, 174}},
        {8, 150, 250, {8, 0}, {160, 150}},
        // Past the screen's right edge: moved left onto it.
        {120, 20, 100, {80, 40}, {160, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " height " << c.height);
        low->set_dropdown_height(c.height);
        low->place(Point{c.x, c.y}, Point{160, 20});
        low->open_dropdown();
        pump();
        EXPECT_EQ(drop_position(*low), c.want_at);
        EXPECT_EQ(low->get_dropdown()->get_window_size(), c.want_size);
        low->close_dropdown();
        pump();
    }
}

// At every screen size, in a form over the work area, a drop-down opens wholly on the
// screen below the taskbar strip: just below its box, or just above it where it does
// not fit below, or cut to the larger side's room. It stays so when the screen turns
// while it is open: beside its box, or on the screen's nearest part where the form,
// taller than the turned screen, holds the box off it.
TEST_F(ComboTest, ADropDownLiesWhollyOnTheScreenAtEverySizeAndAfterATurn) {
    struct Place {
        const char* name;
        double at;       // the box's top, as a share of the room the work area leaves it
        int32_t height;  // the drop-down's, scale-1 pixels
    };
    const Place places[] = {{"top", 0, 100},           {"middle", 0.5, 100},     {"bottom", 1, 100},
                            {"top, tall", 0, 400},     {"middle, tall", 0.5, 400}, {"bottom, tall", 1, 400}};
    for (const Point screen : {Point{240, 320}, Point{480, 640}, Point{320, 240}, Point{640, 480}}) {
        for (const Place& p : places) {
            SCOPED_TRACE(testing::Message() << fw::str(screen) << " " << p.name);
            drop_form();
            open_screen(screen.x, screen.y);
            make_form();
            form->set_start_position(3);  // over the work area, at every placement
            form->place_window();
            pump();
            const int32_t scale = int32_t(props->get_scale());
            Point area_at, area_size;
            skinner::get_work_area(area_at, area_size);
            const Point box{160 * scale, 20 * scale};
            low->set_dropdown_height(p.height * scale);
            low->place(Point{area_size.x - box.x, int32_t(p.at * (area_size.y - box.y))}, box);
            low->open_dropdown();
            pump();
            fw::expect_dropdown_on_screen(*form, *low);
            ASSERT_TRUE(platform::set_screen_size(screen.y, screen.x));
            pump();
            SCOPED_TRACE("turned");
            fw::expect_dropdown_on_screen(*form, *low);
        }
    }
}

TEST_F(ComboTest, TheParentHearsOfAChangeOnceAfterTheCloseAndOnlyWhenItStayed) {
    top->set_selection(1);
    events.clear();
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;  // typed in the drop-down before the tap outside
        std::vector<std::string> want;
        int32_t want_index;
    };
    const Case cases[] = {
        {"no change", {}, {"dropdown_closed cmbTop"}, 1},
        {"changed back", {platform::VK_DOWN, platform::VK_UP}, {"dropdown_closed cmbTop"}, 1},
        {"changed", {platform::VK_DOWN}, {"dropdown_closed cmbTop", "selection cmbTop"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        top->open_dropdown();
        pump();
        ASSERT_TRUE(top->get_list());
        EXPECT_EQ(top->get_list()->get_selected_row(), top->get_selected_index());
        for (uint32_t key : c.keys) type(key);
        // Browsing shows the item at once and tells nobody.
        EXPECT_EQ(fw::narrow(top->get_frame().get_text()), fw::narrow(top->items[size_t(top->get_selected_index())]));
        EXPECT_TRUE(events.empty());
        close_by_tap_outside();
        EXPECT_FALSE(top->is_dropped_down());
        EXPECT_EQ(top->get_list(), nullptr);
        EXPECT_EQ(events, c.want);
        EXPECT_EQ(top->get_selected_index(), c.want_index);
    }
}

TEST_F(ComboTest, ATapOnAChoiceSelectsItAndCloses) {
    top->open_dropdown();
    pump();
    tap_row(*top, 3);
    EXPECT_FALSE(top->is_dropped_down());
    // The click goes on from the list; the close notice, then the change, come from the combo.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].starts_with("cell_click ComboList 0,3")) << events[0];
    EXPECT_EQ(events[1], "dropdown_closed cmbTop");
    EXPECT_EQ(events[2], "selection cmbTop");
    EXPECT_EQ(top->get_selected_index(), 3);
    EXPECT_EQ(fw::narrow(top->get_frame().get_text()), "Delta");
}

TEST_F(ComboTest, SetSelectionTellsAtOnceWhileClosedAndAtTheCloseWhileOpen) {
    top->set_selection(2);
    EXPECT_EQ(fw::narrow(top->get_frame().get_text()), "Gamma");
    EXPECT_EQ(events, (std::vector<std::string>{"selection cmbTop"}));
    top->set_selection(2);
    EXPECT_EQ(events.size(), 1u);
    // Outside the items: no text.
    top->set_selection(7);
    EXPECT_EQ(top->get_frame().get_text(), u"");
    top->set_selection(-1);
    EXPECT_EQ(top->get_frame().get_text(), u"");
    EXPECT_EQ(events.size(), 3u);

    top->set_selection(0);
    events.clear();
    top->open_dropdown();
    pump();
    top->set_selection(3);
    EXPECT_EQ(top->get_list()->get_selected_row(), 3);
    EXPECT_EQ(fw::narrow(top->get_frame().get_text()), "Delta");
    EXPECT_TRUE(events.empty());
    top->close_dropdown();
    pump();
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown_closed cmbTop", "selection cmbTop"}));
}

TEST_F(ComboTest, EnterOpensEnterAndEscapeCloseAndTheButtonToggles) {
    top->take_focus();
    for (uint32_t closing_key : {platform::VK_RETURN, platform::VK_ESCAPE}) {
        SCOPED_TRACE(closing_key);
        type(platform::VK_RETURN);
        ASSERT_TRUE(top->is_dropped_down());
        EXPECT_EQ(top->get_dropdown()->get_focused(), top->get_list());
        type(closing_key);
        EXPECT_FALSE(top->is_dropped_down());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown_closed cmbTop", "dropdown_closed cmbTop"}));

    top->get_button().click_centre();
    pump();
    EXPECT_TRUE(top->is_dropped_down());
    top->get_button().click_centre();
    pump();
    EXPECT_FALSE(top->is_dropped_down());
    // The button raises no click of its own.
    EXPECT_TRUE(lines("Combos:click").empty());
}

TEST_F(ComboTest, OpeningAgainAndDestroyingAnOpenComboLeaveNothingBehind) {
    for (int i = 0; i < 20; ++i) {
        top->open_dropdown();
        pump();
        if (i % 2) close_by_tap_outside();
    }
    // Opening over an open drop-down replaces it and its list.
    top->open_dropdown();
    top->open_dropdown();
    pump();
    EXPECT_TRUE(top->is_dropped_down());
    ASSERT_TRUE(top->get_list());
    EXPECT_EQ(top->get_list()->get_parent(), top->get_dropdown());
    top.reset();  // open: the drop-down goes with it, telling nobody
    pump();
    EXPECT_EQ(skinner::all_forms().size(), 1u);
}

TEST_F(ComboTest, AnOpenComboMatchesItsReviewedImage) {
    top->set_selection(1);
    top->open_dropdown();
    pump();
    type(platform::VK_DOWN);
    expect_screen_matches("combo_open_240x320.png");
}

}  // namespace
