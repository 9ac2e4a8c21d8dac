// The main window's levels, more-controls and equalizer panels on the default main
// skin, hosted in a form of their own over a real Document (silent audio, its own
// program folder): what a slider, a switch or a list hands the Document, what each
// notification shows, and the equalizer bands as the settings file keeps them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document.h"
#include "form_answers.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "skinner/default_skin_fixture.h"
#include "support/test_support.h"
#include "ui/control_clock.h"
#include "ui/panel_equalizer.h"
#include "ui/panel_levels.h"
#include "ui/panel_more_controls.h"

namespace {

using fw::Kind;
using skinner::Point;
using ui_test::find_control;

// The three panels one above the other, as the main window would show one of them.
struct PanelsShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    Kind<PanelLevels> levels{this, u"PanelLevels", {0, 0}, {240, 144}};
    Kind<PanelMoreControls> more{this, u"PanelMoreControls", {0, 148}, {240, 144}};
};

struct EqualizerShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    Kind<PanelEqualizer> equalizer{this, u"PanelEqualizer", {0, 0}, {240, 144}};
};

// Each test gets a fresh folder whose app subfolder becomes the program folder through
// TOLVANE_APP_DIR, so the Document reads and writes its settings file there. The skin is loaded
// for a 240x320 screen with the English language file.
class MainPanelsTest : public fw::DefaultSkinFixture {
  protected:
    void SetUp() override {
        DefaultSkinFixture::SetUp();
        // The folder is named after the running test, so no two tests share a settings file or a
        // recording.
        dir = test::make_temp_subdir(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "app");
        // The process's value is kept here and set back in TearDown.
        old_app_dir = std::getenv("TOLVANE_APP_DIR");
        setenv("TOLVANE_APP_DIR", (dir / "app").c_str(), 1);
        platform::set_test_font(0);
        // A failed ASSERT here ends the test before its body runs. This happens when the skin or
        // the language file cannot be loaded.
        skin = std::make_unique<skinner::Properties>(fw::default_skin("Tolvane.skin"), Point{240, 320});
        ASSERT_TRUE(skin->has_skin());
        ASSERT_TRUE(skin->load_language(fw::default_skin("English.ln1")));
    }
    void TearDown() override {
        // The Document goes first, while any fake audio a test installed is still in place. Only
        // then does the default audio come back.
        doc.reset();
        skin.reset();
        platform::use_default_audio();
        // The process's program folder comes back for the tests after this one.
        setenv("TOLVANE_APP_DIR", old_app_dir.c_str(), 1);
        DefaultSkinFixture::TearDown();
    }
    std::string old_app_dir;
    // The settings file the Document keeps in its program folder. A test may write it before the
    // Document is built, to give it stored values.
    std::filesystem::path settings_file() const { return dir / "app" / "Tolvane.xml"; }
    // The value of an XPath expression over the settings file, by xmllint.
    std::string xpath(const std::string& expression) const {
        // A non-zero exit code fails the test and shows xmllint's error output. Trailing newlines
        // and spaces are cut, so results compare to plain strings such as "2".
        const test::RunResult r = test::run({"xmllint", "--xpath", expression, settings_file().string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::string out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    template <class C>
    C& control(skinner::Control& panel, std::u16string_view name) {
        // A name that is missing, or a control of another kind, fails the test with that name.
        auto* c = dynamic_cast<C*>(find_control(*panel.get_panel_container(), name));
        EXPECT_NE(c, nullptr) << fw::narrow(name);
        return *c;
    }

    std::filesystem::path dir;
    std::unique_ptr<skinner::Properties> skin;
    std::unique_ptr<Document> doc;
};

// Input values within 0.05 of unity snap to 0.5: 0.46 and 0.54 store 0.5, while 0.45 and 0.55 stay
// as dragged. The VAS slider and the output slider pass their values through unchanged.
TEST_F(MainPanelsTest, LevelSlidersSetTheDocumentAndTheInputSnapsToUnity) {
    doc = std::make_unique<Document>();
    PanelsShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    // All three flags, so the panel shows the Document's values before the first drag.
    doc->notify_views(ViewUpdate(true, true, true));
    PanelLevels& panel = form.levels;
    auto& input = control<skinner::ControlProgress>(panel, u"pbInput");
    struct Case {
        double dragged, stored;
    };
    for (const Case& c : {Case{0.44, 0.44}, Case{0.45, 0.45}, Case{0.46, 0.5}, Case{0.5, 0.5}, Case{0.54, 0.5},
                          Case{0.55, 0.55}, Case{0.56, 0.56}}) {
        SCOPED_TRACE(c.dragged);
        // Called directly, as the slider would call it when dragged.
        panel.on_value_changed(&input, c.dragged);
        EXPECT_EQ(doc->get_input(), c.stored);
        EXPECT_EQ(input.get_value(), c.stored);  // the slider follows the notification
    }
    auto& vas = control<skinner::ControlProgress>(panel, u"pbVAS");
    panel.on_value_changed(&vas, 0.3);
    EXPECT_EQ(doc->get_vas_threshold(), 0.3);
    // The threshold is drawn as the second value of the left VAS meter.
    EXPECT_EQ(control<ControlProgress2Scale>(panel, u"pbVASLeft").get_second_value(), 0.3);
    panel.on_value_changed(&control<skinner::ControlProgress>(panel, u"pbOutput"), 0.25);
    EXPECT_EQ(doc->get_volume(), 0.25);
}

// The VAS meters follow voice activation and the input meters follow the input switch. The output
// meters show only while playing. Each checkbox is checked when its feature is off.
TEST_F(MainPanelsTest, SwitchesAndPlaybackDecideWhichMetersShow) {
    // A device that takes no format keeps the file open without ever playing it.
    std::shared_ptr<platform::FakeAudio> audio = platform::use_fake_audio();
    audio->set_format_filter([](const platform::WaveFormat&) { return false; });
    doc = std::make_unique<Document>();
    PanelsShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    PanelLevels& panel = form.levels;
    auto shown = [&](const char16_t* name) { return control<skinner::Control>(panel, name).get_own_visible(); };

    struct Case {
        bool vas, input, playing;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{true, true, false}, Case{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.vas) + std::to_string(c.input) + std::to_string(c.playing));
        doc->set_vas_enabled(c.vas);
        doc->set_input_enabled(c.input);
        // The tone is made once, by sox: one second of 440 Hz, 8000 Hz stereo 16-bit. After that
        // the queue keeps playing through the later cases.
        if (c.playing && !doc->is_playing()) {
            const std::filesystem::path wav = dir / "tone.wav";
            ASSERT_EQ(test::run({"sox", "-n", "-r", "8000", "-c", "2", "-b", "16", wav.string(), "synth", "1", "sine",
                                 "440"})
                          .exit_code,
                      0);
            TrackInfo t;
            t.path = liba::from_utf8(wav.string());
            ASSERT_TRUE(doc->play_queue(liba::from_utf8(dir.string()), {t}, 0, false, 0));
        }
        doc->notify_views(ViewUpdate());
        // The Document was changed through its setters; this notification is what carries the
        // change to the panel.
        for (const char16_t* meter : {u"pbVASLeft", u"pbVASRight"}) EXPECT_EQ(shown(meter), c.vas);
        for (const char16_t* meter : {u"pbInputLeft", u"pbInputRight"}) EXPECT_EQ(shown(meter), c.input);
        for (const char16_t* meter : {u"pbOutputLeft", u"pbOutputRight"}) EXPECT_EQ(shown(meter), c.playing);
        EXPECT_EQ(control<skinner::Control>(panel, u"pbVAS").get_own_enabled(), c.vas);
        EXPECT_EQ(control<skinner::ControlCheckBox>(panel, u"chkVASInd").is_checked(), !c.vas);
        EXPECT_EQ(control<skinner::ControlCheckBox>(panel, u"chkInput").is_checked(), !c.input);
    }

    // A tap on the unchecked voice switch checks it: voice activation goes off.
    auto& chk = control<skinner::ControlCheckBox>(panel, u"chkVAS");
    ASSERT_FALSE(chk.is_checked());
    // A tap at the checkbox's centre, as a user would make it.
    tap(form, chk.get_position() + chk.get_size() / 2);
    EXPECT_TRUE(chk.is_checked());
    EXPECT_FALSE(doc->is_vas_enabled());
    EXPECT_FALSE(shown(u"pbVASLeft"));
    EXPECT_FALSE(control<skinner::Control>(panel, u"pbVAS").get_own_enabled());

    // Only the all flag: nothing here changes.
    doc->set_input_enabled(false);
    doc->notify_views(ViewUpdate());  // flushes the pending state into the panel
    // Changed in the settings directly, not through a setter, so the panel has nothing pending to
    // show.
    doc->get_settings().vas_on = true;
    doc->notify_views(ViewUpdate(true, false, false));
    EXPECT_FALSE(shown(u"pbVASLeft"));
    (void)doc->stop(nullptr);
}

// The slider maps 0..1 onto speeds 0.5..2.0 (speed = 0.5 + 1.5 × value), and near 1.0 it snaps.
// For example, 0.3 gives 0.95 and stays, 0.31 gives 0.965 and 0.36 gives 1.04, and both become
// 1.0. The slider is then put back to (speed − 0.5) / 1.5, so 1.0 shows as 1/3.
TEST_F(MainPanelsTest, TheSpeedSliderSnapsToNormalAndTheToneReappliesTheSpeed) {
    doc = std::make_unique<Document>();
    PanelsShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    // The third flag alone already brings the slider to normal speed, 1/3.
    doc->notify_views(ViewUpdate(false, false, true));
    PanelMoreControls& panel = form.more;
    auto& slider = control<skinner::ControlProgress>(panel, u"pbPlaybackSpeed");
    EXPECT_DOUBLE_EQ(slider.get_value(), 1.0 / 3);
    struct Case {
        double value, speed;
    };
    for (const Case& c : {Case{0, 0.5}, Case{1, 2.0}, Case{0.3, 0.95}, Case{0.31, 1.0}, Case{0.36, 1.0},
                          Case{0.7, 1.55}}) {
        SCOPED_TRACE(c.value);
        panel.on_value_changed(&slider, c.value);
        EXPECT_DOUBLE_EQ(doc->get_speed(), c.speed);
        EXPECT_DOUBLE_EQ(slider.get_value(), (c.speed - 0.5) / 1.5);
    }

    // The pitch lock applies the stored speed again; at normal speed (which a locked
    // pitch keeps) nothing moves.
    panel.on_value_changed(&slider, 0.31);
    auto& tone = control<skinner::ControlCheckBox>(panel, u"chkTone");
    // Taps the pitch lock on while the speed is exactly 1.0.
    tap(form, tone.get_position() + tone.get_size() / 2);
    EXPECT_TRUE(tone.is_checked());
    EXPECT_TRUE(doc->get_settings().pitch_lock);
    EXPECT_EQ(doc->get_speed(), 1.0);
    EXPECT_DOUBLE_EQ(slider.get_value(), 1.0 / 3);
    // Above normal speed the Document decides what a locked pitch allows.
    panel.on_value_changed(&slider, 0.7);
    EXPECT_EQ(doc->get_speed(), 1.0);
}

// The file stores Booster as 7, past the four items, so the list shows its last item, index 3.
// Noise 1 shows as the second item. Limiter is absent from the file and shows Off.
TEST_F(MainPanelsTest, DynamicsListsShowTheStoredLevelsAndHandBackTheChoice) {
    // A level past the list in the file: the last item.
    test::write_file(settings_file(), std::string("<Settings><Play Booster=\"7\" Noise=\"1\"/></Settings>"));
    doc = std::make_unique<Document>();
    PanelsShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    doc->notify_views(ViewUpdate(false, false, true));
    PanelMoreControls& panel = form.more;
    auto& booster = control<skinner::ControlComboBoxStringReadonly>(panel, u"cmbBooster");
    auto& noise = control<skinner::ControlComboBoxStringReadonly>(panel, u"cmbNoise");
    EXPECT_EQ(booster.get_selected_index(), 3);
    EXPECT_EQ(booster.get_frame().get_text(), u"High");
    EXPECT_EQ(noise.get_frame().get_text(), u"Low");
    EXPECT_EQ(control<skinner::ControlComboBoxStringReadonly>(panel, u"cmbLimiter").get_frame().get_text(), u"Off");

    // Choosing in the drop-down hands the level over when it closes, and it is saved.
    noise.drop_down();
    pump();
    noise.set_selection(2);
    noise.close_dropdown();
    pump();
    EXPECT_EQ(doc->get_settings().noise, 2);
    EXPECT_EQ(xpath("string(/Settings/Play/@Noise)"), "2");
}

// Fake audio lets a recording start without a device. Recording has to be allowed before it can
// start; while it runs, the speed slider is disabled, and stopping enables it again.
TEST_F(MainPanelsTest, TheSpeedSliderIsDisabledWhileRecording) {
    std::shared_ptr<platform::FakeAudio> audio = platform::use_fake_audio();
    doc = std::make_unique<Document>();
    PanelsShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    doc->set_record_allowed(true);
    auto& slider = control<skinner::ControlProgress>(form.more, u"pbPlaybackSpeed");
    doc->notify_views(ViewUpdate());
    EXPECT_TRUE(slider.get_own_enabled());
    ASSERT_TRUE(doc->start_new_recording(liba::from_utf8(dir.string())));
    doc->notify_views(ViewUpdate());
    EXPECT_FALSE(slider.get_own_enabled());
    ASSERT_TRUE(doc->stop(nullptr));
    doc->notify_views(ViewUpdate());
    EXPECT_TRUE(slider.get_own_enabled());
}

// The file stores band 3 as inactive, so the editor shows only two bands. Switching band 2 off
// drops it from the editor but keeps its frequency, amplitude and width in the file, with Active
// written as "false". Switching it back on restores the same values.
TEST_F(MainPanelsTest, ABandSwitchedOffKeepsItsValuesInTheSettingsFile) {
    test::write_file(settings_file(), std::string("<Settings>"
                                                  "<Equalizer1 Frequency=\"100\" Amplitude=\"3\" Width=\"1\" Active=\"1\"/>"
                                                  "<Equalizer2 Frequency=\"1000\" Amplitude=\"-6\" Width=\"0.5\" Active=\"1\"/>"
                                                  "<Equalizer3 Frequency=\"8000\" Amplitude=\"2\" Width=\"2\" Active=\"0\"/>"
                                                  "</Settings>"));
    doc = std::make_unique<Document>();
    EqualizerShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    PanelEqualizer& panel = form.equalizer;
    const ControlEqualizer& eq = panel.get_equalizer();
    ASSERT_EQ(eq.get_bands().size(), 2u);
    EXPECT_FALSE(control<skinner::ControlCheckBox>(panel, u"chkEq3").is_checked());

    auto& chk2 = control<skinner::ControlCheckBox>(panel, u"chkEq2");
    // The same point is tapped twice: first to switch the band off, then on again.
    const Point box = chk2.get_position() + chk2.get_size() / 2;
    tap(form, box);
    EXPECT_EQ(eq.get_bands().size(), 1u);
    EXPECT_EQ(xpath("string(/Settings/Equalizer2/@Active)"), "false");
    EXPECT_EQ(xpath("number(/Settings/Equalizer2/@Frequency)"), "1000");
    EXPECT_EQ(xpath("number(/Settings/Equalizer2/@Amplitude)"), "-6");
    EXPECT_EQ(xpath("number(/Settings/Equalizer2/@Width)"), "0.5");
    EXPECT_EQ(xpath("string(/Settings/Equalizer1/@Active)"), "true");

    tap(form, box);
    ASSERT_EQ(eq.get_bands().size(), 2u);
    // Band 2 comes back in second place, after band 1, not at the end.
    EXPECT_EQ(eq.get_bands()[1].name, u"Eq2");
    EXPECT_EQ(eq.get_band_frequency(u"Eq2"), 1000.0);
    EXPECT_EQ(eq.get_band_gain(u"Eq2"), -6.0);
    EXPECT_EQ(eq.get_band_width(u"Eq2"), 0.5);
    EXPECT_EQ(xpath("string(/Settings/Equalizer2/@Active)"), "true");
    EXPECT_EQ(xpath("number(/Settings/Equalizer2/@Frequency)"), "1000");
    EXPECT_EQ(xpath("number(/Settings/Equalizer2/@Width)"), "0.5");

    // Dragging band 1's icon writes the file when the editor reports the lift: to two
    // cells past the first (16 px to 40 Hz, then 24 px an octave), 160 Hz.
    const Point icon = eq.get_bands()[0].get_center();
    // Only x changes, so the band's frequency moves and its gain stays.
    drag(form, icon, Point{eq.get_position().x + 16 + 2 * 24, icon.y});
    EXPECT_EQ(xpath("number(/Settings/Equalizer1/@Frequency)"), "160");
    EXPECT_EQ(doc->get_settings().equalizer[0].frequency, 160.0);
}

// With no active band the editor has no icons. Its curve has one point per pixel column, each at
// the vertical middle.
TEST_F(MainPanelsTest, ThreeInactiveBandsGiveAFlatCurve) {
    doc = std::make_unique<Document>();  // the defaults: every band off
    EqualizerShowcase form(skin.get(), &journal, Point{240, 294});
    show(form);
    const ControlEqualizer& eq = form.equalizer.get_equalizer();
    EXPECT_TRUE(eq.get_bands().empty());
    for (const char16_t* name : {u"chkEq1", u"chkEq2", u"chkEq3"})
        EXPECT_FALSE(control<skinner::ControlCheckBox>(form.equalizer, name).is_checked());
    const std::vector<Point> curve = eq.get_curve();
    ASSERT_EQ(curve.size(), size_t(eq.get_size().x));
    // Flat means every point sits at top + height / 2 of the editor.
    for (const Point& p : curve) EXPECT_EQ(p.y, eq.get_position().y + eq.get_size().y / 2);
}

// Levels over more controls, and the equalizer over the clock, as users see them.
struct LevelsMoreShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    Kind<PanelLevels> levels{this, u"PanelLevels", {0, 0}, {240, 144}};
    Kind<PanelMoreControls> more{this, u"PanelMoreControls", {0, 148}, {240, 144}};
};
// The equalizer and the clock are shown together in one picture. The clock's time is fixed in
// arrange so the picture is the same on every run.
struct EqualizerClockShowcase : fw::ShowcaseForm {
    using ShowcaseForm::ShowcaseForm;
    void arrange() { clock.set_time(754, 0); }
    Kind<PanelEqualizer> equalizer{this, u"PanelEqualizer", {0, 0}, {240, 144}};
    Kind<ControlClock> clock{this, u"Clock", {8, 152}, {96, 36}};
};

// The Document is set before either showcase, with input off and band 3 inactive. These are the
// states the reviewed pictures hold.
TEST_F(MainPanelsTest, ThePanelsAndTheClockMatchTheirReviewedPictures) {
    doc = std::make_unique<Document>();
    doc->set_vas_enabled(true);
    doc->set_vas_threshold(0.3);
    doc->set_input_enabled(false);
    doc->set_input(0.5);
    doc->set_volume(0.8);
    doc->set_speed(1.5, false);
    doc->get_settings().booster = 2;
    doc->get_settings().equalizer = {EqualizerBand(120, 8, 1.5, true), EqualizerBand(1000, -6, 1, true),
                                     EqualizerBand(6000, 4, 0.5, false)};
    draw_showcase<LevelsMoreShowcase>(
        "Tolvane.skin", {240, 320}, u"Levels",
        [&](LevelsMoreShowcase&) {
            // The panels show the Document's values only after this notification and the pump that
            // follows.
            doc->notify_views(ViewUpdate(true, true, true));
            pump();
            expect_screen_matches("main_panels_levels_more_240x320.png");
            EXPECT_TRUE(platform::modal_history().empty());  // no picture failed
        },
        "English.ln1");
    draw_showcase<EqualizerClockShowcase>(
        "Tolvane.skin", {240, 320}, u"Equalizer",
        [&](EqualizerClockShowcase&) {
            expect_screen_matches("main_panels_equalizer_clock_240x320.png");
            EXPECT_TRUE(platform::modal_history().empty());
        },
        "English.ln1");
}

}  // namespace
