// Notes that outlive a crash: one registry value per file that a recording left
// in a state to be mended at the next start. A Record After notes the WAV file
// whose chunks it keeps beside it (kept_chunks_path) until they are back; every
// other recording into a file (a new one, Record Over, Record After) notes its
// file until it is closed whole, as its header or Info frame may count less or
// more than a kill leaves in it; a Record Into notes its temporary file until
// that file is merged or kept as a numbered sound file, and the merged file that
// ends it (written beside the target, then renamed over it) until it is renamed
// or removed; and the name a start moves a kept Record Into's recording to,
// until the user is told. Values are named by a hash of the path (value names
// ignore case, paths do not) and hold the path; each is removed only while it
// still names its own file, so one copy of the program never clears another's.
// Beside a note its mark may say what the recording knew of the file (where
// it began, what it had synced, which file it was: audio/codecs/recording_mend.h)
// and which copy of the program wrote the note (its process, boot and host),
// as a text in a value of the same name in the sub-key "Marks"; a note of an
// older version has none, or six numbers, and its mark reads as all 0 or those.
// There too, a note may say what else it is about (about_of).
// Interface thread; the registry file is shared by every copy.
#pragma once

#include <string>
#include <vector>

#include "audio/codecs/recording_mend.h"

namespace recovery {

enum class Note {
    kept_chunks,  // a WAV file whose chunks are (or are about to be) kept beside it
    insert,       // the temporary file of a Record Into
    merge,        // the merged file a Record Into's end writes before it replaces the target
    recording,    // a file a recording writes into, mended (audio/codecs/recording_mend.h)
    kept_insert,  // the name a start renames a Record Into's recording to, until it is told
};

// Writes the note with its mark (all 0: none) and what it is about (empty:
// nothing more). False (logged) when the note cannot be written.
[[nodiscard]] bool note(Note kind, const std::u16string& path, const audio::RecordingMark& mark = {},
                        const std::u16string& about = {});
// What the note of path says beside its mark: the target of a Record Into
// (insert), or whether a new recording made its file and the bookmarks beside
// it (recording); empty when nothing, or when no note names path.
std::u16string about_of(Note kind, const std::u16string& path);
// Replaces the mark of the note that names path; false when no note names it
// or the registry cannot be written.
bool update_mark(Note kind, const std::u16string& path, const audio::RecordingMark& mark);
// The mark of the note that names path; all 0 when there is none.
audio::RecordingMark mark_of(Note kind, const std::u16string& path);
// Which copy of the program wrote the note of path, as far as this one can tell.
enum class Writer {
    unknown,    // no note, or one of an older version, which does not say
    gone,       // a copy on this host that runs no more (or this copy)
    running,    // a copy on this host that still runs
    elsewhere,  // a copy on another host (a shared registry file)
};
Writer writer_of(Note kind, const std::u16string& path);
// Whether the copy that wrote the note of path may still write its file: it
// runs on this host, or on another, which this one cannot see.
bool another_copy_may_write(Note kind, const std::u16string& path);
// Removes the note of path, only while it still names path.
void forget(Note kind, const std::u16string& path);
// Whether a note of the kind names path.
bool is_noted(Note kind, const std::u16string& path);
// Every path noted, in the order of the registry file. The single values of
// older versions join them first.
std::vector<std::u16string> notes(Note kind);
// True the first time it is asked after the note was written: the user is told
// once, not at every start, that the file is away (an unmounted card).
bool first_told_away(Note kind, const std::u16string& path);

// An exclusive lock on the regular file at path, held while the descriptor
// returned stays open (across processes); -1 when the file does not open, is no
// regular file (a FIFO would block the open) or another process holds the lock.
// Where the file system takes no locks (an NFS mount without a lock service,
// some FUSE or network shares) the descriptor holds none, and a log line says so:
// only a lock that another holder keeps makes it -1 (and sets held), and
// unlocked is set when the descriptor holds no lock.
int lock_file(const std::u16string& path, bool* held = nullptr, bool* unlocked = nullptr);
// Test seam: while not 0, every lock taken here fails with this error number,
// as flock does (ENOLCK or EOPNOTSUPP where no locks are taken, EWOULDBLOCK
// where another holder keeps it). Any thread.
void inject_lock_error(int error);
void unlock_file(int& fd);
struct Release {
    int& fd;
    ~Release() { unlock_file(fd); }
};
// True when the file exists and its lock cannot be had: a recording of some
// copy of the program holds it (a Record After locks its file before its note
// is written), or it is no regular file; false for a missing file.
bool held_by_recording(const std::u16string& path);
// True when a recording of some copy of the program holds the regular file at
// path, or a regular file anywhere under the folder at path (links are not
// followed). Unlike held_by_recording, an entry that does not open or is no
// regular file is not held: only a lock that another holder keeps counts.
bool recorded_into(const std::u16string& path);

// After the explorer deleted, moved, renamed or copied path (a file or a folder,
// which may no longer exist): the notes of kept chunks follow what is on disk.
// A WAV file at or under path with its kept file beside it is noted; a note at
// or under path whose kept file is gone, and whose file no recording holds, is
// removed.
void follow_kept_chunks(const std::u16string& path);

}  // namespace recovery
