#include "platform/run_at_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/utf.h"
#include "support/local_time.h"
#include "support/stuck_tools.h"
#include "support/test_support.h"

namespace {

using platform::RunAtTimeRunner;
using platform::SystemTime;

platform::SystemTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return test::local_time(year, month, day, hour, minute, second, ms);
}

struct Launch {
    std::string path;
    std::vector<std::string> args;
};

// Each test gets its own registry file and a program file that may be run.
class RunAtTime : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::make_temp_subdir(testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::set_registry_file(dir_ / "registry.xml");
        program_ = dir_ / "tolvane";
        test::write_file(program_, std::string("#!/bin/sh\n"));
        ::chmod(program_.c_str(), 0755);
    }
    void TearDown() override { platform::set_registry_file(std::getenv("TOLVANE_REGISTRY")); }

    // A runner whose clock reads `now` and then runs `on_clock`, and whose
    // launcher only records what it was asked to start.
    RunAtTimeRunner runner(const SystemTime& now, std::function<void()> on_clock = nullptr) {
        return RunAtTimeRunner(
            [this, now, on_clock] {
                if (on_clock) on_clock();
                return now;
            },
            [this](const std::string& path, const std::vector<std::string>& args, std::string*) {
                launches_.push_back({path, args});
                return true;
            },
            [this](const std::string& line) { reports_.push_back(line); });
    }

    static std::optional<std::u16string> request_of(std::u16string_view program) {
        for (const auto& r : platform::run_at_time_requests())
            if (r.program == program) return r.time;
        return std::nullopt;
    }

    std::u16string program() const { return platform::from_utf8(program_.string()); }

    std::filesystem::path dir_;
    std::filesystem::path program_;
    std::vector<Launch> launches_;
    std::vector<std::string> reports_;
};

TEST_F(RunAtTime, RequestsAreOnePerProgramAndDeletedWithoutATime) {
    const SystemTime eight = at(2006, 3, 7, 8, 0, 0, 500);
    ASSERT_TRUE(platform::run_app_at_time(u"/opt/a", &eight));
    EXPECT_EQ(request_of(u"/opt/a"), u"2006 03 07 08 00 00");
    const SystemTime nine = at(2006, 3, 7, 9, 5, 9);
    ASSERT_TRUE(platform::run_app_at_time(u"/opt/a", &nine));
    ASSERT_TRUE(platform::run_app_at_time(u"/opt/b", &eight));
    EXPECT_EQ(platform::run_at_time_requests().size(), 2u);
    EXPECT_EQ(request_of(u"/opt/a"), u"2006 03 07 09 05 09");

    const SystemTime bad = at(2006, 2, 30, 8, 0, 0);
    EXPECT_FALSE(platform::run_app_at_time(u"/opt/a", &bad));
    EXPECT_EQ(request_of(u"/opt/a"), u"2006 03 07 09 05 09");

    EXPECT_TRUE(platform::run_app_at_time(u"/opt/a", nullptr));
    EXPECT_FALSE(request_of(u"/opt/a"));
    EXPECT_TRUE(platform::run_app_at_time(u"/opt/a", nullptr));  // nothing left to delete
    EXPECT_EQ(request_of(u"/opt/b"), u"2006 03 07 08 00 00");

    SystemTime parsed;
    ASSERT_TRUE(platform::parse_run_time(u" 2006 3 7  8 0 0", parsed));
    EXPECT_EQ(platform::format_run_time(parsed), u"2006 03 07 08 00 00");
    for (std::u16string_view bad_text : {u"2006 03 07 08 00", u"2006 03 07 08 00 00x", u"2006-03-07 08 00 00",
                                         u"2006 13 07 08 00 00", u""}) {
        EXPECT_FALSE(platform::parse_run_time(bad_text, parsed)) << platform::to_utf8(bad_text);
    }
}

