// The Document's recordings: new numbered files, recordings over, after the end
// of or into an existing file, and their end in stop: the capture's last block
// is written, the queue drained (with the flush form or the wait cursor), the
// file closed and an insert merged. A recording is never lost: a merge replaces
// its target only once the merged file is complete, and keeps the recording
// beside the target when it cannot be.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/app_helpers.h"
#include "app/document.h"
#include "app/notices.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_writer.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/id3v1_tag.h"
#include "audio/recorder_pcm.h"
#include "base/date_time.h"
#include "base/file.h"
#include "base/file_info.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "platform/registry.h"
#include "platform/cursor.h"

namespace {

constexpr char16_t kStartSound[] = u"Voicbeep.wav";
constexpr char16_t kEndSound[] = u"RecEnd.wav";
constexpr char16_t kBookmarkName[] = u"Bookmark";
constexpr char16_t kInsertPrefix[] = u"insert";
constexpr char16_t kInsertExtension[] = u"tmp";
// Above this many queued bytes stop shows the flush form (given a parent).
constexpr int kFlushFormBytes = 100000;
constexpr int kFlushPollMilliseconds = 10;
constexpr int kWaitCursorId = 32514;  // IDC_WAIT
// Names the temporary file of the insert recording that runs, until its merge
// ends; a value left at start-up is a recording a crash interrupted.
constexpr char16_t kRecoveryKey[] = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";
constexpr char16_t kInsertValue[] = u"InsertRecording";
// One value for each file whose chunks a Record After keeps beside it, from its
// start until the chunks are back: a value left at start-up is a file whose
// chunks a crash (or a close that could not write them) kept off it. Named by a
// hash of the path (value names ignore case, paths do not), holding the path.
constexpr char16_t kAppendKey[] = u"Software\\Brask\\Tolvane\\Recovery\\AppendRecordings";
// Where older versions noted one such file; moved into kAppendKey when read.
constexpr char16_t kAppendValue[] = u"AppendRecording";
// The language keys of the reasons a recording does not start.
constexpr char16_t kNoFileError[] = u"on_record_start_error";
constexpr char16_t kFileError[] = u"on_record_file_error";
constexpr char16_t kFormatError[] = u"on_record_format_error";
constexpr char16_t kIntoOggError[] = u"on_record_into_ogg_error";
constexpr char16_t kInputError[] = u"on_recording_input_error";
constexpr char16_t kLayoutError[] = u"on_record_layout_error";
constexpr char16_t kChunksError[] = u"on_record_chunks_error";
// The notices of chunks that stay kept beside their file.
constexpr char16_t kChunksWaiting[] = u"on_chunks_waiting";
constexpr char16_t kChunksUnfit[] = u"on_chunks_unfit";
constexpr char16_t kChunksCaption[] = u"on_recording_error_caption";

void log_line(const std::u16string& text) {
    const std::u16string line = u"Document: " + text + u"\n";
    os::get_log().write(line.data(), line.data() + line.size());
}

void remember_insert(const std::u16string& temp) {
    if (!os::write_registry_string(kRecoveryKey, kInsertValue, temp))
        log_line(u"the insert recording " + temp + u" cannot be noted for a recovery");
}

// Tells the user, once the main window shows, that chunks stay beside the file.
void tell_chunks_kept(const char16_t* key, const std::u16string& path) {
    std::u16string detail = u" ";
    detail += path;
    add_notice(key, detail, kChunksCaption);
}

std::optional<platform::RegistryKey> append_notes_key() {
    return platform::registry_create_key(platform::RegistryRoot::current_user, kAppendKey);
}

std::u16string note_name(const std::u16string& path) {
    liba::Fnv1a hash;
    hash.add(path.data(), path.size());
    std::u16string name;
    for (int shift = 60; shift >= 0; shift -= 4) name += u"0123456789abcdef"[(hash.value() >> shift) & 15];
    return name;
}

// Beside a note: the user was told that its file and kept file are both away (an
// unmounted card, or a folder deleted for good): told once, not at every start.
std::u16string told_name(const std::u16string& path) { return note_name(path) + u"-told"; }

bool note_append(const std::u16string& path) {
    const std::optional<platform::RegistryKey> key = append_notes_key();
    if (key && platform::registry_set_string(*key, note_name(path), path)) {
        (void)platform::registry_delete_value(*key, told_name(path));
        return true;
    }
    log_line(u"the recording after " + path + u" cannot be noted for a recovery");
    return false;
}

// Only this file's note goes, and only while it still names the file.
void forget_append(const std::u16string& path) {
    if (const std::optional<platform::RegistryKey> key = append_notes_key()) {
        (void)platform::registry_delete_string_if(*key, note_name(path), path);
        (void)platform::registry_delete_value(*key, told_name(path));
    }
}

// True the first time it is asked for the file's note.
bool first_told_away(const std::u16string& path) {
    const std::optional<platform::RegistryKey> key = append_notes_key();
    if (!key || platform::registry_query_value(*key, told_name(path))) return false;
    (void)platform::registry_set_dword(*key, told_name(path), 1);
    return true;
}

// The files noted; the single note of older versions joins them first.
std::vector<std::u16string> append_notes() {
    std::u16string old;
    if (os::read_registry_string(kRecoveryKey, kAppendValue, old) && !old.empty() && note_append(old)) {
        const os::RegistryPath recovery = os::split_registry_path(kRecoveryKey);
        if (const auto key = platform::registry_open_key(*recovery.root, recovery.sub_key))
            (void)platform::registry_delete_string_if(*key, kAppendValue, old);
    }
    std::vector<std::u16string> paths;
    const std::optional<platform::RegistryKey> key = append_notes_key();
    if (!key) return paths;
    for (const platform::RegistryNamedValue& v : platform::registry_enum_values(*key).value_or(
             std::vector<platform::RegistryNamedValue>{}))
        if (v.value.type == platform::RegistryType::sz && !v.value.text.empty()) paths.push_back(v.value.text);
    return paths;
}

// Plays one of the system sounds: looked for where the handheld keeps them
// ("%windows%"), then beside the program; returns once played.
void play_sound(const char16_t* name) {
    for (const char16_t* folder : {u"%windows%", u"%app_path%"}) {
        const std::u16string path = os::expand_path_macros(os::combine_path(folder, name));
        if (os::FileInfo(path).exists() && !os::FileInfo(path).is_folder() &&
            platform::play_sound(liba::to_utf8(path), platform::SoundMode::wait))
            return;
    }
    // The recording starts or ends regardless.
    log_line(u"the sound " + std::u16string(name) + u" cannot be played");
}

std::u16string decimal(int value) {
    return liba::from_utf8(std::to_string(value));
}

// Creates path as an empty file for a new recording, only when nothing is there:
// a file that appeared since the name was chosen is never truncated. True when
// path now names the empty file made here.
bool claim_new_file(const std::u16string& path) {
    if (os::FileInfo(path).exists()) return false;
    os::File file(path, os::File::MODE_READ_WRITE);
    return file.is_ok() && file.get_size() == 0;
}

// The first free prefixN.extension in folder, claimed; empty when no number is
// free or the folder takes no file.
std::u16string claim_numbered_file(const std::u16string& folder, const std::u16string& prefix,
                                   const std::u16string& extension) {
    // A file that appears between the choice and the claim moves on to the next number.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::u16string path = make_unique_file_path(folder, prefix, extension);
        if (path.empty()) return {};
        if (claim_new_file(path)) return path;
        if (!os::FileInfo(path).exists()) return {};
    }
    return {};
}

