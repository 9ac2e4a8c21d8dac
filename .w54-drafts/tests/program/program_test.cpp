// The program as a process, headless: start-up, the single running copy and the
// hand-over of a later launch's command line, and the run without skins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kClass = u"SkinnerClass_Tolvane";

// The running program's main window (a window of its class, not owned); null when none.
platform::Hwnd find_program_window() {
    platform::Hwnd found;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) != kClass || platform::get_parent(h)) return true;
        found = h;
        return false;
    });
    return found;
}

platform::Hwnd wait_for_program_window() {
    for (int i = 0; i < 3000; ++i) {
        if (platform::Hwnd h = find_program_window()) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// The close request a window of another process takes: sent, not posted.
void close_program_window(platform::Hwnd window) {
    platform::LResult result = 0;
    (void)platform::send_message_timeout(window, platform::WM_CLOSE, 0, 0, 10000, &result);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class Program : public testing::Test {
  protected:
    // The program folder as the program finds it: what the build laid out beside it.
    void SetUp() override {
        app_ = std::getenv("TOLVANE_APP_DIR");
        for (const auto& entry : fs::directory_iterator(TOLVANE_BIN_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".skin" || ext == ".ln1" || ext == ".wav"))
                fs::copy_file(entry.path(), app_ / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        fs::copy(fs::path(TOLVANE_BIN_DIR) / "res", app_ / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void remove_skins() {
        for (const auto& entry : fs::directory_iterator(app_))
            if (entry.path().extension() == ".skin") fs::remove(entry.path());
    }

    // Runs the program on a script; with `sdl` in an SDL window under xvfb-run.
    test::RunResult run_script(const std::string& script, bool sdl, const std::vector<std::string>& args = {}) {
        const fs::path file = app_.parent_path() / "run.script";
        test::write_file(file, script);
        std::vector<std::string> argv = {"env", "-u", "TOLVANE_ZOOM", "TOLVANE_SCRIPT=" + file.string()};
        if (sdl) {
            // The display libraries keep a few blocks to the end; the headless runs
            // check our own code for leaks.
            argv.insert(argv.end(), {"ASAN_OPTIONS=detect_leaks=0", "TOLVANE_DISPLAY=sdl", "xvfb-run", "-a", "-s",
                                     "-screen 0 1024x768x24"});
        }
        argv.push_back(TOLVANE_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run(argv);
    }

    fs::path app_;
};

TEST_F(Program, WithoutSkinsSaysSoOnceAndEndsWithAFailureLeavingNothing) {
    remove_skins();
    test::RunResult r = test::run({TOLVANE_PROGRAM});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(count_of(r.err, "No skins found. Please, reinstall the application."), 1u) << r.err;
    EXPECT_FALSE(find_program_window());
    // The single-instance lock is free again: a later launch is not kept waiting.
    auto lock = platform::NamedMutex::create(std::u16string(kClass));
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->wait(0), platform::NamedMutex::Wait::acquired);
}

TEST_F(Program, ALaterLaunchHandsItsCommandLineOverAndEnds) {
    test::ChildProcess first({TOLVANE_PROGRAM, "-hide"});
    platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    EXPECT_FALSE(platform::is_window_visible(window));

    test::RunResult second = test::run({TOLVANE_PROGRAM, "some file.wav"});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    ASSERT_TRUE(first.is_running());

    close_program_window(window);
    EXPECT_EQ(first.wait(), 0);
}

TEST_F(Program, TwoLaunchesAtOnceLeaveOneRunningCopy) {
    test::ChildProcess a({TOLVANE_PROGRAM, "-hide"});
    test::ChildProcess b({TOLVANE_PROGRAM, "-hide"});
    platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    // One of the two handed over and ended; the other runs on.
    int first_exit = -1;
    for (int i = 0; i < 300 && first_exit == -1; ++i)
        first_exit = a.wait(50) == 0 ? 1 : b.wait(50) == 0 ? 2 : -1;
    ASSERT_NE(first_exit, -1);
    test::ChildProcess& runs = first_exit == 1 ? b : a;
    EXPECT_EQ(runs.wait(200), -1);  // still running
    int windows = 0;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) == kClass && !platform::get_parent(h)) ++windows;
        return true;
    });
    EXPECT_EQ(windows, 1);
    close_program_window(window);
    EXPECT_EQ(runs.wait(), 0);
}

TEST_F(Program, TheSdlWindowShowsWhatTheHeadlessScreenShows) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    const fs::path headless = app_.parent_path() / "headless.png";
    const fs::path sdl = app_.parent_path() / "sdl.png";
    test::RunResult r = run_script("wait 1\ndump " + headless.string() + "\nclose\n", false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_script("wait 1\ndump " + sdl.string() + "\nclose\n", true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const test::Image a = test::decode_png(test::read_file(headless));
    const test::Image b = test::decode_png(test::read_file(sdl));
    ASSERT_GT(a.width, 0);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb);
}

}  // namespace
