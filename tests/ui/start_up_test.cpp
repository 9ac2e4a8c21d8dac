// The program's command line: how start-up joins the arguments, what it does with
// its own command line on the new main window, and what the running window does with
// one a later launch hands over, by the window's place, the Document's state and the
// display.
#include "ui/start_up.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "app/document.h"
#include "base/fatal_error.h"
#include "base/utf.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/fatal_box.h"
#include "support/schedule_now.h"
#include "ui/main_form.h"
#include "ui/main_form_fixture.h"

namespace {

using ui_test::MainFormTest;
using ui_test::sox_tone;
using ui_test::u16;
namespace fs = std::filesystem;

int32_t box_to_stderr(platform::Hwnd, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    std::fprintf(stderr, "box [%s] [%s] %u\n", liba::to_utf8(caption).c_str(), liba::to_utf8(text).c_str(), type);
    return platform::IDOK;
}

TEST(StartUpDeathTest, AFatalErrorShowsItsBoxOnTheInterfaceThreadThenEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            platform::set_message_box_runner(&box_to_stderr);
            install_fatal_box();
            liba::fatal_error(u"Skin::load", u"bad skin");
        },
        testing::ExitedWithCode(liba::kFatalExitCode), "box \\[Skin::load\\] \\[bad skin\\] 0\n");
    // A worker's fatal error cannot run the interface's modal loop: no box.
    EXPECT_EXIT(
        {
            platform::set_message_box_runner(&box_to_stderr);
            install_fatal_box();
            std::thread([] { liba::fatal_error(u"Worker::run", u"pos is invalid"); }).join();
            std::fputs("not reached\n", stderr);
        },
        testing::ExitedWithCode(liba::kFatalExitCode), "^Varir: pos is invalid @ Worker::run\n$");
}

TEST(StartUp, TheCommandLineIsTheArgumentsJoinedBySingleBlanks) {
    struct Case {
        std::vector<const char*> argv;  // without the program's name
        std::u16string line;
    } cases[] = {
        {{}, u""},
        {{"-hide"}, u"-hide"},
        {{"/music/a take.wav"}, u"/music/a take.wav"},
        {{"/music/a", "take.wav"}, u"/music/a take.wav"},
        {{"", "x"}, u" x"},
        {{"/m\xC3\xBCsik/\xE2\x82\xAC.mp3"}, u"/m\u00FCsik/\u20AC.mp3"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Tolvane"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(join_command_line(static_cast<int>(argv.size()), argv.data()), c.line);
    }
}

// A relative path is made full before it leaves the launching process (a running
// copy has another working folder); keywords, full paths and addresses stay.
TEST(StartUp, ARelativePathBecomesFull) {
    const std::u16string here = u16(fs::current_path());
    struct Case {
        std::u16string given, expected;
    } cases[] = {
        {u"a.wav", here + u"/a.wav"},
        {u"./sub/../b take.mp3", here + u"/b take.mp3"},
        {u"/music/a.wav", u"/music/a.wav"},
        {u"\\Music\\a.wav", u"\\Music\\a.wav"},
        {u"http://radio/live.ogg", u"http://radio/live.ogg"},
        {u"AppRunAtTime", u"AppRunAtTime"},
        {u"-hide", u"-hide"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_absolute_path(c.given), c.expected) << fw::narrow(c.given);
}

class CommandLineTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        if (HasFatalFailure()) return;
        music = test::make_temp_subdir("music");
        take = sox_tone(music / "take.wav", 22050, 1, 30.0);
        // Paced, so what plays or records goes on while the test looks.
        platform::use_file_audio(sox_tone(test::temp_dir() / "microphone.wav", 22050, 1, 30.0),
                                 test::temp_dir() / "speaker.wav", platform::Pacing::paced);
    }
    void TearDown() override {
        platform::set_display_power(true);
        MainFormTest::TearDown();
    }

    // A scheduled recording from an hour ago to an hour from now, into the music folder.
    void schedule_now() {
        AppSettings s = doc->get_settings();
        s.record_folder = u16(music);
        s.schedule.clear();
        ASSERT_EQ(s.schedule.insert(test::task_around_now()), 0);
        ASSERT_TRUE(doc->save_settings(s));
    }

    void to_idle() {
        while (doc->is_playing() || doc->is_recording())
            ASSERT_TRUE(doc->stop(nullptr));
    }

    fs::path music, take;
};