TEST_F(RunAtTime, RunnerStartsWhatIsDueOnceAndNeverEarly) {
    const SystemTime begin = at(2006, 3, 7, 8, 0, 0);
    struct Case {
        const char* name;
        SystemTime now;
        bool started;
    } cases[] = {
        {"one second early", at(2006, 3, 7, 7, 59, 59, 999), false},
        {"at its time", at(2006, 3, 7, 8, 0, 0), true},
        {"later in the second", at(2006, 3, 7, 8, 0, 0, 900), true},
        // The host was off when it fell due: the first poll after its start runs it.
        {"days later", at(2006, 3, 12, 17, 30, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launches_.clear();
        ASSERT_TRUE(platform::run_app_at_time(program(), &begin));
        EXPECT_EQ(runner(c.now).poll(), c.started ? 1 : 0);
        ASSERT_EQ(launches_.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(launches_[0].path, program_.string());
            EXPECT_EQ(launches_[0].args, std::vector<std::string>{"AppRunAtTime"});
            EXPECT_FALSE(request_of(program()));
            EXPECT_EQ(runner(c.now).poll(), 0);  // claimed: never a second start
        } else {
            EXPECT_EQ(request_of(program()), u"2006 03 07 08 00 00");
        }
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RunAtTime, ARequestReArmedBetweenReadAndClaimIsKept) {
    const SystemTime begin = at(2006, 3, 7, 8, 0, 0), later = at(2006, 3, 8, 8, 0, 0);
    ASSERT_TRUE(platform::run_app_at_time(program(), &begin));
    auto r = runner(at(2006, 3, 7, 9, 0, 0), [&] { ASSERT_TRUE(platform::run_app_at_time(program(), &later)); });
    EXPECT_EQ(r.poll(), 0);
    EXPECT_TRUE(launches_.empty());
    EXPECT_EQ(request_of(program()), u"2006 03 08 08 00 00");
}

TEST_F(RunAtTime, TwoRunnersOnOneStoreStartTheProgramOnce) {
    const SystemTime begin = at(2006, 3, 7, 8, 0, 0), now = at(2006, 3, 7, 8, 0, 1);
    ASSERT_TRUE(platform::run_app_at_time(program(), &begin));
    auto second = runner(now);
    int second_started = 0;
    // The second runner claims while the first has read the request but not yet claimed it.
    auto first = runner(now, [&] { second_started += second.poll(); });
    EXPECT_EQ(first.poll() + second_started, 1);
    EXPECT_EQ(launches_.size(), 1u);
    EXPECT_FALSE(request_of(program()));
}

TEST_F(RunAtTime, RequestsThatCannotRunAreDroppedWithAReport) {
    const SystemTime begin = at(2006, 3, 7, 8, 0, 0);
    const auto plain = dir_ / "plain";
    test::write_file(plain, std::string("data"));
    ::chmod(plain.c_str(), 0644);
    const std::u16string programs[] = {
        u"tolvane",                                  // relative: never searched for
        platform::from_utf8(plain.string()),         // not executable
        platform::from_utf8(dir_.string()),          // a folder
        platform::from_utf8((dir_ / "gone").string()),  // missing
    };
    for (const auto& p : programs)
        ASSERT_TRUE(platform::run_app_at_time(p, &begin));
    auto key = platform::registry_open_key(platform::RegistryRoot::local_machine, platform::kRunAtTimeKey);
    ASSERT_TRUE(key);
    ASSERT_TRUE(platform::registry_set_string(*key, program(), u"2006 03 07"));  // hand-edited junk

    EXPECT_EQ(runner(at(2006, 3, 7, 9, 0, 0)).poll(), 0);
    EXPECT_TRUE(launches_.empty());
    EXPECT_TRUE(platform::run_at_time_requests().empty());
    EXPECT_EQ(reports_.size(), 5u);
}

TEST_F(RunAtTime, RunnerStartsARealProgramDetached) {
    // The default launcher: a script that leaves its argument in a file.
    const auto marker = dir_ / "ran";
    const auto script = dir_ / "tolvane-script";
    test::write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    ::chmod(script.c_str(), 0755);
    const SystemTime begin = at(2006, 3, 7, 8, 0, 0);
    ASSERT_TRUE(platform::run_app_at_time(platform::from_utf8(script.string()), &begin));
    RunAtTimeRunner real([] { return at(2006, 3, 7, 8, 0, 0); }, nullptr, nullptr);
    EXPECT_EQ(real.poll(), 1);
    bool ran = false;
    for (int i = 0; i < 30000 && !ran; ++i) {
        ran = std::filesystem::exists(marker) && test::read_file(marker).size() == 12;
        if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ran);
    const auto text = test::read_file(marker);
    EXPECT_EQ(std::string(text.begin(), text.end()), "AppRunAtTime");
}

}  // namespace

namespace {

// A running program claims its own request once its time has come, once; a later
// time, another program's request and an unreadable one are left alone.
TEST_F(RunAtTime, AProgramClaimsItsOwnDueRequestOnce) {
    const SystemTime eight = at(2006, 3, 7, 8, 0, 0);
    ASSERT_TRUE(platform::run_app_at_time(u"/opt/a", &eight));
    ASSERT_TRUE(platform::run_app_at_time(u"/opt/b", &eight));
    EXPECT_FALSE(platform::claim_due_request(u"/opt/a", at(2006, 3, 7, 7, 59, 59, 999)));
    EXPECT_TRUE(platform::claim_due_request(u"/opt/a", at(2006, 3, 7, 8, 0, 0)));
    EXPECT_FALSE(platform::claim_due_request(u"/opt/a", at(2006, 3, 7, 8, 0, 1)));
    EXPECT_FALSE(request_of(u"/opt/a"));
    EXPECT_EQ(request_of(u"/opt/b"), u"2006 03 07 08 00 00");

    auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, platform::kRunAtTimeKey);
    ASSERT_TRUE(key && platform::registry_set_string(*key, u"/opt/c", u"soon"));
    EXPECT_FALSE(platform::claim_due_request(u"/opt/c", at(2006, 3, 7, 8, 0, 0)));
    EXPECT_EQ(request_of(u"/opt/c"), u"soon");
}

// Stand-ins for systemd-run and systemctl that write each call's arguments, one a
// line, and a line "@end" after them, to one log, then wait while the file hold_()
// exists.
class TimerService : public RunAtTime {
  protected:
    void SetUp() override {
        RunAtTime::SetUp();
        tools_ = dir_ / "tools";
        std::filesystem::create_directories(tools_);
        for (const char* tool : {"systemd-run", "systemctl"}) {
            const std::filesystem::path file = tools_ / tool;
            test::write_file(file, "#!/bin/sh\n{ echo " + std::string(tool) +
                                       "; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo @end; } >> '" +
                                       log_().string() + "'\nwhile [ -e '" + hold_().string() +
                                       "' ]; do sleep 0.02; done\n");
            ::chmod(file.c_str(), 0755);
        }
    }

    std::filesystem::path log_() const { return dir_ / "calls.log"; }
    std::filesystem::path hold_() const { return dir_ / "hold"; }

    // Waits until a tool has logged a whole call (and holds, while hold_() exists).
    bool wait_for_a_call() {
        for (int i = 0; i < 3000; ++i) {
            if (std::filesystem::exists(log_())) {
                const std::vector<uint8_t> bytes = test::read_file(log_());
                if (std::string(bytes.begin(), bytes.end()).find("@end\n") != std::string::npos) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The calls since the last look, each as "run <time digits of the unit>" or
    // "stop <time digits>".
    std::vector<std::string> unit_calls() {
        std::vector<std::string> out;
        for (const std::vector<std::string>& call : calls()) {
            std::string unit;
            for (const std::string& a : call) {
                if (a.starts_with("--unit=")) unit = a.substr(7);
                if (a.ends_with(".timer")) unit = a.substr(0, a.size() - 6);
            }
            out.push_back((call[0] == "systemd-run" ? "run " : "stop ") + unit.substr(unit.rfind('-') + 1));
        }
        return out;
    }

    // The time's digits, as a unit's name ends.
    static std::string digits(const SystemTime& t) {
        std::string out;
        for (char16_t c : platform::format_run_time(t))
            if (c != u' ') out.push_back(char(c));
        return out;
    }

    // The calls since the last look, each its lines, once the hand-offs asked for
    // are done.
    std::vector<std::vector<std::string>> calls() {
        EXPECT_TRUE(platform::wait_for_timer_service(60000));
        std::vector<std::vector<std::string>> out;
        if (!std::filesystem::exists(log_())) return out;
        const std::vector<uint8_t> bytes = test::read_file(log_());
        std::filesystem::remove(log_());
        std::vector<std::string> call;
        std::string line;
        for (uint8_t b : bytes) {
            if (b != '\n') {
                line.push_back(char(b));
                continue;
            }
            if (line == "@end") {
                out.push_back(call);
                call.clear();
            } else {
                call.push_back(line);
            }
            line.clear();
        }
        return out;
    }

    static bool has(const std::vector<std::string>& call, const std::string& arg) {
        return std::find(call.begin(), call.end(), arg) != call.end();
    }

    std::filesystem::path tools_;
};

// A request for a later time becomes a transient timer unit that starts the program
// with "AppRunAtTime" through an argument list; the same time again changes
// nothing; a new time stops the old unit first; a deleted request stops it; a time
// that has come makes no unit; and "off" or missing tools leave only the registry.
TEST_F(TimerService, ARequestForALaterTimeIsHandedToTheUserTimerService) {
    test::ScopedVariable service("TOLVANE_TIMER_SERVICE", tools_.string());
    SystemTime later = platform::get_local_time();
    later.year += 1;
    later.day = 1;
    SystemTime later2 = later;
    later2.hour = (later.hour + 1) % 24;
    const std::string unit1 = "tolvane-at-";

    ASSERT_TRUE(platform::run_app_at_time(program(), &later));
    auto made = calls();
    ASSERT_EQ(made.size(), 1u);
    const std::vector<std::string>& run = made[0];
    EXPECT_EQ(run[0], "systemd-run");
    EXPECT_TRUE(has(run, "--user"));
    char calendar[64];
    std::snprintf(calendar, sizeof calendar, "--on-calendar=%04u-%02u-%02u %02u:%02u:%02u", unsigned(later.year),
                  unsigned(later.month), unsigned(later.day), unsigned(later.hour), unsigned(later.minute),
                  unsigned(later.second));
    EXPECT_TRUE(has(run, calendar)) << testing::PrintToString(run);
    EXPECT_TRUE(has(run, "--setenv=TOLVANE_REGISTRY=" + std::string(std::getenv("TOLVANE_REGISTRY"))));
    ASSERT_GE(run.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(run.end() - 3, run.end()),
              (std::vector<std::string>{"--", program_.string(), "AppRunAtTime"}));
    std::string unit;
    for (const std::string& a : run)
        if (a.starts_with("--unit=")) unit = a.substr(7);
    ASSERT_TRUE(unit.starts_with(unit1)) << unit;

    ASSERT_TRUE(platform::run_app_at_time(program(), &later));
    EXPECT_TRUE(calls().empty());

    ASSERT_TRUE(platform::run_app_at_time(program(), &later2));
    made = calls();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], (std::vector<std::string>{"systemctl", "--user", "stop", unit + ".timer"}));
    EXPECT_EQ(made[1][0], "systemd-run");
    EXPECT_FALSE(has(made[1], "--unit=" + unit));  // a unit of its own per time

    ASSERT_TRUE(platform::run_app_at_time(program(), nullptr));
    made = calls();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][0], "systemctl");

    const SystemTime past = at(2006, 3, 7, 8, 0, 0);
    ASSERT_TRUE(platform::run_app_at_time(program(), &past));
    EXPECT_TRUE(calls().empty());
    ASSERT_TRUE(platform::run_app_at_time(program(), nullptr));
    EXPECT_EQ(calls().size(), 1u);  // the stop of a unit that never was: harmless

    {
        test::ScopedVariable off("TOLVANE_TIMER_SERVICE", "off");
        ASSERT_TRUE(platform::run_app_at_time(program(), &later));
        ASSERT_TRUE(platform::run_app_at_time(program(), nullptr));
    }
    {
        test::ScopedVariable missing("TOLVANE_TIMER_SERVICE", (dir_ / "none").string());
        ASSERT_TRUE(platform::run_app_at_time(program(), &later));
        EXPECT_EQ(request_of(program()), platform::format_run_time(later));
    }
    EXPECT_TRUE(calls().empty());
}

// While a tool is under way, later changes of the request wait; the latest replaces
// one that still waits, keeping the unit to stop as the one the service was given
// before it; and a change back to that unit's time leaves the service alone.
TEST_F(TimerService, TheLatestChangeReplacesOneThatStillWaits) {
    test::ScopedVariable service("TOLVANE_TIMER_SERVICE", tools_.string());
    SystemTime t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = platform::get_local_time();
        t[i].year += 1;
        t[i].day = 1;
        t[i].hour = uint16_t((t[i].hour + i) % 24);
    }

    struct Case {
        std::vector<int> times;  // the first is under way while the others are asked for
        std::vector<std::string> calls;
    } cases[] = {
        {{0, 1, 2}, {"run " + digits(t[0]), "stop " + digits(t[0]), "run " + digits(t[2])}},
        {{0, 1, 0}, {"stop " + digits(t[2]), "run " + digits(t[0])}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.times));
        test::write_file(hold_(), "");
        for (size_t i = 0; i < c.times.size(); ++i) {
            ASSERT_TRUE(platform::run_app_at_time(program(), &t[c.times[i]]));
            if (i == 0) {
                ASSERT_TRUE(wait_for_a_call());
            }
        }
        std::filesystem::remove(hold_());
        EXPECT_EQ(unit_calls(), c.calls);
    }
    EXPECT_EQ(request_of(program()), platform::format_run_time(t[0]));
}