void remove_file(const std::u16string& path) {
    os::FileInfo(path).remove();
}

// Whether the existing regular file at path opens for writing (nothing is
// written): a read-only file is refused before a writer recreates or continues it.
bool file_takes_writes(const std::u16string& path) {
    const os::FileInfo info(path);
    if (!info.exists() || info.is_folder()) return false;
    return os::File(path, os::File::MODE_READ_WRITE).is_ok();
}

// Why the file at path cannot be recorded over, after or into, as a message key;
// empty when the reader and the file allow it (the writer has the last word).
std::u16string target_error(const std::u16string& path, bool insert) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(path, nullptr);
    if (!chain || !chain->get_reader()) return kFormatError;
    if (chain->get_format_name() == u"Vorbis") return insert ? kIntoOggError : kFormatError;
    chain.reset();
    return file_takes_writes(path) ? std::u16string() : kFileError;
}

// An exclusive lock on the regular file at path, held while the descriptor
// returned stays open (across processes); -1 when the file does not open, is no
// regular file (a FIFO would block the open) or another process holds the lock.
int lock_file(const std::u16string& path) {
    const int fd = ::open(liba::to_utf8(os::expand_path(path)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return fd;
    ::close(fd);
    return -1;
}

void unlock_file(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Release {
    int& fd;
    ~Release() { unlock_file(fd); }
};

// Before a recording into a file whose chunks an earlier Record After keeps
// beside it (its close could not write them back), they go back: a later
// restore would cut the new recording to the old one's size. False, the file as
// it was and its note kept, when they cannot go back now.
bool put_back_kept_chunks(const std::u16string& path) {
    if (!os::FileInfo(audio::kept_chunks_path(path)).exists()) return true;
    int lock = lock_file(path);
    Release release{lock};
    // Another copy recording after the file holds the lock: its chunks are live.
    if (lock >= 0 && audio::restore_kept_chunks(path) == audio::KeptRestore::done) {
        log_line(u"the chunks kept beside " + path + u" are back in it");
        forget_append(path);
        return true;
    }
    log_line(u"no recording is made in " + path + u": the chunks kept beside it cannot go back");
    (void)note_append(path);
    return false;
}

// Replaces target by source in one step (both in one folder), so the target is
// either the old file or the new one whatever happens.
bool replace_file(const std::u16string& source, const std::u16string& target) {
    std::error_code error;
    std::filesystem::rename(liba::to_utf8(os::expand_path(source)), liba::to_utf8(os::expand_path(target)), error);
    return !error;
}

}  // namespace

// Opening recordings

std::unique_ptr<audio::Recorder> Document::open_recorder_for_file(const std::u16string& path) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(path, nullptr);
    if (!chain || !chain->get_reader()) return nullptr;
    audio::FileReader* reader = chain->get_reader();
    const int channels = reader->get_channels(), bits = reader->get_bits(), rate = reader->get_rate();
    chain.reset();
    auto recorder = std::make_unique<audio::RecorderPCM>(channels, rate, bits);
    if (!recorder->is_ok()) return nullptr;
    return recorder;
}

std::unique_ptr<audio::RecordChain> Document::open_record_chain_for_file(const std::u16string& source,
                                                                         const std::u16string& destination,
                                                                         bool append, int* length,
                                                                         std::u16string* refusal) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(source, nullptr);
    if (!chain || !chain->get_reader()) return nullptr;
    audio::FileReader* reader = chain->get_reader();
    const std::u16string codec = chain->get_format_name();
    const int channels = reader->get_channels(), bits = reader->get_bits(), rate = reader->get_rate();
    const int bitrate = reader->get_bitrate();
    if (length) *length = reader->get_length();
    chain.reset();
    // In append mode the writers refuse, at once and without a change to the
    // file, a file they would not write themselves.
    std::unique_ptr<audio::RecordChain> record =
        audio::make_record_chain(destination, codec, channels, bits, rate, bitrate, append);
    if (!record || !record->get_writer() || !record->get_writer()->is_ok()) {
        if (refusal)
            *refusal = record && record->get_writer() && record->get_writer()->refused_what_follows_audio()
                           ? kLayoutError
                           : kFormatError;
        return nullptr;
    }
    return record;
}

