// The equalizer editor on a flat-colour skin: where bands sit, what a drag changes,
// which band a tap takes and which one paints on top, the response curve, and skins
// and values at the edges; then the flash indicator's blinking on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "skinner/framework_fixture.h"
#include "ui/control_equalizer.h"
#include "ui/control_flash.h"

namespace {

using skinner::Point;

const platform::Colour B = platform::rgb(0x20, 0x30, 0x40);   // the flash's "Off"
const platform::Colour P = platform::rgb(0x3D, 0xD6, 0x8C);   // band 1's icon, the flash's "On"
const platform::Colour P2 = platform::rgb(0xF5, 0xC5, 0x42);  // band 2's icon

class EqualizerTest : public fw::SkinFormTest {
  protected:
    void SetUp() override {
        SkinFormTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(open_skin_form("equalizer.skin", u"Equalizer"));
        small = std::make_unique<ControlEqualizer>(form.get(), u"eqSmall");
        zero = std::make_unique<ControlEqualizer>(form.get(), u"eqZero");
        wide = std::make_unique<ControlEqualizer>(form.get(), u"eqWide");
        flash = std::make_unique<ControlFlash>(form.get(), u"flash");
        show(*form);
    }
    void TearDown() override {
        flash.reset();
        wide.reset();
        zero.reset();
        small.reset();
        SkinFormTest::TearDown();
    }
    // A drag well after the one before, so that its tap is no double tap (which the
    // editor ignores).
    static void drag(skinner::Form& form, Point from, Point to) {
        platform::advance_clock(1000);
        FrameworkTest::drag(form, from, to);
    }
    Point center(const ControlEqualizer& eq, size_t band) { return eq.get_bands()[band].get_center(); }

    std::unique_ptr<ControlEqualizer> small, zero, wide;
    std::unique_ptr<ControlFlash> flash;
};

// The small editor: left 10, top 10, 60 x 40; first cell 10 px up to 100 Hz, then 5 px
// an octave; handles 4 px wide, so the spread runs from 4 to 12 px.
TEST_F(EqualizerTest, ABandSitsByItsFrequencyGainAndWidth) {
    struct Case {
        double frequency, gain;
        Point at;
    };
    for (const Case& c : {Case{100, 0, {20, 30}}, Case{200, 0, {25, 30}}, Case{50, 0, {15, 30}}, Case{0, 0, {10, 30}},
                          Case{-3, 0, {10, 30}}, Case{100, 20, {20, 10}}, Case{100, 35, {20, 10}},
                          Case{100, -20, {20, 50}}, Case{100, -99, {20, 50}}, Case{100, 10, {20, 20}}}) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz " + std::to_string(c.gain) + " dB");
        small->add_band(u"Eq1", c.frequency, c.gain, 1.0);
        EXPECT_EQ(center(*small, 0), c.at);
    }
    // One octave is half the travel: twice the handle's width from the centre.
    EXPECT_EQ(small->get_bands()[0].get_spread(), 8);
    EXPECT_EQ(small->get_bands()[0].get_reach(), 12);
    EXPECT_EQ(small->get_band_width(u"Eq1"), 1.0);

    // Re-adding a name moves the band to the end; a missing name reads 0.
    small->add_band(u"Eq2", 300, 3, 0.5);
    small->add_band(u"Eq1", 400, 4, 2.0);
    ASSERT_EQ(small->get_bands().size(), 2u);
    EXPECT_EQ(small->get_bands()[1].name, u"Eq1");
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 400.0);
    EXPECT_EQ(small->get_band_gain(u"Eq1"), 4.0);
    EXPECT_EQ(small->get_band_gain(u"Eq3"), 0.0);
    EXPECT_EQ(small->get_band_width(u"Eq3"), 0.0);
    EXPECT_FALSE(small->remove_band(u"Eq3"));
    EXPECT_TRUE(small->remove_band(u"Eq2"));
    EXPECT_EQ(small->get_bands().size(), 1u);
}

TEST_F(EqualizerTest, DraggingTheIconSetsFrequencyAndGainAndReportsOnTheLift) {
    small->add_band(u"Eq1", 100, 0, 1.0);
    drag(*form, Point{20, 30}, Point{70, 30});  // the right edge
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 102400.0);
    EXPECT_EQ(small->get_band_gain(u"Eq1"), 0.0);
    EXPECT_EQ(lines("Equalizer:click eqSmall").size(), 1u);

    ASSERT_EQ(center(*small, 0), (Point{70, 30}));
    drag(*form, Point{69, 30}, Point{15, 10});  // 5 px in, the top edge
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 50.0);
    EXPECT_EQ(small->get_band_gain(u"Eq1"), 20.0);
    EXPECT_EQ(lines("Equalizer:click eqSmall").size(), 2u);

    // A tap beside every band selects none and reports nothing.
    drag(*form, Point{60, 45}, Point{30, 45});
    EXPECT_EQ(small->get_selected(), -1);
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 50.0);
    EXPECT_EQ(lines("Equalizer:click eqSmall").size(), 2u);
}

