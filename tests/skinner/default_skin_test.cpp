// The default skins of the program folder: each is found for its screen sizes only,
// and every shared kind draws from it without a picture failure; the reviewed
// pictures of buttons in their states, check boxes, frames, an LCD clock, edits, and
// sliders and level meters.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "default_skin_fixture.h"
#include "skinner/controls/button.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/control_edit_skinned.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/lcd.h"
#include "skinner/controls/progress.h"
#include "skinner/skin_header_buffer.h"

namespace {

using fw::default_skin;
using skinner::Point;

// A control of a kind (mode 1: everything from the kind) placed at a point.
template <class C>
class Placed : public C {
  public:
    // MODE_KIND_ONLY takes every look from the named kind. The point is kept in scale-1 units
    // until the skin is loaded.
    Placed(skinner::Container* parent, std::u16string_view kind, Point at)
        : C(parent, kind, skinner::MODE_KIND_ONLY), at_(at) {}
    void reload_skin() override {
        // The base reload runs first, and the point is written after it, so a reload cannot move
        // the control back to where the kind places it.
        C::reload_skin();
        // The position is recomputed from the skin's scale on every reload, so one scale-1 layout
        // serves both screen sizes.
        this->skin_position = skinner::scaled_point(at_, this->get_properties()->get_scale());
    }
    // The tap goes down at the control's own position and is never released, so the button stays
    // pressed for the picture.
    void press() { C::on_tap_down(this->position, false); }

  private:
    Point at_;
};

// A label with its own horizontal alignment.
class AlignedFrame : public Placed<skinner::ControlFrame> {
  public:
    AlignedFrame(skinner::Container* parent, Point at, skinner::HAlignment h)
        : Placed(parent, u"Frame", at), h_(h) {}
    void reload_skin() override {
        // The alignment is applied after the base reload on every reload, so the skin's own value
        // never replaces it.
        Placed::reload_skin();
        h_alignment = int32_t(h_);
    }

  private:
    skinner::HAlignment h_;
};

// The form's background, as a form of the skin would draw it.
class Backdrop : public skinner::Control {
  public:
    // With an empty kind and MODE_NO_KIND it reads nothing from the skin; the only size it gets is
    // the one given here.
    Backdrop(skinner::Container* parent, Point size) : Control(parent, u"", skinner::MODE_NO_KIND), size_(size) {}
    void reload_skin() override {
        Control::reload_skin();
        // The size is set after the base reload, for the same reason Placed sets its position
        // after it.
        skin_size = size_;
    }
    void paint(skinner::Canvas& canvas, const Point&, const Point&) override {
        // Paints one opaque colour over its whole rectangle, whatever area the canvas asks for.
        canvas.fill_rect(position, size, skinner::Colour{0x1B, 0x1F, 0x27, 255});
    }

  private:
    Point size_;
};

// An unnamed form (it reads nothing from the skin) showing every shared kind.
struct Showcase : fw::TestForm {
    Showcase(skinner::Properties* p, fw::Journal* j, Point size)
        : TestForm(nullptr, p, u"", j), backdrop(this, size) {
        set_skin_size(size);
        // The focused button shares the text, but the draw test checks the looks of only the other
        // four buttons.
        for (auto* b : {&normal, &pressed, &highlighted, &disabled, &focused}) b->set_text(u"Record");
        label_left.set_text(u"Left");
        label_right.set_text(u"Right");
        label_centre.set_text(u"Centre");
        wrapped.set_text(u"Text wraps at its blanks.");
        check_label.set_text(u"Check box");
        clock.set_text(u"12:34:56");
        // The counter text mixes a minus sign, a point, a blank and digits.
        counter.set_text(u"-0.5 7");
    }
    // Puts every control in the state it shows; the form must be shown.
    void arrange() {
        // The normal button and the unchecked box are left untouched and serve as the plain states
        // beside the others.
        pressed.press();
        set_hover_control(&highlighted);
        disabled.set_enabled(false);
        checked_disabled.set_checked(true);
        // This box is checked before it is disabled, and the order is kept as written.
        checked_disabled.set_enabled(false);
        checked.set_checked(true);
        // Focus is taken last, after every other state has been set.
        focused.take_focus();
    }

