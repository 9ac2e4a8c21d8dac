#include "base/log.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "base/registry.h"

namespace os {

namespace {

constexpr std::u16string_view kLogPath = u"%app_full_name%.txt";
constexpr std::u16string_view kSwitchKey = u"HKEY_CURRENT_USER\\Software\\Brask";
constexpr std::u16string_view kSwitchValue = u"Log";

const std::vector<std::u16string> kNoErrors;

struct LogSink {
    std::mutex mutex;  // guards everything below
    liba::TextOStreamEmpty<char16_t> empty;
    liba::TextOStream<char16_t>* current = &empty;
    bool on = false;
    bool has_stamp = false;
    uint64_t stamp = 0;
    std::chrono::steady_clock::time_point looked;  // when the file was last looked at
    // Logs switched off: closed but kept, since a writer on another thread may
    // still be in the middle of a line on one.
    std::vector<std::unique_ptr<Log<char16_t>>> retired;
    std::unique_ptr<Log<char16_t>> log;
};

// Never destroyed: threads may trace until the very end, and the file needs no
// closing (every write went straight to it).
LogSink& sink() {
    static LogSink* s = new LogSink;
    return *s;
}

}  // namespace

TextOStreamFile<char16_t>::TextOStreamFile(std::u16string_view path) {
    file_.emplace(path, File::MODE_WRITE);
    const unsigned char mark[2] = {0xFF, 0xFE};
    file_->write(mark, 2);
}

void TextOStreamFile<char16_t>::write(const char16_t* first, const char16_t* last) {
    if (!file_) return;
    // Little-endian whatever the host, in bounded chunks.
    unsigned char bytes[1024];
    while (first < last) {
        int n = 0;
        for (; first < last && n < static_cast<int>(sizeof bytes); ++first) {
            bytes[n++] = static_cast<unsigned char>(*first & 0xFF);
            bytes[n++] = static_cast<unsigned char>(*first >> 8);
        }
        file_->write(bytes, n);
    }
}

void TextOStreamFile<char16_t>::flush() {
    // A log that cannot reach the disk has no one to tell.
    if (file_) (void)file_->flush();
}

const std::vector<std::u16string>& TextOStreamFile<char16_t>::errors() const {
    return file_ ? file_->errors() : kNoErrors;
}

TextOStreamFile<char>::TextOStreamFile(std::u16string_view path) : file_(path, File::MODE_WRITE) {}

void TextOStreamFile<char>::write(const char* first, const char* last) {
    while (first < last) {
        int n = static_cast<int>(std::min<std::ptrdiff_t>(last - first, 1 << 20));
        if (file_.write(first, n) != n) return;
        first += n;
    }
}

void TextOStreamFile<char>::flush() {
    (void)file_.flush();
}

void Log<char16_t>::write(const char16_t* first, const char16_t* last) {
    liba::MutexLock lock(lock_);
    TextOStreamFile<char16_t>::write(first, last);
}

void Log<char16_t>::flush() {
    liba::MutexLock lock(lock_);
    TextOStreamFile<char16_t>::flush();
}

void Log<char16_t>::close() {
    liba::MutexLock lock(lock_);
    TextOStreamFile<char16_t>::close();
}

liba::TextOStream<char16_t>& get_log() {
    LogSink& s = sink();
    // Re-entered on this thread (a fatal error raised by the registry while the
    // switch is read): the lock is ours already, the current stream stands.
    static thread_local bool inside = false;
    if (inside) return *s.current;
    std::lock_guard lock(s.mutex);
    inside = true;
    struct Leave {
        ~Leave() { inside = false; }
    } leave;
    // The switch is read again only when the registry may have changed. This
    // process's saves show at once; the file is looked at for another's at most
    // once a second, so a traced line (twenty a second on the main form's tick)
    // costs no file-system call.
    const auto now = std::chrono::steady_clock::now();
    const bool look = !s.has_stamp || now - s.looked >= std::chrono::seconds(1);
    if (look) s.looked = now;
    uint64_t stamp = look ? registry_change_stamp() : registry_seen_stamp();
    if (s.has_stamp && stamp == s.stamp) return *s.current;
    s.has_stamp = true;
    s.stamp = stamp;
    int value = 0;
    read_registry_dword(kSwitchKey, kSwitchValue, value);
    bool on = value != 0;
    if (on == s.on) return *s.current;
    s.on = on;
    if (s.log) {
        s.log->close();
        s.retired.push_back(std::move(s.log));
    }
    if (on) {
        s.log = std::make_unique<Log<char16_t>>(kLogPath);
        s.current = s.log.get();
    } else {
        s.current = &s.empty;
    }
    return *s.current;
}

}  // namespace os
