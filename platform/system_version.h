// GetVersionEx: the handheld system's version, which decides what the program
// offers (landscape skins only above 4.20, the mail program by the major version).
// Linux has no such number, so it is configured: "TOLVANE_SYSTEM_VERSION" as
// "major.minor" (e.g. "4.20"), else 5.1, a version above 4.20. Any thread.
#pragma once

#include <cstdint>

namespace platform {

struct SystemVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
};

// The version a test set, else the environment's, else 5.1. An environment value
// that is not "digits.digits" counts as absent.
SystemVersion get_system_version();

// Tests: answer this version from now on; null goes back to the environment.
void set_system_version(const SystemVersion* version);

}  // namespace platform