    Backdrop backdrop;
    using Button = Placed<skinner::ControlButton>;
    // The buttons sit 76 scale-1 pixels apart across and 32 down. The check boxes below sit 28
    // apart.
    Button normal{this, u"Button", {8, 8}};
    Button pressed{this, u"Button", {84, 8}};
    Button highlighted{this, u"Button", {160, 8}};
    Button disabled{this, u"Button", {8, 40}};
    Button focused{this, u"Button", {84, 40}};
    using Box = Placed<skinner::ControlCheckBox>;
    Box unchecked{this, u"CheckBox", {8, 72}};
    Box checked{this, u"CheckBox", {36, 72}};
    Box checked_disabled{this, u"CheckBox", {64, 72}};
    // The label is 3 pixels lower than the boxes at y 72.
    Placed<skinner::ControlFrame> check_label{this, u"Frame", {92, 75}};
    AlignedFrame label_left{this, {8, 104}, skinner::HAlignment::LEFT};
    AlignedFrame label_centre{this, {8, 124}, skinner::HAlignment::CENTER};
    AlignedFrame label_right{this, {8, 144}, skinner::HAlignment::RIGHT};
    // The FrameWrap kind wraps; the draw test expects this text to take at least two lines.
    Placed<skinner::ControlFrame> wrapped{this, u"FrameWrap", {112, 104}};
    using Lcd = Placed<skinner::ControlLCD>;
    // The two LCDs are 28 scale-1 pixels apart. The draw test expects the clock to be 24 times the
    // scale high.
    Lcd clock{this, u"LCD", {8, 168}};
    Lcd counter{this, u"LCD", {8, 196}};
};

// An unnamed form showing the edit kind in each state, with labels.
struct EditShowcase : fw::TestForm {
    EditShowcase(skinner::Properties* p, fw::Journal* j, Point size)
        : TestForm(nullptr, p, u"", j), backdrop(this, size) {
        set_skin_size(size);
        for (skinner::ControlEdit* e : {&normal, &highlighted, &focused, &disabled})
            e->set_text(u"Interview 3");
        readonly.set_text(u"Interview 3");
        // Each name labels the edit beside it, with labels 4 pixels below the edits' tops (12
        // against 8, and so on). "Selected" labels the focused edit, whose text arrange selects.
        const char16_t* names[] = {u"Normal", u"Highlighted", u"Selected", u"Disabled", u"Read-only"};
        // std::size(labels) is 5, the same count as names.
        for (size_t i = 0; i < std::size(labels); ++i) labels[i].set_text(names[i]);
    }
    // Puts every edit in the state it shows; the form must be shown.
    void arrange() {
        set_hover_control(&highlighted);
        disabled.set_enabled(false);
        focused.take_focus();
        // Characters 0 to 9 are "Interview", the first nine characters of "Interview 3".
        focused.set_selection(0, 9);
    }

    Backdrop backdrop;
    using Edit = Placed<skinner::ControlEdit>;
    Edit normal{this, u"Edit", {8, 8}};
    Edit highlighted{this, u"Edit", {8, 40}};
    Edit focused{this, u"Edit", {8, 72}};
    Edit disabled{this, u"Edit", {8, 104}};
    // Read-only as a skin's "Readonly" would make it.
    struct ReadOnly : Edit {
        using Edit::Edit;
        void reload_skin() override {
            Edit::reload_skin();
            // Set after the base reload so that a reload leaves the edit read-only; the edit test
            // checks is_readonly.
            readonly = true;
        }
    } readonly{this, u"Edit", {8, 136}};
    Placed<skinner::ControlFrame> labels[5] = {{this, u"Frame", {136, 12}},
                                               {this, u"Frame", {136, 44}},
                                               {this, u"Frame", {136, 76}},
                                               {this, u"Frame", {136, 108}},
                                               {this, u"Frame", {136, 140}}};
};

// Sliders (enabled and disabled) and level meters at a few values.
struct ProgressShowcase : fw::TestForm {
    ProgressShowcase(skinner::Properties* p, fw::Journal* j, Point size)
        : TestForm(nullptr, p, u"", j), backdrop(this, size) {
        set_skin_size(size);
    }
    void arrange() {
        slider_low.set_value(0.0);
        slider_mid.set_value(0.4);
        slider_off.set_value(0.7);
        // The value is set before the slider is disabled, so the disabled slider shows 0.7.
        slider_off.set_enabled(false);
        slider_full.set_value(1.0);
        meter_low.set_value(0.1);
        meter_mid.set_value(0.55);
        meter_high.set_value(0.9);
    }

