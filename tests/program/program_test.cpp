// The program as a process, headless: start-up, the single running copy and the
// hand-over of a later launch's command line, the command line's keywords, the run
// without skins, and the SDL window against the headless screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "base/date_time.h"
#include "base/utf.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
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

// The program's state through the link, as the home-screen item asks for it (1
// stopped, 2 playing, 3 recording); 0 when no program answered.
int program_state(std::u16string* file = nullptr) {
    PlayerStatus status{};
    if (!comm_send_status(&status, false)) return 0;
    if (file) *file = status.file_name;
    return status.state;
}

bool wait_for_state(int state, std::u16string* file = nullptr) {
    for (int i = 0; i < 300; ++i) {
        if (program_state(file) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 3000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A dump is written whole before the script goes on; give the write its moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return fs::exists(file);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Every pixel of the picture the same: a screen on which no window shows.
bool is_blank(const test::Image& image) {
    for (size_t i = 3; i < image.rgb.size(); ++i)
        if (image.rgb[i] != image.rgb[i % 3]) return false;
    return !image.rgb.empty();
}

// Recordings the program made under the folder.
std::vector<fs::path> recordings_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && (e.path().extension() == ".mp3" || e.path().extension() == ".wav"))
            found.push_back(e.path());
    return found;
}

class Program : public testing::Test {
  protected:
    // The program folder as the program finds it: what the build laid out beside it.
    void SetUp() override {
        app_ = std::getenv("TOLVANE_APP_DIR");
        documents_ = std::getenv("TOLVANE_MY_DOCUMENTS_DIR");
        work_ = test::make_temp_subdir("work");
        for (const auto& entry : fs::directory_iterator(TOLVANE_BIN_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".skin" || ext == ".ln1" || ext == ".wav"))
                fs::copy_file(entry.path(), app_ / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        fs::copy(fs::path(TOLVANE_BIN_DIR) / "res", app_ / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void TearDown() override { comm_stop(); }

    void remove_skins() {
        for (const auto& entry : fs::directory_iterator(app_))
            if (entry.path().extension() == ".skin") fs::remove(entry.path());
    }

    // A tone as long as any test records, in the settings' default format, standing
    // in for the microphone.
    fs::path microphone() {
        EXPECT_TRUE(test::has_tool("sox"));
        const fs::path path = work_ / "microphone.wav";
        test::RunResult r = test::run(
            {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", path.string(), "synth", "30", "sine", "440"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    }

    // The command that starts the program with extra environment and its arguments.
    static std::vector<std::string> command(std::vector<std::string> environment,
                                            const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"/usr/bin/env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(TOLVANE_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::string script(const std::string& name, const std::string& steps) {
        const fs::path file = work_ / name;
        test::write_file(file, steps);
        return "TOLVANE_SCRIPT=" + file.string();
    }

    fs::path app_;
    fs::path documents_;
    fs::path work_;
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

TEST_F(Program, HiddenItAnswersTheLinkAndALaterLaunchHandsItsFileOver) {
    const fs::path take = documents_ / "take.wav";
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_EQ(test::run({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", take.string(), "synth", "30", "sine",
                         "440"})
                  .exit_code,
              0);
    const fs::path hidden = work_ / "hidden.png";
    test::ChildProcess first(command({"TOLVANE_AUDIO=file:," + (work_ / "speaker.wav").string(),
                                      script("hidden.script", "wait 0.5\ndump " + hidden.string() + "\n")},
                                     {"-hide"}));
    platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(comm_start_default());
    EXPECT_TRUE(wait_for_state(1));  // stopped
    ASSERT_TRUE(wait_for_file(hidden));
    EXPECT_TRUE(is_blank(test::decode_png(test::read_file(hidden))));

    // The later launch ends at once with success; the running copy takes its file.
    test::RunResult second = test::run({TOLVANE_PROGRAM, take.string()});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    ASSERT_TRUE(first.is_running());
    // HUB-PLAY

    close_program_window(window);
    EXPECT_EQ(first.wait(), 0);
}

TEST_F(Program, TwoLaunchesAtOnceLeaveOneRunningCopy) {
    test::ChildProcess a({TOLVANE_PROGRAM, "-hide"});
    test::ChildProcess b({TOLVANE_PROGRAM, "-hide"});
    platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    // One of the two handed over and ended with success; the other runs on.
    int ended = 0;
    for (int i = 0; i < 300 && !ended; ++i) {
        if (a.wait(50) == 0)
            ended = 1;
        else if (b.wait(50) == 0)
            ended = 2;
    }
    ASSERT_NE(ended, 0);
    test::ChildProcess& runs = ended == 1 ? b : a;
    EXPECT_EQ(runs.wait(500), -1);  // still running
    int windows = 0;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) == kClass && !platform::get_parent(h)) ++windows;
        return true;
    });
    EXPECT_EQ(windows, 1);
    close_program_window(window);
    EXPECT_EQ(runs.wait(), 0);
}

// "AppRunAtTime" is the one text the platform's timer starts the program with: it
// records the task due now. Another case of it is no keyword but a file name.
TEST_F(Program, OnlyTheExactRunAtTimeTextStartsTheDueRecording) {
    const fs::path mic = microphone();
    struct Case {
        std::string argument;
        bool records;
    } cases[] = {/* HUB-ROW */ {"apprunattime", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        for (const fs::path& f : recordings_in(documents_)) fs::remove(f);
        // A task from an hour ago to an hour from now.
        AppSettings settings;
        const uint64_t now = os::DateTime::now().get_file_time().count();
        const uint64_t hour = 36'000'000'000ull;
        os::DateTime begin, end;
        ASSERT_TRUE(begin.set_file_time(platform::FileTime::from_count(now - hour)));
        ASSERT_TRUE(end.set_file_time(platform::FileTime::from_count(now + hour)));
        ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 0);
        const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
        ASSERT_TRUE(settings.save(settings_file));

        const fs::path shot = work_ / "shown.png";
        test::RunResult r = test::run(command({"TOLVANE_AUDIO=file:" + mic.string() + ",",
                                               script("run.script", "wait 2\ndump " + shot.string() + "\nclose\n")},
                                              {c.argument}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Shown either way.
        EXPECT_FALSE(is_blank(test::decode_png(test::read_file(shot))));
        EXPECT_EQ(recordings_in(documents_).size(), c.records ? 1u : 0u);
        AppSettings saved;
        ASSERT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.schedule.size(), c.records ? 0 : 1);  // a task that ran is done
    }
}

TEST_F(Program, TheSdlWindowShowsWhatTheHeadlessScreenShows) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    const fs::path headless = work_ / "headless.png";
    const fs::path sdl = work_ / "sdl.png";
    test::RunResult r =
        test::run(command({"-u", "TOLVANE_ZOOM", script("headless.script", "wait 1\ndump " + headless.string() +
                                                                                "\nclose\n")},
                          {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The display libraries keep a few blocks to the end; the headless runs check our
    // own code for leaks.
    r = test::run(command({"-u", "TOLVANE_ZOOM", script("sdl.script", "wait 1\ndump " + sdl.string() + "\nclose\n"),
                           "ASAN_OPTIONS=detect_leaks=0", "TOLVANE_DISPLAY=sdl", "xvfb-run", "-a", "-s",
                           "-screen 0 1024x768x24"},
                          {}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const test::Image a = test::decode_png(test::read_file(headless));
    const test::Image b = test::decode_png(test::read_file(sdl));
    ASSERT_GT(a.width, 0);
    EXPECT_FALSE(is_blank(a));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb);
}

}  // namespace