bool Document::prepare_recording(const std::u16string& source, const std::u16string& destination, bool append) {
    int length = 0;
    std::u16string refusal = kFormatError;
    recorder = open_recorder_for_file(source);
    if (recorder) record_chain = open_record_chain_for_file(source, destination, append, &length, &refusal);
    if (!recorder || !record_chain) {
        // The file itself was checked: no recorder means the input's device.
        record_start_error = recorder ? refusal : kInputError;
        log_line(u"no recording can be made in the format of " + source);
        recorder.reset();
        record_chain.reset();
        return false;
    }
    if (append) {
        // The join of the old and the new audio: where the writer continues (an
        // MP3 file's length counts its tag, which stays after the new frames).
        if (record_chain->get_codec_name() == u"mp3") length = record_chain->get_writer()->get_length();
        bookmarks = BookmarkList(make_bookmark_path(source));
        bookmarks.add_and_play(length, kBookmarkName);
        (void)save_bookmarks(bookmarks, source);
    } else {
        bookmarks = BookmarkList();
    }
    record_path = destination;
    time_meter.reset();
    audio::connect(recorder.get(), &record_level);
    audio::connect(&record_buffer, record_chain->get_input());
    return true;
}

bool Document::start_capture() {
    play_sound(kStartSound);
    if (recorder->start()) return true;
    record_start_error = kInputError;
    return false;
}

