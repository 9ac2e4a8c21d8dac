// Mends a recording that a kill or a power cut interrupted, from what its file
// holds. A WAV file of the encodings this program records (PCM, Microsoft ADPCM,
// GSM 06.10) gets a header whose sizes and fact count count every whole frame or
// block on disk, a part of one cut off its end. An MP3 file loses a frame cut
// short at its end, keeps its ID3v1 tag last (a write cut short may have left
// the tag only inside the file) and has its Info / Xing / VBRI frame count the
// frames and bytes it holds, with a seek table made from where its frames lie.
// A file that shows no such marks is not changed, nor one of any other layout:
// chunks that follow a WAV file's counted audio are another program's, not audio.
// The mend is done again from the start when a kill cuts it short. Any thread;
// the caller keeps writers off the file meanwhile.
#pragma once

#include <cstdint>
#include <string_view>

namespace audio {

enum class Mend {
    whole,       // the file already told what it holds: unchanged
    mended,      // the file now tells what it holds
    not_ours,    // no layout a recording of this program leaves: unchanged
    other_file,  // not the file the recording wrote (replaced, past what a
                 // WAV header counts): unchanged, and nothing to mend later
    failed,      // the file could not be read or written (read-only, a full disk):
                 // it is as it was, or part mended, and a later mend may succeed
};

// What a recording's note knows of it; a field of 0 is unknown (a note of an
// older version), and the mend then takes the whole file for the recording's.
struct RecordingMark {
    // The file's size when the recording began: every byte before it is the
    // user's and keeps its place (but an ID3v1 tag that ended there, which the
    // writer moves after its audio).
    int64_t start = 0;
    // Where the recording's first audio went: the end of the file's audio
    // (before its ID3v1 tag) for a Record After, 0 for a new recording.
    int64_t audio_end = 0;
    // A point the recording had surely reached on disk, at the end of a whole
    // frame or block, and the audio frames (after an Info frame) before it:
    // the mend reads on from there.
    int64_t synced = 0;
    int64_t synced_frames = 0;
    // The file the recording wrote (st_dev, st_ino): a first look only, as a
    // copy, a restore or a card's next mount gives the same bytes another inode.
    uint64_t device = 0;
    uint64_t inode = 0;
    // Where the count of synced_frames begins: 0 for the stream's first audio
    // frame; else the frames from this byte on (a Record After on an MP3 file
    // whose old frames no Info frame counts).
    int64_t frames_from = 0;
    // What tells the recording's bytes from any other file's without reading
    // it whole: a hash of the numbers above and of the bytes from
    // print_before to audio_end (the user's last bytes before the recording)
    // and from print_synced to synced (the last whole frames or blocks before
    // the sync point), none of them bytes a header update rewrites. No print
    // when neither range holds a byte (a note of an older version, or a new
    // recording before its first sync point).
    int64_t print_before = 0;
    int64_t print_synced = 0;
    uint64_t print = 0;
};

// Sets the print of the mark from the file at path as it is now; with no
// byte to print (a file whose audio start cannot be found, a range empty) the
// mark is left without one. False when the file cannot be read.
bool print_recording(std::u16string_view path, RecordingMark& mark);

// Whether the file at path is the one the mark saw: with a print, when its
// bytes match it (whatever its inode); without one, when its device and inode
// are the mark's (any file for a mark that says neither). Reads at most a few
// kilobytes.
[[nodiscard]] bool is_recording_file(std::u16string_view path, const RecordingMark& mark);

// Mends the regular file at path (never blocking on anything else). Never
// throws: whatever fails leaves the file as it was (or part mended, to be
// finished by a later mend) and answers `failed`.
[[nodiscard]] Mend mend_recording(std::u16string_view path, const RecordingMark& mark = {});

}  // namespace audio
