// Starting the user's mail program with a file attached (the handheld started its
// own mail program with "-attach" and the quoted path). Here `xdg-email` (found on
// PATH) gets "--attach" and the absolute path as two arguments, never through a
// shell, so a name holding quotes, ";" or "$(...)" stays one name; it runs detached,
// is not waited for, is reaped by the system and inherits none of our descriptors.
// Any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace platform {

// True once xdg-email is running with the file; false, with the reason in *why,
// for an empty path, when xdg-email is not on PATH or could not be started. A
// relative path is made absolute against the working folder first.
[[nodiscard]] bool start_mail_with_attachment(std::u16string_view path, std::string* why = nullptr);

// The same, with `watch` learning how xdg-email ended: it ends at once with a code
// other than 0 when it finds no mail program that takes the file (3: none set up,
// 4: the one it found failed); 0, or still running, means a mail program has it.
[[nodiscard]] bool start_mail_with_attachment(std::u16string_view path, WatchedProcess& watch,
                                              std::string* why = nullptr);

}  // namespace platform