// Starting recordings

bool Document::start_recording(std::unique_ptr<audio::RecordChain> chain, const std::u16string& path) {
    record_start_error.clear();
    if (stopping) return false;
    // The chain the buffer still writes into goes only after the drain.
    if (is_recording()) stop_recording(nullptr);
    record_chain = std::move(chain);
    record_file_made = false;
    record_over = false;
    if (!record_chain) {
        record_start_error = kInputError;
        return false;
    }
    record_path = path;
    title = os::get_file_name(path);
    bookmarks = BookmarkList();
    recorder = std::make_unique<audio::RecorderPCM>(settings.channels, settings.samples, settings.bits);
    time_meter.reset();
    audio::connect(recorder.get(), &record_level);
    audio::connect(&record_buffer, record_chain->get_input());
    return start_capture();
}

bool Document::start_new_recording(const std::u16string& folder) {
    record_start_error.clear();
    if (stopping) return false;
    pending.state = true;
    stop(nullptr);
    std::u16string chosen = folder;
    if (settings.use_default_folder) {
        chosen = settings.record_folder;
        if (settings.date_folder) {
            const os::DateTime today = os::DateTime::now();
            const std::u16string name = decimal(today.get_year()) + u"-" + format_two_digits(today.get_month()) +
                                        u"-" + format_two_digits(today.get_day());
            // An existing folder is fine.
            os::FileInfo(chosen).create_folder(name);
            chosen = os::combine_path(chosen, name);
        }
    }
    const std::u16string extension = settings.codec == u"mp3" ? u"mp3" : u"wav";
    std::u16string path = claim_numbered_file(chosen, settings.prefix, extension);
    if (path.empty()) path = claim_numbered_file(os::expand_path(u"%my_documents%"), settings.prefix, extension);
    if (path.empty()) {
        log_line(u"no free name for a new recording in " + chosen + u" nor in the documents folder");
        record_start_error = kNoFileError;
        return false;
    }
    std::unique_ptr<audio::RecordChain> chain = audio::make_record_chain(
        path, settings.codec, settings.channels, settings.bits, settings.samples, settings.bitrate, false);
    if (!chain) {
        log_line(u"the settings' format cannot be recorded as " + settings.codec);
        record_start_error = kInputError;
        remove_file(path);
        return false;
    }
    const bool started = start_recording(std::move(chain), path);
    record_file_made = true;
    return started;
}

bool Document::overwrite_recording(const std::u16string& path) {
    return record_in_file(path, false);
}

bool Document::append_recording(const std::u16string& path) {
    return record_in_file(path, true);
}

bool Document::record_in_file(const std::u16string& path, bool append) {
    record_start_error.clear();
    if (stopping) return false;
    pending.state = true;
    if (is_recording()) stop_recording(nullptr);
    record_file_made = false;
    record_over = false;
    // A file that cannot be written is refused before anything starts, rather
    // than failing the writer at the first data.
    record_start_error = target_error(path, false);
    if (record_start_error.empty() && !put_back_kept_chunks(path)) record_start_error = kChunksError;
    if (!record_start_error.empty()) {
        log_line(u"no recording can be made in " + path);
        return false;
    }
    if (!prepare_recording(path, path, append)) return false;
    if (append) {
        // Noted before the first block sends the file's later chunks beside it.
        recording_lock = lock_file(path);
        if (recording_lock < 0) log_line(u"the file " + path + u" cannot be locked for recording after it");
        (void)note_append(path);
        append_noted = true;
    }
    record_over = !append;
    title = os::get_file_name(path);
    return start_capture();
}

