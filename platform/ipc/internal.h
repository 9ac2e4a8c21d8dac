// Inside the ipc area: names of things in the session folder, and small POSIX helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc.h"

namespace platform::ipc {

// A name turned into one safe file-name part: letters, digits, "_" and "-" stay,
// every other UTF-8 byte becomes %XX, so no name can hold "/" or be "..". Empty when
// the name is empty or the result would be longer than `limit`.
std::string encode_name(std::u16string_view name, size_t limit = 200);

// Opens (creating, mode 0600) a file of the session folder without following links;
// -1 on failure.
int open_session_file(const std::string& folder, const std::string& file_name);

// Milliseconds of the monotonic clock.
uint64_t monotonic_ms();
uint64_t monotonic_ns();

// A request as it came off the socket; false when it is malformed. The data point
// into `bytes`.
bool parse_request(std::span<const uint8_t> bytes, IncomingMessage* in);

// A process's list of windows and its stamp; false (and no windows) when malformed.
bool parse_window_list(std::span<const uint8_t> bytes, std::vector<PublishedWindow>* windows,
                       uint64_t* stamp);

// The user whose peers are served.
uint32_t allowed_uid();

}  // namespace platform::ipc
