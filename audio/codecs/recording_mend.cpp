#include "audio/codecs/recording_mend.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "base/file.h"

namespace audio {

namespace {

constexpr int kTagBytes = 128;  // an ID3v1 tag
// Tags at the end larger than this (an APEv2 block with a picture) are left
// where they are rather than moved.
constexpr int64_t kMostTrailingBytes = 1 << 16;
// Frame starts kept for the seek table: past this many, every other one goes.
constexpr size_t kMostMarks = 1 << 16;

// Sequential reads of a file through a window: the n bytes at a position, or
// null when they run past the end of the file or cannot be read.
class Window {
  public:
    Window(os::File& file, int64_t size) : file(file), size(size), buffer(kBytes) {}

    const uint8_t* get(int64_t at, int n) {
        if (at < 0 || n > kBytes || at + n > size) return nullptr;
        if (at < start || at + n > start + fill) {
            start = at;
            fill = int(std::min<int64_t>(kBytes, size - at));
            if (!file.seek(at) || file.read(buffer.data(), fill) != fill) {
                fill = 0;
                failed = true;
                return nullptr;
            }
        }
        return buffer.data() + (at - start);
    }

    bool failed = false;

  private:
    static constexpr int kBytes = 1 << 18;
    os::File& file;
    int64_t size;
    std::vector<uint8_t> buffer;
    int64_t start = 0;
    int fill = 0;
};

bool same_stream(const MPEGAudioHeader& a, const MPEGAudioHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.samples == b.samples &&
           a.channels == b.channels;
}

bool has_tag_at(Window& w, int64_t at) {
    const uint8_t* b = w.get(at, 3);
    return b && std::memcmp(b, "TAG", 3) == 0;
}

// A frame of the stream at a position, within end.
bool frame_at(Window& w, int64_t at, int64_t end, const MPEGAudioHeader& first, MPEGAudioHeader& h) {
    const uint8_t* b = at + 4 <= end ? w.get(at, 4) : nullptr;
    return b && parse_mpeg_audio_header(b, h) && same_stream(h, first) && at + h.frame_bytes <= end;
}

// Where a frame agrees with a following one, or with the end of the frames or
// an ID3v1 tag after it: not a false sync inside bytes that are no frame.
bool confirmed(Window& w, int64_t next, int64_t end, const MPEGAudioHeader& first) {
    MPEGAudioHeader h;
    const uint8_t* b = next + 4 <= end ? w.get(next, 4) : nullptr;
    return next == end || (b && parse_mpeg_audio_header(b, h) && same_stream(h, first)) ||
           (next + kTagBytes <= end && has_tag_at(w, next));
}

// What the walk through the frames found.
struct Stream {
    int64_t frames = 0;        // audio frames after the Info frame (or from the first, without one)
    int64_t end = 0;           // where the last whole frame ends
    std::vector<uint8_t> tag;  // an ID3v1 tag met at a frame's end inside the file
    // The starts of every stride-th audio frame after the Info frame.
    std::vector<int64_t> marks;
    int64_t stride = 1;
};

// Walks the frames from `from` to end: frames follow one another, and where
// bytes that are no frame come (the start of a write a kill cut off), the walk
// goes on at the next frame that the one after it confirms. An ID3v1 tag right
// after a frame is passed over and kept: a write-out cut short leaves the
// file's tag there.
Stream walk(Window& w, int64_t from, int64_t end, const MPEGAudioHeader& first) {
    Stream s;
    s.end = from;
    bool in_step = true;
    for (int64_t at = from; at < end;) {
        MPEGAudioHeader h;
        if (frame_at(w, at, end, first, h) && (in_step || confirmed(w, at + h.frame_bytes, end, first))) {
            if (s.frames % s.stride == 0) s.marks.push_back(at);
            if (s.marks.size() > kMostMarks) {
                for (size_t i = 0; 2 * i < s.marks.size(); ++i) s.marks[i] = s.marks[2 * i];
                s.marks.resize((s.marks.size() + 1) / 2);
                s.stride *= 2;
            }
            ++s.frames;
            at += h.frame_bytes;
            s.end = at;
            in_step = true;
            continue;
        }
        if (in_step && at + kTagBytes <= end && has_tag_at(w, at)) {
            const uint8_t* tag = w.get(at, kTagBytes);
            if (tag) s.tag.assign(tag, tag + kTagBytes);
            at += kTagBytes;
            continue;
        }
        in_step = false;
        ++at;
    }
    return s;
}

// The first frame as the MP3 reader finds it: after an ID3v2 tag, a frame
// header that a header of the same stream follows where the frame ends.
int64_t first_frame(Window& w, int64_t size, MPEGAudioHeader& first) {
    int64_t at = 0;
    if (const uint8_t* b = w.get(0, 10)) {
        const int64_t tag = id3v2_tag_bytes(b);
        if (tag > 0 && tag <= size) at = tag;
    }
    for (; at + 4 <= size; ++at) {
        const uint8_t* b = w.get(at, 4);
        MPEGAudioHeader h, next;
        if (!b || !parse_mpeg_audio_header(b, h)) continue;
        const uint8_t* n = w.get(at + h.frame_bytes, 4);
        if (n && parse_mpeg_audio_header(n, next) && same_stream(h, next)) {
            first = h;
            return at;
        }
    }
    return -1;
}

// The Info frame at `at` brought up to the stream walked; false when it
// already tells it (or tells nothing to keep current).
bool current_info(std::vector<uint8_t>& frame, const MP3StreamInfo& info, const Stream& s, int64_t at) {
    const int64_t bytes = s.end - at;
    const bool frames_right = info.frames_at < 0 || info.frames == s.frames;
    const bool bytes_right = info.bytes_at < 0 || info.bytes == bytes;
    if ((frames_right && bytes_right) || bytes <= 0) return false;
    // Entry i: where the frame at i percent of the time starts, in 256ths of the stream.
    uint8_t table[100];
    int last = 0;
    for (int i = 0; i < 100; ++i) {
        const int64_t k = std::min<int64_t>(i * s.frames / 100 / s.stride, int64_t(s.marks.size()) - 1);
        const int64_t offset = k >= 0 ? s.marks[size_t(k)] - at : 0;
        last = std::clamp(int(double(offset) / double(bytes) * 256), last, 255);
        table[i] = uint8_t(last);
    }
    rewrite_mp3_stream_info(frame.data(), info, s.frames, bytes, table);
    return true;
}

Mend mend_mp3(std::u16string_view path, os::File& file) {
    const int64_t size = file.get_size();
    if (size <= 0) return size == 0 ? Mend::whole : Mend::failed;
    Window w(file, size);
    MPEGAudioHeader first;
    const int64_t first_at = first_frame(w, size, first);
    if (first_at < 0) return w.failed ? Mend::failed : Mend::not_ours;
    // The tags at the end stay there; the frames end before them.
    const int tail_bytes = int(std::min<int64_t>(size, 160));
    const uint8_t* tail = w.get(size - tail_bytes, tail_bytes);
    if (!tail) return Mend::failed;
    int64_t trailing = trailing_tag_bytes(tail, tail_bytes, size);
    if (trailing > kMostTrailingBytes || first_at + first.frame_bytes > size - trailing) trailing = 0;
    const int64_t audio_end = size - trailing;

    std::vector<uint8_t> info_frame;
    if (const uint8_t* b = w.get(first_at, first.frame_bytes)) info_frame.assign(b, b + first.frame_bytes);
    MP3StreamInfo info;
    const bool has_info =
        !info_frame.empty() && parse_mp3_stream_info(info_frame.data(), first.frame_bytes, first, info);
    const int64_t from = has_info ? first_at + first.frame_bytes : first_at;
    const Stream s = walk(w, from, audio_end, first);
    if (w.failed) return Mend::failed;

    // The file's end: its frames, then the tags that were last, or else the
    // tag that a cut write left after a frame inside it.
    std::vector<uint8_t> ending;
    if (trailing > 0) {
        const uint8_t* b = w.get(audio_end, int(trailing));
        if (!b) return Mend::failed;
        ending.assign(b, b + trailing);
    } else {
        ending = s.tag;
    }
    const bool cut = s.end < audio_end || (trailing == 0 && !ending.empty());
    const bool counts = has_info && current_info(info_frame, info, s, first_at);
    if (!cut && !counts) return Mend::whole;
    // Opened for writing only now: a file that needs nothing may be read-only.
    os::File out(path, os::File::MODE_READ_WRITE);
    if (cut) {
        // The tag goes over what follows the last whole frame, then the rest is
        // cut off: a kill between leaves a file that this mend finishes.
        const int n = int(ending.size());
        if (!out.seek(s.end) || (n > 0 && out.write(ending.data(), n) != n) || !out.set_size(s.end + n))
            return Mend::failed;
    }
    if (counts) {
        const int n = int(info_frame.size());
        if (!out.seek(first_at) || out.write(info_frame.data(), n) != n) return Mend::failed;
    }
    out.flush();
    return Mend::mended;
}

}  // namespace

Mend mend_recording(std::u16string_view path) {
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return Mend::failed;
    uint8_t head[4] = {};
    if (file.read(head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0) return mend_wav_header(path, file);
    return mend_mp3(path, file);
}

}  // namespace audio
