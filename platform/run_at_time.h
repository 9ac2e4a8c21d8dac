// Start-at-time requests (CeRunAppAtTime): a program asks to be started at a
// local calendar time. The requests live in the registry, one string value per
// program under "HKEY_LOCAL_MACHINE\System\RunAtTime": the value's name is the
// program's full path, its text the time as "2006 03 07 08 00 00" (the year,
// then month, day, hour, minute and second as two digits each). They survive
// restarts of every process; the home-screen host honours them by running a
// RunAtTimeRunner in its loop, and a running program may claim its own due
// request. Where the desktop has a user timer service (systemd's user manager), a
// request for a later time is also handed to it, so the program starts when
// neither runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_time.h"

namespace platform {

// Where the requests are kept (under HKEY_LOCAL_MACHINE).
inline constexpr std::u16string_view kRunAtTimeKey = u"System\\RunAtTime";
// The one argument a program is started with when its time has come.
inline constexpr const char* kRunAtTimeArgument = "AppRunAtTime";

// CeRunAppAtTime: with a time, the program's request becomes that time (one
// request per program: it replaces an earlier one); without one (null) the
// program's request is deleted. False when the time names no calendar instant
// (nothing is changed) or the registry could not be written; deleting a request
// that does not exist succeeds. A request that changed also replaces (or cancels)
// the program's unit of the user timer service (hand_to_timer_service). Any thread.
[[nodiscard]] bool run_app_at_time(std::u16string_view program, const SystemTime* when);

// The program's own request, claimed (deleted, while it still holds the text that
// was read) when its time is at or before `now`: true when this caller now owns the
// start. An unreadable request is left to the runner. Any thread.
[[nodiscard]] bool claim_due_request(std::u16string_view program, const SystemTime& now);

// The user timer service's side of a changed request: the transient timer unit of
// the program's earlier request (its time text `before`, when it had one) is
// stopped, and with a time still to come a new unit starts the program with
// "AppRunAtTime" then (systemd-run --user --on-calendar; argument lists only,
// never a shell). A unit's name holds a hash of the program's path and its time,
// so the unit that started the program never stands in the way of the next one.
// The started program gets this one's display and TOLVANE_* variables.
// TOLVANE_TIMER_SERVICE picks the tools: unset, systemd-run and systemctl from
// PATH; "off", no service; else the folder that holds the two. Without the tools or
// a user manager a report on stderr says so and the request stays the registry's
// alone. Returns at once: the tools run one after another on a worker thread, a
// later change of the program's request replacing one that still waits there, so
// a user manager that does not answer holds up no caller. Each tool may run 10 s;
// then it is ended with every process of its process group.
void hand_to_timer_service(std::u16string_view program, const std::u16string* before, const SystemTime* when);

// Waits until the hand-offs asked for so far are done, at most `wait_ms`; true when
// they are. Any thread.
bool wait_for_timer_service(int wait_ms);

// At the program's end: waits for the hand-offs as above, at most `wait_ms`, then
// ends the tool still running (with its process group), drops the hand-offs that
// still wait (each with a report on stderr) and ends the worker thread, so the exit
// is never held up for longer and leaves no tool behind. A later hand-off starts the
// worker again. One thread at a time.
void finish_timer_service(int wait_ms);

// A seam for tests: how long each tool may run (10,000 ms; 0 or less restores that).
void set_timer_service_timeout(int timeout_ms);

// A request as stored: the program's path and the time text.
struct RunAtTimeRequest {
    std::u16string program;
    std::u16string time;
};
// Every request in the order of the registry file (values that are not strings
// are left out). Any thread.
std::vector<RunAtTimeRequest> run_at_time_requests();

// The time text of a calendar ("2006 03 07 08 00 00"; milliseconds dropped), and
// back: six numbers separated by blanks, leading blanks skipped and single
// digits accepted; false (out unchanged) when one is missing or out of range.
std::u16string format_run_time(const SystemTime& when);
bool parse_run_time(std::u16string_view text, SystemTime& out);

// Starts the programs whose time has come. Each poll reads the requests afresh;
// a request is due when its calendar fields are at or before the current local
// time's (compared as written, so a start is never early; one that fell due
// while no runner ran is due at the first poll). A due request is claimed by
// deleting it only while it still holds the text that was read, so one re-armed
// meanwhile or claimed by another runner is left alone; then the program is
// started detached with the one argument "AppRunAtTime", through an argument
// list and never a shell, and only when the path is absolute and names an
// executable file. A request that cannot be run is dropped with a report. One
// thread at a time per runner; runners in any number of processes may share
// the registry.
class RunAtTimeRunner {
  public:
    using Clock = std::function<SystemTime()>;
    using Launcher =
        std::function<bool(const std::string& path, const std::vector<std::string>& args, std::string* why)>;
    using Report = std::function<void(const std::string& line)>;

    // The local clock, start_detached_process, reports on stderr.
    RunAtTimeRunner();
    // Seams for tests and hosts; an empty one keeps the default. The clock is read
    // after the requests, just before they are claimed.
    RunAtTimeRunner(Clock clock, Launcher launcher, Report report);

    // One step; the host calls it at least once a second. Returns how many
    // programs were started.
    int poll();

  private:
    Clock clock_;
    Launcher launcher_;
    Report report_;
};

}  // namespace platform