bool Document::insert_recording(const std::u16string& target, int position) {
    record_start_error.clear();
    if (stopping) return false;
    // Copies: stop may change what the arguments refer to.
    const std::u16string into = target;
    const int at = position;
    // Told before the playback stops: a file that cannot take the recording keeps
    // playing. A file being recorded is judged once its recording has ended.
    if (!(is_recording() && os::is_same_path(into, record_path))) record_start_error = target_error(into, true);
    if (!record_start_error.empty()) {
        log_line(u"no recording can be inserted into " + into);
        return false;
    }
    stop(nullptr);
    // Beside a playback, stop ended only that: the recording's chain goes after its drain.
    if (is_recording()) stop_recording(nullptr);
    record_over = false;
    std::u16string refusal;
    if (!put_back_kept_chunks(into)) {
        record_start_error = kChunksError;
        return false;
    }
    // A target the writer could not continue would give a recording that cannot
    // be merged.
    if (!open_record_chain_for_file(into, into, true, nullptr, &refusal)) {
        record_start_error = target_error(into, true);
        if (record_start_error.empty()) record_start_error = refusal;
        log_line(u"no recording can be inserted into " + into);
        return false;
    }
    const std::u16string temp = claim_numbered_file(os::get_folder_part(into), kInsertPrefix, kInsertExtension);
    if (temp.empty()) {
        record_start_error = kFileError;
        log_line(u"no temporary file can be made beside " + into);
        return false;
    }
    insert_position = at;
    insert_target = into;
    recording_lock = lock_file(temp);
    if (recording_lock < 0) log_line(u"the insert recording " + temp + u" cannot be locked");
    remember_insert(temp);
    if (prepare_recording(into, temp, false)) {
        // The user records into the target; the temporary file is a detail.
        title = os::get_file_name(into);
        if (start_capture()) return true;
        // Nothing was captured: take the recording down again.
        audio::connect(recorder.get(), nullptr);
        recorder.reset();
        audio::connect(&record_buffer, nullptr);
        (void)record_chain->finish();
        record_chain.reset();
        record_path.clear();
    }
    insert_target.clear();
    remove_file(temp);
    remember_insert({});
    unlock_file(recording_lock);
    return false;
}

bool Document::insert_recording_at_play_position() {
    record_start_error.clear();
    pending.state = true;
    if (stopping || !is_playing() || !play_chain->get_reader() || get_current_index() < 0) return false;
    return insert_recording(queue[size_t(current_index)].path, play_chain->get_reader()->get_position());
}

// Ending a recording

bool Document::stop_recording(skinner::Form* parent) {
    if (!is_recording()) return false;
    stopping = true;
    pending.file = record_path;
    // The buffer the device was filling is pushed down the path before the
    // recorder goes, so the end of the recording reaches the file.
    recorder->stop();
    audio::connect(recorder.get(), nullptr);
    recorder.reset();
    // A paused recording leaves the path whole again.
    audio::connect(&record_meter, &time_meter);
    drain_record_buffer(parent);
    record_buffer.reset();
    audio::connect(&record_buffer, nullptr);
    if (!record_chain->finish()) log_line(u"the recording " + record_path + u" was not written whole");
    // A file recorded over starts its bookmarks afresh, once its audio was
    // replaced: the old ones would point past or into the new audio.
    if (record_over && record_chain->get_writer() && record_chain->get_writer()->get_length() > 0) {
        const std::u16string marks = make_bookmark_path(record_path);
        if (bookmarks.size() > 0) {
            (void)save_bookmarks(bookmarks, record_path);
        } else if (os::FileInfo(marks).exists()) {
            remove_file(marks);
        }
    }
    record_over = false;
    record_chain.reset();
    // Chunks the close could not put back stay beside the file, noted for the
    // next start, and the user is told.
    if (append_noted && !os::FileInfo(audio::kept_chunks_path(record_path)).exists()) {
        forget_append(record_path);
    } else if (append_noted) {
        log_line(u"the chunks that followed the audio of " + record_path + u" stay in " +
                 audio::kept_chunks_path(record_path));
        tell_chunks_kept(kChunksWaiting, record_path);
    }
    append_noted = false;
    // A new recording that never received data leaves no empty file behind; a
    // file recorded over or appended to is the user's and stays whatever it holds.
    if (record_file_made && os::FileInfo(record_path).exists() && os::FileInfo(record_path).get_size() == 0)
        remove_file(record_path);
    record_file_made = false;
    play_sound(kEndSound);
    if (!insert_target.empty()) merge_insert();
    unlock_file(recording_lock);
    stopping = false;
    return true;
}

