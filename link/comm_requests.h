// The client's requests (the home-screen plug-in's side of the link). Each request
// takes the request mutex, pushes its request value, sends its command id to the
// program's link window (starting the program when none answers) and pops the
// reply; the server's handler pops the request and pushes the reply inside that
// send. Request texts are fields separated by single commas, the show flag ('y':
// bring the program's window to the front, 'n': not) last:
//   play ",n" = path, show        record "path,preset,show"   insert "path,position,show"
//   overwrite / append "path,show"  pause / stop "y"           skip "count,show"
// The status request pushes its show flag as a bool and gets the status record
// under a true reply.
//
// A request that fails after its push takes its bytes back off the stack, so
// nothing is left behind for later requests to trip on; so does one whose send
// timed out, which the program then never carries out. A reply that a stuck program
// pushed after its client gave up goes at the next request that is answered. Call
// on the interface thread of a process that ran comm_start.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "link/tolvane_status.h"

namespace platform {
class NamedMutex;
}

enum CommCommand {
    COMM_CMD_PLAY = 0,
    COMM_CMD_RECORD = 1,
    COMM_CMD_RECORD_OVERWRITE = 2,
    COMM_CMD_RECORD_APPEND = 3,
    COMM_CMD_RECORD_INSERT = 4,
    COMM_CMD_PAUSE = 5,
    COMM_CMD_STOP = 6,
    COMM_CMD_STATUS = 7,
    COMM_CMD_SKIP = 8,
};

inline constexpr const char16_t* kCommMutexName = u"4208E176-2A93-4EA4-9A7D-5249896A7EDC";
// Room of a request text, its NUL included.
inline constexpr size_t kCommRequestTextRoom = 200;
// The longest wait for the request mutex: longer than the slowest request with a
// peer start (two sends and the start's wait), so only a stuck holder makes a
// request fail on it.
inline constexpr uint32_t kCommRequestLockTimeoutMs = 30000;

// The request mutex, shared by every client process of the user.
class CCommMutex {
  public:
    // Opens or creates the mutex, not taken.
    CCommMutex();
    // Releases the mutex when held, then closes it.
    ~CCommMutex();
    CCommMutex(const CCommMutex&) = delete;
    CCommMutex& operator=(const CCommMutex&) = delete;

    // Waits at most kCommRequestLockTimeoutMs; false when there is no mutex or it
    // did not come.
    bool lock();
    bool unlock();

  private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

// Each returns the server's reply: false when the request could not be made, no
// program answered, or the action failed. A path holding a comma (the server
// splits at commas) or making the text longer than its room is refused before
// anything is pushed.
bool comm_send_play(std::u16string_view path, bool show);
bool comm_send_record(std::u16string_view path, int preset, bool show);
bool comm_send_record_overwrite(std::u16string_view path, bool show);
bool comm_send_record_append(std::u16string_view path, bool show);
bool comm_send_record_insert(std::u16string_view path, long position, bool show);
bool comm_send_pause(bool show);
bool comm_send_stop(bool show);
// Fills *status and answers true when the program sent its status; false (and
// nothing pushed) for a null record.
bool comm_send_status(PlayerStatus* status, bool show);
bool comm_send_skip(int count, bool show);
