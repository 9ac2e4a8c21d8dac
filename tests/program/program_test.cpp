// The program as a process, headless: start-up, the single running copy and the
// hand-over of a later launch's command line, the command line's keywords, the run
// without skins or pictures, the SDL window against the headless screen, and what
// a run leaves in the session folder (or says when it may not use it), and dates
// typed on the schedule page.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/schedule.h"
#include "app/settings.h"
#include "audio/sox_test_util.h"
#include "base/date_time.h"
#include "base/utf.h"
#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "platform/ipc.h"
#include "platform/run_at_time.h"
#include "platform/window.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/schedule_now.h"
#include "support/stuck_tools.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace program_test;

// Waits until the program's dump is there whole: it may still be writing it when
// the file appears.
bool wait_for_png(const fs::path& file) {
    return test::wait_until([&] { return fs::exists(file) && test::decode_png(test::read_file(file)).width > 0; });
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

class Program : public program_test::ProgramTest {
  protected:
    void TearDown() override { comm_stop(); }

    void remove_skins() {
        for (const auto& entry : fs::directory_iterator(app_))
            if (entry.path().extension() == ".skin") fs::remove(entry.path());
    }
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

// A FIFO nobody writes to, under the name of a file the program reads at start-up
// (its settings, a playlist, a recording and its bookmarks), would block a plain
// open for ever.
TEST_F(Program, FifosWhereFilesAreReadNeverStopItStarting) {
    fs::remove(app_ / "Tolvane.xml");
    for (const fs::path& fifo : {app_ / "Tolvane.xml", documents_ / "list.asx", documents_ / "list.m3u",
                                 documents_ / "memo.wav", documents_ / "memo.wav.bm"})
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << fifo;
    const fs::path shown = work_ / "shown.png";
    std::vector<std::string> argv = {"timeout", "60"};
    for (const std::string& arg : command({script("fifo.script", "wait 1\ndump " + shown.string() + "\nclose\n")}, {}))
        argv.push_back(arg);
    const test::RunResult r = test::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(shown));
    EXPECT_TRUE(fs::is_fifo(app_ / "Tolvane.xml"));
}

TEST_F(Program, HiddenItAnswersTheLinkAndALaterLaunchHandsItsFileOver) {
    const fs::path take = sox_sound("take.wav", 22050, 30);
    const fs::path hidden = work_ / "hidden.png";
    test::ChildProcess first(command({"TOLVANE_AUDIO=file:," + (work_ / "speaker.wav").string(),
                                      script("hidden.script", "wait 0.5\ndump " + hidden.string() + "\n")},
                                     {"-hide"}));
    platform::Hwnd window = wait_for_program_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(comm_start_default());
    EXPECT_TRUE(wait_for_state(1));  // stopped
    ASSERT_TRUE(wait_for_png(hidden));
    EXPECT_TRUE(is_blank(test::decode_png(test::read_file(hidden))));

    // The later launch ends at once with success; the running copy takes its file.
    test::RunResult second = test::run({TOLVANE_PROGRAM, take.string()});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    ASSERT_TRUE(first.is_running());
    std::u16string file;
    EXPECT_TRUE(wait_for_state(2, &file));  // playing
    EXPECT_EQ(file, liba::from_utf8(take.string()));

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
// records the task due now. Another case of it is no keyword but a file name, yet
// the task under way records all the same: the running program honours its own
// due start (the keyword's exact match is the start-up tests' matter).
TEST_F(Program, TheRunAtTimeTextOrAnyStartRecordsTheTaskUnderWay) {
    const fs::path mic = sox_sound("microphone.wav", 22050, 30);
    struct Case {
        std::string argument;
        bool records;
    } cases[] = {{"AppRunAtTime", true}, {"apprunattime", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        for (const fs::path& f : recordings()) fs::remove(f);
        AppSettings settings;
        ASSERT_EQ(settings.schedule.insert(test::task_around_now()), 0);
        const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
        ASSERT_TRUE(settings.save(settings_file));

        const fs::path shot = work_ / "shown.png";
        test::RunResult r = test::run(command({"TOLVANE_AUDIO=file:" + mic.string() + ",",
                                               script("run.script", "wait 2\ndump " + shot.string() + "\nclose\n")},
                                              {c.argument}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Shown either way.
        EXPECT_FALSE(is_blank(test::decode_png(test::read_file(shot))));
        EXPECT_EQ(recordings().size(), c.records ? 1u : 0u);
        AppSettings saved;
        ASSERT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.schedule.size(), c.records ? 0 : 1);  // a task that ran is done
    }
}

// With Tolvane alone (no home screen, no timer service), its own timed start
// fires: a task that begins shortly, and one under way when the program starts.
TEST_F(Program, AScheduledTaskFiresWithTolvaneAloneRunning) {
    const fs::path mic = sox_sound("microphone.wav", 22050, 30);
    const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
    const int64_t offsets[] = {3, -3600};  // seconds from now to the task's begin
    for (int64_t offset : offsets) {
        SCOPED_TRACE(offset);
        for (const fs::path& f : recordings()) fs::remove(f);
        const os::DateTime begin = test::seconds_from_now(offset), end = test::seconds_from_now(7200);
        AppSettings settings;
        ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 0);
        ASSERT_TRUE(settings.save(settings_file));
        test::ChildProcess program(command({"TOLVANE_AUDIO=file:" + mic.string() + ","}, {"-hide"}));
        ASSERT_TRUE(wait_for_program_window());
        ASSERT_TRUE(comm_start_default());
        EXPECT_TRUE(wait_for_state(3));  // recording
        close_program_window(find_program_window());
        EXPECT_EQ(program.wait(60000), 0);
        comm_stop();
        EXPECT_EQ(recordings().size(), 1u);
        AppSettings saved;
        ASSERT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.schedule.size(), 0);  // done
    }
}

// A task that passed while nothing ran is told when the window shows, in an error
// form in front of the main window, and leaves the schedule; a passed task of no
// length (the settings page's Add with untouched pickers) leaves it untold. The
// script's tap names a control that only the form expected in front has: any other
// form in front ends the run with an error.
TEST_F(Program, ATaskMissedWhileNothingRanIsToldAtTheNextStart) {
    const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
    constexpr uint64_t kHour = 36'000'000'000ull;
    struct Case {
        const char* name;
        uint64_t hours;      // of the task, which ended two hours ago
        const char* in_front;
    } cases[] = {{"an hour", 1, "btnClose"}, {"none", 0, "btnClockMode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t now = os::DateTime::now().get_file_time().count();
        os::DateTime begin, end;
        ASSERT_TRUE(begin.set_file_time(platform::FileTime::from_count(now - (2 + c.hours) * kHour)));
        ASSERT_TRUE(end.set_file_time(platform::FileTime::from_count(now - 2 * kHour)));
        AppSettings settings;
        ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 0);
        ASSERT_TRUE(settings.save(settings_file));
        // The error form's close button ends the message; then the main window closes.
        test::RunResult r = test::run(
            command({script("told.script", std::string("wait 2\ntap ") + c.in_front + "\nwait 1\nclose\n")}, {}));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        AppSettings saved;
        ASSERT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.schedule.size(), 0);
    }
}

// A form of the program owned by its main window (a message in front of it); null
// while none shows.
platform::Hwnd wait_for_owned_window() {
    for (int i = 0; i < 3000; ++i) {
        platform::Hwnd found;
        platform::enum_windows([&](platform::Hwnd h) {
            if (platform::get_class_name(h) != kClass || !platform::get_parent(h)) return true;
            found = h;
            return false;
        });
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// A message left open does not hold the program up: while the notice of a missed
// task waits for the user, the next task starts and ends on time, claimed by the
// program itself or brought by a launch with "AppRunAtTime" (as the timer service
// and the home screen start it).
TEST_F(Program, WithANoticeOpenATaskStartsAndEndsOnTime) {
    const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
    const fs::path mic = sox_sound("microphone.wav", 11025, 60);
    constexpr uint64_t kTaskSeconds = 6;
    struct Case {
        const char* name;
        bool launch;
    } cases[] = {{"claimed", false}, {"launched", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& f : recordings()) fs::remove(f);
        const os::DateTime missed_begin = test::seconds_from_now(-7200),
                           missed_end = test::seconds_from_now(-3600);
        // Late enough that the program shows its notice first, on a busy machine too.
        const os::DateTime begin = test::seconds_from_now(8),
                           end = test::seconds_from_now(int64_t(8 + kTaskSeconds));
        AppSettings settings;
        settings.codec = u"PCM";
        settings.bits = 16;
        settings.samples = 11025;
        ASSERT_EQ(settings.schedule.insert(Schedule::Task(missed_begin, missed_end)), 0);
        ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 1);
        ASSERT_TRUE(settings.save(settings_file));

        test::ChildProcess program(command({"TOLVANE_AUDIO=file:" + mic.string() + ","}, {}));
        const platform::Hwnd window = wait_for_program_window();
        ASSERT_TRUE(window);
        const platform::Hwnd notice = wait_for_owned_window();
        ASSERT_TRUE(notice);
        if (c.launch) {
            // Only the launch may start it: the program's own request goes.
            for (const platform::RunAtTimeRequest& r : platform::run_at_time_requests())
                ASSERT_TRUE(platform::run_app_at_time(r.program, nullptr));
            while (os::DateTime::now() < begin) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const test::RunResult launched = test::run({TOLVANE_PROGRAM, "AppRunAtTime"});
            EXPECT_EQ(launched.exit_code, 0) << launched.err;
        }
        ASSERT_TRUE(comm_start_default());
        EXPECT_TRUE(wait_for_state(3));  // recording
        EXPECT_TRUE(wait_for_state(1));  // stopped, at the task's end
        EXPECT_TRUE(platform::is_window(notice)) << "the notice was closed";
        close_program_window(notice);
        close_program_window(window);
        EXPECT_EQ(program.wait(60000), 0);
        comm_stop();
        const std::vector<fs::path> made = recordings();
        ASSERT_EQ(made.size(), 1u);
        const size_t bytes = test::sox_decode(made[0].string()).size();
        EXPECT_GT(bytes, 0u);
        EXPECT_LE(bytes, (kTaskSeconds + 1) * 11025 * 2);  // no longer than the task, give or take a buffer
        AppSettings saved;
        ASSERT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.schedule.size(), 0);
    }
}

// Whole dates typed into the schedule page's pickers are the tasks saved: the 29th
// of February typed before its leap year stands, and a 31st of February is held to
// the month's last day rather than spilling a digit into the year.
TEST_F(Program, DatesTypedOnTheSchedulePageAreTheTasksSaved) {
    const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
    // The tab headers have no names of their own: the strip's right arrow brings the
    // "Schedule" header to its first place. The date picker's fields start with the
    // month in the C locale.
    std::string steps = "wait 1\nmenu File\nmenu Settings...\nwait 0.5\n";
    for (int i = 0; i < 6; ++i) steps += "tap 229 281\n";
    steps += "tap 33 281\n";
    auto pick = [](const std::string& picker, const std::string& digits) {
        return "tap " + picker + "\nkey Left\nkey Left\ntype " + digits + "\n";
    };
    for (const char* date : {"02292028", "02312027"})
        steps += pick("calDateBegin", date) + pick("calTimeBegin", "100000") + pick("calDateEnd", date) +
                 pick("calTimeEnd", "110000") + "tap btnAdd\n";
    steps += "close\nwait 0.5\nclose\n";  // the dialog, which keeps the page's tasks; then the program
    std::vector<std::string> argv = {"timeout", "60"};
    for (const std::string& arg : command({"LC_ALL=C", script("schedule.script", steps)}, {})) argv.push_back(arg);
    const test::RunResult r = test::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    AppSettings saved;
    ASSERT_TRUE(saved.load(settings_file));
    ASSERT_EQ(saved.schedule.size(), 2);
    auto text = [](const os::DateTime& t) {
        std::string s;
        (void)t.format(s);
        return s;
    };
    EXPECT_EQ(text(saved.schedule[0].Begin), "2027 02 28 10 00 00");
    EXPECT_EQ(text(saved.schedule[0].End), "2027 02 28 11 00 00");
    EXPECT_EQ(text(saved.schedule[1].Begin), "2028 02 29 10 00 00");
    EXPECT_EQ(text(saved.schedule[1].End), "2028 02 29 11 00 00");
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

namespace {

using namespace program_test;

class ProgramExit : public program_test::ProgramTest {
  protected:
    void TearDown() override { comm_stop(); }

    // One run that shows the window and closes it.
    test::RunResult run_briefly(const std::vector<std::string>& environment = {}) {
        std::vector<std::string> env = environment;
        env.push_back(script("brief.script", "wait 0.5\nclose\n"));
        return test::run(command(env, {}));
    }
};

// Nothing of the program's left in the session folder or /dev/shm (the test's own
// entries aside).
void expect_nothing_left() {
    const std::string folder = platform::session_folder();
    ASSERT_FALSE(folder.empty());
    const std::string own = "p" + std::to_string(getpid()) + "-";
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(own) || name.starts_with("shm.") || name.starts_with("mutex.")) continue;
        ADD_FAILURE() << "left in the session folder: " << name;
    }
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

TEST_F(ProgramExit, CleanRunsLeaveNoWindowListAndNoSharedBlock) {
    for (int run = 0; run < 3; ++run) {
        test::RunResult r = run_briefly();
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    expect_nothing_left();
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A kill, a logout or Ctrl-C while recording ends the program as its close box does:
// the recording whole (its header says how long it is, and it holds all that was
// recorded up to the signal), the settings saved, nothing left behind. A logout
// sends SIGTERM and SIGHUP at once, a hung-up terminal SIGHUP and then perhaps
// SIGTERM: signals sent back to back are one close request.
TEST_F(ProgramExit, ACloseSignalWhileRecordingEndsAsTheCloseBoxDoes) {
    const std::u16string settings_file = liba::from_utf8((app_ / "Tolvane.xml").string());
    const fs::path microphone = sox_sound("microphone.wav", 11025, 120);
    const std::vector<std::vector<int>> cases = {{SIGTERM},         {SIGINT},          {SIGHUP},
                                                 {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}, {SIGHUP, SIGHUP}};
    for (const std::vector<int>& signals : cases) {
        SCOPED_TRACE(testing::PrintToString(signals));
        for (const fs::path& f : recordings()) fs::remove(f);
        AppSettings settings;
        settings.codec = u"PCM";
        settings.bits = 16;
        settings.samples = 11025;
        ASSERT_TRUE(settings.save(settings_file));
        test::ChildProcess program(command(
            {"TOLVANE_AUDIO=file:" + microphone.string() + ",", script("record.script", "wait 0.5\ntap btnRecord\n")},
            {}));
        ASSERT_TRUE(wait_for_program_window());
        ASSERT_TRUE(comm_start_default());
        // At least a second recorded; then the settings file goes, to be seen saved again.
        PlayerStatus status{};
        for (int i = 0; i < 600 && !(status.state == 3 && status.position_ms >= 1000); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!comm_send_status(&status, false)) status = {};
        }
        ASSERT_EQ(status.state, 3);
        ASSERT_TRUE(fs::remove(app_ / "Tolvane.xml"));
        const auto signalled = std::chrono::steady_clock::now();
        for (int sig : signals)
            ASSERT_TRUE(program.signal(sig));
        EXPECT_EQ(program.wait(60000), 0);
        const double after_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled).count();
        comm_stop();

        ASSERT_EQ(recordings().size(), 1u);
        const fs::path recording = recordings()[0];
        const std::vector<uint8_t> bytes = test::read_file(recording);
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);   // RIFF size
        EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);  // data size
        const std::vector<uint8_t> recorded = test::sox_decode(recording.string());
        const std::vector<uint8_t> source = test::sox_decode(microphone.string());
        const double recorded_ms = recorded.size() / 2 / 11.025;
        EXPECT_GE(recorded_ms, status.position_ms - 50.0);
        EXPECT_LE(recorded_ms, status.position_ms + after_ms + 1000.0);
        ASSERT_LE(recorded.size(), source.size());
        EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin()));
        AppSettings saved;
        EXPECT_TRUE(saved.load(settings_file));
        EXPECT_EQ(saved.codec, u"PCM");
        expect_nothing_left();
    }
}