    Backdrop backdrop;
    using Bar = Placed<skinner::ControlProgress>;
    // The sliders are stacked 28 scale-1 pixels apart. The meters stand side by side 20 apart from
    // x 144.
    Bar slider_low{this, u"Slider", {8, 8}};
    Bar slider_mid{this, u"Slider", {8, 36}};
    Bar slider_off{this, u"Slider", {8, 64}};
    Bar slider_full{this, u"Slider", {8, 92}};
    Bar meter_low{this, u"LevelMeter", {144, 8}};
    Bar meter_mid{this, u"LevelMeter", {164, 8}};
    Bar meter_high{this, u"LevelMeter", {184, 8}};
};

class DefaultSkinTest : public fw::DefaultSkinFixture {};

TEST_F(DefaultSkinTest, EachSkinIsFoundForItsScreenSizesOnly) {
    struct Case {
        const char* file;
        const char16_t* kind;
        // fits are screens the kind must match, and misfits are screens it must refuse.
        std::vector<Point> fits, misfits;
    };
    // Tolvane.skin fits only the portrait sizes and TolvaneLandscape.skin only the swapped ones.
    // Settings.skin fits all four, but not 480 x 800.
    const Case cases[] = {
        {"Tolvane.skin", u"Tolvane_500", {{240, 320}, {480, 640}}, {{320, 240}, {640, 480}}},
        {"TolvaneLandscape.skin", u"Tolvane_500", {{320, 240}, {640, 480}}, {{240, 320}, {480, 640}}},
        {"Settings.skin", u"TolvaneSettings", {{240, 320}, {480, 640}, {320, 240}, {640, 480}}, {{480, 800}}},
    };
    for (const Case& c : cases) {
        // Each point is checked on its own, and a failure names the file and the point.
        for (Point p : c.fits) EXPECT_TRUE(skinner::skin_matches(default_skin(c.file), c.kind, p)) << c.file << fw::str(p);
        for (Point p : c.misfits)
            EXPECT_FALSE(skinner::skin_matches(default_skin(c.file), c.kind, p)) << c.file << fw::str(p);
    }
    // The secondary forms' skin is never taken for a main skin.
    EXPECT_FALSE(skinner::skin_matches(default_skin("Settings.skin"), u"Tolvane_500", Point{240, 320}));
}

TEST_F(DefaultSkinTest, EverySharedKindDrawsFromEachSkinAtEachSize) {
    for (const fw::SkinScreen& c : fw::kSkinScreens) {
        SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
        platform::clear_modal_history();
        draw_showcase<Showcase>(c.file, c.screen, u"Controls", [&](Showcase& form) {
            for (auto* b : {&form.normal, &form.pressed, &form.highlighted, &form.disabled})
                EXPECT_TRUE(b->get_current_look().picture.get_impl()->is_loaded());
            EXPECT_EQ(form.pressed.get_state(), skinner::ControlButton::State::Pressed);
            EXPECT_EQ(form.highlighted.get_state(), skinner::ControlButton::State::Highlighted);
            EXPECT_EQ(form.disabled.get_state(), skinner::ControlButton::State::Disabled);
            EXPECT_TRUE(form.checked.get_current_look().picture.get_impl()->is_loaded());
            EXPECT_GT(form.clock.get_extent().x, 0);
            // The clock's height follows the scale, 24 at scale 1 and 48 at scale 2, while its
            // width only has to be positive.
            EXPECT_EQ(form.clock.get_extent().y, 24 * int32_t(form.get_properties()->get_scale()));
            EXPECT_GE(form.wrapped.get_lines().size(), 2u);

            // Not one flat colour: the screen shows many.
            platform::BitmapDesc d;
            ASSERT_TRUE(platform::get_object(platform::screen_compose(), &d));
            std::set<uint32_t> colours;
            // Each row starts width_bytes after the previous one in bits, and width 32-bit pixels
            // are read from it, so any padding at the row's end is skipped.
            for (int32_t y = 0; y < d.height; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(d.bits + size_t(y) * size_t(d.width_bytes));
                colours.insert(row, row + d.width);
            }
            EXPECT_GT(colours.size(), 20u);
            // The composed screen is written to the test temp folder under the skin file and the
            // screen size, and the test fails if it cannot be written.
            ASSERT_TRUE(platform::screen_dump_png(liba::from_utf8(
                (test::temp_dir() / (std::string(c.file) + "_" + fw::str(c.screen) + ".png")).string())));
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

// Only Tolvane.skin's portrait sizes are compared, for example "default_kinds_480x640.png".
TEST_F(DefaultSkinTest, TheSharedKindsMatchTheirReviewedPictures) {
    for (Point screen : {Point{240, 320}, Point{480, 640}}) {
        draw_showcase<Showcase>("Tolvane.skin", screen, u"Controls", [&](Showcase&) {
            expect_screen_matches("default_kinds_" + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                                  ".png");
        });
    }
}

TEST_F(DefaultSkinTest, TheEditKindDrawsFromEachSkinInEveryStateAsReviewed) {
    struct Case {
        const char* file;
        Point screen;
        const char* golden;  // null: drawn, not compared
    };
    // Both Tolvane.skin sizes are compared. The landscape and settings skins are only drawn and
    // checked.
    const Case cases[] = {
        {"Tolvane.skin", {240, 320}, "default_edit_240x320.png"},
        {"Tolvane.skin", {480, 640}, "default_edit_480x640.png"},
        {"TolvaneLandscape.skin", {320, 240}, nullptr},
        {"Settings.skin", {640, 480}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + fw::str(c.screen));
        platform::clear_modal_history();
        draw_showcase<EditShowcase>(c.file, c.screen, u"Controls", [&](EditShowcase& form) {
            // The focused edit's caret must be in its visible phase at the moment of drawing.
            EXPECT_TRUE(form.focused.is_caret_visible());
            EXPECT_TRUE(form.readonly.is_readonly());
            // Text 6 pixels in from the field's left side at scale 1.
            int32_t scale = int32_t(form.get_properties()->get_scale());
            // The first offset is 6 scale-1 pixels and the second is 20; the character at the
            // first must be index 0, and at the second a later one.
            EXPECT_EQ(form.normal.char_index_at(form.normal.get_position() + Point{6 * scale, 0}), 0);
            EXPECT_GT(form.normal.char_index_at(form.normal.get_position() + Point{20 * scale, 0}), 0);
            if (c.golden) expect_screen_matches(c.golden);
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

TEST_F(DefaultSkinTest, SlidersAndLevelMetersMatchTheirReviewedPictures) {
    for (Point screen : {Point{240, 320}, Point{480, 640}}) {
        SCOPED_TRACE(fw::str(screen));
        platform::clear_modal_history();
        draw_showcase<ProgressShowcase>("Tolvane.skin", screen, u"Progress", [&](ProgressShowcase&) {
            expect_screen_matches("default_progress_" + std::to_string(screen.x) + "x" +
                                  std::to_string(screen.y) + ".png");
        });
        EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
    }
}

}  // namespace
