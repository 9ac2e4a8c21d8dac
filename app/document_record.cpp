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
#include "app/insert_merge.h"
#include "app/notices.h"
#include "app/recovery_notes.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_writer.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/id3v1_tag.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/codecs/recording_mend.h"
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
// The language keys of the reasons a recording does not start.
constexpr char16_t kNoFileError[] = u"on_record_start_error";
constexpr char16_t kFileError[] = u"on_record_file_error";
constexpr char16_t kFormatError[] = u"on_record_format_error";
constexpr char16_t kVariableRateError[] = u"on_record_variable_rate_error";
constexpr char16_t kTagBlockError[] = u"on_record_tag_block_error";
constexpr char16_t kIntoOggError[] = u"on_record_into_ogg_error";
constexpr char16_t kInputError[] = u"on_recording_input_error";
constexpr char16_t kLayoutError[] = u"on_record_layout_error";
constexpr char16_t kChunksError[] = u"on_record_chunks_error";
constexpr char16_t kTooLargeError[] = u"on_record_chunks_too_large";
constexpr char16_t kInUseError[] = u"on_record_in_use_error";
constexpr char16_t kNoteError[] = u"on_record_note_error";
// The notices of chunks that stay kept beside their file.
constexpr char16_t kChunksWaiting[] = u"on_chunks_waiting";
constexpr char16_t kChunksUnfit[] = u"on_chunks_unfit";
// The notices of an insert recording that a crash interrupted.
constexpr char16_t kInsertKept[] = u"on_insert_recovered";
constexpr char16_t kInsertWaiting[] = u"on_insert_waiting";
// The notice of recordings a crash cut off that cannot be mended yet.
constexpr char16_t kRecordingWaiting[] = u"on_recording_waiting";
constexpr char16_t kChunksCaption[] = u"on_recording_error_caption";
// The end of a list of files too long to name them all.
constexpr char16_t kFilesMore[] = u"on_files_more";
// The largest header a WAV writer writes (MS ADPCM's): a file no larger that no
// reader opens holds no audio.
constexpr int64_t kLargestHeader = 90;
// A recording's note learns its writer's sync point after this many seconds of
// recording: the registry file is saved whole at each change.
constexpr double kMarkSeconds = 10;
// What a new recording's note says it made: its file, and the bookmarks beside
// it too unless they were there before it. A kill before its first audio
// leaves them for the next start to remove, as a stop does.
constexpr char16_t kMadeFile[] = u"new file";
constexpr char16_t kMadeFileAndMarks[] = u"new file and bookmarks";

void log_line(const std::u16string& text) {
    const std::u16string line = u"Document: " + text + u"\n";
    os::get_log().write(line.data(), line.data() + line.size());
}

// Tells the user, once the main window shows, that chunks stay beside the file.
void tell_chunks_kept(const char16_t* key, const std::u16string& path) {
    add_notice_of_files(key, {path}, kFilesMore, kChunksCaption);
}

