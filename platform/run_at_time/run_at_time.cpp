// Start-at-time requests in the registry, and the runner that starts them.
#include "platform/run_at_time.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <tuple>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/utf.h"

namespace platform {

namespace {

// Appends the value in decimal, zero-padded to at least `width` digits: width 2 turns 3 into "03",
// and 2006 stays whole with width 1. snprintf writes ASCII digits, so each converts directly to a
// char16_t.
void append_number(std::u16string& out, unsigned value, int width) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%0*u", width, value);
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char16_t>(digits[i]));
}

// The calendar fields that order two requests (milliseconds play no part).
auto fields(const SystemTime& t) {
    // Tuples compare from left to right, so the year decides first and the second decides last:
    // 2006 03 07 08 00 00 orders after 2006 03 06 23 59 59.
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    // S_ISREG rejects directories, which can carry execute permission. stat follows symbolic
    // links, so a link to an executable file passes.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void report_on_stderr(const std::string& line) {
    std::fprintf(stderr, "run-at-time: %s\n", line.c_str());
}

}  // namespace

// Example: 7 March 2006 at 8:00:00 becomes "2006 03 07 08 00 00". The year is never padded, so
// year 5 begins "5 01".
std::u16string format_run_time(const SystemTime& when) {
    std::u16string out;
    append_number(out, when.year, 1);
    for (unsigned value : {when.month, when.day, when.hour, when.minute, when.second}) {
        out.push_back(u' ');
        append_number(out, value, 2);
    }
    return out;
}

bool parse_run_time(std::u16string_view text, SystemTime& out) {
    std::array<unsigned, 6> numbers{};
    size_t at = 0;
    // Each of the six numbers is read as: blanks skipped, at least one digit, then a blank or the
    // end. " 2006 3 7 8 0 0 " parses. "2006 03 07 08 00" lacks a sixth number, and "2006 03 07 08
    // 00 00x" fails on the x after the digits.
    for (unsigned& number : numbers) {
        while (at < text.size() && text[at] == u' ')
            ++at;
        const size_t first = at;
        number = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            number = number * 10 + unsigned(text[at] - u'0');
            // Stops before a field exceeds the uint16_t range, so the casts below never truncate
            // and a long digit run cannot overflow.
            if (number > 0xFFFF) return false;
            ++at;
        }
        if (at == first || (at < text.size() && text[at] != u' ')) return false;
    }
    while (at < text.size() && text[at] == u' ')
        ++at;
    if (at != text.size()) return false;
    SystemTime parsed;
    parsed.year = uint16_t(numbers[0]);
    parsed.month = uint16_t(numbers[1]);
    parsed.day = uint16_t(numbers[2]);
    parsed.hour = uint16_t(numbers[3]);
    parsed.minute = uint16_t(numbers[4]);
    parsed.second = uint16_t(numbers[5]);
    FileTime instant;
    // Fields that system_time_to_file_time cannot convert are refused, and `out` is written only
    // once both conversions succeed.
    if (!system_time_to_file_time(parsed, instant)) return false;
    // The day of the week as the calendar has it.
    if (!file_time_to_system_time(instant, parsed)) return false;
    out = parsed;
    return true;
}

namespace {

// The program's request text; empty when it has none.
std::optional<std::u16string> request_of(const RegistryKey& key, std::u16string_view program) {
    auto value = registry_query_value(key, program);
    if (!value || value->type != RegistryType::sz) return std::nullopt;
    return std::move(value->text);
}

}  // namespace

