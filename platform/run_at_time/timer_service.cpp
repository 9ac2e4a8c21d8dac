// The hand-off of start-at-time requests to the desktop's user timer service:
// one transient systemd timer per request, named after the program and the time.
// The tools run on a worker thread, one after another.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/run_at_time.h"
#include "platform/utf.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kToolTimeoutMs = 10000;

struct Tools {
    std::string run;   // systemd-run
    std::string ctl;   // systemctl
};

// The two tools as TOLVANE_TIMER_SERVICE picks them (see the header); empty
// paths where a tool is missing.
Tools find_tools(const char* chosen) {
    Tools tools;
    if (chosen && *chosen) {
        tools = {std::string(chosen) + "/systemd-run", std::string(chosen) + "/systemctl"};
    } else {
        tools = {find_on_path("systemd-run"), find_on_path("systemctl")};
    }
    if (::access(tools.run.c_str(), X_OK) != 0) tools.run.clear();
    if (::access(tools.ctl.c_str(), X_OK) != 0) tools.ctl.clear();
    return tools;
}

// "tolvane-at-" + the path's FNV-1a hash + the time's digits: only characters a
// unit name may hold, whatever the path.
std::string unit_name(std::u16string_view program, std::u16string_view time_text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : to_utf8(program))
        hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "tolvane-at-%016llx-", static_cast<unsigned long long>(hash));
    std::string out = name;
    for (char16_t c : time_text)
        if (c >= u'0' && c <= u'9') out.push_back(char(c));
    return out;
}

// The calendar form systemd reads: "2006-03-07 08:00:00".
std::string calendar_text(const SystemTime& t) {
    char text[64];  // room for any 16-bit fields, so nothing is ever cut
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.year), unsigned(t.month),
                  unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second));
    return text;
}

bool is_later(const SystemTime& a, const SystemTime& b) {
    FileTime fa, fb;
    return system_time_to_file_time(a, fa) && system_time_to_file_time(b, fb) && fa.count() > fb.count();
}

// What the started program needs of ours: where it shows and where it keeps its
// things (the script that drives this process is not passed on).
std::vector<std::string> passed_environment() {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view e = *entry;
        const bool display = e.starts_with("DISPLAY=") || e.starts_with("WAYLAND_DISPLAY=") ||
                             e.starts_with("XAUTHORITY=");
        if (display || (e.starts_with("TOLVANE_") && !e.starts_with("TOLVANE_SCRIPT=")))
            out.push_back("--setenv=" + std::string(e));
    }
    return out;
}

void report(const std::string& line) {
    std::fprintf(stderr, "run-at-time: %s\n", line.c_str());
}

void report_not_taken(std::u16string_view program, const std::string& why) {
    report("the user timer service did not take the request of " + to_utf8(program) + " (" + why +
           "): a timed start happens only while Tolvane or tolvane-today runs");
}

// One tool's call, made whole on the thread that asked for it (the environment is
// read there, never on the worker).
struct ToolCall {
    std::string tool;
    std::vector<std::string> args;
    std::string unit;  // the timer unit it stops or starts
};

// What the service must learn of one changed request: the unit to stop, the unit
// to start; either may be missing.
struct HandOff {
    std::u16string program;
    std::optional<ToolCall> stop;
    std::optional<ToolCall> start;
};

// Runs the hand-offs in order on a thread of its own, so a user manager that does
// not answer holds up no thread that asked.
class TimerServiceWorker {
  public:
    void add(HandOff hand_off);
    bool wait_until_idle(int wait_ms);
    void finish(int wait_ms);
    void set_timeout(int timeout_ms);

  private:
    void run();
    bool idle() const { return pending.empty() && !busy; }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<HandOff> pending;
    bool busy = false;     // a hand-off is under way
    bool closing = false;  // the thread is to end
    std::atomic<bool> cancel{false};
    int timeout_ms = kToolTimeoutMs;
    std::thread thread;
};

// Made once and never destroyed: a hand-off still under way when the process
// ends touches nothing that the exit has freed.
TimerServiceWorker& worker() {
    static TimerServiceWorker* const the_worker = new TimerServiceWorker;
    return *the_worker;
}