// A user timer service that does not answer holds up no caller: the request is
// stored and the call returns while the tool still runs. A tool that runs too long
// is ended with everything it started, and so is one still running when the program
// finishes.
TEST_F(TimerService, AToolThatDoesNotAnswerHoldsUpNoCallerAndLeavesNothingBehind) {
    const std::filesystem::path stuck = dir_ / "stuck";
    const std::filesystem::path pids = dir_ / "pids";
    test::write_stuck_timer_tools(stuck, pids);
    const test::NotedProcessesKiller killer(pids);
    test::ScopedVariable service("TOLVANE_TIMER_SERVICE", "");  // the tools on PATH
    test::ScopedVariable path("PATH", stuck.string() + ":" + std::getenv("PATH"));
    SystemTime later = platform::get_local_time();
    later.year += 1;
    later.day = 1;
    SystemTime later2 = later;
    later2.hour = uint16_t((later.hour + 1) % 24);

    // The program's finish ends the tool under way at once. The tool has no time
    // limit here, so nothing but the finish can end it, however slowly it starts.
    struct RestoreTimeout {
        ~RestoreTimeout() { platform::set_timer_service_timeout(0); }
    } restore_timeout;
    platform::set_timer_service_timeout(INT_MAX);
    ASSERT_TRUE(platform::run_app_at_time(program(), &later));
    std::vector<pid_t> noted = test::wait_for_noted_pids(pids, 2);
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_TRUE(test::process_lives(noted[0])) << "the call waited for the tool";
    EXPECT_EQ(request_of(program()), platform::format_run_time(later));
    platform::finish_timer_service(0);
    EXPECT_TRUE(test::wait_until_gone(noted));

    // Each tool's time runs out: systemctl's stop, then systemd-run, which is
    // reported. A tool may be ended before it has noted anything (its time runs
    // while it waits for a processor): what was noted is gone; that what a tool
    // started goes with it is shown above, where the end waits for the noting.
    platform::set_timer_service_timeout(200);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::run_app_at_time(program(), &later2));
    const bool done = platform::wait_for_timer_service(60000);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(done) << "a tool that does not answer is ended when its time runs out";
    EXPECT_NE(reports.find("(did not end in time)"), std::string::npos) << reports;
    EXPECT_TRUE(test::wait_until_gone(test::noted_pids(pids)));
}

}  // namespace
