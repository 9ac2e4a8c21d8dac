// The program in its SDL window on a desktop of the test's own (Xvfb, no window
// manager), where another program's window can lie over Tolvane's and hold the
// keyboard focus: what a later launch and the home screen's icon do there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "platform/window.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/x_desktop.h"

namespace {

using namespace program_test;

class DesktopProgram : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(desktop.is_open());
        ASSERT_TRUE(comm_start_default());
    }
    void TearDown() override { comm_stop(); }

    // Starts Tolvane in its SDL window on the desktop, the microphone a paced file.
    std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& args) {
        const fs::path microphone = sox_sound("microphone.wav", 22050, 120);
        // The display libraries keep a few blocks to the end of the process.
        return std::make_unique<test::ChildProcess>(command(
            {"-u", "TOLVANE_ZOOM", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + desktop.name(), "TOLVANE_DISPLAY=sdl",
             "ASAN_OPTIONS=detect_leaks=0",
             "TOLVANE_AUDIO=file:" + microphone.string() + "," + (work_ / "speaker.wav").string()},
            args));
    }

    // A later launch with no argument, as from the desktop's menu: it hands over and ends.
    void launch() {
        const test::RunResult r = test::run({TOLVANE_PROGRAM});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }

    // Tolvane's window is the top one and has the keyboard focus.
    bool in_front() { return tolvane && desktop.is_on_top(tolvane) && desktop.focus() == tolvane; }
    std::string where() { return test::describe(desktop, {{tolvane, "Tolvane"}, {other, "other"}}); }

    // The other program's window comes over Tolvane's and takes the focus.
    void turn_away() {
        desktop.raise(other);
        desktop.give_focus(other);
        ASSERT_FALSE(in_front()) << where();
    }

    test::XDesktop desktop;
    test::XDesktop::Window tolvane = 0, other = 0;
};

TEST_F(DesktopProgram, ALaunchBringsTheWindowToTheFrontAndTogglesRecordingOnlyThere) {
    auto program = start({});
    const platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    tolvane = desktop.wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    ASSERT_TRUE(wait_for_state(1));
    other = desktop.cover();
    ASSERT_FALSE(in_front()) << where();

    // Behind another window, then minimized (a window manager unmaps it): the launch
    // only brings it to the front.
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimized" : "covered");
        turn_away();
        if (minimized) desktop.unmap(tolvane);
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
    other = desktop.cover();
    auto program = start({"-hide"});
    const platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_for_state(1));
    EXPECT_FALSE(desktop.find("Tolvane") && desktop.is_viewable(desktop.find("Tolvane")));
    PlayerStatus status{};
    ASSERT_TRUE(comm_send_status(&status, true));
    tolvane = desktop.wait_for_viewable("Tolvane");
    ASSERT_NE(tolvane, 0u);
    EXPECT_TRUE(test::wait_until([&] { return in_front(); })) << where();
    EXPECT_EQ(program_state(), 1);
    EXPECT_TRUE(recordings().empty());
    close_program_window(window);
    EXPECT_EQ(program->wait(30000), 0);
}

}  // namespace
