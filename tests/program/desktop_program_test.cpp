// The program in its SDL window on a desktop of the test's own (Xvfb), where another
// program's window can lie over Tolvane's and hold the keyboard focus, a window
// manager can keep Tolvane on another desktop, or never answer at all: what a later
// launch, the home screen's icon and a scheduled recording do there.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/schedule.h"
#include "app/settings.h"
#include "audio/sox_test_util.h"
#include "base/date_time.h"
#include "base/utf.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "platform/window.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/schedule_now.h"
#include "support/test_support.h"
#include "support/x_desktop.h"

namespace {

using namespace program_test;
using Manager = test::XDesktop::Manager;

class DesktopProgram : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(comm_start_default());
    }
    void TearDown() override { comm_stop(); }

    // A desktop of its own for each use; the one before ends first.
    bool open_desktop(Manager manager) {
        desktop.reset();
        desktop = std::make_unique<test::XDesktop>(manager);
        tolvane = other = 0;
        return desktop->is_open();
    }

    // Starts Tolvane in its SDL window on the desktop, the microphone a paced file.
    std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& args) {
        const fs::path microphone = sox_sound("microphone.wav", 22050, 120);
        // The display libraries keep a few blocks to the end of the process.
        return std::make_unique<test::ChildProcess>(
            command({"-u", "TOLVANE_ZOOM", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + desktop->name(),
                     "TOLVANE_DISPLAY=sdl", "ASAN_OPTIONS=detect_leaks=0",
                     "TOLVANE_AUDIO=file:" + microphone.string() + "," + (work_ / "speaker.wav").string()},
                    args));
    }

    // A later launch with no argument, as from the desktop's menu: it hands over and ends.
    void launch() {
        const test::RunResult r = test::run({TOLVANE_PROGRAM});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }

    // Tolvane's window is the top one and has the keyboard focus.
    bool in_front() { return tolvane && desktop->is_on_top(tolvane) && desktop->has_focus(tolvane); }
    // Tolvane's window is on the desktop the user is on, shown, with the focus.
    bool with_the_user() {
        return desktop->desktop_of(tolvane) == desktop->current_desktop() && desktop->is_viewable(tolvane) &&
               desktop->has_focus(tolvane);
    }
    std::string where() {
        return test::describe(*desktop, {{tolvane, "Tolvane"}, {other, "other"}}) + "; Tolvane on desktop " +
               std::to_string(desktop->desktop_of(tolvane)) + " of " +
               std::to_string(desktop->current_desktop());
    }

    // The other program's window comes over Tolvane's and takes the focus.
    void turn_away() {
        desktop->raise(other);
        desktop->give_focus(other);
        ASSERT_FALSE(in_front()) << where();
    }

    std::unique_ptr<test::XDesktop> desktop;
    test::XDesktop::Window tolvane = 0, other = 0;
};

TEST_F(DesktopProgram, ALaunchBringsTheWindowToTheFrontAndTogglesRecordingOnlyThere) {
    ASSERT_TRUE(open_desktop(Manager::none));
    auto program = start({});
    const platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    tolvane = desktop->wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    ASSERT_TRUE(wait_for_state(1));
    other = desktop->cover();
    ASSERT_FALSE(in_front()) << where();

    // Behind another window that has the focus, minimized under it (a window manager
    // unmaps it), or holding the focus with the other window over it: the launch only
    // brings it to the front.
    enum class Away { covered, minimized, overlapped };
    for (const Away away : {Away::covered, Away::minimized, Away::overlapped}) {
        SCOPED_TRACE(away == Away::covered     ? "covered"
                     : away == Away::minimized ? "minimized"
                                               : "overlapped");
        turn_away();
        if (away == Away::minimized) desktop->unmap(tolvane);
        if (away == Away::overlapped) desktop->give_focus(tolvane);
        launch();
        EXPECT_TRUE(test::wait_until([&] { return in_front(); })) << where();
        EXPECT_EQ(program_state(), 1);
        EXPECT_TRUE(recordings().empty());
    }

    // In front: a launch starts a recording, the next stops it.
    launch();
    EXPECT_TRUE(wait_for_state(3));
    launch();
    EXPECT_TRUE(wait_for_state(1));
    EXPECT_EQ(recordings().size(), 1u);

    // The home screen's icon: a status request with its show flag.
    turn_away();
    PlayerStatus status{};
    ASSERT_TRUE(comm_send_status(&status, true));
    EXPECT_TRUE(test::wait_until([&] { return in_front(); })) << where();
    EXPECT_EQ(program_state(), 1);

    close_program_window(window);
    EXPECT_EQ(program->wait(30000), 0);
}

// Started hidden, as the home screen starts it: nothing on the desktop until the
// icon, which shows the window over the other one with the focus.
TEST_F(DesktopProgram, StartedHiddenTheIconShowsTheWindowInFront) {
    ASSERT_TRUE(open_desktop(Manager::none));
    other = desktop->cover();
    auto program = start({"-hide"});
    const platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_for_state(1));
    EXPECT_FALSE(desktop->find("Tolvane") && desktop->is_viewable(desktop->find("Tolvane")));
    PlayerStatus status{};
    ASSERT_TRUE(comm_send_status(&status, true));
    tolvane = desktop->wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    EXPECT_TRUE(test::wait_until([&] { return in_front(); })) << where();
    EXPECT_EQ(program_state(), 1);
    EXPECT_TRUE(recordings().empty());
    close_program_window(window);
    EXPECT_EQ(program->wait(30000), 0);
}

