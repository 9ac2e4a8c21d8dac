// Between processes of one user: the session folder, named mutexes, named shared
// memory, and messages sent to windows of other processes.
//
// Everything lives in the user's session folder ($XDG_RUNTIME_DIR/tolvane, else
// /tmp/tolvane-<uid>, or TOLVANE_SESSION_DIR), which must be a real folder owned
// by the user with mode 0700. Each process that takes part in messaging holds one
// entry there: a lock file that says it is alive, a Unix socket it listens on, and
// the list of its top-level windows. Only peers of the same user are served
// (SO_PEERCRED), sizes are bounded, and a sender gives up after a time-out, so a
// dead or stuck peer never hangs it. Entries of dead processes are ignored and
// removed by whoever comes across them. Any thread unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- session folder -------------------------------------------------------------------

// The session folder, created (mode 0700) when missing. Empty when it cannot be
// made or is refused (not a folder, a symbolic link, another owner, a wider mode);
// the reason then goes to *why when given.
std::string session_folder(std::string* why = nullptr);

// ---- named mutexes --------------------------------------------------------------------

inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// A mutex shared by every process of the session under one name (CreateMutexW,
// WaitForSingleObject, ReleaseMutex, CloseHandle), kept as a file lock in the
// session folder, so the system frees it when its holder dies. Names are compared
// exactly. One thread uses a handle; two handles of one name exclude each other,
// also within one process.
class NamedMutex {
  public:
    enum class Wait { acquired, timeout, failed };

    // CreateMutexW (not initially owned): opens or creates the mutex of the name.
    // Null when the session folder is refused or the name is empty or too long.
    static std::unique_ptr<NamedMutex> create(std::u16string_view name);
    // Releases the mutex when this handle holds it (CloseHandle).
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits until the mutex is this handle's, at most `timeout_ms` (INFINITE: no
    // limit). Waiting again on a handle that holds it counts one more hold.
    [[nodiscard]] Wait wait(uint32_t timeout_ms);
    // Gives up one hold; false when the handle holds none.
    bool release();
    bool is_held() const { return holds_ > 0; }

  private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_;
    int holds_ = 0;
};

// ---- named shared memory --------------------------------------------------------------

// A block of memory shared under one name by the processes of the session
// (CreateFileMapping over the page file + MapViewOfFile of the whole block): POSIX
// shared memory of mode 0600, named in the system's shm folder with a random key
// that the session's first opener keeps in the session folder. Every user can list
// that folder, so the name is no secret: what protects the block is its mode and
// the check, by every opener, that it is the user's own. When something that is
// not (another user's file, a wider mode) has taken the name, the opener makes
// the session a fresh key and the block under it. The first opener gets a zeroed
// block; a later one maps the same bytes (already_existed), under the key the
// block was made with. The block goes when its last user closes it or ends
// normally (its view stays mapped until then); one left by a dead process is started
// afresh by the next opener.
class SharedMemory {
  public:
    // Null when the session folder is refused, the name is empty or too long, the
    // size is 0, the session's key cannot be made (one that is not a plain file of
    // the user holding a well-formed key is replaced), or the block that others
    // hold is smaller, not the user's, or open to others; the reason then goes to
    // *why when given.
    static std::unique_ptr<SharedMemory> open(std::u16string_view name, uint32_t size,
                                              std::string* why = nullptr);
    // Unmaps the view; removes the block when no other user holds it.
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    // True when the block existed before this open (ERROR_ALREADY_EXISTS).
    bool already_existed() const { return existed_; }

    // Gives up this process's hold on every block it still has open, as its normal
    // exit does (the views stay mapped): a block nobody else holds goes now.
    static void release_all();

  private:
    SharedMemory() = default;
    // Gives up this user's hold and removes the block when it was the last; once.
    void release();
    void track();
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    bool existed_ = false;
    int users_fd_ = -1;  // shared lock held while this block is open
    std::string shm_name_;
    std::string guard_path_;
    std::string users_path_;
};

// The file names, in the system's shm folder, of the session's blocks: those of the
// names opened in the session folder, under the keys they were made with.
std::vector<std::string> shared_memory_files();