// A user timer service that does not answer holds up neither the window nor the
// exit: the next task's start, handed to it at start-up, waits on a worker while
// the window answers, and the exit ends the tool and what it started.
TEST_F(ProgramExit, AStuckTimerServiceHoldsUpNeitherTheWindowNorTheExit) {
    const fs::path tools = work_ / "stuck";
    const fs::path pids = work_ / "pids";
    test::write_stuck_timer_tools(tools, pids);
    const test::NotedProcessesKiller killer(pids);
    constexpr uint64_t kHour = 36'000'000'000ull;  // in 100-ns file-time units
    const uint64_t now = os::DateTime::now().get_file_time().count();
    os::DateTime begin, end;
    ASSERT_TRUE(begin.set_file_time(platform::FileTime::from_count(now + 24 * kHour)));
    ASSERT_TRUE(end.set_file_time(platform::FileTime::from_count(now + 25 * kHour)));
    AppSettings settings;
    ASSERT_EQ(settings.schedule.insert(Schedule::Task(begin, end)), 0);
    ASSERT_TRUE(settings.save(liba::from_utf8((app_ / "Tolvane.xml").string())));

    test::ChildProcess program(
        command({"TOLVANE_TIMER_SERVICE=", "PATH=" + tools.string() + ":" + std::getenv("PATH")}, {"-hide"}));
    const std::vector<pid_t> noted = test::wait_for_noted_pids(pids, 2);
    ASSERT_EQ(noted.size(), 2u);
    ASSERT_TRUE(wait_for_program_window());
    ASSERT_TRUE(comm_start_default());
    EXPECT_TRUE(wait_for_state(1));  // stopped, and answering
    EXPECT_TRUE(test::process_lives(noted[0])) << "the window answered only once the tool had ended";
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.wait(60000), 0);
    comm_stop();
    EXPECT_TRUE(test::wait_until_gone(noted));
    expect_nothing_left();
}

