#include "platform/browser.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/process.h"
#include "platform/utf.h"

namespace platform {

namespace {

// The first executable "name" in a folder of PATH; empty when none. Empty PATH
// entries (the current folder) are skipped: a browser is never taken from there.
std::string find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

bool open_browser(std::u16string_view address, std::string* why) {
    const std::string program = find_on_path("xdg-open");
    if (program.empty()) {
        if (why) *why = "xdg-open is not on PATH";
        return false;
    }
    return start_detached_process(program, {to_utf8(address)}, why);
}

}  // namespace platform