// Removes the session's blocks that no process holds: a process that was killed
// leaves its block until the name is opened again, which for a session folder that
// is going away never happens. The number removed.
size_t remove_unheld_shared_memory();

// ---- windows of other processes ---------------------------------------------------------

// Handles of other processes' windows carry this bit; this process's own handles never do.
inline constexpr uint32_t kForeignWindowBit = 0x80000000;

// One top-level window as a process publishes it.
struct PublishedWindow {
    uint32_t handle = 0;
    std::u16string class_name;
    uint32_t owner = 0;  // the window that owns it, 0 when none (top-level windows have no parent)
};

// A window of another process, under a handle of this process (kForeignWindowBit set).
struct ForeignWindow {
    uint32_t handle = 0;
    std::u16string class_name;
    uint32_t owner = 0;  // foreign handle of its owner, 0 when none
    int32_t pid = 0;
};

// Publishes this process's top-level windows, top of the z-order first, replacing
// what was published before, and starts listening for messages to them. A
// publication stamp orders processes: the one that published last is on top.
// False when the session folder is refused or the list could not be written.
bool ipc_publish_windows(const std::vector<PublishedWindow>& windows);

// The windows of every other live process, top first; entries of dead processes are
// removed on the way. A handle stays the same for a window as long as it lives.
std::vector<ForeignWindow> ipc_foreign_windows();

// The window behind a foreign handle as last enumerated; false when the handle is
// not foreign, unknown, or its process has ended.
bool ipc_foreign_window(uint32_t handle, ForeignWindow* window);

// ---- messages to windows of other processes -------------------------------------------

// Longest copied data a message may carry (bytes).
inline constexpr uint32_t kMaxCopyData = 64 * 1024;

// COPYDATASTRUCT: what WM_COPYDATA's lParam points at. Sent to a window of another
// process, the bytes are copied there and the receiver gets its own structure.
struct CopyDataStruct {
    uint32_t dw_data = 0;  // the tag
    uint32_t cb_data = 0;  // bytes at lp_data
    const void* lp_data = nullptr;
};

// Data copied to the receiver (WM_COPYDATA): a 32-bit tag and the bytes.
struct CopyData {
    uint32_t tag = 0;
    std::span<const uint8_t> bytes;
};

enum class IpcSend {
    ok,         // handled; the receiver's result is in *result
    no_window,  // the window or its process is gone
    refused,    // the peer is not of this user, or answered with something malformed
    timeout,    // no answer within the time-out
    too_large,  // the data exceed kMaxCopyData; nothing was sent
    failed,     // the session folder is refused or the socket failed
};

// Sends a message with plain parameters (and copied data when given) to a window
// of another process and waits at most `timeout_ms` for its result.
[[nodiscard]] IpcSend ipc_send_message(uint32_t handle, uint32_t message, uint64_t wparam, int64_t lparam,
                                       const CopyData* data, uint32_t timeout_ms, int64_t* result);

// The time-out the window layer's send uses for windows of other processes.
uint32_t ipc_send_timeout();
void set_ipc_send_timeout(uint32_t timeout_ms);

// A message that arrived for one of this process's windows. The data stay valid
// while the handler runs.
struct IncomingMessage {
    uint32_t handle = 0;
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    bool has_data = false;
    uint32_t tag = 0;
    std::span<const uint8_t> data;
};

// Serves an incoming message: true with *result when the window exists. Runs on a
// thread of the ipc layer, which the window layer turns into a sent message on the
// window's own thread. Returns the handler it replaces, so that whoever swaps it for
// a while (a test) can put the window layer's back.
using IncomingHandler = std::function<bool(const IncomingMessage&, int64_t* result)>;
IncomingHandler set_ipc_incoming_handler(IncomingHandler handler);

// ---- tests ---------------------------------------------------------------------------

// The user whose peers are served (the process's own by default): a test sets
// another one to see a peer fail the credential check.
void set_ipc_allowed_uid(uint32_t uid);

}  // namespace platform
