// End to end, headless: the home screen with the real item and default skins, with
// Tolvane not running. The item's record button starts the program hidden from its
// installation folder and records; its stop button stops, and its play button plays
// the recording, all through the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "link/comm_module.h"
#include "platform/registry.h"
#include "platform/today_host.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_test;

// Parts of the item on the home screen's 240 x 320 screen: the item's strip starts
// below the home screen's title, 26 pixels down.
struct Part {
    int x, y, width, height;
};
constexpr int kItemTop = 26;
constexpr Part kFileName{58, kItemTop + 4, 178, 20};
constexpr Part kPlayButton{148, kItemTop + 29, 20, 24};
constexpr Part kRecordButton{192, kItemTop + 29, 20, 24};

std::vector<platform::Colour> part(const test::Image& image, const Part& p) {
    std::vector<platform::Colour> pixels;
    if (image.width < p.x + p.width || image.height < p.y + p.height) return pixels;
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x) pixels.push_back(image.at({x, y}));
    return pixels;
}

class TodayProgram : public ProgramTest {
  protected:
    void TearDown() override {
        // The program the item started outlives the home screen.
        if (platform::Hwnd window = find_program_window()) {
            close_program_window(window);
            for (int i = 0; i < 1000 && find_program_window(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        comm_stop();
    }
};

TEST_F(TodayProgram, TheItemStartsTheProgramHiddenRecordsStopsAndPlays) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    ASSERT_FALSE(find_program_window());
    const fs::path microphone = sox_sound("microphone.wav", 22050, 30);
    const fs::path recording = work_ / "recording.png", stopped = work_ / "stopped.png",
                   playing = work_ / "playing.png";
    // The installation folder is the one that holds the built program; the home
    // screen installs its skin itself. The recording lasts long enough to still play
    // when the home screen has closed.
    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kInstallKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(platform::registry_set_string(*key, platform::kInstallDirValue,
                                              liba::from_utf8(fs::path(TOLVANE_PROGRAM).parent_path().string())));
    const test::RunResult r = test::run(command(
        {"TOLVANE_AUDIO=file:" + microphone.string() + "," + (work_ / "speaker.wav").string(),
         script("today.script", "wait 1\ntap btnRec\nwait 5\ndump " + recording.string() +
                                    "\ntap btnStop\nwait 2\ndump " + stopped.string() +
                                    "\ntap btnPlay\nwait 1\ndump " + playing.string() + "\nclose\n")},
        {"--plugin", TOLVANE_TODAY_PLUGIN}, TOLVANE_TODAY_HOST));
    ASSERT_EQ(r.exit_code, 0) << r.err;

    ASSERT_TRUE(find_program_window());  // it runs on
    const std::vector<fs::path> made = recordings();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(test::run({"mpg123", "-q", "-t", made[0].string()}).exit_code, 0);
    ASSERT_TRUE(comm_start_default());
    std::u16string file;
    EXPECT_EQ(program_state(&file), 2);  // playing
    EXPECT_EQ(file, liba::from_utf8(made[0].string()));

    // Stopped, the item invites a tap to bring the running program up.
    test::expect_matches_golden(stopped, "today_item_stopped_240x320.png");
    // Recording and playing it shows the recording's name (the same both times, in
    // place of the invitation) and lights the button of what runs. The name holds
    // the test's temporary folder and the clock runs, so these are compared by part.
    const test::Image at_recording = test::decode_png(test::read_file(recording));
    const test::Image at_stop = test::decode_png(test::read_file(stopped));
    const test::Image at_playing = test::decode_png(test::read_file(playing));
    const auto name = [](const test::Image& image) { return part(image, kFileName); };
    EXPECT_EQ(name(at_recording), name(at_playing));
    EXPECT_NE(name(at_recording), name(at_stop));
    EXPECT_NE(part(at_recording, kRecordButton), part(at_stop, kRecordButton));
    EXPECT_NE(part(at_playing, kPlayButton), part(at_stop, kPlayButton));
}

// A program that hangs costs the home screen one request's time-out, not one per
// refresh: the item shows that the program does not answer and backs off, and the
// home screen goes on with its own work meanwhile.
TEST_F(TodayProgram, AHungProgramDoesNotFreezeTheHomeScreen) {
    test::ChildProcess program({TOLVANE_PROGRAM, "-hide"});
    ASSERT_TRUE(wait_for_program_window());
    ASSERT_TRUE(comm_start_default());
    bool answers = false;  // its link is up
    for (int i = 0; i < 300 && !answers; ++i) {
        answers = program_state() != 0;
        if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(answers);
    ASSERT_TRUE(program.signal(SIGSTOP));
    const fs::path first = work_ / "first.png", second = work_ / "second.png";
    const test::RunResult r = test::run(command(
        {script("hung.script", "wait 1\ndump " + first.string() + "\nwait 3\ndump " + second.string() + "\nclose\n")},
        {"--plugin", TOLVANE_TODAY_PLUGIN}, TOLVANE_TODAY_HOST));
    program.signal(SIGCONT);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The first dump waits out the one time-out (10 s); the second comes its 3 s
    // later, not after another time-out.
    const auto gap = fs::last_write_time(second) - fs::last_write_time(first);
    EXPECT_LT(gap, std::chrono::seconds(8));
    // Both show the same text where the file name goes: that the program does not
    // answer (a request that failed otherwise would leave the strip empty).
    const auto a = part(test::decode_png(test::read_file(first)), kFileName);
    const auto b = part(test::decode_png(test::read_file(second)), kFileName);
    EXPECT_EQ(a, b);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(std::count(a.begin(), a.end(), a.front()), std::ptrdiff_t(a.size()));
}

// Closing Tolvane's settings tells the home screen its items changed (the first close
// stores the home-screen skin and switches the item off and on), and the home screen
// builds the item again: the new one looks as the first did, below the taskbar and
// laid out for the screen's width, at each screen size.
TEST_F(TodayProgram, TheItemBuiltAgainAfterTheSettingsCloseLooksAsBefore) {
    for (const char* size : {"240x320", "640x480"}) {
        SCOPED_TRACE(size);
        // No home-screen skin stored yet, so the close stores one and rebuilds the item.
        if (auto key =
                platform::registry_open_key(platform::RegistryRoot::local_machine, platform::kInstallKey))
            (void)platform::registry_delete_value(*key, u"TodaySkin");
        const std::string screen = std::string("TOLVANE_SCREEN=") + size;
        // The home screen settles, then shows what it draws every half second until the
        // test closes it; a dump is whole once the next one is there.
        const fs::path shots = work_ / size;
        fs::create_directories(shots);
        const auto shot = [&](int n) { return shots / (std::to_string(n) + ".png"); };
        std::string steps = "wait 1\ndump " + shot(0).string() + "\n";
        for (int n = 1; n < 600; ++n)
            steps += "wait 0.5\ndump " + shot(n).string() + "\n";
        test::ChildProcess host(command({screen, script("home.script", steps)},
                                        {"--plugin", TOLVANE_TODAY_PLUGIN}, TOLVANE_TODAY_HOST));
        ASSERT_TRUE(test::wait_until([&] { return fs::exists(shot(1)); }));
        // Tolvane opens its settings, closes them with OK and ends, so the item shows
        // the same state again.
        const test::RunResult r = test::run(command(
            {screen, script("settings.script",
                            "wait 1\nmenu File\nmenu Settings...\nwait 0.5\nclose\nwait 0.5\nclose\n")},
            {}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The rebuild is done when Tolvane's broadcast returns: the first dump after its
        // end shows the new item, and one a second later its first refresh too.
        int last = 0;
        while (fs::exists(shot(last + 1)))
            ++last;
        ASSERT_TRUE(test::wait_until([&] { return fs::exists(shot(last + 4)); }));
        platform::Hwnd home;
        platform::enum_windows([&](platform::Hwnd h) {
            if (platform::get_class_name(h) == u"TolvaneToday") home = h;
            return !home;
        });
        ASSERT_TRUE(home);
        close_program_window(home);
        EXPECT_EQ(host.wait(60000), 0);

        const test::Image first = test::decode_png(test::read_file(shot(0)));
        const test::Image second = test::decode_png(test::read_file(shot(last + 3)));
        ASSERT_EQ(first.width, second.width);
        ASSERT_EQ(first.height, second.height);
        int changed = 0;
        for (int y = 0; y < first.height; ++y)
            for (int x = 0; x < first.width; ++x)
                changed += first.at({x, y}) != second.at({x, y});
        EXPECT_EQ(changed, 0) << "pixels of the home screen that changed";
    }
}

}  // namespace
