#include "app/recovery_notes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "audio/codecs/file_writer_wav.h"
#include "base/file_info.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "platform/registry.h"

namespace recovery {

namespace {

constexpr char16_t kRecoveryKey[] = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";

struct Kind {
    const char16_t* key;       // under HKEY_CURRENT_USER, one value per file
    const char16_t* old_value;  // the single value of older versions under kRecoveryKey; null: none
};

Kind kind_of(Note note) {
    switch (note) {
        case Note::kept_chunks:
            return {u"Software\\Brask\\Tolvane\\Recovery\\AppendRecordings", u"AppendRecording"};
        case Note::merge:
            return {u"Software\\Brask\\Tolvane\\Recovery\\MergeOutputs", nullptr};
        case Note::recording:
            return {u"Software\\Brask\\Tolvane\\Recovery\\Recordings", nullptr};
        case Note::kept_insert:
            return {u"Software\\Brask\\Tolvane\\Recovery\\KeptInserts", nullptr};
        case Note::insert:
            break;
    }
    return {u"Software\\Brask\\Tolvane\\Recovery\\InsertRecordings", u"InsertRecording"};
}

void log_line(const std::u16string& text) {
    const std::u16string line = u"Recovery: " + text + u"\n";
    os::get_log().write(line.data(), line.data() + line.size());
}

std::optional<platform::RegistryKey> notes_key(Note kind) {
    return platform::registry_create_key(platform::RegistryRoot::current_user, kind_of(kind).key);
}

std::u16string note_name(const std::u16string& path) {
    liba::Fnv1a hash;
    hash.add(path.data(), path.size());
    std::u16string name;
    for (int shift = 60; shift >= 0; shift -= 4) name += u"0123456789abcdef"[(hash.value() >> shift) & 15];
    return name;
}

// Beside a note: the user was told that its file is away.
std::u16string told_name(const std::u16string& path) { return note_name(path) + u"-told"; }

// The marks of the notes of a kind: in a key of their own under the notes'
// key, named as their notes, where older versions, which read the notes'
// values alone, never take them for notes.
std::optional<platform::RegistryKey> marks_key(Note kind) {
    return platform::registry_create_key(platform::RegistryRoot::current_user,
                                         std::u16string(kind_of(kind).key) + u"\\Marks");
}

// The mark as text: its numbers in the order of the struct, each in decimal.
std::u16string mark_text(const audio::RecordingMark& m) {
    std::string text;
    for (const uint64_t n : {uint64_t(m.start), uint64_t(m.audio_end), uint64_t(m.synced), uint64_t(m.synced_frames),
                             m.device, m.inode})
    {
        // Appended piece by piece: a literal put before a temporary makes GCC warn of an overlap.
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    return liba::from_utf8(text);
}

// A mark read back; all 0 unless the text holds its six numbers and no more.
audio::RecordingMark parse_mark(const std::u16string& text) {
    uint64_t n[6] = {};
    size_t i = 0, at = 0;
    for (; i < 6; ++i) {
        const size_t first = at;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
            const uint64_t digit = uint64_t(text[at] - u'0');
            if (n[i] > (UINT64_MAX - digit) / 10) return {};
            n[i] = n[i] * 10 + digit;
        }
        if (at == first) return {};
        if (i < 5 && (at == text.size() || text[at++] != u' ')) return {};
    }
    // The signed fields never hold more than a file's size.
    if (at != text.size() || n[0] > INT64_MAX || n[1] > INT64_MAX || n[2] > INT64_MAX || n[3] > INT64_MAX) return {};
    return {int64_t(n[0]), int64_t(n[1]), int64_t(n[2]), int64_t(n[3]), n[4], n[5]};
}

bool is_blank(const audio::RecordingMark& m) {
    return m.start == 0 && m.audio_end == 0 && m.synced == 0 && m.synced_frames == 0 && m.device == 0 &&
           m.inode == 0;
}

// path is folder or lies in it.
bool lies_in(const std::u16string& path, const std::u16string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) &&
            (os::is_separator(folder.back()) || os::is_separator(path[folder.size()])));
}

}  // namespace

