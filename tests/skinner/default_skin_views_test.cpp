// The default skins' string list, tree and tab kinds: each draws from every skin at
// every size without a picture failure, and matches its reviewed picture.
#include <gtest/gtest.h>

#include "default_skin_fixture.h"
#include "skinner/controls/list.h"

namespace {

using fw::Kind;
using fw::Surface;
using skinner::Point;

// A string list of input devices, one selected and another under the pointer.
struct ListShowcase : fw::TestForm {
    ListShowcase(skinner::Properties* p, fw::Journal* j, Point size) : TestForm(nullptr, p, u"", j) {
        surface.stretch_over(size);
        set_skin_size(size);
        // Eight items, so the draw test can expect the vertical bar to show.
        list.items = {u"Built-in microphone", u"Headset",   u"Bluetooth headset", u"Line in",
                      u"USB microphone",      u"Telephone", u"Radio",             u"Dictaphone"};
    }
    void arrange() {
        // Row 1 is "Headset". set_highlight gets the arguments 0 and 3.
        list.set_selected_row(1);
        list.set_highlight(0, 3);
    }

    Surface surface{this};
    Kind<skinner::ControlListStringSelectionStrategySingleRow> list{this, u"StringList", {8, 8}, {224, 148}};
};

class DefaultSkinViewsTest : public fw::DefaultSkinFixture {
  protected:
    // Draws the showcase on each skin and screen of kSkinScreens and runs check on it. The modal
    // history is cleared first, and it must still be empty afterwards.
    template <class Showcase>
    void draw_everywhere(const char16_t* title, const std::function<void(Showcase&)>& check) {
        for (const fw::SkinScreen& c : fw::kSkinScreens) {
            SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
            platform::clear_modal_history();
            draw_showcase<Showcase>(c.file, c.screen, title, check);
            EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
        }
    }
    template <class Showcase>
    void match_golden(const char16_t* title, const std::string& golden) {
        for (Point screen : {Point{240, 320}, Point{480, 640}}) {
            draw_showcase<Showcase>("Tolvane.skin", screen, title, [&](Showcase&) {
                expect_screen_matches(golden + "_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                      ".png");
            });
        }
    }
};

TEST_F(DefaultSkinViewsTest, TheStringListDrawsFromEachSkinAsReviewed) {
    draw_everywhere<ListShowcase>(u"List", [](ListShowcase& form) {
        int32_t scale = int32_t(form.get_properties()->get_scale());
        // The indent is 4 pixels at scale 1, so 8 at scale 2.
        EXPECT_EQ(form.list.get_indent(), 4 * scale);
        for (bool selected : {false, true})
            for (bool highlighted : {false, true})
                EXPECT_TRUE(form.list.get_item_look(selected, highlighted).picture.get_impl()->is_loaded());
        EXPECT_TRUE(form.list.get_vertical_bar().get_own_visible());
    });
    match_golden<ListShowcase>(u"List", "default_string_list");
}

}  // namespace
