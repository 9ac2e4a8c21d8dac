// Every form of the framework test skin opens and paints at every screen size with
// no picture-failure box; the language files load; a picture that fails to load is
// reported once and closes the modal forms up the chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "base/string_translator.h"
#include "framework_fixture.h"
#include "skinner/controls/calendar.h"

namespace {

using fw::TestForm;
using skinner::Point;

// Adds nothing to FrameworkTest, which supplies props, journal, show, open_screen and run_modal.
class SmokeTest : public fw::FrameworkTest {};

// Every form of tests/fixtures/skins/framework.xml; a form added there is added here.
const char16_t* const kForms[] = {u"Basic",     u"Declaring",  u"Child",   u"Drop",     u"Full",
                                  u"Buttons",   u"Declared",   u"Frames",  u"Edit",     u"PanelHost",
                                  u"ScrollHost", u"GridHost",  u"Menus",   u"ProgressHost", u"Dates",
                                  u"ListHost",  u"TreeHost",   u"TabHost",
                                  u"Combos",    u"ComboDrop"};

// Covers portrait and landscape sizes. The screen is reopened and the language reloaded for each
// size.
TEST_F(SmokeTest, EveryFormOpensAndPaintsAtEverySize) {
    const Point sizes[] = {{240, 320}, {320, 240}, {480, 640}};
    for (Point size : sizes) {
        open_screen(size.x, size.y);
        ASSERT_TRUE(props->load_language(liba::from_utf8(
            (std::filesystem::path(TOLVANE_FIXTURES_DIR) / "skins" / "framework.ln1").string())));
        for (const char16_t* name : kForms) {
            SCOPED_TRACE(fw::narrow(name) + " at " + fw::str(size));
            // Clearing the record of shown boxes means the check after show sees only boxes raised
            // by this form.
            platform::clear_modal_history();
            TestForm form(nullptr, props.get(), name, &journal);
            // The dates form's controls are widgets: they draw only when they exist.
            std::vector<std::unique_ptr<skinner::ControlCalendar>> dates;
            if (std::u16string_view(name) == u"Dates")
                for (const char16_t* c : {u"calMonth", u"dtpDate", u"dtpTime", u"calNone"})
                    dates.push_back(std::make_unique<skinner::ControlCalendar>(&form, c));
            show(form);
            EXPECT_TRUE(form.is_visible());
            Point window = form.get_window_size();
            EXPECT_GT(window.x, 0);
            EXPECT_GT(window.y, 0);
            // A back buffer exists only once the form has painted.
            EXPECT_TRUE(form.impl().back_buffer);  // painted
            EXPECT_TRUE(platform::modal_history().empty());
            EXPECT_FALSE(platform::screen_png().empty());
        }
    }
}

// framework.ln1 overrides skin texts for forms and kinds. English.ln1, beside the binaries, must
// hold each key checked, which the marker default detects.
TEST_F(SmokeTest, LanguageFilesOverrideSkinTextsAndTheProgramsFileHasTheFrameworkKeys) {
    ASSERT_TRUE(props->load_language(
        liba::from_utf8((std::filesystem::path(TOLVANE_FIXTURES_DIR) / "skins" / "framework.ln1").string())));
    EXPECT_EQ(props->get_string(u"", u"Basic", u"Basic", u"Caption", u""), u"Basic form");
    EXPECT_EQ(props->get_string(u"Probe", u"", u"", u"TooltipText", u""), u"A probe");

    liba::StringTranslator english(u"");
    ASSERT_TRUE(english.load(liba::from_utf8((std::filesystem::path(TOLVANE_BIN_DIR) / "English.ln1").string())));
    for (const char16_t* key : {u"on_picture_failed_to_load", u"menuCut", u"menuCopy", u"menuPaste", u"menuDelete",
                                u"menuSelectAll", u"MyDevice"})
        EXPECT_NE(english.translate(key, u"<missing>"), u"<missing>") << fw::narrow(key);
}

TEST_F(SmokeTest, APictureThatFailsToLoadIsReportedOnceAndClosesTheModalFormsUpTheChain) {
    // A skin whose "gone" picture is removed after compiling.
    std::filesystem::path dir = test::make_temp_subdir("broken_skin");
    std::filesystem::path fixtures = std::filesystem::path(TOLVANE_FIXTURES_DIR) / "skins";
    std::filesystem::copy_file(fixtures / "fw_background.png", dir / "fine.png");
    std::filesystem::copy_file(fixtures / "fw_background.png", dir / "gone.png");
    test::write_file(dir / "broken.xml", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<skin kind="Framework">
  <resolution width="240" height="320"/>
  <form name="Outer"><point name="Size" value="200 200"/>
    <picture name="Background" value="0 0 0 0 4 4 4 4 stretch fine"/></form>
  <form name="Inner"><point name="Size" value="100 100"/><int name="StartPosition" value="2"/>
    <picture name="Background" value="0 0 0 0 4 4 4 4 stretch gone"/></form>
</skin>
)"));
    // Compiles the skin with --image; the compile must succeed.
    auto compiled = test::run({std::string(TOLVANE_BIN_DIR) + "/tolvane-skinc", (dir / "broken.xml").string(), "-o",
                               (dir / "broken.skin").string(), "--image"});
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
    // The compile leaves gone.bmp beside the skin, and the remove must find it. Without that file
    // the Inner form's picture fails to load, while Outer's picture still loads.
    ASSERT_TRUE(std::filesystem::remove(dir / "gone.bmp"));
    std::u16string skin = liba::from_utf8((dir / "broken.skin").string());
    skinner::Properties broken(skin, Point{240, 320});
    ASSERT_TRUE(broken.load_language(liba::from_utf8((fixtures / "framework.ln1").string())));

    TestForm outer(nullptr, &broken, u"Outer", &journal);
    TestForm inner(&outer, &broken, u"Inner", &journal);
    // Inner runs modally inside the outer form's first step. Its failing picture closes Inner and
    // then Outer, so the second outer step never runs and only "inner returned" reaches the
    // journal.
    run_modal(outer, {[&] {
                          run_modal(inner, {});
                          journal.push_back("step:inner returned");
                      },
                      [&] { journal.push_back("step:not reached: the outer form closed too"); }});
    EXPECT_EQ(lines("step:"), (std::vector<std::string>{"step:inner returned"}));
    auto shown = platform::modal_history();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Picture missing");
    // The box text gives the picture's name, the scale and the skin path, one per line.
    EXPECT_EQ(shown[0].text, u"name=gone\nscale=1.000000\nbase_path=" + skin);

    // Later failures close silently.
    TestForm again(nullptr, &broken, u"Inner", &journal);
    show(again);
    EXPECT_EQ(platform::modal_history().size(), 1u);
}

}  // namespace