// Clears, in the folder of path, what saves of a program killed meanwhile left
// half done: the bookmarks and kept chunks of the files there.
void clear_abandoned_saves(const std::u16string& path) {
    os::remove_abandoned_saves(os::get_folder_part(path), {u".bm", u".chunks"});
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
// a file that appeared since the name was chosen is never truncated, and of two
// copies of the program claiming one name only one has it. True when path now
// names the empty file made here.
bool claim_new_file(const std::u16string& path) {
    const int fd = ::open(liba::to_utf8(os::expand_path(path)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The first free prefixN.extension in folder, claimed; empty when no number is
// free or the folder takes no file. With a note (saying what it is about), the
// name is noted for a recovery before the file is made, so a crash at any
// moment leaves no file that the next start does not know of; empty, with
// note_failed set, when it cannot be noted.
std::u16string claim_numbered_file(const std::u16string& folder, const std::u16string& prefix,
                                   const std::u16string& extension, std::optional<recovery::Note> note = {},
                                   bool* note_failed = nullptr, const std::u16string& about = {}) {
    // A file that appears between the choice and the claim moves on to the next number.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::u16string path = make_unique_file_path(folder, prefix, extension);
        if (path.empty()) return {};
        if (note && !recovery::note(*note, path, {}, about)) {
            if (note_failed) *note_failed = true;
            return {};
        }
        if (claim_new_file(path)) {
            // A Record Into's recording and its merged file are both named
            // insert<N>.tmp: a note of the other kind naming this name was left
            // by a crash, as the file it named was gone before this claim.
            if (note == recovery::Note::insert) recovery::forget(recovery::Note::merge, path);
            if (note == recovery::Note::merge) recovery::forget(recovery::Note::insert, path);
            return path;
        }
        if (note) recovery::forget(*note, path);
        if (!os::FileInfo(path).exists()) return {};
    }
    return {};
}

void remove_file(const std::u16string& path) {
    os::FileInfo(path).remove();
}

// Removes the file at path; false, logged, when it is still there.
bool removed(const std::u16string& path) {
    remove_file(path);
    if (!os::FileInfo(path).exists()) return true;
    log_line(u"the file " + path + u" cannot be removed now");
    return false;
}

// Whether the file at path holds nothing a recording would keep: it is empty,
// holds at most a WAV header of this program's writers, whole or cut short (a
// kill before the first audio), or such a header and less than one block after
// it, or less than one MPEG frame (a kill inside the first write). No other
// file is taken for one.
bool holds_nothing_recorded(const std::u16string& path) {
    os::File file(path, os::File::MODE_READ);
    const int64_t size = file.get_size();
    // A header and less than a block: a GSM block is 65 bytes, an ADPCM one
    // at most 2048 at the rates recorded; an MPEG frame at most 2881 bytes.
    constexpr int64_t kLook = 4096;
    if (!file.is_ok() || size > kLargestHeader + kLook) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && file.read(bytes.data(), int(size)) != int(size)) return false;
    if (bytes.empty()) return true;
    // The start of an MPEG frame that does not end in the file.
    if (bytes[0] == 0xFF) {
        audio::MPEGAudioHeader h;
        if (bytes.size() < 4) return bytes.size() < 2 || (bytes[1] & 0xE0) == 0xE0;
        return audio::parse_mpeg_audio_header(bytes.data(), h) && h.frame_bytes > size;
    }
    // "RIFF", its size, then "WAVEfmt ", as far as the file goes.
    const std::string start = "RIFF????WAVEfmt ";
    for (size_t i = 0; i < bytes.size() && i < start.size(); ++i)
        if (start[i] != '?' && bytes[i] != uint8_t(start[i])) return false;
    if (size <= kLargestHeader) return true;
    // A whole header of one of the writers: its format, "data" where it
    // writes it, and fewer bytes after it than a block (a frame of PCM).
    const int tag = bytes[20] | bytes[21] << 8;
    const size_t data_offset = tag == 1 ? 44 : tag == 2 ? 90 : tag == 49 ? 60 : 0;
    const int64_t block_align = bytes[32] | bytes[33] << 8;
    return data_offset > 0 && std::equal(bytes.begin() + long(data_offset) - 8, bytes.begin() + long(data_offset) - 4,
                                         "data") &&
           size - int64_t(data_offset) < block_align;
}

// Whether the existing regular file at path opens for writing (nothing is
// written): a read-only file is refused before a writer recreates or continues it.
bool file_takes_writes(const std::u16string& path) {
    const os::FileInfo info(path);
    if (!info.exists() || info.is_folder()) return false;
    return os::File(path, os::File::MODE_READ_WRITE).is_ok();
}

// What a recording does with an existing file.
enum class Into { over, after, insert };

// Why the file at path cannot be recorded over, after or into, as a message key;
// empty when the reader and the file allow it (the writer has the last word).
std::u16string target_error(const std::u16string& path, Into into) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(path, nullptr);
    if (!chain || !chain->get_reader()) return kFormatError;
    if (chain->get_format_name() == u"Vorbis") return into == Into::insert ? kIntoOggError : kFormatError;
    // An MP3 file whose frames average another rate than the first one's has
    // no one rate to record at when that average is no MPEG bit rate.
    audio::FileReader* reader = chain->get_reader();
    auto* mp3 = dynamic_cast<audio::FileReaderMP3*>(reader);
    if (mp3 && reader->get_bitrate() != mp3->get_first_header().bitrate * 1000 &&
        !audio::is_record_format_valid(u"mp3", reader->get_channels(), reader->get_bits(), reader->get_rate(),
                                       reader->get_bitrate()))
        return kVariableRateError;
    // The recorder writes Layer III frames, which the reader of a file of Layer I or
    // II frames passes over: the new audio would not play.
    if (mp3 && into != Into::over && mp3->get_first_header().layer != 3) return kFormatError;
    chain.reset();
    // The writer keeps an ID3v1 tag last, but would leave an APEv2 or Lyrics3
    // block before it (or at the end) inside the audio. A Record Into keeps
    // the target's bytes after its audio as they are.
    if (mp3 && into == Into::after) {
        os::File file(path, os::File::MODE_READ);
        if (file.is_ok() && audio::ends_in_tag_block(file)) return kTagBlockError;
    }
    return file_takes_writes(path) ? std::u16string() : kFileError;
}

// Before a recording into a file whose chunks an earlier Record After keeps
// beside it (its close could not write them back), they go back: a later
// restore would cut the new recording to the old one's size. False, the file as
// it was and its note kept, when they cannot go back now.
bool put_back_kept_chunks(const std::u16string& path) {
    if (!os::FileInfo(audio::kept_chunks_path(path)).exists()) return true;
    // Only into the file they were kept from: a version of the recording put
    // in its place may hold the same old audio.
    const audio::RecordingMark mark = recovery::mark_of(recovery::Note::kept_chunks, path);
    if (audio::is_recording_file(path, mark) &&
        audio::restore_kept_chunks(path) == audio::KeptRestore::done) {
        log_line(u"the chunks kept beside " + path + u" are back in it");
        recovery::forget(recovery::Note::kept_chunks, path);
        return true;
    }
    log_line(u"no recording is made in " + path + u": the chunks kept beside it cannot go back");
    // Noted again with the mark it has, if any: a blank one would let the next
    // start take any file at that path for the one they were kept from.
    (void)recovery::note(recovery::Note::kept_chunks, path, mark);
    return false;
}

// The file held open through fd, by a name that always leads to it.
std::u16string held_file(int fd) {
    return liba::from_utf8("/proc/self/fd/" + std::to_string(fd));
}

// The mark's print of the file held through fd (see audio::RecordingMark), or
// of the file at path when none is held.
void print_mark(int fd, const std::u16string& path, audio::RecordingMark& mark) {
    (void)audio::print_recording(fd >= 0 ? held_file(fd) : path, mark);
}

// The mark of a recording into the file held through fd: which file it is
// and, for a recording after its end, where the recording begins (the file's
// size now) and where its first audio goes, with the print of the user's
// bytes before it.
audio::RecordingMark mark_file(int fd, bool after = false, int64_t audio_end = 0) {
    audio::RecordingMark mark;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return mark;
    if (after) {
        mark.start = st.st_size;
        mark.audio_end = audio_end;
    }
    mark.device = uint64_t(st.st_dev);
    mark.inode = uint64_t(st.st_ino);
    if (after) print_mark(fd, {}, mark);
    return mark;
}

// The mark of chunks kept beside the WAV file held through fd, whose audio
// ends at audio_end: the bytes before are the user's, the rest goes aside.
audio::RecordingMark mark_kept_chunks(int fd, int64_t audio_end) {
    audio::RecordingMark mark = mark_file(fd);
    mark.start = mark.audio_end = audio_end;
    print_mark(fd, {}, mark);
    return mark;
}

// Whether the file held through fd is the one a note's mark saw: its bytes
// match the mark's print, or without one it is the device and inode the mark
// saw (any file when the mark does not say: a note of an older version).
bool is_marked_file(int fd, const audio::RecordingMark& mark) {
    return audio::is_recording_file(held_file(fd), mark);
}

// Mends the file a recording note names (file: the note's path, links
// followed), which the caller holds, and logs what came of it. The note goes
// unless the mend failed (it is tried again later).
audio::Mend mend_noted(const std::u16string& noted, const std::u16string& file, int fd) {
    const audio::RecordingMark mark = recovery::mark_of(recovery::Note::recording, noted);
    const audio::Mend mend =
        is_marked_file(fd, mark) ? audio::mend_recording(file, mark) : audio::Mend::other_file;
    switch (mend) {
        case audio::Mend::mended:
            log_line(u"the recording " + file + u" that a crash cut off is whole again");
            break;
        case audio::Mend::whole:
            break;
        case audio::Mend::not_ours:
            log_line(u"the file " + file + u" noted as a recording is none of ours, and left alone");
            break;
        case audio::Mend::other_file:
            log_line(u"the file " + file + u" is not the one the noted recording wrote, and is left alone");
            break;
        case audio::Mend::failed:
            log_line(u"the recording " + file + u" that a crash cut off cannot be mended now");
            return mend;
    }
    recovery::forget(recovery::Note::recording, noted);
    return mend;
}

// A file that a recording cut off by a crash left unmended (it was away at the
// start) is mended before it is recorded into again or judged: a Record After
// would meet audio past its count, or append after a frame cut short, and an
// Info frame counting ahead would give a bit rate the file does not have. Its
// caller holds it through fd.
void mend_if_noted(const std::u16string& path, int fd) {
    // Noted by its own path (links followed), or by the path as an older version noted it.
    const std::u16string file = os::resolve_path(path);
    for (const std::u16string& noted : {file, path}) {
        if (recovery::is_noted(recovery::Note::recording, noted)) {
            (void)mend_noted(noted, file, fd);
            return;
        }
    }
}

// Why a recording into path does not start when its lock cannot be had:
// another copy of the program records into the file (it holds the lock) or
// the file is no regular file.
std::u16string in_use_error(const std::u16string& path) {
    log_line(u"the file " + path + u" is in use by another recording, or is no regular file");
    return kInUseError;
}

// Locks the file a recording goes into (-1 when another copy holds it). Where
// the file system takes no locks, the lock tells nothing of other copies: the
// note of a recording that another copy may still write there holds the file,
// and so does that of another copy's Record Into whose merged file will
// replace it (what was recorded into it meanwhile would go with the old file).
int lock_recorded(const std::u16string& path) {
    bool unlocked = false;
    int lock = recovery::lock_file(path, nullptr, &unlocked);
    if (lock < 0 || !unlocked) return lock;
    const std::u16string file = os::resolve_path(path);
    const auto held_by_another_copy = [&] {
        for (const recovery::Note kind : {recovery::Note::recording, recovery::Note::kept_chunks})
            for (const std::u16string& noted : {file, path})
                if (recovery::another_copy_may_write(kind, noted)) return true;
        for (const std::u16string& temp : recovery::notes(recovery::Note::insert))
            if (recovery::about_of(recovery::Note::insert, temp) == file &&
                recovery::another_copy_may_write(recovery::Note::insert, temp))
                return true;
        return false;
    };
    if (!held_by_another_copy()) return lock;
    recovery::unlock_file(lock);
    return -1;
}

// The lock a recording into path holds while it runs; -1, with the reason,
// when it cannot be had. Where the file system takes no locks, the recording
// goes on without one.
int lock_target(const std::u16string& path, std::u16string& error) {
    const int lock = lock_recorded(path);
    if (lock < 0) error = in_use_error(path);
    return lock;
}

// Replaces target by source in one step (both in one folder), so the target is
// either the old file or the new one whatever happens.
bool replace_file(const std::u16string& source, const std::u16string& target) {
    std::error_code error;
    std::filesystem::rename(liba::to_utf8(os::expand_path(source)), liba::to_utf8(os::expand_path(target)), error);
    return !error;
}

// Whether name is one that a Record Into gives its recording and its merged
// file, insert<N>.tmp.
bool is_insert_name(const std::u16string& name) {
    const std::u16string prefix = kInsertPrefix, suffix = u"." + std::u16string(kInsertExtension);
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    return std::all_of(name.begin() + long(prefix.size()), name.end() - long(suffix.size()),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Whether the file locked through fd is still the one the name gives: another
// copy may have renamed it meanwhile, and another file taken the name.
bool still_named(int fd, const std::u16string& path) {
    struct stat held, named;
    const std::string where = liba::to_utf8(os::expand_path(path));
    return ::fstat(fd, &held) == 0 && ::stat(where.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// What a start finds of the file a note names.
enum class Found {
    file,   // there, and locked
    away,   // missing where it may come back (its card out), or not readable now: the note stays
    gone,   // missing for good, or not the file noted: the note went
    held,   // another copy holds it: its note stays
    other,  // another file in its place, with chunks kept beside it: the note stays
};
struct NotedFile {
    Found found = Found::gone;
    int lock = -1;      // on the file when found
    std::u16string path;  // the file: the note's path, a link followed
};

// Whether links lead to the file a note names: a recording made through a
// link is its target's, while a Record Into's files are made by this program,
// never as links.
enum class Links { follow, never };

// Finds, for a start's recovery, the file a note of the kind names and locks
// it. A file missing from a folder that is there on the device the note saw
// the file on (any device for a note that does not say) is gone; one whose
// folder is missing, or is on another device (the bare mount point of a card
// that is out), is away. Anything but a regular file, or a file other than
// the one the note saw (another device or inode: put in its place since), is
// never a recording's: its note goes. But chunks kept beside another file keep
// their note: their own file may be copied back. A file that another copy
// holds is that copy's.
NotedFile find_noted_file(recovery::Note kind, const std::u16string& path, const audio::RecordingMark& mark,
                          Links links) {
    NotedFile noted;
    noted.path = path;
    std::error_code error;
    std::filesystem::path where(liba::to_utf8(os::expand_path(path)));
    std::filesystem::file_status status = std::filesystem::symlink_status(where, error);
    if (links == Links::follow && std::filesystem::is_symlink(status)) {
        noted.path = os::resolve_path(path);
        where = liba::to_utf8(os::expand_path(noted.path));
        status = std::filesystem::symlink_status(where, error);
    }
    auto drop = [&](const std::u16string& why) {
        log_line(u"the file " + noted.path + u" noted for a recovery " + why);
        recovery::forget(kind, path);
        return noted;
    };
    if (!std::filesystem::exists(status)) {
        struct stat folder;
        const bool there = ::stat(where.parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                           (mark.device == 0 || uint64_t(folder.st_dev) == mark.device);
        if (there) return drop(u"is gone");
        log_line(u"the file " + noted.path + u" noted for a recovery is away");
        noted.found = Found::away;
        return noted;
    }
    if (!std::filesystem::is_regular_file(status)) return drop(u"is no regular file, and is left alone");
    bool held = false, unlocked = false;
    noted.lock = recovery::lock_file(noted.path, &held, &unlocked);
    // Where the file system takes no locks, the note tells whether the copy
    // that wrote it may still write the file: one that runs on this host,
    // or one on another host, which this one cannot see (its own next start
    // finds it gone).
    if (unlocked && recovery::another_copy_may_write(kind, path)) {
        recovery::unlock_file(noted.lock);
        log_line(u"the file " + noted.path + u" takes no lock, and the copy that noted it may still write it: "
                 u"it is left alone");
        noted.found = Found::held;
        return noted;
    }
    if (noted.lock < 0) {
        log_line(u"the file " + noted.path + (held ? u" is in use by another copy, and left alone"
                                                   : u" noted for a recovery cannot be opened now"));
        noted.found = held ? Found::held : Found::away;
        return noted;
    }
    // The file locked must still be the one the name gives: another copy may
    // have renamed it meanwhile (a merge over its target), and another file
    // taken the name.
    if (!still_named(noted.lock, noted.path)) {
        recovery::unlock_file(noted.lock);
        noted.found = Found::held;
        return noted;
    }
    if (!is_marked_file(noted.lock, mark)) {
        recovery::unlock_file(noted.lock);
        if (kind != recovery::Note::kept_chunks || !os::FileInfo(audio::kept_chunks_path(path)).exists())
            return drop(u"is not the one noted, and is left alone");
        log_line(u"the file " + noted.path + u" is not the one whose chunks are kept beside it, and is left alone");
        noted.found = Found::other;
        return noted;
    }
    noted.found = Found::file;
    return noted;
}

// Puts the bookmarks that a merge saved beside its merged file (output) over
// those of the file it replaced: the file in output's folder that is the merged
// file (the device and inode of the mark). Without one (moved or deleted since),
// they go.
void move_merged_bookmarks(const std::u16string& output, const audio::RecordingMark& mark) {
    const std::u16string marks = make_bookmark_path(output);
    std::error_code error;
    const std::filesystem::path folder(liba::to_utf8(os::expand_path(os::get_folder_part(output))));
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat st;
        if (mark.inode == 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            uint64_t(st.st_dev) != mark.device || uint64_t(st.st_ino) != mark.inode)
            continue;
        const std::u16string target = liba::from_utf8(entry.path().string());
        if (replace_file(marks, make_bookmark_path(target)))
            log_line(u"the bookmarks of " + target + u", moved by a Record Into that a crash ended, are in place");
        else
            log_line(u"the bookmarks of " + target + u" that a crash left beside " + output + u" cannot go in place");
        return;
    }
    log_line(u"the bookmarks that a crash left beside " + output + u" have no file and go");
    remove_file(marks);
}

// What a merge that a crash cut short left: a part of a merged file, which the
// recording (kept by its own note) can make again. It goes untold, unless a
// running copy holds it: that copy is merging into it right now.
void clear_merge_leftover(const std::u16string& output) {
    // A note changed by hand never removes a file that no merge names so; and
    // a file that a Record Into's note names too is a recording, whose note
    // this one outlived: it is left to its own note.
    if (!is_insert_name(os::get_file_name(output)) || recovery::is_noted(recovery::Note::insert, output)) {
        recovery::forget(recovery::Note::merge, output);
        return;
    }
    // A merged file that replaced its target left the bookmarks moved with the
    // audio under its old name.
    if (!os::FileInfo(output).exists() && os::FileInfo(make_bookmark_path(output)).exists() &&
        recovery::writer_of(recovery::Note::merge, output) != recovery::Writer::running)
        move_merged_bookmarks(output, recovery::mark_of(recovery::Note::merge, output));
    NotedFile noted = find_noted_file(recovery::Note::merge, output, {}, Links::never);
    recovery::Release release{noted.lock};
    if (noted.found != Found::file) return;
    log_line(u"the merged file " + output + u" that a crash cut short goes");
    // A card that takes no writes now (read-only) keeps the file and its note:
    // a start that can write removes it.
    if (!removed(output)) return;
    remove_file(make_bookmark_path(output));
    recovery::forget(recovery::Note::merge, output);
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
    // file, a file they would not write themselves. A recording into another
    // file is merged into the source: it joins the source's audio as one after it.
    std::unique_ptr<audio::RecordChain> record =
        audio::make_record_chain(destination, codec, channels, bits, rate, bitrate, append, source != destination);
    if (!record || !record->get_writer() || !record->get_writer()->is_ok()) {
        audio::FileWriter* writer = record ? record->get_writer() : nullptr;
        if (refusal)
            *refusal = writer && writer->refused_as_too_large()         ? kTooLargeError
                       : writer && writer->refused_what_follows_audio() ? kLayoutError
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

bool Document::start_recording(std::unique_ptr<audio::RecordChain> chain, const std::u16string& path,
                               PathIs path_is) {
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
    // Held while it runs, and noted: another copy's start leaves the file alone,
    // and a start after a crash mends it. A file the writer would make is made
    // now, to be held; one that cannot be made fails the writer instead.
    record_file_made = path_is == PathIs::made_empty;
    if (!os::FileInfo(path).exists()) record_file_made = claim_new_file(path);
    record_marks_found = os::FileInfo(make_bookmark_path(path)).exists();
    if (os::FileInfo(path).exists()) {
        recording_lock = lock_target(path, record_start_error);
        if (recording_lock < 0) {
            if (record_file_made) remove_file(path);
            record_file_made = false;
            record_chain.reset();
            return false;
        }
        noted_path = os::resolve_path(path);
        record_mark = mark_file(recording_lock);
        const std::u16string made = !record_file_made  ? u""
                                    : record_marks_found ? kMadeFile
                                                         : kMadeFileAndMarks;
        recording_noted = recovery::note(recovery::Note::recording, noted_path, record_mark, made);
    }
    marked_seconds = 0;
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
    const bool started = start_recording(std::move(chain), path, PathIs::made_empty);
    if (!is_recording()) remove_file(path);  // the empty file claimed, which nothing holds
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
    // Held while the recording runs: another copy never records into the file
    // meanwhile. Held first: chunks kept beside the file since an earlier
    // Record After go back, and a recording a crash cut off is mended, before
    // the file is judged.
    int lock = lock_recorded(path);
    recovery::Release release{lock};
    if (lock >= 0) {
        if (!put_back_kept_chunks(path)) record_start_error = kChunksError;
        if (record_start_error.empty()) mend_if_noted(path, lock);
    }
    // A file that cannot be written is refused before anything starts, rather
    // than failing the writer at the first data.
    if (record_start_error.empty()) record_start_error = target_error(path, append ? Into::after : Into::over);
    if (record_start_error.empty() && lock < 0) record_start_error = in_use_error(path);
    // Noted before the writer may send the file's later chunks beside it: a
    // Record After that a crash could not mend afterwards does not start. A file
    // with nothing after its audio keeps nothing aside and needs no note.
    bool noted = false;
    if (record_start_error.empty() && append) {
        const std::unique_ptr<audio::RecordChain> probe = open_record_chain_for_file(path, path, true, nullptr);
        if (probe && probe->get_writer()->keeps_chunks_aside()) {
            record_mark = mark_kept_chunks(lock, probe->get_writer()->get_append_offset());
            noted = recovery::note(recovery::Note::kept_chunks, path, record_mark);
            if (!noted) record_start_error = kNoteError;
        }
    }
    if (!record_start_error.empty()) {
        log_line(u"no recording can be made in " + path);
        return false;
    }
    if (!prepare_recording(path, path, append)) {
        if (noted) recovery::forget(recovery::Note::kept_chunks, path);
        return false;
    }
    append_noted = append && record_chain->get_writer()->keeps_chunks_aside();
    // The file changed between the look and the start.
    if (append_noted && !noted) {
        record_mark = mark_kept_chunks(lock, record_chain->get_writer()->get_append_offset());
        (void)recovery::note(recovery::Note::kept_chunks, path, record_mark);
    }
    if (noted && !append_noted) recovery::forget(recovery::Note::kept_chunks, path);
    // Every other recording into the file is noted as a new one is, under the
    // path of the file itself (a link followed), with where the recording
    // begins: a Record Over rewrites the file from its start, a Record After
    // adds after its audio and leaves every byte before alone. Chunks kept
    // aside go back by their own note, which mends the file's sizes too, and
    // which follows the writer's sync points as a recording's does: a version
    // of the recording copied over the file holds the same old audio, but not
    // the audio this one wrote.
    if (append_noted) {
        noted_path = path;
    } else {
        noted_path = os::resolve_path(path);
        audio::FileWriter* writer = record_chain->get_writer();
        record_mark = mark_file(lock, append, append ? writer->get_append_offset() : 0);
        recording_noted = recovery::note(recovery::Note::recording, noted_path, record_mark);
    }
    marked_seconds = 0;
    std::swap(recording_lock, lock);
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
    if (!(is_recording() && os::is_same_path(into, record_path))) {
        int lock = lock_recorded(into);
        recovery::Release release{lock};
        // Mended first, as a Record After is.
        if (lock >= 0) mend_if_noted(into, lock);
        record_start_error = target_error(into, Into::insert);
        // Another copy records into the target: the merge would take its audio.
        if (record_start_error.empty() && lock < 0) record_start_error = in_use_error(into);
    }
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
    {
        int lock = lock_recorded(into);
        recovery::Release release{lock};
        if (lock >= 0) mend_if_noted(into, lock);
    }
    // A target the writer could not continue would give a recording that cannot
    // be merged.
    if (!open_record_chain_for_file(into, into, true, nullptr, &refusal)) {
        record_start_error = target_error(into, Into::insert);
        if (record_start_error.empty()) record_start_error = refusal;
        log_line(u"no recording can be inserted into " + into);
        return false;
    }
    // A recording that a crash could not give back to the user does not start.
    // Its note names the target, which another copy then leaves alone.
    bool note_failed = false;
    const std::u16string temp = claim_numbered_file(os::get_folder_part(into), kInsertPrefix, kInsertExtension,
                                                    recovery::Note::insert, &note_failed, os::resolve_path(into));
    if (temp.empty()) {
        record_start_error = note_failed ? kNoteError : kFileError;
        log_line(u"no temporary file can be made beside " + into);
        return false;
    }
    insert_position = at;
    insert_target = into;
    recording_lock = recovery::lock_file(temp);
    if (recording_lock < 0) log_line(u"the insert recording " + temp + u" cannot be locked");
    // Its note learns which file it is, now that it is there.
    noted_path = temp;
    record_mark = mark_file(recording_lock);
    marked_seconds = 0;
    (void)recovery::update_mark(recovery::Note::insert, temp, record_mark);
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
    recovery::forget(recovery::Note::insert, temp);
    recovery::unlock_file(recording_lock);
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
    // Its end that did not reach the file (a card that filled as it stopped) is
    // told as a failure while recording is.
    const bool finished = record_chain->finish();
    if (!finished) {
        log_line(u"the recording " + record_path + u" was not written whole");
        close_failed = true;
    }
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
        recovery::forget(recovery::Note::kept_chunks, record_path);
    } else if (append_noted) {
        log_line(u"the chunks that followed the audio of " + record_path + u" stay in " +
                 audio::kept_chunks_path(record_path));
        tell_chunks_kept(kChunksWaiting, record_path);
    }
    append_noted = false;
    // A new recording that never received data leaves no empty file behind, nor
    // the bookmarks it made (a voice-activated pause), which the next recording
    // under the freed name would take for its own; a file recorded over or
    // appended to is the user's and stays whatever it holds.
    if (record_file_made && os::FileInfo(record_path).exists() && os::FileInfo(record_path).get_size() == 0) {
        remove_file(record_path);
        if (!record_marks_found) remove_file(make_bookmark_path(record_path));
    }
    record_file_made = false;
    // Closed whole, the file has nothing left to mend. A close that could not
    // write its end (a full card) may have left a part of a frame or a header
    // short of it: mended now, or else by the next start (before the lock goes).
    if (recording_noted && (finished || !os::FileInfo(noted_path).exists() ||
                            audio::mend_recording(noted_path, record_mark) != audio::Mend::failed))
        recovery::forget(recovery::Note::recording, noted_path);
    // An insert's recording whose close could not write its end has its part
    // frame or short header mended before the merge reads it, or keeps it as a
    // file of its own; one not mended now is mended by the next start.
    if (!insert_target.empty() && !finished) (void)audio::mend_recording(record_path, record_mark);
    recording_noted = false;
    noted_path.clear();
    record_mark = {};
    play_sound(kEndSound);
    if (!insert_target.empty()) merge_insert();
    recovery::unlock_file(recording_lock);
    stopping = false;
    return true;
}

void Document::update_recording_mark() {
    const bool insert = !insert_target.empty();
    if (!is_recording() || !record_chain || !record_chain->get_writer() ||
        (!recording_noted && !insert && !append_noted))
        return;
    // The first sync point goes in as soon as there is one: till then only the
    // inode tells the file, which a copy or a card's next mount changes.
    const double seconds = time_meter.get_seconds();
    if (record_mark.synced > 0 && seconds < marked_seconds + kMarkSeconds) return;
    const audio::SyncPoint synced = record_chain->get_writer()->get_synced();
    if (synced.bytes <= record_mark.synced) return;
    marked_seconds = seconds;
    record_mark.synced = synced.bytes;
    record_mark.synced_frames = synced.frames;
    record_mark.frames_from = synced.from;
    // The bytes the print reads reach the disk first: a power cut keeps them,
    // and the next start still knows the file by them.
    if (recording_lock >= 0) (void)::fdatasync(recording_lock);
    print_mark(recording_lock, noted_path, record_mark);
    (void)recovery::update_mark(insert         ? recovery::Note::insert
                                : append_noted ? recovery::Note::kept_chunks
                                               : recovery::Note::recording,
                                noted_path, record_mark);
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
    const std::u16string folder = os::get_folder_part(target);

    if (os::FileInfo(recorded).get_size() == 0) {
        log_line(u"nothing was recorded to insert into " + target);
        remove_file(recorded);
        remove_file(make_bookmark_path(recorded));
        recovery::forget(recovery::Note::insert, recorded);
        pending.file = target;
        return;
    }
    // Held until the merged file has replaced the target: another copy's
    // recording into the target meanwhile would be lost with the old file.
    int target_lock = recovery::lock_file(target);
    recovery::Release target_held{target_lock};

    std::u16string output;
    // Held while the merged file is written: a start of another copy meanwhile
    // leaves it alone, and one after a crash removes it.
    int output_lock = -1;
    recovery::Release output_held{output_lock};
    int position = insert_position;
    int recorded_length = 0;
    int recording_start = 0;
    int join = 0;
    // Builds output = target[0, P) + recording + target[P, end), with all the
    // target holds besides its audio kept where it was; an empty text when it
    // is complete.
    auto build = [&]() -> std::u16string {
        std::unique_ptr<audio::PlayChain> head = audio::open_play_chain_with_bookmarks(target, nullptr);
        std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain_with_bookmarks(recorded, nullptr);
        if (!head || !head->get_reader()) return u"the target cannot be read";
        if (!middle || !middle->get_reader()) return u"the recording cannot be read";
        audio::FileReader* t = head->get_reader();
        audio::FileReader* r = middle->get_reader();
        if (head->get_format_name() != middle->get_format_name() || t->get_channels() != r->get_channels() ||
            t->get_rate() != r->get_rate() || t->get_bits() != r->get_bits())
            return u"the target's format is no longer the recording's";
        if (target_lock < 0) return u"the target is in use by another recording, or is no regular file";
        // The same check as before the recording: the writer writes this layout.
        if (!open_record_chain_for_file(target, target, true, nullptr))
            return u"the target is no longer a file the writer can continue";
        output = claim_numbered_file(folder, kInsertPrefix, kInsertExtension, recovery::Note::merge);
        if (output.empty()) return u"no temporary file can be made";
        output_lock = recovery::lock_file(output);
        if (output_lock < 0) return u"the temporary file was taken meanwhile";
        const InsertMerge merged = merge_insert_files(*head, *middle, target, recorded, output, position);
        position = merged.split;
        recorded_length = merged.inserted;
        recording_start = merged.recording_start;
        join = position + recorded_length;
        return merged.error;
    };
    const std::u16string why = build();
    // The bookmarks moved with the audio wait beside the merged file and follow
    // it over the target's: a crash between the two leaves them to the next
    // start, which finds the target by the merged file's inode in the note.
    BookmarkList list;
    bool marks_beside = false;
    if (why.empty()) {
        list = BookmarkList(make_bookmark_path(target));
        list.splice(position, recorded_length, bookmarks_from(bookmarks, recording_start));
        list.add_and_play(position, kBookmarkName);
        list.add_and_play(join, kBookmarkName);
        marks_beside = recovery::update_mark(recovery::Note::merge, output, mark_file(output_lock)) &&
                       list.save(make_bookmark_path(output));
    }
    if (why.empty() && replace_file(output, target)) {
        // At once: a crash from here on keeps the recording once, in the target.
        remove_file(recorded);
        remove_file(make_bookmark_path(recorded));
        if (!marks_beside || !replace_file(make_bookmark_path(output), make_bookmark_path(target)))
            (void)save_bookmarks(list, target);
        recovery::forget(recovery::Note::merge, output);
        recovery::forget(recovery::Note::insert, recorded);
        pending.file = target;
        return;
    }
    if (marks_beside) remove_file(make_bookmark_path(output));
    log_line(u"the recording cannot be inserted into " + target + u": " +
             (why.empty() ? u"the merged file cannot replace it" : why));
    insert_failed = true;
    // A card without room for the merged file is the cause the user is told: the
    // room it still needed, beside what the output took before it failed.
    const int64_t needed = os::FileInfo(target).get_size() + os::FileInfo(recorded).get_size() -
                           (output_lock >= 0 ? os::FileInfo(output).get_size() : 0);
    insert_full = os::get_free_space(folder) < double(needed);
    if (insert_full) log_line(u"the card has no room for the merged file");
    // Unheld, the output was taken by the start of another copy, which removes it.
    if (output_lock >= 0) {
        remove_file(output);
        recovery::forget(recovery::Note::merge, output);
    }
    // The recording stays beside the target, under a name that plays.
    const std::u16string kept = make_unique_file_path(folder, kInsertPrefix, os::get_extension(target));
    if (!kept.empty() && os::FileInfo(recorded).rename(kept)) {
        if (os::FileInfo(make_bookmark_path(recorded)).exists())
            os::FileInfo(make_bookmark_path(recorded)).rename(make_bookmark_path(kept));
        recovery::forget(recovery::Note::insert, recorded);
        log_line(u"the recording is kept as " + kept);
        pending.file = kept;
    } else {
        // Noted still: the next start makes it a numbered recording.
        log_line(u"the recording is kept as " + recorded);
        pending.file = recorded;
    }
    kept_insert = pending.file;
}

// What a start's recovery tells, gathered: one message for every key.
struct Document::Told {
    std::vector<std::pair<const char16_t*, std::vector<std::u16string>>> files;
    void add(const char16_t* key, const std::u16string& path) {
        for (auto& [k, names] : files)
            if (std::u16string_view(k) == key) {
                names.push_back(path);
                return;
            }
        files.push_back({key, {path}});
    }
};

void Document::recover_leftovers() {
    Told told;
    for (const std::u16string& output : recovery::notes(recovery::Note::merge)) clear_merge_leftover(output);
    // Before the insert notes: a crash after one of their recordings was moved
    // to its new name left both notes.
    for (const std::u16string& name : recovery::notes(recovery::Note::kept_insert)) recover_kept_insert(name, told);
    for (const std::u16string& temp : recovery::notes(recovery::Note::insert)) recover_insert_leftover(temp, told);
    for (const std::u16string& path : recovery::notes(recovery::Note::kept_chunks))
        recover_append_leftover(path, told);
    // After the kept chunks: a file whose chunks went back has its sizes right.
    for (const std::u16string& path : recovery::notes(recovery::Note::recording)) {
        // A kill that cut the recording may have cut a save of its bookmarks.
        clear_abandoned_saves(path);
        recover_recording(path, told);
    }
    for (const auto& [key, names] : told.files) add_notice_of_files(key, names, kFilesMore, kChunksCaption);
}

void Document::recover_append_leftover(const std::u16string& path, Told& told) {
    const std::u16string kept_path = audio::kept_chunks_path(path);
    // Chunks kept beside a file that is missing or no regular file (moved
    // aside for a while) keep their note, and are told at every start: they
    // go back at a start that finds the file.
    if (os::FileInfo(kept_path).exists() &&
        (!os::FileInfo(path).exists() || !os::File(path, os::File::MODE_READ).is_ok())) {
        log_line(u"the file " + path + u" of an interrupted recording after it is missing or no regular file");
        told.add(kChunksWaiting, path);
        return;
    }
    NotedFile noted = find_noted_file(recovery::Note::kept_chunks, path,
                                      recovery::mark_of(recovery::Note::kept_chunks, path), Links::follow);
    recovery::Release release{noted.lock};
    // A file away with its kept file (an unmounted card or share) keeps its
    // note, and is told once. A file gone for good, or replaced, with nothing
    // kept beside it has nothing to take back: its note goes, untold.
    if (noted.found == Found::away && recovery::first_told_away(recovery::Note::kept_chunks, path))
        told.add(kChunksWaiting, path);
    // Another file put in its place: told at every start, as chunks that do not fit.
    if (noted.found == Found::other) told.add(kChunksUnfit, path);
    if (noted.found != Found::file) return;
    clear_abandoned_saves(path);
    const bool kept = os::FileInfo(kept_path).exists();
    const audio::KeptRestore restored = audio::restore_kept_chunks(path);
    if (restored == audio::KeptRestore::done) {
        if (kept) log_line(u"the recording after " + path + u" that a crash interrupted is whole again");
        recovery::forget(recovery::Note::kept_chunks, path);
        return;
    }
    log_line(u"the chunks kept beside " + path + u" cannot be put back" +
             (restored == audio::KeptRestore::unfit ? u" (they do not fit the file)" : u"") + u"; they stay in " +
             kept_path);
    // Chunks that cannot go back now (a read-only or full card) are told once;
    // chunks that do not fit the file, at every start until the user acts.
    if (restored == audio::KeptRestore::unfit)
        told.add(kChunksUnfit, path);
    else if (recovery::first_told_away(recovery::Note::kept_chunks, path))
        told.add(kChunksWaiting, path);
}

void Document::recover_recording(const std::u16string& path, Told& told) {
    // Chunks kept beside the file go back by their own note first.
    if (os::FileInfo(audio::kept_chunks_path(path)).exists()) return;
    NotedFile noted = find_noted_file(recovery::Note::recording, path,
                                      recovery::mark_of(recovery::Note::recording, path), Links::follow);
    recovery::Release release{noted.lock};
    // A new recording that a kill ended before its first audio (paused by
    // voice activation) leaves what its stop would have removed: its empty
    // file, and the bookmarks it made, untold. The bookmarks go first, and the
    // note last: a kill meanwhile leaves the rest to the next start, as does a
    // card that takes no writes now.
    const std::u16string made = recovery::about_of(recovery::Note::recording, path);
    struct stat st;
    if (noted.found == Found::file && (made == kMadeFile || made == kMadeFileAndMarks) &&
        ::fstat(noted.lock, &st) == 0 && st.st_size == 0) {
        log_line(u"the new recording " + noted.path + u" that a crash ended holds no audio and goes");
        if (made == kMadeFileAndMarks) remove_file(make_bookmark_path(noted.path));
        if (removed(noted.path)) recovery::forget(recovery::Note::recording, path);
        return;
    }
    // Noted still when away or when it cannot be mended now: a start that
    // finds it and can write it mends it. The user hears of it once.
    if ((noted.found == Found::away ||
         (noted.found == Found::file && mend_noted(path, noted.path, noted.lock) == audio::Mend::failed)) &&
        recovery::first_told_away(recovery::Note::recording, path))
        told.add(kRecordingWaiting, path);
}

void Document::recover_kept_insert(const std::u16string& name, Told& told) {
    NotedFile noted = find_noted_file(recovery::Note::kept_insert, name,
                                      recovery::mark_of(recovery::Note::kept_insert, name), Links::never);
    recovery::Release release{noted.lock};
    // Missing, or another file: the move never came, and the recording's own
    // note moves it again. Away: told once its folder is back.
    if (noted.found != Found::file) return;
    log_line(u"the interrupted insert recording is kept as " + name);
    told.add(kInsertKept, name);
    pending.file = name;
    recovery::forget(recovery::Note::kept_insert, name);
}

void Document::recover_insert_leftover(const std::u16string& temp, Told& told) {
    // A note changed by hand never touches a file that no Record Into names so.
    if (!is_insert_name(os::get_file_name(temp))) {
        log_line(u"the note of an insert recording names " + temp + u", which no insert recording is named");
        recovery::forget(recovery::Note::insert, temp);
        return;
    }
    const audio::RecordingMark mark = recovery::mark_of(recovery::Note::insert, temp);
    // A link of that name is none of ours: it is never followed.
    NotedFile noted = find_noted_file(recovery::Note::insert, temp, mark, Links::never);
    recovery::Release release{noted.lock};
    // What a save the crash cut short left beside the target (its bookmarks).
    if (noted.found != Found::away) clear_abandoned_saves(temp);
    if (noted.found == Found::away && recovery::first_told_away(recovery::Note::insert, temp))
        told.add(kInsertWaiting, temp);
    if (noted.found != Found::file) return;
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(temp, nullptr);
    if (!chain || !chain->get_reader() || chain->get_reader()->get_length() <= 0) {
        chain.reset();
        // Stopped before its first audio (the file empty, or a header alone,
        // whole or cut short, or with less than a block or frame after it):
        // nothing to keep, nothing to tell. Any other file holds no recording
        // of ours, and stays as it is.
        if (holds_nothing_recorded(temp)) {
            log_line(u"the interrupted insert recording " + temp + u" holds no audio and goes");
            // Noted still while it cannot go (a read-only card).
            if (!removed(temp)) return;
            remove_file(make_bookmark_path(temp));
        } else {
            log_line(u"the interrupted insert recording " + temp + u" holds no recording, and is left alone");
        }
        recovery::forget(recovery::Note::insert, temp);
        return;
    }
    const std::u16string extension = chain->get_format_name() == u"mp3" ? u"mp3" : u"wav";
    chain.reset();
    // Its header counts what was written by the last second before the crash.
    const audio::Mend mend = audio::mend_recording(temp, mark);
    if (mend == audio::Mend::other_file) {
        log_line(u"the interrupted insert recording " + temp + u" is not the file it wrote, and is left alone");
        recovery::forget(recovery::Note::insert, temp);
        return;
    }
    // It moves to the next free name in one rename that never replaces a file
    // (a recording another copy starts meanwhile keeps its name). The name is
    // noted first, with the file that goes there, so that a crash at any
    // moment leaves no empty file and never keeps the move from the user;
    // one that could not be mended now is noted to be, at a later start.
    audio::RecordingMark moved = mark_file(noted.lock);
    moved.synced = mark.synced;
    moved.synced_frames = mark.synced_frames;
    const bool mended = mend != audio::Mend::failed;
    std::u16string kept;
    for (int attempt = 0; attempt < 3 && kept.empty(); ++attempt) {
        const std::u16string name = make_unique_file_path(os::get_folder_part(temp), settings.prefix, extension);
        if (name.empty() || !recovery::note(recovery::Note::kept_insert, name, moved)) break;
        if (!mended) (void)recovery::note(recovery::Note::recording, name, moved);
        if (os::FileInfo(temp).rename(name)) {
            kept = name;
        } else {
            recovery::forget(recovery::Note::kept_insert, name);
            if (!mended) recovery::forget(recovery::Note::recording, name);
            if (!os::FileInfo(temp).exists()) break;
        }
    }
    if (kept.empty()) {
        // Told once, as a recording that cannot be mended now is: every start
        // on a read-only card would meet it again.
        log_line(u"the interrupted insert recording " + temp + u" cannot be renamed");
        if (recovery::first_told_away(recovery::Note::insert, temp)) told.add(kInsertWaiting, temp);
        return;
    }
    if (os::FileInfo(make_bookmark_path(temp)).exists())
        os::FileInfo(make_bookmark_path(temp)).rename(make_bookmark_path(kept));
    recovery::forget(recovery::Note::insert, temp);
    log_line(u"the interrupted insert recording is kept as " + kept);
    told.add(kInsertKept, kept);
    pending.file = kept;
    recovery::forget(recovery::Note::kept_insert, kept);
}