// Without a session folder it may use, a copy cannot meet the others: it says so,
// once, naming the folder and why, runs on its own and leaves the folder as it was.
TEST_F(ProgramExit, ARefusedSessionFolderIsSaidOnce) {
    const fs::path open_folder = work_ / "open";
    fs::create_directory(open_folder);
    fs::permissions(open_folder, fs::perms(0755));
    const fs::path link = work_ / "link";
    fs::create_directory_symlink(fs::path(platform::session_folder()), link);
    const fs::path file = work_ / "file";
    test::write_file(file, "");
    struct Case {
        fs::path folder;
        const char* why;
    } cases[] = {{open_folder, "is open to other users"}, {link, "is a symbolic link"}, {file, "is not a folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        test::RunResult r = run_briefly({"TOLVANE_SESSION_DIR=" + c.folder.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string said = "Tolvane: session folder refused, " + c.folder.string() + ": " + c.why;
        EXPECT_EQ(count_of(r.err, said), 1u) << r.err;
        EXPECT_EQ(count_of(r.err, "session folder"), 1u) << r.err;
    }
    EXPECT_EQ(fs::status(open_folder).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(ProgramExit, ASkinWhosePicturesCannotBeLoadedEndsWithAFailure) {
    ASSERT_TRUE(test::has_tool("zip"));
    for (const char* skin : {"Tolvane.skin", "TolvaneLandscape.skin"}) {
        test::RunResult z = test::run({"zip", "-q", "-d", (app_ / skin).string(), "*.bmp"});
        ASSERT_EQ(z.exit_code, 0) << z.err;
    }
    test::RunResult r = run_briefly();
    EXPECT_NE(r.exit_code, 0) << r.err;
    EXPECT_NE(r.exit_code, -1) << "ended by itself, not killed";
}

}  // namespace
