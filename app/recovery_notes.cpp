#include "app/recovery_notes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Beside a note's mark: what else the note is about.
std::u16string about_name(const std::u16string& path) { return note_name(path) + u"-about"; }

// The marks of the notes of a kind: in a key of their own under the notes'
// key, named as their notes, where older versions, which read the notes'
// values alone, never take them for notes.
std::optional<platform::RegistryKey> marks_key(Note kind) {
    return platform::registry_create_key(platform::RegistryRoot::current_user,
                                         std::u16string(kind_of(kind).key) + u"\\Marks");
}

// The first line of a file of /proc, or of the kernel's; empty when unread.
std::string first_line(const std::string& path) {
    std::string line;
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, f)) line = buffer;
        std::fclose(f);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

// When the process started, in clock ticks after the boot; 0 when it is not running.
uint64_t process_start(uint64_t pid) {
    const std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    // After the name: the state (field 3), then 18 more fields before the start (22).
    size_t at = name_end + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

// Which copy of the program writes the notes: its process, when it started,
// the boot it runs in and the host's name; a space-free word each.
struct Copy {
    uint64_t pid = 0, started = 0;
    std::string boot, host;
};

Copy this_copy() {
    Copy copy;
    copy.pid = uint64_t(::getpid());
    copy.started = process_start(copy.pid);
    copy.boot = first_line("/proc/sys/kernel/random/boot_id");
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) copy.host = host;
    for (std::string* word : {&copy.boot, &copy.host}) {
        std::replace_if(word->begin(), word->end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
        if (word->empty()) word->push_back('-');
    }
    return copy;
}

// The mark as text: its numbers in the order of the struct, each in decimal,
// then "copy" and the copy that wrote it.
std::u16string mark_text(const audio::RecordingMark& m) {
    std::string text;
    for (const uint64_t n : {uint64_t(m.start), uint64_t(m.audio_end), uint64_t(m.synced), uint64_t(m.synced_frames),
                             m.device, m.inode, uint64_t(m.frames_from), uint64_t(m.print_before),
                             uint64_t(m.print_synced), m.print})
    {
        // Appended piece by piece: a literal put before a temporary makes GCC warn of an overlap.
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    const Copy copy = this_copy();
    text += " copy ";
    text += std::to_string(copy.pid);
    text += ' ';
    text += std::to_string(copy.started);
    text += ' ';
    text += copy.boot;
    text += ' ';
    text += copy.host;
    return liba::from_utf8(text);
}

// The words of a mark's text; empty when a space starts or ends it or two
// follow each other.
std::vector<std::string> words_of(const std::u16string& text) {
    std::vector<std::string> words(1);
    for (const char16_t c : text) {
        if (c == u' ') {
            if (words.back().empty()) return {};
            words.emplace_back();
        } else {
            words.back() += c < 0x80 ? char(c) : '?';
        }
    }
    return words.back().empty() ? std::vector<std::string>{} : words;
}

std::optional<uint64_t> number_of(const std::string& word) {
    uint64_t n = 0;
    if (word.empty()) return std::nullopt;
    for (const char c : word) {
        if (c < '0' || c > '9' || n > (UINT64_MAX - uint64_t(c - '0')) / 10) return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    return n;
}

// A mark read back, with the copy that wrote it (none for a note of an older
// version); the mark all 0 unless the text holds six numbers (an older
// version's) or ten, then nothing or the copy.
audio::RecordingMark parse_mark(const std::u16string& text, std::optional<Copy>* writer = nullptr) {
    const std::vector<std::string> words = words_of(text);
    const size_t numbers = words.size() > 6 && words[6] != "copy" ? 10 : 6;
    if (words.size() < numbers || (words.size() != numbers && words.size() != numbers + 5)) return {};
    uint64_t n[10] = {};
    for (size_t i = 0; i < numbers; ++i) {
        const std::optional<uint64_t> value = number_of(words[i]);
        // The signed fields never hold more than a file's size.
        if (!value || (i != 4 && i != 5 && i != 9 && *value > INT64_MAX)) return {};
        n[i] = *value;
    }
    if (words.size() == numbers + 5) {
        const std::optional<uint64_t> pid = number_of(words[numbers + 1]), started = number_of(words[numbers + 2]);
        if (words[numbers] != "copy" || !pid || !started) return {};
        if (writer) *writer = Copy{*pid, *started, words[numbers + 3], words[numbers + 4]};
    }
    audio::RecordingMark m;
    m.start = int64_t(n[0]);
    m.audio_end = int64_t(n[1]);
    m.synced = int64_t(n[2]);
    m.synced_frames = int64_t(n[3]);
    m.device = n[4];
    m.inode = n[5];
    m.frames_from = int64_t(n[6]);
    m.print_before = int64_t(n[7]);
    m.print_synced = int64_t(n[8]);
    m.print = n[9];
    return m;
}

// The mark's value of the note of path, if any.
std::optional<std::u16string> mark_value(Note kind, const std::u16string& path) {
    if (!is_noted(kind, path)) return std::nullopt;
    const std::optional<platform::RegistryKey> marks = marks_key(kind);
    const auto value = marks ? platform::registry_query_value(*marks, note_name(path)) : std::nullopt;
    if (!value || value->type != platform::RegistryType::sz) return std::nullopt;
    return value->text;
}

// path is folder or lies in it.
bool lies_in(const std::u16string& path, const std::u16string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) &&
            (os::is_separator(folder.back()) || os::is_separator(path[folder.size()])));
}

}  // namespace