bool note(Note kind, const std::u16string& path, const audio::RecordingMark& mark) {
    const std::optional<platform::RegistryKey> key = notes_key(kind);
    // The mark goes first: a crash between the two leaves no note without
    // its mark (a mark without its note is never read). An earlier note's
    // mark is never taken for this one's.
    const std::optional<platform::RegistryKey> marks = key ? marks_key(kind) : std::nullopt;
    const std::u16string name = note_name(path);
    const bool marked = marks && (is_blank(mark) ? !platform::registry_query_value(*marks, name) ||
                                                       platform::registry_delete_value(*marks, name)
                                                 : platform::registry_set_string(*marks, name, mark_text(mark)));
    if (marked && platform::registry_set_string(*key, name, path)) {
        (void)platform::registry_delete_value(*key, told_name(path));
        return true;
    }
    log_line(u"the file " + path + u" cannot be noted for a recovery");
    return false;
}

bool update_mark(Note kind, const std::u16string& path, const audio::RecordingMark& mark) {
    const std::optional<platform::RegistryKey> marks = marks_key(kind);
    if (!marks || !is_noted(kind, path)) return false;
    if (platform::registry_set_string(*marks, note_name(path), mark_text(mark))) return true;
    log_line(u"the mark of the recording " + path + u" cannot be noted");
    return false;
}

audio::RecordingMark mark_of(Note kind, const std::u16string& path) {
    if (!is_noted(kind, path)) return {};
    const std::optional<platform::RegistryKey> marks = marks_key(kind);
    const auto value = marks ? platform::registry_query_value(*marks, note_name(path)) : std::nullopt;
    return value && value->type == platform::RegistryType::sz ? parse_mark(value->text) : audio::RecordingMark{};
}

void forget(Note kind, const std::u16string& path) {
    if (const std::optional<platform::RegistryKey> key = notes_key(kind)) {
        if (platform::registry_delete_string_if(*key, note_name(path), path)) {
            (void)platform::registry_delete_value(*key, told_name(path));
            if (const std::optional<platform::RegistryKey> marks = marks_key(kind))
                (void)platform::registry_delete_value(*marks, note_name(path));
        }
    }
}

bool is_noted(Note kind, const std::u16string& path) {
    const std::optional<platform::RegistryKey> key = notes_key(kind);
    if (!key) return false;
    const auto value = platform::registry_query_value(*key, note_name(path));
    return value && value->type == platform::RegistryType::sz && value->text == path;
}

bool first_told_away(Note kind, const std::u16string& path) {
    const std::optional<platform::RegistryKey> key = notes_key(kind);
    if (!key || platform::registry_query_value(*key, told_name(path))) return false;
    (void)platform::registry_set_dword(*key, told_name(path), 1);
    return true;
}

std::vector<std::u16string> notes(Note kind) {
    std::u16string old;
    const char16_t* old_value = kind_of(kind).old_value;
    if (old_value && os::read_registry_string(kRecoveryKey, old_value, old) && !old.empty() && note(kind, old)) {
        const os::RegistryPath recovery = os::split_registry_path(kRecoveryKey);
        if (const auto key = platform::registry_open_key(*recovery.root, recovery.sub_key))
            (void)platform::registry_delete_string_if(*key, old_value, old);
    }
    std::vector<std::u16string> paths;
    const std::optional<platform::RegistryKey> key = notes_key(kind);
    if (!key) return paths;
    for (const platform::RegistryNamedValue& v :
         platform::registry_enum_values(*key).value_or(std::vector<platform::RegistryNamedValue>{}))
        if (v.value.type == platform::RegistryType::sz && !v.value.text.empty())
            paths.push_back(v.value.text);
    return paths;
}

