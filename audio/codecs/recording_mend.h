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
    // The file the recording wrote (st_dev, st_ino).
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Mends the regular file at path (never blocking on anything else). Never
// throws: whatever fails leaves the file as it was (or part mended, to be
// finished by a later mend) and answers `failed`.
[[nodiscard]] Mend mend_recording(std::u16string_view path, const RecordingMark& mark = {});

}  // namespace audio