// The time is checked before the key is created, so a time that names no instant changes nothing.
// The earlier text is read before it is replaced, so the hand-off can stop that request's unit.
bool run_app_at_time(std::u16string_view program, const SystemTime* when) {
    if (when) {
        FileTime instant;
        if (!system_time_to_file_time(*when, instant)) return false;
        auto key = registry_create_key(RegistryRoot::local_machine, kRunAtTimeKey);
        if (!key) return false;
        const std::optional<std::u16string> before = request_of(*key, program);
        const std::u16string text = format_run_time(*when);
        if (!registry_set_string(*key, program, text)) return false;
        // Re-arming the same time leaves the service's unit as it is.
        if (before != text) hand_to_timer_service(program, before ? &*before : nullptr, when);
        return true;
    }
    auto key = registry_open_key(RegistryRoot::local_machine, kRunAtTimeKey);
    // Without the key there is no request, and that counts as deleted.
    if (!key) return true;
    const std::optional<std::u16string> before = request_of(*key, program);
    // A request that is not there (any more) is as good as deleted.
    const bool deleted = registry_delete_value(*key, program) || !registry_query_value(*key, program);
    // Only a request that existed before has a unit to cancel.
    if (deleted && before) hand_to_timer_service(program, &*before, nullptr);
    return deleted;
}

bool claim_due_request(std::u16string_view program, const SystemTime& now) {
    auto key = registry_open_key(RegistryRoot::local_machine, kRunAtTimeKey);
    if (!key) return false;
    const std::optional<std::u16string> text = request_of(*key, program);
    SystemTime when;
    // A missing, non-string or unreadable request, or one later than `now`, is not claimed. The
    // guarded delete succeeds only while the value still holds the text read here.
    if (!text || !parse_run_time(*text, when) || fields(when) > fields(now)) return false;
    return registry_delete_string_if(*key, program, *text);
}

std::vector<RunAtTimeRequest> run_at_time_requests() {
    std::vector<RunAtTimeRequest> requests;
    auto key = registry_open_key(RegistryRoot::local_machine, kRunAtTimeKey);
    if (!key) return requests;
    auto values = registry_enum_values(*key);
    if (!values) return requests;
    for (auto& [name, value] : *values)
        if (value.type == RegistryType::sz) requests.push_back({std::move(name), std::move(value.text)});
    return requests;
}

RunAtTimeRunner::RunAtTimeRunner() : RunAtTimeRunner(nullptr, nullptr, nullptr) {}

RunAtTimeRunner::RunAtTimeRunner(Clock clock, Launcher launcher, Report report)
    : clock_(clock ? std::move(clock) : Clock(&get_local_time)),
      launcher_(launcher ? std::move(launcher) : Launcher(&start_detached_process)),
      report_(report ? std::move(report) : Report(&report_on_stderr)) {}

int RunAtTimeRunner::poll() {
    const std::vector<RunAtTimeRequest> requests = run_at_time_requests();
    // With no requests, no key is opened and the clock is not read.
    if (requests.empty()) return 0;
    auto key = registry_open_key(RegistryRoot::local_machine, kRunAtTimeKey);
    if (!key) return 0;
    const SystemTime now = clock_();
    int started = 0;
    for (const RunAtTimeRequest& request : requests) {
        const std::string path = to_utf8(request.program);
        SystemTime when;
        const bool readable = parse_run_time(request.time, when);
        // An unreadable request is not skipped here: it falls through, is claimed and is then
        // dropped with a report.
        if (readable && fields(when) > fields(now)) continue;
        // Whoever deletes the text it read owns the start; anyone else sees a
        // failed claim and leaves the request as it now is.
        if (!registry_delete_string_if(*key, request.program, request.time)) continue;
        // The request is claimed before these checks, so one that cannot run is deleted once
        // rather than found again at every poll.
        if (!readable) {
            report_("dropped the request of " + path + ": unreadable time \"" + to_utf8(request.time) + "\"");
            continue;
        }
        if (path.empty() || path.front() != '/' || !is_executable_file(path)) {
            report_("dropped the request of " + path + ": not an absolute path of an executable file");
            continue;
        }
        std::string why;
        // A failed start is reported with the launcher's reason. The request is already deleted,
        // so it is not retried.
        if (!launcher_(path, {kRunAtTimeArgument}, &why)) {
            report_("could not start " + path + ": " + why);
            continue;
        }
        ++started;
    }
    return started;
}

}  // namespace platform