void TimerServiceWorker::add(HandOff hand_off) {
    const std::lock_guard lock(mutex);
    const auto waiting = std::find_if(pending.begin(), pending.end(),
                                      [&](const HandOff& h) { return h.program == hand_off.program; });
    if (waiting == pending.end()) {
        pending.push_back(std::move(hand_off));
    } else {
        // The latest request replaces one that still waits. The service never saw
        // the waiting one, so the unit to stop stays the one from before it.
        waiting->start = std::move(hand_off.start);
        const bool same_unit = waiting->stop && waiting->start && waiting->stop->unit == waiting->start->unit;
        if (same_unit || (!waiting->stop && !waiting->start)) pending.erase(waiting);
    }
    if (!thread.joinable() && !pending.empty()) {
        try {
            thread = std::thread(&TimerServiceWorker::run, this);
        } catch (const std::system_error& e) {
            for (const HandOff& h : pending)
                if (h.start) report_not_taken(h.program, e.what());
            pending.clear();
        }
    }
    changed.notify_all();
}

void TimerServiceWorker::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return closing || !pending.empty(); });
        if (closing) return;
        const HandOff hand_off = std::move(pending.front());
        pending.pop_front();
        busy = true;
        const int timeout = timeout_ms;
        lock.unlock();
        std::string why;
        // A unit that has fired is gone already; that is no failure.
        if (hand_off.stop)
            (void)run_process_and_wait(hand_off.stop->tool, hand_off.stop->args, timeout, &why, &cancel);
        if (hand_off.start) {
            // Called off during the stop: the start is not begun at all.
            const int code = cancel ? -1
                                    : run_process_and_wait(hand_off.start->tool, hand_off.start->args,
                                                           timeout, &why, &cancel);
            if (cancel)
                report_not_taken(hand_off.program, "no answer before the program ended");
            else if (code != 0)
                report_not_taken(hand_off.program, code < 0 ? why : "exit code " + std::to_string(code));
        }
        lock.lock();
        busy = false;
        changed.notify_all();
    }
}

bool TimerServiceWorker::wait_until_idle(int wait_ms) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return idle(); });
}

void TimerServiceWorker::finish(int wait_ms) {
    std::unique_lock lock(mutex);
    if (!thread.joinable()) return;
    changed.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return idle(); });
    for (const HandOff& h : pending)
        if (h.start) report_not_taken(h.program, "the program ended before it was handed on");
    pending.clear();
    closing = true;
    cancel = true;
    changed.notify_all();
    lock.unlock();
    thread.join();
    lock.lock();
    thread = std::thread();
    closing = false;
    cancel = false;
}

void TimerServiceWorker::set_timeout(int ms) {
    const std::lock_guard lock(mutex);
    timeout_ms = ms;
}

}  // namespace

void hand_to_timer_service(std::u16string_view program, const std::u16string* before, const SystemTime* when) {
    const char* chosen = std::getenv("TOLVANE_TIMER_SERVICE");
    if (chosen && std::strcmp(chosen, "off") == 0) return;
    // A time that has come is the running program's or the home screen's to honour.
    const bool hand = when && is_later(*when, get_local_time());
    if (!before && !hand) return;
    const Tools tools = find_tools(chosen);
    if (tools.run.empty() || tools.ctl.empty()) {
        if (hand) report("no user timer service: a timed start happens only while Tolvane or tolvane-today runs");
        return;
    }
    HandOff hand_off{std::u16string(program), std::nullopt, std::nullopt};
    if (before) {
        const std::string unit = unit_name(program, *before);
        hand_off.stop = ToolCall{tools.ctl, {"--user", "stop", unit + ".timer"}, unit};
    }
    if (hand) {
        const std::string unit = unit_name(program, format_run_time(*when));
        std::vector<std::string> args = {"--user",
                                         "--quiet",
                                         "--collect",
                                         "--unit=" + unit,
                                         "--on-calendar=" + calendar_text(*when),
                                         "--timer-property=AccuracySec=1s",
                                         "--timer-property=RemainAfterElapse=no"};
        for (std::string& e : passed_environment())
            args.push_back(std::move(e));
        args.push_back("--");
        args.push_back(to_utf8(program));
        args.push_back(kRunAtTimeArgument);
        hand_off.start = ToolCall{tools.run, std::move(args), unit};
    }
    worker().add(std::move(hand_off));
}

bool wait_for_timer_service(int wait_ms) {
    return worker().wait_until_idle(wait_ms);
}

void finish_timer_service(int wait_ms) {
    worker().finish(wait_ms);
}

void set_timer_service_timeout(int timeout_ms) {
    worker().set_timeout(timeout_ms > 0 ? timeout_ms : kToolTimeoutMs);
}

}  // namespace platform