void Document::drain_record_buffer(skinner::Form* parent) {
    if (parent && flush_form && record_buffer.get_queued_bytes() > kFlushFormBytes) {
        flush_form(*parent, record_buffer);
        if (record_buffer.get_queued_count() == 0) return;
        // Closed early by the user: the rest is still waited for, so nothing
        // queued is dropped by the reset that follows.
    }
    const platform::CursorHandle previous = platform::get_cursor();
    platform::set_cursor(platform::load_cursor(kWaitCursorId));
    // The count includes the block being written, so 0 means idle.
    while (record_buffer.get_queued_count() != 0) record_buffer.wait_until_drained(kFlushPollMilliseconds);
    platform::set_cursor(previous);
}

void Document::merge_insert() {
    const std::u16string target = insert_target;
    const std::u16string recorded = record_path;
    insert_target.clear();
    record_path.clear();
    // From here the recording is merged, or kept under a name that plays.
    remember_insert({});
    const std::u16string folder = os::get_folder_part(target);

    if (os::FileInfo(recorded).get_size() == 0) {
        log_line(u"nothing was recorded to insert into " + target);
        remove_file(recorded);
        pending.file = target;
        return;
    }

    std::u16string output;
    int position = insert_position;
    int recorded_length = 0;
    int join = 0;
    // Builds output = target[0, P) + recording + target[P, end) by copying the
    // blocks without re-encoding; an empty text when it is complete.
    auto build = [&]() -> std::u16string {
        // Declared first, so it goes last: the readers still name its writer
        // until they are gone.
        std::unique_ptr<audio::RecordChain> out;
        std::unique_ptr<audio::PlayChain> head = audio::open_play_chain_with_bookmarks(target, nullptr);
        std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain_with_bookmarks(recorded, nullptr);
        if (!head || !head->get_reader()) return u"the target cannot be read";
        if (!middle || !middle->get_reader()) return u"the recording cannot be read";
        audio::FileReader* t = head->get_reader();
        audio::FileReader* r = middle->get_reader();
        if (head->get_format_name() != middle->get_format_name() || t->get_channels() != r->get_channels() ||
            t->get_rate() != r->get_rate() || t->get_bits() != r->get_bits())
            return u"the target's format is no longer the recording's";
        // The same check as before the recording: the writer writes this layout.
        if (!open_record_chain_for_file(target, target, true, nullptr))
            return u"the target is no longer a file the writer can continue";
        output = claim_numbered_file(folder, kInsertPrefix, kInsertExtension);
        if (output.empty()) return u"no temporary file can be made";
        out = open_record_chain_for_file(recorded, output, false, nullptr);
        if (!out) return u"the merged file cannot be created";
        audio::FileWriter* writer = out->get_writer();
        const int target_length = t->get_length();
        recorded_length = r->get_length();
        position = std::clamp(position, 0, target_length);
        if (head->get_format_name() == u"PCM") {
            const int frame = std::max(1, t->get_channels() * ((t->get_bits() + 7) / 8));
            position -= position % frame;
        }
        bool linked = head->connect_reader_to(out.get());
        t->seek(0);
        if (position > 0) t->pump(position);
        linked = linked && middle->connect_reader_to(out.get());
        const int before = writer->get_length();
        r->pump(recorded_length);
        const int grown = writer->get_length() - before;
        join = writer->get_length();
        linked = linked && head->connect_reader_to(out.get());
        if (target_length > t->get_position()) t->pump(target_length - t->get_position());
        const bool target_whole = t->at_end() || t->get_position() >= target_length;
        const int total = writer->get_length();
        // Finished here, while the readers that name its writer still exist.
        const bool finished = out->finish();
        const bool written = finished && writer->is_ok();
        if (!linked) return u"the files cannot be copied without re-encoding";
        if (!written) return u"the merged file could not be written whole (is the disk full?)";
        if (grown != recorded_length || !target_whole) return u"a part of the files could not be copied";
        // MP3 lengths count tags and other bytes between frames; the blocks of
        // the WAV codecs add up exactly.
        if (head->get_format_name() != u"mp3" && total != target_length + recorded_length)
            return u"the merged file's length is not the sum of its parts";
        const audio::ID3Tag tag = audio::read_id3v1_tag(target);
        if (tag.present && !audio::write_id3v1_tag(tag, output)) return u"the target's tag cannot be copied";
        return {};
    };
    const std::u16string why = build();
    if (why.empty() && replace_file(output, target)) {
        BookmarkList list(make_bookmark_path(target));
        list.splice(position, recorded_length, bookmarks);
        list.add_and_play(position, kBookmarkName);
        list.add_and_play(join, kBookmarkName);
        (void)save_bookmarks(list, target);
        remove_file(recorded);
        remove_file(make_bookmark_path(recorded));
        pending.file = target;
        return;
    }
    log_line(u"the recording cannot be inserted into " + target + u": " +
             (why.empty() ? u"the merged file cannot replace it" : why));
    insert_failed = true;
    if (!output.empty()) remove_file(output);
    // The recording stays beside the target, under a name that plays.
    const std::u16string kept = make_unique_file_path(folder, kInsertPrefix, os::get_extension(target));
    if (!kept.empty() && os::FileInfo(recorded).rename(kept)) {
        if (os::FileInfo(make_bookmark_path(recorded)).exists())
            os::FileInfo(make_bookmark_path(recorded)).rename(make_bookmark_path(kept));
        log_line(u"the recording is kept as " + kept);
        pending.file = kept;
    } else {
        log_line(u"the recording is kept as " + recorded);
        pending.file = recorded;
    }
}

