// ShellExecuteEx("open", browser, address): opens a web address in the user's
// browser. Here `xdg-open` (found on PATH) gets the address as its one argument,
// never through a shell; the browser runs detached and is not waited for (the
// system reaps it). Any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True once xdg-open is running with the address; false, with the reason in
// *why, when it is not on PATH or could not be started.
[[nodiscard]] bool open_browser(std::u16string_view address, std::string* why = nullptr);

}  // namespace platform