// Start-up acts on its own command line on the hidden new window: the keywords whole
// and with case, any other text a file to play, the window shown but for "-hide".
TEST_F(CommandLineTest, StartUpShowsThePlayedFileOrTheScheduledRecordingButStaysHiddenForHide) {
    struct Case {
        std::u16string line;
        bool shown;
        bool records;  // the scheduled task ran
        bool plays;    // the take plays
    };
    const std::u16string path = u16(take);
    // A playlist opens and plays, extended or plain with a relative entry.
    const fs::path extended = music / "extended.m3u", plain = music / "plain.m3u";
    test::write_file(extended, "#EXTM3U\n#EXTINF:30,Take\n" + take.string() + "\n");
    test::write_file(plain, "# mine\ntake.wav\n\n");
    const Case cases[] = {
        {u16(extended), true, false, true}, {u16(plain), true, false, true},
        {u"AppRunAtTime", true, true, false}, {u"apprunattime", true, false, false},
        {u"-hide", false, false, false},      {u"-Hide", true, false, false},
        {path, true, false, true},            {u"", true, false, false},
        // Not another file of the folder instead.
        {u16(music / "missing.wav"), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.line));
        to_idle();
        schedule_now();
        form.reset();
        form = std::make_unique<MainForm>(&store(smoke::Skin::Main), u"Main");
        form->stop_timer(form->get_timer_id());
        act_on_command_line(*form, c.line);
        pump();
        EXPECT_EQ(form->is_visible(), c.shown);
        EXPECT_EQ(doc->is_recording(), c.records);
        EXPECT_EQ(doc->get_settings().schedule.empty(), c.records);
        if (c.records) {
            EXPECT_EQ(fs::path(doc->get_record_path()).parent_path(), music);
            EXPECT_EQ(form->get_explorer().get_folder(), u16(music));  // no trailing "/"
        }
        EXPECT_EQ(doc->is_playing(), c.plays);
        if (c.plays) {
            EXPECT_EQ(doc->get_current_path(), path);
        }
        if (fs::path(fw::narrow(c.line)).extension() == ".m3u") {
            EXPECT_EQ(form->get_explorer().get_folder(), c.line);
        }
    }
    to_idle();
}

// A later launch's command line reaches the running window: the table of every line
// by the window's place (in front or behind another), what the Document does
// (recording or idle) and the display (on or off).
TEST_F(CommandLineTest, AHandedOverCommandLineActsByTheWindowsPlaceTheStateAndTheDisplay) {
    enum Line { RunAtTime, Hide, Path, Empty };
    const std::u16string path = u16(take);
    const std::u16string lines[] = {u"AppRunAtTime", u"-hide", path, u""};
    MainForm& f = make_form();
    const platform::Hwnd other = parent().get_hwnd();
    for (Line line : {RunAtTime, Hide, Path, Empty})
        for (bool front : {true, false})
            for (bool recording : {true, false})
                for (bool display : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "line " << line << (front ? " in front" : " behind")
                                                    << (recording ? " recording" : " idle")
                                                    << (display ? " display on" : " display off"));
                    platform::set_display_power(true);
                    to_idle();
                    schedule_now();
                    if (recording) {
                        ASSERT_TRUE(doc->start_new_recording(u16(music)));
                    }
                    const std::u16string recorded = doc->get_record_path();
                    ASSERT_TRUE(platform::set_foreground_window(front ? f.get_hwnd() : other));
                    pump();
                    ASSERT_EQ(platform::get_foreground_window() == f.get_hwnd(), front);
                    platform::set_display_power(display);

                    f.on_command_line(lines[line]);
                    pump();

                    // Every line but "-hide" brings the window to the front.
                    const bool in_front_after = line == Hide ? front : true;
                    EXPECT_EQ(platform::get_foreground_window() == f.get_hwnd(), in_front_after);
                    EXPECT_TRUE(f.is_visible());
                    bool records_after = recording;
                    if (line == RunAtTime) records_after = true;
                    // A relaunch in front toggles recording; it starts only on a lit display.
                    if (line == Empty && front) records_after = recording ? false : display;
                    EXPECT_EQ(doc->is_recording(), records_after);
                    // A recording that went on is the same one; the scheduled task runs
                    // only when nothing recorded.
                    if (recording && records_after) {
                        EXPECT_EQ(doc->get_record_path(), recorded);
                    }
                    EXPECT_EQ(doc->get_settings().schedule.empty(), line == RunAtTime && !recording);
                    EXPECT_EQ(doc->is_playing(), line == Path);
                    if (line == Path) {
                        EXPECT_EQ(doc->get_current_path(), path);
                    }
                }
    to_idle();
}

// A handed-over name of a file the folder does not hold plays nothing, not the folder's first file.
TEST_F(CommandLineTest, AHandedOverFileThatIsNotListedPlaysNothing) {
    MainForm& f = make_form();
    to_idle();
    f.on_command_line(u16(music / "missing.wav"));
    pump();
    EXPECT_FALSE(doc->is_playing());
    to_idle();
}

}  // namespace
