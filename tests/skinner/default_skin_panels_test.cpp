// The default skins' panel, scroll bar and grid kinds: each draws from every skin at
// every size without a picture failure, and a grid with its header, selection,
// highlight and both bars, a panel and a held scroll bar match reviewed pictures.
#include <gtest/gtest.h>

#include "default_skin_fixture.h"
#include "panel_fixture.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/panel.h"
#include "skinner/controls/scroll_bar.h"

namespace {

using fw::Kind;
using fw::Surface;
using skinner::Point;

using Grid = fw::TestGrid<skinner::GridSelectionStrategySingleRow>;

// An unnamed form (it reads nothing from the skin) with a panel, a grid and a bar.
struct Showcase : fw::TestForm {
    // The form has a null first argument and an empty name, and the surface and the skin size both
    // take the screen size, so the controls below stand on a backdrop as large as the screen.
    Showcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
        grid.rows = 20;
        // The header and column sizes are scale-1 pixels times the skin's scale. At scale 2 the
        // header is 48 and the columns are 192, 144 and 240. The widths add up to 288, more than
        // the grid's 224, and the draw test expects the horizontal bar to show.
        grid.header = 24 * int32_t(p->get_scale());
        grid.widths = {96 * int32_t(p->get_scale()), 72 * int32_t(p->get_scale()), 120 * int32_t(p->get_scale())};
    }
    // Puts every control in the state it shows; the form must be shown.
    void arrange() {
        // These calls come after the form is shown, not in the constructor; the draw test then
        // asks for the item looks in all four selected and highlighted combinations.
        grid.set_selected_row(2);
        grid.set_highlight(0, 4);
        grid.set_vertical_position(1);
        // The range is set before the page and the position, so 25 and 40 fall inside 0 to 100.
        // Position 40 lies strictly between the ends of the range.
        bar.set_range(0, 100);
        bar.set_page(25);
        bar.set_position(40);
        // A tap down on the min arrow at its own position, with no release, leaves the arrow held;
        // the draw test expects State::Pressed.
        bar.get_min_arrow().on_tap_down(bar.get_min_arrow().get_position(), false);
    }

    // Members are built in declaration order after TestForm, so the surface exists before the
    // panel, grid and bar. Each Kind takes the form, the kind to read, a position and a size.
    Surface surface{this};
    Kind<skinner::ControlPanel> panel{this, u"Panel", {8, 8}, {224, 32}};
    Kind<Grid> grid{this, u"Grid", {8, 48}, {224, 200}, nullptr};  // no journal
    Kind<skinner::ControlScrollBar> bar{this, u"ScrollBarHorizontal", {8, 256}, {224, 16}};
};

// Adds nothing to DefaultSkinFixture; the tests here use its draw_showcase and
// expect_screen_matches.
class DefaultSkinPanelsTest : public fw::DefaultSkinFixture {};

TEST_F(DefaultSkinPanelsTest, PanelScrollBarAndGridKindsDrawFromEachSkinAtEachSize) {
    for (const fw::SkinScreen& c : fw::kSkinScreens) {
        SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
        // The modal history is cleared for each skin and screen, so the check at the end of the
        // loop sees only the failures this pass raised.
        platform::clear_modal_history();
        draw_showcase<Showcase>(c.file, c.screen, u"Lists", [&](Showcase& form) {
            EXPECT_TRUE(form.panel.get_background().get_impl()->is_loaded());
            // The nested loops cover all four pairs of selected and highlighted, so each item look
            // the grid can show must load a picture.
            for (bool selected : {false, true})
                for (bool highlighted : {false, true})
                    EXPECT_TRUE(form.grid.get_item_look(selected, highlighted).picture.get_impl()->is_loaded());
            EXPECT_TRUE(form.grid.get_header_look().picture.get_impl()->is_loaded());
            EXPECT_TRUE(form.grid.get_vertical_bar().get_own_visible());
            EXPECT_TRUE(form.grid.get_horizontal_bar().get_own_visible());
            // The pointers cover all five parts of the bar; each part's current look must have a
            // loaded picture.
            for (auto* part : {&form.bar.get_min_arrow(), &form.bar.get_max_arrow(), &form.bar.get_page_before(),
                               &form.bar.get_page_after(), &form.bar.get_track()})
                EXPECT_TRUE(part->get_current_look().picture.get_impl()->is_loaded());
            EXPECT_EQ(form.bar.get_min_arrow().get_state(), skinner::ControlButton::State::Pressed);
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

// Only Tolvane.skin at the two portrait sizes is compared; the name is built from the size, for
// example "default_lists_240x320.png".
TEST_F(DefaultSkinPanelsTest, TheKindsMatchTheirReviewedPictures) {
    for (Point screen : {Point{240, 320}, Point{480, 640}}) {
        draw_showcase<Showcase>("Tolvane.skin", screen, u"Lists", [&](Showcase&) {
            expect_screen_matches("default_lists_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                  ".png");
        });
    }
}

// ---- combo boxes ----------------------------------------------------------------------

// Combo boxes of the default kind: one on a choice, one without, one open on a choice.
struct ComboShowcase : fw::TestForm {
    ComboShowcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
        // All three combo boxes get the same six items, so the only difference between them is
        // what arrange does.
        for (auto* c : {&chosen, &empty, &open})
            c->items = {u"Never", u"After 1 minute", u"After 2 minutes", u"After 5 minutes", u"After 10 minutes",
                        u"After 30 minutes"};
    }
    void arrange() {
        // Index 3 is the fourth item, "After 5 minutes", which the draw test reads back from the
        // frame. The empty box is left with no choice.
        chosen.set_selection(3);
        open.set_selection(1);
        // Selection comes before opening, so the dropdown opens on "After 1 minute".
        open.open_dropdown();
    }

    using Combo = Kind<skinner::ControlComboBoxStringReadonly>;
    Surface surface{this};
    Combo chosen{this, u"Combo", {8, 8}, {168, 24}};
    Combo empty{this, u"Combo", {8, 40}, {168, 24}};
    Combo open{this, u"Combo", {8, 72}, {168, 24}};
};

TEST_F(DefaultSkinPanelsTest, ComboKindsDrawClosedAndOpenFromEachSkinAsReviewed) {
    for (const fw::SkinScreen& c : fw::kSkinScreens) {
        SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
        platform::clear_modal_history();
        draw_showcase<ComboShowcase>(c.file, c.screen, u"Combos", [&](ComboShowcase& form) {
            // These are ASSERTs because the lines after them dereference get_list(); a failure
            // ends the lambda before a null list is used.
            ASSERT_TRUE(form.open.is_dropped_down());
            ASSERT_TRUE(form.open.get_list());
            for (bool selected : {false, true})
                EXPECT_TRUE(form.open.get_list()->get_item_look(selected, false).picture.get_impl()->is_loaded());
            // The dropdown window must be exactly as wide as the closed combo box.
            EXPECT_EQ(form.open.get_dropdown()->get_window_size().x, form.open.get_size().x);
            EXPECT_EQ(form.chosen.get_frame().get_text(), u"After 5 minutes");
            EXPECT_TRUE(form.chosen.get_button().get_current_look().picture.get_impl()->is_loaded());
            // Every skin is drawn and checked, but only Tolvane.skin's screens are compared with
            // pictures, for example "default_combos_240x320.png".
            if (std::string(c.file) == "Tolvane.skin")
                expect_screen_matches("default_combos_" + std::to_string(c.screen.x) + "x" +
                                      std::to_string(c.screen.y) + ".png");
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

}  // namespace
