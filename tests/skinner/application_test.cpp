#include "skinner/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/utf.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "support/child_process.h"

namespace {

using platform::Hwnd;

const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/application_helper";

TEST(ApplicationDeathTest, LongNamesAndSecondObjectsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "fast");
    {
        os::Application longest(nullptr, u"abcdefghijklmnopqrstuvwxy");  // 25: a class name of 38
        EXPECT_EQ(longest.get_window_class_name(), u"SkinnerClass_abcdefghijklmnopqrstuvwxy");
        EXPECT_EQ(os::Application::instance(), &longest);
        EXPECT_EXIT(os::Application(nullptr, u"Second"), testing::ExitedWithCode(liba::kFatalExitCode),
                    "instance != 0 @ Application::Application");
    }
    EXPECT_EQ(os::Application::instance(), nullptr);
    EXPECT_EXIT(os::Application(nullptr, u"abcdefghijklmnopqrstuvwxyz"),
                testing::ExitedWithCode(liba::kFatalExitCode),
                "Application name is too long. Sorry. @ Application::Application");
}

// The running copy: its main window of the class, and an owned window of the same
// class above it that a later launch must pass over.
class RunningCopy : public testing::Test {
  protected:
    void SetUp() override {
        // Classes outlive a test, so the procedure reaches the running test's
        // fixture through `current`, never through a captured (later freed) one.
        current = this;
        platform::WndClass wc;
        wc.name = u"SkinnerClass_Tolvane";
        wc.proc = [](Hwnd h, uint32_t message, platform::WParam w, platform::LParam l) -> platform::LResult {
            if (message != platform::WM_COPYDATA || !current)
                return platform::default_window_proc(h, message, w, l);
            const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(l);
            current->received.push_back(
                {h, data->dw_data,
                 std::u16string(static_cast<const char16_t*>(data->lp_data), data->cb_data / 2),
                 data->cb_data});
            return 1;
        };
        ASSERT_TRUE(platform::register_class(wc)) << "a class of the name was left registered";
    }
    void TearDown() override {
        platform::reset_window_system();
        // The class goes with the fixture: a later test's application registers its own.
        platform::unregister_class(u"SkinnerClass_Tolvane");
        current = nullptr;
    }

    static inline RunningCopy* current = nullptr;

    void make_windows() {
        main = platform::create_window(0, u"SkinnerClass_Tolvane", u"Tolvane", 0, 0, 0, 240, 320, {});
        owned = platform::create_window(0, u"SkinnerClass_Tolvane", u"popup", platform::WS_POPUP, 0, 0, 10,
                                        10, main);
        ASSERT_TRUE(main && owned);
    }

    // Lets the later launch run to its end while this copy takes its messages.
    int serve_until_end(test::ChildProcess& launch) {
        for (int i = 0; i < 2000; ++i) {
            platform::pump_until_idle();
            const int code = launch.wait(5);
            if (code != -1 || !launch.is_running()) return code;
        }
        return -1;
    }

    struct Received {
        Hwnd window;
        uint32_t tag;
        std::u16string text;
        uint32_t bytes;
    };
    std::vector<Received> received;
    Hwnd main, owned;
};

TEST_F(RunningCopy, LaterLaunchHandsOverItsExactCommandLineAndEnds) {
    os::Application application(nullptr, u"Tolvane");
    EXPECT_FALSE(application.send_to_running_instance(u"first"));
    EXPECT_EQ(platform::get_cursor(), platform::load_cursor(32514)) << "the wait cursor shows while building";
    make_windows();
    application.release_instance_mutex();
    EXPECT_EQ(platform::get_cursor(), nullptr);

    const std::vector<std::string> command_lines = {"", "-hide", "AppRunAtTime",
                                                    "/home/u/My Music/ünïcode ♪.mp3"};
    for (const auto& line : command_lines) {
        SCOPED_TRACE(line);
        test::ChildProcess launch({kHelper, line});
        EXPECT_EQ(serve_until_end(launch), 0);
        EXPECT_EQ(launch.read_line(), "handed over");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].window, main) << "only the unowned window of the class gets it";
        EXPECT_EQ(received[0].tag, 0u);
        EXPECT_EQ(received[0].text, liba::from_utf8(line));
        EXPECT_EQ(received[0].bytes, 2 * liba::from_utf8(line).size()) << "no terminating NUL";
        received.clear();
    }
}

TEST_F(RunningCopy, LaunchDuringBuildingWaitsForTheWindow) {
    os::Application application(nullptr, u"Tolvane");
    ASSERT_FALSE(application.send_to_running_instance(u""));
    // This copy still builds (it holds the mutex): the later launch waits, sends nothing.
    test::ChildProcess launch({kHelper, "-hide"});
    EXPECT_EQ(launch.wait(300), -1);
    EXPECT_TRUE(launch.is_running());
    make_windows();
    application.release_instance_mutex();
    EXPECT_EQ(serve_until_end(launch), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text, u"-hide");
}

TEST_F(RunningCopy, WithoutAWindowOfTheClassTheLaunchIsTheFirstCopy) {
    // Only an owned window of the class, or one of another class: nobody to hand over to.
    main = platform::create_window(0, u"SkinnerClass_Tolvane", u"", 0, 0, 0, 240, 320, {});
    platform::WndClass other;
    other.name = u"SkinnerClass_Tolvane2";
    platform::register_class(other);
    Hwnd other_window = platform::create_window(0, u"SkinnerClass_Tolvane2", u"", 0, 0, 0, 10, 10, {});
    Hwnd owned_only = platform::create_window(0, u"SkinnerClass_Tolvane", u"", platform::WS_POPUP, 0, 0, 10,
                                              10, other_window);
    ASSERT_TRUE(owned_only);
    platform::destroy_window(main);
    test::ChildProcess launch({kHelper, "x"});
    EXPECT_EQ(serve_until_end(launch), 3);
    EXPECT_EQ(launch.read_line(), "first");
    EXPECT_TRUE(received.empty());
}

}  // namespace
