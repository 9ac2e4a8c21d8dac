/*
 * Answers the version from a test override held in atomics, else parses the environment variable
 * as major.minor, falling back to 5.1 whenever the variable is absent or malformed. The
 * environment is read on every call, so a change to it counts from the next call.
 */
#include "platform/system_version.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace platform {

namespace {

constexpr SystemVersion kDefault{5, 1};

std::atomic<bool> overridden{false};
std::atomic<uint32_t> override_major{0};
std::atomic<uint32_t> override_minor{0};

std::optional<uint32_t> whole_number(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // Empty text, a non-digit, trailing characters or a value beyond 32 bits give nullopt: "20"
    // gives 20, while "2x" and "" give none.
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

SystemVersion get_system_version() {
    if (overridden.load()) return {override_major.load(), override_minor.load()};
    const char* text = std::getenv("TOLVANE_SYSTEM_VERSION");
    if (!text) return kDefault;
    const std::string_view all(text);
    const size_t dot = all.find('.');
    if (dot == std::string_view::npos) return kDefault;
    // Split at the first dot, so "4.20.1" leaves minor "20.1" and falls back to 5.1.
    auto major = whole_number(all.substr(0, dot));
    auto minor = whole_number(all.substr(dot + 1));
    if (!major || !minor) return kDefault;
    return {*major, *minor};
}

void set_system_version(const SystemVersion* version) {
    if (version) {
        override_major = version->major;
        override_minor = version->minor;
    }
    // The numbers are stored before the flag, so a reader that sees the flag set also sees the
    // numbers this call stored.
    overridden = version != nullptr;
}

}  // namespace platform