TEST_F(EqualizerTest, HandlesSetTheWidthBetweenOneAndThreeHandleWidths) {
    small->add_band(u"Eq1", 100, 0, 1.0);  // centre (20, 30), handles at 12 and 28
    drag(*form, Point{28, 30}, Point{128, 30});
    EXPECT_EQ(small->get_band_width(u"Eq1"), 2.0);
    drag(*form, Point{32, 30}, Point{0, 30});  // the right handle, now 12 px out, far in
    EXPECT_EQ(small->get_band_width(u"Eq1"), 0.0);
    drag(*form, Point{16, 30}, Point{0, 30});  // the left handle outwards
    EXPECT_EQ(small->get_band_width(u"Eq1"), 2.0);
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 100.0);  // handles never move the band
}

TEST_F(EqualizerTest, TheFirstBandAddedTakesTheTapAndTheLastPaintsOnTop) {
    small->add_band(u"Eq1", 100, 0, 1.0);
    small->add_band(u"Eq2", 100, 0, 1.0);
    repaint();
    EXPECT_EQ(pixel(*form, Point{19, 29}), P2);
    drag(*form, Point{20, 30}, Point{25, 30});
    EXPECT_EQ(small->get_band_frequency(u"Eq1"), 200.0);
    EXPECT_EQ(small->get_band_frequency(u"Eq2"), 100.0);
    repaint();
    EXPECT_EQ(pixel(*form, Point{24, 29}), P);
}

TEST_F(EqualizerTest, TheCurveIsABumpOfTheBandsReachOnAFlatLine) {
    std::vector<Point> curve = small->get_curve();
    ASSERT_EQ(curve.size(), 60u);  // one point per column
    for (size_t i = 0; i < curve.size(); ++i)
        EXPECT_EQ(curve[i], (Point{int32_t(10 + i), 30}));

    small->add_band(u"Eq1", 100, 0, 1.0);
    for (const Point& p : small->get_curve())
        EXPECT_EQ(p.y, 30);  // a band at 0 dB is flat

    small->add_band(u"Eq1", 100, 20, 1.0);  // centre 20, reach 12, the top edge
    curve = small->get_curve();
    for (const Point& p : curve) {
        if (std::abs(p.x - 20) >= 12) {
            EXPECT_EQ(p.y, 30) << p.x;
        }
    }
    EXPECT_EQ(curve[20 - 10].y, 10);  // the full offset at the centre
    EXPECT_EQ(curve[26 - 10].y, 20);  // half way out, half the offset
    EXPECT_EQ(curve[31 - 10].y, 30);  // the last column inside rounds to nothing

    // Two bands add up: the second one at the bottom edge cancels the first.
    small->add_band(u"Eq2", 100, -20, 1.0);
    for (const Point& p : small->get_curve())
        EXPECT_EQ(p.y, 30);
}

TEST_F(EqualizerTest, WideControlsZeroSkinValuesAndExtremeBandsRunClean) {
    // Values below 1 count as 1: 1 px to 1 Hz, then 1 px an octave.
    EXPECT_EQ(zero->frequency_from_x(0), 0.0);
    EXPECT_EQ(zero->frequency_from_x(1), 1.0);
    EXPECT_EQ(zero->frequency_from_x(3), 4.0);
    // A band without handle pictures has no travel and no bump.
    zero->add_band(u"Eq1", 8, 20, 1.0);
    EXPECT_EQ(zero->get_bands()[0].get_spread(), 0);
    for (const Point& p : zero->get_curve())
        EXPECT_EQ(p.y, 80);
    drag(*form, Point{13, 60}, Point{40, 60});  // no icon to take either
    EXPECT_EQ(zero->get_band_frequency(u"Eq1"), 8.0);

    // 2000 columns, 1999 octaves: whole hertz stay within an int.
    EXPECT_EQ(wide->get_curve().size(), 2000u);
    const double top = wide->frequency_from_x(2000);
    EXPECT_TRUE(std::isfinite(top));
    EXPECT_LE(top, double(std::numeric_limits<int32_t>::max()));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    wide->add_band(u"Eq1", 1e300, 1e300, 1e300);
    wide->add_band(u"Eq2", nan, -inf, nan);
    wide->add_band(u"Eq3", inf, nan, -inf);
    EXPECT_EQ(wide->get_curve().size(), 2000u);
    EXPECT_EQ(center(*wide, 1), (Point{0, 150}));  // no number: the left edge; -inf dB: the bottom
    EXPECT_EQ(center(*wide, 2).y, 130);            // no number: 0 dB
    repaint();
    drag(*form, Point{0, 149}, Point{239, 111});  // 238 octaves up: the most an int holds
    EXPECT_EQ(wide->get_band_frequency(u"Eq2"), double(1 << 30));
    EXPECT_EQ(wide->get_band_gain(u"Eq2"), 19.0);
}

TEST_F(EqualizerTest, TheFlashBlinksEachHalfSecondWhileOn) {
    const Point at{103, 13};
    EXPECT_EQ(pixel(*form, at), B);
    flash->set_on(true);
    // The phase counts from the control's construction; the timer repaints.
    platform::advance_clock(250);
    repaint();
    EXPECT_EQ(pixel(*form, at), B);                // 0.25 s
    for (platform::Colour expected : {P, B, P}) {  // 0.75 s, 1.25 s, 1.75 s
        platform::advance_clock(500);
        pump();
        EXPECT_EQ(pixel(*form, at), expected);
    }
    flash->set_on(false);
    platform::advance_clock(1000);  // an odd half second: "On" if it were on
    pump();
    EXPECT_EQ(pixel(*form, at), B);
}

}  // namespace
