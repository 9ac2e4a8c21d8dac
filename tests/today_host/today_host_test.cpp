// The home-screen host run as the real program, `tolvane-today`, with a fixture item
// library that logs what the host does to it. Each test has its own registry and
// data folders, which the program inherits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/run_at_time.h"
#include "platform/today.h"
#include "platform/today_host.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using platform::Point;

namespace {

constexpr platform::Colour kBackground = platform::rgb(0x1B, 0x1F, 0x27);
constexpr platform::Colour kFixtureFill = platform::rgb(0x3F, 0xA7, 0xF5);
constexpr int32_t kTaskbar = 26;  // at 240 wide

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The position of the first line equal to `line` at or after `from`; -1 when none.
int find_line(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

void set_enabled(uint32_t value) {
    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kTodayItemKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(platform::registry_set_dword(*key, platform::kTodayItemEnabled, value));
}

class TodayHost : public testing::Test {
  protected:
    // Runs the host to its end with a script; the log's lines.
    test::RunResult run_script(const std::string& script, const std::string& plugin = TOLVANE_FIXTURE_ITEM) {
        fs::path file = dir_ / "run.script";
        test::write_file(file, script);
        setenv("TOLVANE_SCRIPT", file.c_str(), 1);
        test::RunResult r = test::run({TOLVANE_TODAY_HOST, "--plugin", plugin});
        unsetenv("TOLVANE_SCRIPT");
        return r;
    }

    // Starts the host to run on (its script only waits) while the test talks to it,
    // and waits until its item is built.
    std::unique_ptr<test::ChildProcess> start_host() {
        fs::path file = dir_ / "run.script";
        test::write_file(file, std::string("wait 60\nclose\n"));
        setenv("TOLVANE_SCRIPT", file.c_str(), 1);
        auto host = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{TOLVANE_TODAY_HOST, "--plugin", TOLVANE_FIXTURE_ITEM});
        unsetenv("TOLVANE_SCRIPT");
        EXPECT_TRUE(host->is_running());
        EXPECT_GE(wait_for_line("query 1"), 0) << read_text(log_);
        return host;
    }

    std::vector<std::string> log() const { return lines_of(read_text(log_)); }

    // Waits (up to 20 s) until the log holds `line` at or after line `from`.
    int wait_for_line(const std::string& line, int from = 0) const {
        for (int i = 0; i < 400; ++i) {
            int at = find_line(log(), line, from);
            if (at >= 0) return at;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    test::OwnFolders folders_{"host"};
    const fs::path& dir_ = folders_.root;
    const fs::path log_ = dir_ / "fixture.log";
    test::ScopedVariable log_variable_{"TOLVANE_FIXTURE_LOG", log_.string()};
};

TEST_F(TodayHost, ScriptedRunShowsTheItemOverTheWatermark) {
    fs::path shot = dir_ / "today.png";
    test::RunResult r = run_script("# the item as built\ndump " + shot.string() + "\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    test::Image image = test::decode_png(test::read_file(shot));
    ASSERT_EQ(image.width, 240);
    ASSERT_EQ(image.height, 320);
    // The item strip: the screen's width × 60 below the taskbar, the background below it.
    for (int32_t x : {0, 120, 239}) {
        EXPECT_EQ(image.at(Point{x, kTaskbar}), kFixtureFill) << x;
        EXPECT_EQ(image.at(Point{x, kTaskbar + 59}), kFixtureFill) << x;
        EXPECT_EQ(image.at(Point{x, kTaskbar + 60}), kBackground) << x;
        EXPECT_EQ(image.at(Point{x, 319}), kBackground) << x;
    }
    EXPECT_NE(image.at(Point{120, kTaskbar - 1}), kFixtureFill) << "the taskbar stays above the item";

    // The fixture asked for the text colour (#E6E8EB, as 0x00BBGGRR), had the
    // watermark drawn into its whole rectangle and reported its height once.
    std::vector<std::string> lines = log();
    int attach = find_line(lines, "attach");
    int entry = find_line(lines, "entry", attach);
    int colour = find_line(lines, "colour EBE8E6", entry);
    int query = find_line(lines, "query 1", colour);
    int watermark = find_line(lines, "watermark 0,0,240,60 271F1B", query);
    EXPECT_EQ(find_line(lines, "load"), 0) << read_text(log_);
    EXPECT_GT(attach, 0);
    EXPECT_GT(entry, attach);
    EXPECT_GT(colour, entry);
    EXPECT_GT(query, colour);
    EXPECT_GT(watermark, query) << read_text(log_);
    // At the end: the item's teardown from detach, before the library goes.
    int detach = find_line(lines, "detach", watermark);
    EXPECT_GT(detach, watermark);
    EXPECT_EQ(find_line(lines, "unload", detach), detach + 1);
    EXPECT_EQ(static_cast<int>(lines.size()), detach + 2) << read_text(log_);
}

TEST_F(TodayHost, DisabledItemIsNeverLoaded) {
    set_enabled(0);
    test::RunResult r = run_script("close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(log().empty()) << read_text(log_);
}

TEST_F(TodayHost, SettingChangesFromAnotherProcessUnloadAndReloadTheItem) {
    // This process, another one, switches the item off and on as the skin page does.
    auto host = start_host();
    int built = wait_for_line("query 1");
    ASSERT_GE(built, 0);

    set_enabled(0);
    platform::broadcast_message(platform::WM_SETTINGCHANGE, platform::kTodayItemsChanged, 0);
    int detach = wait_for_line("detach", built);
    ASSERT_GE(detach, 0) << read_text(log_);
    EXPECT_EQ(wait_for_line("unload", detach), detach + 1) << read_text(log_);

    set_enabled(1);
    platform::broadcast_message(platform::WM_SETTINGCHANGE, platform::kTodayItemsChanged, 0);
    int load = wait_for_line("load", detach);
    ASSERT_GE(load, 0) << read_text(log_);
    EXPECT_EQ(wait_for_line("attach", load), load + 1);
    EXPECT_EQ(wait_for_line("entry", load), load + 2);
    int rebuilt = wait_for_line("query 1", load);
    EXPECT_GT(rebuilt, load) << read_text(log_);

    // Closed from here too; the sanitizers' exit code would show a leak or a fault.
    platform::broadcast_message(platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(host->wait(20000), 0);
    std::vector<std::string> lines = log();
    int last_detach = find_line(lines, "detach", rebuilt);
    ASSERT_GT(last_detach, rebuilt) << read_text(log_);
    EXPECT_EQ(find_line(lines, "unload", last_detach), last_detach + 1);
}

TEST_F(TodayHost, PeersCannotHandTheHostAWatermarkRecord) {
    auto host = start_host();
    platform::Hwnd home;
    platform::enum_windows([&](platform::Hwnd h) {
        if (platform::get_class_name(h) == u"TolvaneToday") home = h;
        return !home;
    });
    ASSERT_TRUE(home);
    // A record's address in another process means nothing here: refused, not read.
    EXPECT_EQ(platform::send_message(home, platform::TODAYM_DRAWWATERMARK, 0, 0x1234), 0);
    EXPECT_EQ(platform::send_message(home, platform::TODAYM_GETCOLOR, platform::TODAYCOLOR_TEXT, 0),
              0x00EBE8E6);
    platform::send_message(home, platform::WM_CLOSE);
    EXPECT_EQ(host->wait(20000), 0);
}

TEST_F(TodayHost, InstallsWhatIsMissingAndKeepsWhatIsThere) {
    const fs::path& app = folders_.app;
    const fs::path& windows = folders_.windows;
    test::write_file(app / "Today Classic.skin", std::string("the default skin"));
    auto install_dir = [] {
        auto key = platform::registry_open_key(platform::RegistryRoot::local_machine, platform::kInstallKey);
        auto value = key ? platform::registry_query_value(*key, platform::kInstallDirValue) : std::nullopt;
        return value ? platform::to_utf8(value->text) : std::string("(none)");
    };

    // An empty registry and data folder: both written.
    test::RunResult r = run_script("close\n", (dir_ / "no-such-item.so").string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(install_dir(), fs::path(app).lexically_normal().string());
    EXPECT_EQ(read_text(windows / "Today Classic.skin"), "the default skin");

    // Present ones stay as they are.
    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kInstallKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(platform::registry_set_string(*key, platform::kInstallDirValue, u"/opt/elsewhere"));
    test::write_file(windows / "Today Classic.skin", std::string("the user's skin"));
    r = run_script("close\n", (dir_ / "no-such-item.so").string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(install_dir(), "/opt/elsewhere");
    EXPECT_EQ(read_text(windows / "Today Classic.skin"), "the user's skin");
}

// The local time `seconds` from now as a request's text.
std::u16string run_time_in(int seconds) {
    std::time_t t = std::time(nullptr) + seconds;
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d %02d %02d %02d %02d %02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return platform::from_utf8(text);
}

TEST_F(TodayHost, StartsDueProgramsOnceWithTheirArgument) {
    // Two helper programs that append their arguments to a file: one whose time passed
    // while no host ran, one that falls due while the host runs.
    auto helper = [this](const std::string& name) {
        fs::path program = dir_ / name;
        test::write_file(program,
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (dir_ / (name + ".out")).string() + "'\n");
        ::chmod(program.c_str(), 0755);
        return program;
    };
    fs::path missed = helper("missed");
    fs::path later = helper("later");
    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kRunAtTimeKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(
        platform::registry_set_string(*key, platform::from_utf8(missed.string()), run_time_in(-3600)));
    ASSERT_TRUE(platform::registry_set_string(*key, platform::from_utf8(later.string()), run_time_in(2)));

    test::RunResult r = run_script("wait 4.5\nclose\n", (dir_ / "no-such-item.so").string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Detached programs end on their own: wait for each one's whole line; a second
    // start of either would add another soon after.
    auto line_written = [&](const char* name) {
        const std::string text = read_text(dir_ / name);
        return !text.empty() && text.back() == '\n';
    };
    EXPECT_TRUE(test::wait_until([&] { return line_written("missed.out") && line_written("later.out"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_text(dir_ / "missed.out"), "AppRunAtTime\n");
    EXPECT_EQ(read_text(dir_ / "later.out"), "AppRunAtTime\n");
    EXPECT_TRUE(platform::run_at_time_requests().empty());
}

TEST_F(TodayHost, MalformedScriptEndsTheRunWithTheLine) {
    struct Case {
        const char* script;
        const char* said;
    };
    const Case cases[] = {
        {"wait 1\nfly 3 4\n", "line 2: unknown step \"fly\""},
        {"tap 3\n", "line 1: tap takes X Y or a control name"},
        {"\n\nkey Hyper\n", "line 3: key takes one key name"},
        {"dump shot.bmp\n", "line 1: dump takes one file name ending in .png"},
        {"wait -1\n", "line 1: wait takes a number of seconds"},
        {"tap NoSuchControl\n", "line 1: no control of that name"},
    };
    for (const Case& c : cases) {
        test::RunResult r = run_script(c.script, (dir_ / "no-such-item.so").string());
        EXPECT_EQ(r.exit_code, 2) << c.script;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.script << "\n" << r.err;
    }
}

TEST_F(TodayHost, UnderXvfbTheDisplayShowsTheHeadlessFrame) {
    ASSERT_TRUE(test::has_tool("xvfb-run"));
    fs::path headless = dir_ / "headless.png";
    test::RunResult r = run_script("dump " + headless.string() + "\nclose\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // With the display, the dump is the frame read back from its window. The display
    // libraries keep a few blocks to the end of the process; the headless runs check
    // our own code for leaks.
    fs::path shown = dir_ / "shown.png";
    fs::path script = dir_ / "sdl.script";
    test::write_file(script, "dump " + shown.string() + "\nclose\n");
    r = test::run({"env", "-u", "TOLVANE_ZOOM", "ASAN_OPTIONS=detect_leaks=0", "TOLVANE_DISPLAY=sdl",
                   "TOLVANE_SCRIPT=" + script.string(), "xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                   TOLVANE_TODAY_HOST, "--plugin", TOLVANE_FIXTURE_ITEM});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    test::Image a = test::decode_png(test::read_file(headless));
    test::Image b = test::decode_png(test::read_file(shown));
    ASSERT_EQ(a.width, 240);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_TRUE(a.rgb == b.rgb) << "the display shows another frame than the headless run";
}

TEST_F(TodayHost, UnknownArgumentIsRefused) {
    test::RunResult r = test::run({TOLVANE_TODAY_HOST, "--bogus"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: tolvane-today"), std::string::npos) << r.err;
}

}  // namespace
