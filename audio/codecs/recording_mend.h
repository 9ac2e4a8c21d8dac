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

#include <string_view>

namespace audio {

enum class Mend {
    whole,     // the file already told what it holds: unchanged
    mended,    // the file now tells what it holds
    not_ours,  // no layout a recording of this program leaves: unchanged
    failed,    // the file could not be read or written (read-only, a full disk):
               // it is as it was, or part mended, and a later mend may succeed
};

// Mends the regular file at path (never blocking on anything else).
[[nodiscard]] Mend mend_recording(std::u16string_view path);

}  // namespace audio
