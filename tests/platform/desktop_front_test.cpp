// The screen on a desktop, where other programs' windows lie over the display's
// window: bringing the screen to the front raises its window over them and gives it
// the keyboard focus, and the screen is in front only while the desktop shows it so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"
#include "support/x_desktop.h"

namespace {

class DesktopFront : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.is_open());
        // The display libraries keep a few blocks to the end of the process.
        helper = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "-u", "TOLVANE_ZOOM", "-u", "WAYLAND_DISPLAY", "DISPLAY=" + desktop.name(),
            "ASAN_OPTIONS=detect_leaks=0", std::string(TOLVANE_BIN_DIR) + "/front_sdl_helper"});
    }

    void TearDown() override {
        if (!helper) return;
        helper->close_input();
        EXPECT_EQ(helper->wait(30000), 0);
    }

    std::string ask(const std::string& line) {
        EXPECT_TRUE(helper->write(line + "\n"));
        return helper->read_line(120000);
    }

    std::string where() { return test::describe(desktop, {{screen, "Tolvane"}, {other, "other"}}); }

    test::XDesktop desktop;
    std::unique_ptr<test::ChildProcess> helper;
    test::XDesktop::Window screen = 0, other = 0;
};

TEST_F(DesktopFront, TheScreenComesOverAnotherProgramsWindowWithTheFocus) {
    // Started hidden: nothing on the desktop, nothing to bring.
    EXPECT_EQ(ask("front"), "done");
    EXPECT_EQ(ask("in front?"), "not in front");
    EXPECT_EQ(desktop.find("Tolvane") && desktop.is_viewable(desktop.find("Tolvane")), false);
    ASSERT_EQ(ask("show"), "shown");
    screen = desktop.wait_for_viewable("Tolvane");
    ASSERT_NE(screen, 0u);
    other = desktop.cover();

    // Covered by another program's window that has the focus; minimized (a window
    // manager unmaps it) under it; on top, but with the focus in the other window;
    // with the focus, but under the other window.
    enum class Away { covered, minimized, unfocused, overlapped };
    for (Away away : {Away::covered, Away::minimized, Away::unfocused, Away::overlapped}) {
        SCOPED_TRACE(away == Away::covered     ? "covered"
                     : away == Away::minimized ? "minimized"
                     : away == Away::unfocused ? "unfocused"
                                               : "overlapped");
        if (away == Away::minimized) desktop.unmap(screen);
        desktop.raise(away == Away::unfocused ? screen : other);
        const test::XDesktop::Window focused = away == Away::overlapped ? screen : other;
        desktop.give_focus(focused);
        ASSERT_EQ(desktop.focus(), focused) << where();
        EXPECT_EQ(desktop.is_on_top(screen), away == Away::unfocused) << where();
        EXPECT_EQ(ask("in front?"), "not in front") << where();

        EXPECT_EQ(ask("front"), "done");
        EXPECT_TRUE(desktop.is_viewable(screen)) << where();
        EXPECT_TRUE(desktop.is_on_top(screen)) << where();
        EXPECT_EQ(desktop.focus(), screen) << where();
        EXPECT_EQ(ask("in front?"), "in front") << where();
    }
}

}  // namespace
