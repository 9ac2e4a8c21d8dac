#include "link/comm_requests.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/text_stream.h"
#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "platform/ipc.h"

namespace {

// Request texts are built with the project's own UTF-16 formatting.
class TextBuilder : public liba::WideOStream {
  public:
    void write(const char16_t* first, const char16_t* last) override { text.append(first, last); }
    void flush() override {}
    std::u16string text;
};

const char16_t* show_flag(bool show) {
    return show ? u"y" : u"n";
}

// The stack's length before the first request that timed out since the last one
// that was answered: a program that was stuck may take a timed-out request later, or
// finish one it was working on, and push a reply that nobody pops. The next answered
// request takes such leftovers away.
std::optional<unsigned> g_length_before_timeout;

// Holds the request mutex for one request and takes the request's bytes back off
// the stack when the request fails after its push.
class Request {
  public:
    Request() : clipboard_(comm_get_clipboard()) {}

    bool begin() {
        if (!mutex_.lock()) return false;
        unsigned used = 0;
        if (clipboard_->get_used(&used)) noted_ = used;
        return true;
    }

    // Pushes the request value and sends the id; false when either failed.
    bool push_and_send(CSerializable& value, int id) {
        if (!comm_write(clipboard_, &value)) return fail();
        CCommModule* module = comm_find_module(kCommModuleName);
        if (!module->send(id)) {
            // A program that did not answer in time has not taken the request yet, or
            // will find it gone: once given up, a request is not carried out late.
            if (!module->last_send_timed_out())
                settle();
            else if (noted_ && !g_length_before_timeout)
                g_length_before_timeout = noted_;
            return fail();
        }
        return true;
    }

    bool pop(CSerializable& value) { return comm_read(clipboard_, &value) || fail(); }

    // The whole reply is popped.
    bool done() {
        settle();
        return true;
    }

    // Back to the length noted before the push.
    bool fail() {
        if (noted_) trim_to(*noted_);
        return false;
    }

  private:
    // The program answered (or is gone), so it is not stuck in an older request:
    // what it left for a client that gave up goes. The reply is off the stack by now.
    void settle() {
        if (!g_length_before_timeout) return;
        trim_to(*g_length_before_timeout);
        g_length_before_timeout.reset();
    }

    void trim_to(unsigned length) {
        unsigned used = 0;
        if (clipboard_->get_used(&used) && used > length) {
            std::string scratch(used - length, '\0');
            (void)clipboard_->pop(scratch.data(), used - length);
        }
    }

    CCommMutex mutex_;  // released and closed when the request ends
    CCommClipboard* clipboard_;
    std::optional<unsigned> noted_;
};

bool send_text(CommCommand id, const std::u16string& text) {
    if (text.size() + 1 > kCommRequestTextRoom) return false;
    Request request;
    if (!request.begin()) return false;
    CSerializableString value(text);
    if (!request.push_and_send(value, id)) return false;
    CSerializableBool reply;
    if (!request.pop(reply)) return false;
    return reply.get_value() ? request.done() : request.fail();
}

// The path as the first field; empty when it holds the server's field separator.
std::optional<std::u16string> path_field(std::u16string_view path) {
    if (path.find(u',') != std::u16string_view::npos) return std::nullopt;
    return std::u16string(path);
}

bool send_path(CommCommand id, std::u16string_view path, bool show) {
    const auto field = path_field(path);
    if (!field) return false;
    TextBuilder text;
    text << *field << u"," << show_flag(show);
    return send_text(id, text.text);
}

// "path,number,show" (the record preset, the insert position).
template <class Number>
bool send_path_and_number(CommCommand id, std::u16string_view path, Number number, bool show) {
    const auto field = path_field(path);
    if (!field) return false;
    TextBuilder text;
    text << *field << u"," << number << u"," << show_flag(show);
    return send_text(id, text.text);
}

}  // namespace

CCommMutex::CCommMutex() : mutex_(platform::NamedMutex::create(kCommMutexName)) {}

CCommMutex::~CCommMutex() {
    unlock();
}

bool CCommMutex::lock() {
    return mutex_ && mutex_->wait(kCommRequestLockTimeoutMs) == platform::NamedMutex::Wait::acquired;
}

bool CCommMutex::unlock() {
    return mutex_ && mutex_->release();
}

bool comm_send_play(std::u16string_view path, bool show) {
    return send_path(COMM_CMD_PLAY, path, show);
}

bool comm_send_record(std::u16string_view path, int preset, bool show) {
    return send_path_and_number(COMM_CMD_RECORD, path, preset, show);
}

bool comm_send_record_overwrite(std::u16string_view path, bool show) {
    return send_path(COMM_CMD_RECORD_OVERWRITE, path, show);
}

bool comm_send_record_append(std::u16string_view path, bool show) {
    return send_path(COMM_CMD_RECORD_APPEND, path, show);
}

bool comm_send_record_insert(std::u16string_view path, long position, bool show) {
    return send_path_and_number(COMM_CMD_RECORD_INSERT, path, position, show);
}

bool comm_send_pause(bool show) {
    return send_text(COMM_CMD_PAUSE, show_flag(show));
}

bool comm_send_stop(bool show) {
    return send_text(COMM_CMD_STOP, show_flag(show));
}

bool comm_send_skip(int count, bool show) {
    TextBuilder text;
    text << count << u"," << show_flag(show);
    return send_text(COMM_CMD_SKIP, text.text);
}

bool comm_send_status(PlayerStatus* status, bool show) {
    if (!status) return false;
    Request request;
    if (!request.begin()) return false;
    CSerializableBool flag(show);
    if (!request.push_and_send(flag, COMM_CMD_STATUS)) return false;
    CSerializableBool reply;
    if (!request.pop(reply)) return false;
    if (!reply.get_value()) return request.fail();
    CTolvaneStatus record;
    if (!request.pop(record)) return false;
    std::memcpy(status, &record.get_status(), sizeof *status);
    return request.done();
}
