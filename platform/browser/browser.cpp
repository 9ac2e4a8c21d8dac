/*
 * Finds xdg-open on PATH and starts it detached, with the address converted to UTF-8 as its only
 * argument.
 */
#include "platform/browser.h"

#include "platform/process.h"
#include "platform/utf.h"

namespace platform {

bool open_browser(std::u16string_view address, std::string* why) {
    const std::string program = find_on_path("xdg-open");
    if (program.empty()) {
        if (why) *why = "xdg-open is not on PATH";
        return false;
    }
    return start_detached_process(program, {to_utf8(address)}, why);
}

}  // namespace platform
