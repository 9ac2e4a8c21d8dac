// The hand-off of start-at-time requests to the desktop's user timer service:
// one transient systemd timer per request, named after the program and the time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    std::string why;
    if (before) {
        // A unit that has fired is gone already; that is no failure.
        (void)run_process_and_wait(tools.ctl, {"--user", "stop", unit_name(program, *before) + ".timer"},
                                   kToolTimeoutMs, &why);
    }
    if (!hand) return;
    std::vector<std::string> args = {"--user",
                                     "--quiet",
                                     "--collect",
                                     "--unit=" + unit_name(program, format_run_time(*when)),
                                     "--on-calendar=" + calendar_text(*when),
                                     "--timer-property=AccuracySec=1s",
                                     "--timer-property=RemainAfterElapse=no"};
    for (std::string& e : passed_environment())
        args.push_back(std::move(e));
    args.push_back("--");
    args.push_back(to_utf8(program));
    args.push_back(kRunAtTimeArgument);
    const int code = run_process_and_wait(tools.run, args, kToolTimeoutMs, &why);
    if (code != 0)
        report("the user timer service did not take the request of " + to_utf8(program) + " (" +
               (code < 0 ? why : "exit code " + std::to_string(code)) +
               "): a timed start happens only while Tolvane or tolvane-today runs");
}

}  // namespace platform