namespace {

// The file a recovery note names, locked; false when there is no note, or when
// another copy of the program records into the file (it holds the lock), which
// is then no leftover, or when it is no regular file (never opened: a FIFO
// would block). A missing file is no one's: true, with no lock.
bool take_note(const char16_t* value, std::u16string& path, int& lock) {
    if (!os::read_registry_string(kRecoveryKey, value, path) || path.empty()) return false;
    const os::FileInfo info(path);
    if (!info.exists() || info.is_folder()) return true;
    lock = lock_file(path);
    if (lock >= 0) return true;
    log_line(u"the recording " + path + u" is in use or no regular file, and left alone");
    return false;
}

}  // namespace

void Document::recover_leftovers() {
    recover_insert_leftover();
    for (const std::u16string& path : append_notes()) recover_append_leftover(path);
}

void Document::recover_append_leftover(const std::u16string& path) {
    const std::u16string kept_path = audio::kept_chunks_path(path);
    // A missing file (an unmounted card or share) or anything but a regular
    // file keeps its note: the chunks go back at a start that finds it.
    if (!os::FileInfo(path).exists() || !os::File(path, os::File::MODE_READ).is_ok()) {
        log_line(u"the file " + path + u" of an interrupted recording after it is missing or no regular file");
        if (os::FileInfo(kept_path).exists() || first_told_away(path)) tell_chunks_kept(kChunksWaiting, path);
        return;
    }
    int lock = lock_file(path);
    Release release{lock};
    if (lock < 0) {
        log_line(u"the recording " + path + u" is in use and left alone");
        return;
    }
    const bool kept = os::FileInfo(kept_path).exists();
    const audio::KeptRestore restored = audio::restore_kept_chunks(path);
    if (restored == audio::KeptRestore::done) {
        if (kept) log_line(u"the recording after " + path + u" that a crash interrupted is whole again");
        forget_append(path);
        return;
    }
    log_line(u"the chunks kept beside " + path + u" cannot be put back" +
             (restored == audio::KeptRestore::unfit ? u" (they do not fit the file)" : u"") + u"; they stay in " +
             kept_path);
    tell_chunks_kept(restored == audio::KeptRestore::unfit ? kChunksUnfit : kChunksWaiting, path);
}

void Document::recover_insert_leftover() {
    std::u16string temp;
    int lock = -1;
    if (!take_note(kInsertValue, temp, lock)) return;
    Release release{lock};
    const os::FileInfo info(temp);
    remember_insert({});
    if (!info.exists() || info.is_folder()) return;
    if (info.get_size() == 0) {
        remove_file(temp);
        return;
    }
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(temp, nullptr);
    const std::u16string extension = chain && chain->get_format_name() == u"mp3" ? u"mp3" : u"wav";
    chain.reset();
    const std::u16string kept = make_unique_file_path(os::get_folder_part(temp), settings.prefix, extension);
    if (kept.empty() || !os::FileInfo(temp).rename(kept)) {
        log_line(u"the interrupted insert recording " + temp + u" cannot be renamed");
        return;
    }
    if (os::FileInfo(make_bookmark_path(temp)).exists())
        os::FileInfo(make_bookmark_path(temp)).rename(make_bookmark_path(kept));
    log_line(u"the interrupted insert recording is kept as " + kept);
    pending.file = kept;
}
