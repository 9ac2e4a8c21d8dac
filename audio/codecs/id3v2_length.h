// The length that an MP3 file's ID3v2 tag tells in its TLEN frames (the
// audio's milliseconds, as lame writes whenever it writes the tag). Some
// decoders (sox among them) stop where that length ends, so when a recording
// changes the length of the audio the frames must tell the new one. The tag
// never changes its size: every byte after it keeps its place, and bookmarks
// are byte positions. A frame is rewritten in place, its digits padded with
// leading zeros to their old width; one whose new length needs more digits, or
// whose text is no plain number, is renamed to an experimental frame id
// ("XLEN") that readers pass over, so that nothing takes a wrong length from
// it. Tags of versions 2.3 and 2.4 are read; a tag or frame that is
// unsynchronised, compressed, encrypted, grouped or given a data length is
// left as it is, and so is a frame of more than 64 bytes (no length) and
// anything whose sizes do not fit the tag or the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace os {
class File;
}

namespace audio {

enum class TagLength {
    unchanged,  // no TLEN frame to change, or they told the length already
    updated,    // every TLEN frame tells the length now (or was renamed)
    failed,     // a write did not go in (the frames may tell the old length still)
};

// The length while a recording adds to the file: sox takes 0 for no length and
// finds the length from the audio itself, so a crash before the real length
// is written leaves no length that cuts the audio short.
constexpr int64_t kUnknownLength = 0;

// A TLEN frame that can be rewritten: its header's offset in the file and the size of its body.
struct Id3v2LengthFrame {
    int64_t at = 0;
    int size = 0;
};

// The TLEN frames of the ID3v2 tag that starts the open file, in the order of
// the tag; none when the file starts with no tag of version 2.3 or 2.4, or the
// tag is unsynchronised. The frames are walked by their sizes, each checked
// against the tag's, to the padding or the first bytes that are no frame.
// Any thread that owns the file.
[[nodiscard]] std::vector<Id3v2LengthFrame> find_id3v2_length_frames(os::File& file);

// Whether the ID3v2 tag that starts the open file has a TLEN frame and every
// one tells ms as it stands (kUnknownLength: the length a cut recording left).
// Any thread that owns the file.
[[nodiscard]] bool id3v2_tells_length(os::File& file, int64_t ms);

// Makes every TLEN frame of the ID3v2 tag that starts the open file tell ms
// milliseconds (see above); nothing else of the file changes. A file with no
// such tag, another kind of file, or a negative ms (no length known) is left
// alone (unchanged). Any thread that owns the file.
[[nodiscard]] TagLength set_id3v2_length(os::File& file, int64_t ms);

// How the frames of an MP3 file are known: as its Info / Xing or VBRI frame
// counts them (when the reader believes the count; else counted), or counted
// one by one (the whole file read).
enum class FrameCount { told, counted };

// The milliseconds that `frames` frames of `samples` samples at `rate` play,
// rounded up: the length a decoder gives that ignores encoder delay and padding.
constexpr int64_t mp3_frames_milliseconds(int64_t frames, int samples, int rate) {
    return (frames * samples * 1000 + rate - 1) / rate;
}

// The milliseconds of audio in the MP3 file at path, rounded up: its frames
// times the samples of a frame over the rate, the length a decoder gives that
// ignores encoder delay and padding; -1 when no MP3 reader opens the file.
// Any thread.
[[nodiscard]] int64_t mp3_audio_milliseconds(std::u16string_view path, FrameCount count = FrameCount::told);

// Brings the TLEN frames of the MP3 file at path up to its audio, its frames
// counted (an Info frame that a crash left may count more), for a file that a
// crash left with kUnknownLength (or the length of an earlier state). Leaves
// alone a file that is missing, read-only or not regular, that no MP3 reader
// opens, or that has no TLEN frame in an ID3v2 tag at its start (unchanged
// then). May be called on any file, at any time no writer writes it. Any thread.
[[nodiscard]] TagLength update_id3v2_length(std::u16string_view path);

}  // namespace audio