bool note(Note kind, const std::u16string& path, const audio::RecordingMark& mark, const std::u16string& about) {
    const std::optional<platform::RegistryKey> key = notes_key(kind);
    // The mark and what the note is about go first: a crash between them and
    // the note leaves no note without them (they are never read without their
    // note). An earlier note's are never taken for this one's.
    const std::optional<platform::RegistryKey> marks = key ? marks_key(kind) : std::nullopt;
    // Every note says which copy wrote it: where the file system takes no
    // locks, a start leaves the files of a copy that still runs alone.
    const std::u16string name = note_name(path);
    bool marked = marks && platform::registry_set_string(*marks, name, mark_text(mark));
    if (marked && about.empty()) {
        (void)platform::registry_delete_value(*marks, about_name(path));
        marked = !platform::registry_query_value(*marks, about_name(path));
    } else if (marked) {
        marked = platform::registry_set_string(*marks, about_name(path), about);
    }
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
    const std::optional<std::u16string> value = mark_value(kind, path);
    return value ? parse_mark(*value) : audio::RecordingMark{};
}

std::u16string about_of(Note kind, const std::u16string& path) {
    const std::optional<platform::RegistryKey> marks = is_noted(kind, path) ? marks_key(kind) : std::nullopt;
    const auto value = marks ? platform::registry_query_value(*marks, about_name(path)) : std::nullopt;
    return value && value->type == platform::RegistryType::sz ? value->text : std::u16string();
}

Writer writer_of(Note kind, const std::u16string& path) {
    const std::optional<std::u16string> value = mark_value(kind, path);
    std::optional<Copy> writer;
    if (value) (void)parse_mark(*value, &writer);
    if (!writer) return Writer::unknown;
    const Copy self = this_copy();
    if (writer->host != self.host) return Writer::elsewhere;
    // A copy of an earlier boot, or whose process is gone or is another one
    // now, runs no more; this copy writes nothing while it starts.
    if (writer->boot != self.boot || writer->pid == self.pid || writer->started == 0 ||
        process_start(writer->pid) != writer->started)
        return Writer::gone;
    return Writer::running;
}

bool another_copy_may_write(Note kind, const std::u16string& path) {
    const Writer writer = writer_of(kind, path);
    return writer == Writer::running || writer == Writer::elsewhere;
}

void forget(Note kind, const std::u16string& path) {
    if (const std::optional<platform::RegistryKey> key = notes_key(kind)) {
        if (platform::registry_delete_string_if(*key, note_name(path), path)) {
            (void)platform::registry_delete_value(*key, told_name(path));
            if (const std::optional<platform::RegistryKey> marks = marks_key(kind)) {
                (void)platform::registry_delete_value(*marks, note_name(path));
                (void)platform::registry_delete_value(*marks, about_name(path));
            }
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

int lock_file(const std::u16string& path, bool* held, bool* unlocked) {
    const Lock lock = take_lock(liba::to_utf8(os::expand_path(path)), 0, LOCK_EX);
    if (held) *held = lock.held;
    if (unlocked) *unlocked = lock.fd >= 0 && lock.no_lock != 0;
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