// Under a window manager with several desktops, Tolvane shown on the first: a launch
// from the second and the icon from the third bring the window to the user, with
// the focus, and record nothing; a window shown on every desktop stays so; a window
// the manager keeps above Tolvane's keeps launches from recording while Tolvane has
// the focus under it.
TEST_F(DesktopProgram, UnderAWindowManagerTheWindowComesToTheDesktopTheUserIsOn) {
    ASSERT_TRUE(test::has_tool("openbox"));
    ASSERT_TRUE(open_desktop(Manager::openbox));
    auto program = start({});
    ASSERT_TRUE(wait_for_program_window());
    tolvane = desktop->wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    ASSERT_TRUE(wait_for_state(1));
    EXPECT_EQ(desktop->desktop_of(tolvane), 0);

    ASSERT_TRUE(desktop->switch_to_desktop(1));
    // The manager tells the desktop first, then hides the windows of the one before.
    EXPECT_TRUE(test::wait_until([&] { return !desktop->is_viewable(tolvane); })) << where();
    launch();
    EXPECT_TRUE(test::wait_until([&] { return with_the_user(); })) << where();
    EXPECT_EQ(program_state(), 1);

    ASSERT_TRUE(desktop->switch_to_desktop(2));
    PlayerStatus status{};
    EXPECT_TRUE(comm_send_status(&status, true));
    EXPECT_TRUE(test::wait_until([&] { return with_the_user(); })) << where();
    EXPECT_EQ(program_state(), 1);

    // Shown on every desktop, it stays so.
    ASSERT_TRUE(desktop->move_to_desktop(tolvane, test::XDesktop::kAllDesktops));
    ASSERT_TRUE(desktop->switch_to_desktop(3));
    launch();
    EXPECT_TRUE(test::wait_until([&] { return desktop->has_focus(tolvane); })) << where();
    EXPECT_EQ(desktop->desktop_of(tolvane), test::XDesktop::kAllDesktops);
    EXPECT_TRUE(recordings().empty());

    other = desktop->cover(true);
    desktop->give_focus(tolvane);
    for (int i = 0; i < 2; ++i)
        launch();
    EXPECT_EQ(program_state(), 1);
    EXPECT_TRUE(desktop->has_focus(tolvane)) << where();
    EXPECT_FALSE(desktop->is_on_top(tolvane)) << where();
    EXPECT_TRUE(recordings().empty());

    ASSERT_TRUE(program->signal(SIGTERM));
    EXPECT_EQ(program->wait(30000), 0);
}

// A scheduled recording that comes due while the user is on another desktop records
// its length and ends on time, and the window comes to the user with it.
TEST_F(DesktopProgram, UnderAWindowManagerAScheduledRecordingOnAnotherDesktopKeepsItsTimes) {
    ASSERT_TRUE(test::has_tool("openbox"));
    constexpr int64_t kTaskSeconds = 4;
    // Late enough that the user has turned away first, on a busy machine too.
    const os::DateTime begin = test::seconds_from_now(15), end = test::seconds_from_now(15 + kTaskSeconds);
    AppSettings settings;
    settings.codec = u"PCM";
    settings.bits = 16;
    settings.samples = 11025;
    ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 0);
    ASSERT_TRUE(settings.save(liba::from_utf8((app_ / "Tolvane.xml").string())));

    ASSERT_TRUE(open_desktop(Manager::openbox));
    auto program = start({});
    ASSERT_TRUE(wait_for_program_window());
    tolvane = desktop->wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    ASSERT_TRUE(desktop->switch_to_desktop(1));
    ASSERT_LT(os::DateTime::now(), begin) << "the machine was too slow to turn away in time";

    EXPECT_TRUE(wait_for_state(3));  // recording
    EXPECT_TRUE(wait_for_state(1));  // stopped, at the task's end
    EXPECT_TRUE(test::wait_until([&] { return with_the_user(); })) << where();
    ASSERT_TRUE(program->signal(SIGTERM));
    EXPECT_EQ(program->wait(30000), 0);

    const std::vector<fs::path> made = recordings();
    ASSERT_EQ(made.size(), 1u);
    const double seconds = static_cast<double>(test::sox_decode(made[0].string()).size()) / (11025 * 2);
    // The timed start is looked for once a second and a start sound comes first, so a
    // busy machine records less; never past the end, give or take a buffer.
    EXPECT_GT(seconds, 0.5);
    EXPECT_LE(seconds, kTaskSeconds + 1.0);
}

// A manager that takes the map requests and never answers them, and a frame hidden
// around the window (mapped, not viewable): a launch is answered, the program goes
// on, recording nothing, and closes on SIGTERM.
TEST_F(DesktopProgram, NeitherAManagerThatNeverAnswersNorAHiddenFrameHangsOrEndsTheProgram) {
    for (const bool stuck : {true, false}) {
        SCOPED_TRACE(stuck ? "a manager that never answers" : "a hidden frame");
        ASSERT_TRUE(open_desktop(stuck ? Manager::stuck : Manager::none));
        // Hidden, so that the launch is what shows it where nothing ever shows.
        auto program = start(stuck ? std::vector<std::string>{"-hide"} : std::vector<std::string>{});
        ASSERT_TRUE(wait_for_program_window());
        ASSERT_TRUE(wait_for_state(1));
        if (!stuck) {
            tolvane = desktop->wait_for_viewable("Tolvane");
            ASSERT_NE(tolvane, 0u);
            desktop->hide_in_frame(tolvane);
            ASSERT_FALSE(desktop->is_viewable(tolvane));
        }
        launch();
        EXPECT_EQ(program_state(), 1);
        EXPECT_TRUE(recordings().empty());
        ASSERT_TRUE(program->signal(SIGTERM));
        EXPECT_EQ(program->wait(30000), 0);
    }
}

}  // namespace
