#include "audio/codecs/recording_mend.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/id3v2_length.h"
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
// Frames after bytes that are no frame inside the stream are moved over them
// only when no more than this follows the first such byte (a write-out is far less).
constexpr int64_t kMostMovedBytes = 1 << 20;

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

// Where a frame agrees with a following one (or the start of one cut off by the
// end), or with an ID3v1 tag after it: not a false sync inside bytes that are
// no frame, nor a frame cut short whose place the tag or later bytes took.
bool confirmed(Window& w, int64_t next, int64_t end, const MPEGAudioHeader& first) {
    MPEGAudioHeader h;
    const uint8_t* b = next + 4 <= end ? w.get(next, 4) : nullptr;
    return next + 4 > end || (b && parse_mpeg_audio_header(b, h) && same_stream(h, first)) ||
           (next + kTagBytes <= end && has_tag_at(w, next));
}

// What the walk through the frames found.
struct Stream {
    int64_t frames = 0;        // audio frames after the Info frame (or from the first, without one)
    int64_t end = 0;           // where the last whole frame ends
    std::vector<uint8_t> tag;  // an ID3v1 tag met among the frames
    // Where frames are first followed by bytes that are no frame (or a tag)
    // before more frames come; -1: nowhere. The runs of frames after it.
    int64_t gap = -1;
    std::vector<std::pair<int64_t, int64_t>> runs;
    // The starts of every stride-th audio frame after the Info frame.
    std::vector<int64_t> marks;
    int64_t stride = 1;
};