namespace {

std::atomic<int> g_lock_error{0};

struct Lock {
    int fd = -1;          // the open file, locked unless no_lock; -1: none
    bool held = false;    // the lock is kept by another holder
    int no_lock = 0;      // the error of a file system that takes no locks
};

// Opens the regular file at path (open_flags added to a read-only open) and
// takes the lock without waiting. Only a lock that another holder keeps
// (EWOULDBLOCK) refuses; any other failure of flock is a file system that
// takes no locks, and the file is held open without one.
Lock take_lock(const std::string& path, int open_flags, int operation) {
    Lock lock;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | open_flags);
    if (fd < 0) return lock;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return lock;
    }
    int rc;
    while ((rc = g_lock_error ? (errno = g_lock_error, -1) : ::flock(fd, operation | LOCK_NB)) != 0 &&
           errno == EINTR) {
    }
    if (rc != 0 && errno == EWOULDBLOCK) {
        lock.held = true;
        ::close(fd);
        return lock;
    }
    if (rc != 0) lock.no_lock = errno;
    lock.fd = fd;
    return lock;
}

// "ENOLCK" and the like; the number when it has no name.
std::string error_name(int error) {
    const char* name = ::strerrorname_np(error);
    return name ? name : "error " + std::to_string(error);
}

}  // namespace

int lock_file(const std::u16string& path, bool* held) {
    const Lock lock = take_lock(liba::to_utf8(os::expand_path(path)), 0, LOCK_EX);
    if (held) *held = lock.held;
    if (lock.no_lock)
        log_line(u"the file " + path + u" takes no lock here (" + liba::from_utf8(error_name(lock.no_lock)) +
                 u"): it is used without one");
    return lock.fd;
}

void inject_lock_error(int error) {
    g_lock_error = error;
}

void unlock_file(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool held_by_recording(const std::u16string& path) {
    if (!os::FileInfo(path).exists()) return false;
    Lock lock = take_lock(liba::to_utf8(os::expand_path(path)), 0, LOCK_EX);
    const bool held = lock.fd < 0;
    unlock_file(lock.fd);
    return held;
}

namespace {

// A shared lock, so that two copies asking at once do not see each other's
// question as a recording.
bool locked_by_other(const std::filesystem::path& file) {
    Lock lock = take_lock(file.string(), O_NOFOLLOW, LOCK_SH);
    unlock_file(lock.fd);
    return lock.held;
}

}  // namespace

bool recorded_into(const std::u16string& path) {
    const std::filesystem::path root(liba::to_utf8(os::expand_path(path)));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(root, error);
    if (error) return false;
    if (std::filesystem::is_regular_file(status)) return locked_by_other(root);
    if (!std::filesystem::is_directory(status)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (std::filesystem::is_regular_file(it->symlink_status(error)) && locked_by_other(it->path())) return true;
    }
    return false;
}

void follow_kept_chunks(const std::u16string& path) {
    if (path.empty()) return;
    std::vector<std::u16string> found;
    const os::FileInfo info(path);
    if (info.is_folder()) {
        std::error_code error;
        const std::filesystem::path root(liba::to_utf8(os::expand_path(path)));
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            if (audio::kept_chunks_owner(liba::from_utf8(it->path().filename().string())).empty()) continue;
            // Spelled as the explorer spells the folder, so the note names the
            // file the explorer shows (taken apart as text: resolved, a kept
            // file that is a link would name the file it leads to).
            const std::u16string kept =
                os::combine_path(path, liba::from_utf8(it->path().lexically_relative(root).string()));
            // A kept file whose WAV file is not there is no file to mend.
            const std::u16string file = audio::kept_chunks_owner(kept);
            if (os::FileInfo(file).exists()) found.push_back(file);
        }
    } else if (info.exists() && os::FileInfo(audio::kept_chunks_path(path)).exists()) {
        found.push_back(path);
    }
    for (const std::u16string& file : found) (void)note(Note::kept_chunks, file);
    for (const std::u16string& noted : notes(Note::kept_chunks)) {
        if (!lies_in(noted, path) || os::FileInfo(audio::kept_chunks_path(noted)).exists() ||
            held_by_recording(noted))
            continue;
        forget(Note::kept_chunks, noted);
    }
}

}  // namespace recovery