// Walks the frames from `from` to end, each confirmed by what follows it: where
// bytes that are no frame come (the part of a frame a write-out ended with, the
// start of a write a kill cut off), the walk goes on at the next such frame.
// An ID3v1 tag among them is passed over and kept: a write-out cut short leaves
// the file's tag there, after the frames before it.
Stream walk(Window& w, int64_t from, int64_t end, const MPEGAudioHeader& first) {
    Stream s;
    s.end = from;
    for (int64_t at = from; at < end;) {
        MPEGAudioHeader h;
        if (frame_at(w, at, end, first, h) && confirmed(w, at + h.frame_bytes, end, first)) {
            if (s.frames % s.stride == 0) s.marks.push_back(at);
            if (s.marks.size() > kMostMarks) {
                for (size_t i = 0; 2 * i < s.marks.size(); ++i) s.marks[i] = s.marks[2 * i];
                s.marks.resize((s.marks.size() + 1) / 2);
                s.stride *= 2;
            }
            if (at != s.end && s.gap < 0) s.gap = s.end;
            if (s.gap >= 0) {
                if (s.runs.empty() || s.runs.back().second != at) s.runs.push_back({at, at});
                s.runs.back().second = at + h.frame_bytes;
            }
            ++s.frames;
            at += h.frame_bytes;
            s.end = at;
            continue;
        }
        if (at + kTagBytes <= end && has_tag_at(w, at)) {
            const uint8_t* tag = w.get(at, kTagBytes);
            if (tag) s.tag.assign(tag, tag + kTagBytes);
            at += kTagBytes;
            continue;
        }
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

// What a look at an MP3 file found: its first frame, the frames walked and
// where its stream ends.
struct Look {
    MPEGAudioHeader first;
    int64_t first_at = -1;
    std::vector<uint8_t> info_frame;  // the first frame, when it is an Info frame
    MP3StreamInfo info;
    int64_t audio_end = 0;  // where the tags at the end start
    Stream stream;
    std::vector<uint8_t> ending;  // what is to end the file: its tags, or a tag met inside
};

// Looks at the file: false when it cannot be read; first_at -1 when it holds
// no MPEG audio stream.
bool look(os::File& file, Look& l) {
    const int64_t size = file.get_size();
    Window w(file, size);
    l = Look();
    l.first_at = first_frame(w, size, l.first);
    if (l.first_at < 0) return !w.failed;
    // The tags at the end stay there; the frames end before them.
    const int tail_bytes = int(std::min<int64_t>(size, 160));
    const uint8_t* tail = w.get(size - tail_bytes, tail_bytes);
    if (!tail) return false;
    int64_t trailing = trailing_tag_bytes(tail, tail_bytes, size);
    if (trailing > kMostTrailingBytes || l.first_at + l.first.frame_bytes > size - trailing) trailing = 0;
    l.audio_end = size - trailing;
    if (const uint8_t* b = w.get(l.first_at, l.first.frame_bytes)) l.info_frame.assign(b, b + l.first.frame_bytes);
    if (!l.info_frame.empty() && !parse_mp3_stream_info(l.info_frame.data(), l.first.frame_bytes, l.first, l.info))
        l.info_frame.clear();
    const int64_t from = l.info_frame.empty() ? l.first_at : l.first_at + l.first.frame_bytes;
    l.stream = walk(w, from, l.audio_end, l.first);
    if (trailing > 0) {
        const uint8_t* b = w.get(l.audio_end, int(trailing));
        if (!b) return false;
        l.ending.assign(b, b + trailing);
    } else {
        l.ending = l.stream.tag;
    }
    return !w.failed;
}

// Moves the frames that follow bytes inside the stream that are no frame (a
// write-out that a kill cut between its writes: the file's old tag and a part
// of a frame) down over them, then the file's end after them. A tag met among
// them goes to the end of the file first, where a mend cut short finds it;
// then one write, filled with zeros to the end, and the cut: a kill between
// leaves bytes that a mend takes for no frame. (A write that stops part way, at
// a power cut, may leave a few frames twice.)
bool close_gap(std::u16string_view path, os::File& file, const Look& l) {
    std::vector<uint8_t> bytes;
    for (const auto& [from, to] : l.stream.runs) {
        const size_t at = bytes.size();
        bytes.resize(at + size_t(to - from));
        if (!file.seek(from) || file.read(bytes.data() + at, int(to - from)) != int(to - from)) return false;
    }
    bytes.insert(bytes.end(), l.ending.begin(), l.ending.end());
    const int64_t end = l.stream.gap + int64_t(bytes.size());
    os::File out(path, os::File::MODE_READ_WRITE);
    int64_t size = out.get_size();
    if (l.audio_end == size && !l.ending.empty()) {
        const int n = int(l.ending.size());
        if (!out.seek(size) || out.write(l.ending.data(), n) != n) return false;
        size += n;
    }
    bytes.resize(size_t(size - l.stream.gap), 0);
    const int n = int(bytes.size());
    if (!out.seek(l.stream.gap) || out.write(bytes.data(), n) != n || !out.set_size(end)) return false;
    out.flush();
    return true;
}

Mend mend_mp3(std::u16string_view path, os::File& file) {
    if (file.get_size() == 0) return Mend::whole;
    Look l;
    if (!look(file, l)) return Mend::failed;
    // A stream with no frame that its next confirms, or one that more bytes
    // end than a write-out cut off leaves, is none a recording of ours left.
    if (l.first_at < 0 || l.stream.frames == 0 || l.audio_end - l.stream.end > kMostMovedBytes)
        return Mend::not_ours;
    bool moved = false;
    if (l.stream.gap >= 0 && file.get_size() - l.stream.gap <= kMostMovedBytes) {
        if (!close_gap(path, file, l)) return Mend::failed;
        moved = true;
        if (!look(file, l) || l.first_at < 0) return Mend::failed;
    }
    const Stream& s = l.stream;
    const bool cut = s.end < l.audio_end || (l.audio_end == file.get_size() && !l.ending.empty());
    const bool counts = !l.info_frame.empty() && current_info(l.info_frame, l.info, s, l.first_at);
    if (!cut && !counts) return moved ? Mend::mended : Mend::whole;
    // Opened for writing only now: a file that needs nothing may be read-only.
    os::File out(path, os::File::MODE_READ_WRITE);
    if (cut) {
        // The tag goes over what follows the last whole frame, then the rest is
        // cut off: a kill between leaves a file that this mend finishes.
        const int n = int(l.ending.size());
        if (!out.seek(s.end) || (n > 0 && out.write(l.ending.data(), n) != n) || !out.set_size(s.end + n))
            return Mend::failed;
    }
    if (counts) {
        const int n = int(l.info_frame.size());
        if (!out.seek(l.first_at) || out.write(l.info_frame.data(), n) != n) return Mend::failed;
    }
    out.flush();
    return Mend::mended;
}

}  // namespace

Mend mend_recording(std::u16string_view path, const RecordingMark& /*mark*/) {
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return Mend::failed;
    uint8_t head[4] = {};
    if (file.read(head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0) return mend_wav_header(path, file);
    const Mend mended = mend_mp3(path, file);
    if (mended == Mend::failed || mended == Mend::not_ours) return mended;
    // The length its ID3v2 tag tells was left unknown (or old) by the cut
    // recording: it is now the frames' time.
    switch (update_id3v2_length(path)) {
        case TagLength::failed:
            return Mend::failed;
        case TagLength::updated:
            return Mend::mended;
        case TagLength::unchanged:
            break;
    }
    return mended;
}

}  // namespace audio
