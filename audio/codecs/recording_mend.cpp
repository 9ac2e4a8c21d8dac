#include "audio/codecs/recording_mend.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/id3v2_length.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "base/file.h"
#include "base/hash.h"
#include "base/byte_order.h"

namespace audio {

namespace {

constexpr int kTagBytes = 128;  // an ID3v1 tag
// Frame starts kept for the seek table: past this many, every other one goes.
constexpr size_t kMostMarks = 1 << 16;
// Frames after bytes that are no frame inside the stream are moved over them
// only when no more than this follows the first such byte (a write-out is far less).
constexpr int64_t kMostMovedBytes = 1 << 20;
// Rounds of a mend: a write-out a kill cut needs one and a look that finds
// nothing more to do.
constexpr int kMostRounds = 8;
// Bytes of each range a recording's print covers.
constexpr int64_t kPrintBytes = 4096;
// The most bytes after a place that the walk's choice there reads: the
// largest frame (2881 bytes, Layer II at 160 kbit/s and 8000 Hz), then an
// ID3v1 tag or a block's header after it.
constexpr int64_t kMostLookedAhead = 4096;

// Sequential reads of a file through a window: the n bytes at a position, or
// null when they run past the end of the file or cannot be read.
class Window {
  public:
    Window(os::File& file, int64_t size) : file(file), size(size), buffer(kBytes) {}

    const uint8_t* get(int64_t at, int n) {
        if (at < 0 || n > kBytes || at + n > size) return nullptr;
        if (at < start || at + n > start + fill) {
            // From a little before: the walk looks back over a frame or a tag
            // after it looked ahead, and so reads each byte once.
            start = std::max<int64_t>({0, at - kBehind, at + n - kBytes});
            fill = int(std::min<int64_t>(kBytes, size - start));
            if (!file.seek(start) || file.read(buffer.data(), fill) != fill) {
                fill = 0;
                failed = true;
                return nullptr;
            }
        }
        return buffer.data() + (at - start);
    }

    int64_t file_size() const { return size; }

    bool holds(int64_t at, const char* text, int n) {
        const uint8_t* b = get(at, n);
        return b && std::memcmp(b, text, size_t(n)) == 0;
    }

    bool failed = false;

  private:
    static constexpr int kBytes = 1 << 18;
    static constexpr int kBehind = 1 << 12;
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

// An ID3v1 tag at `at`, told from the "TAG" in an APE block's "APETAGEX" by
// the bytes around it.
bool has_tag_at(Window& w, int64_t at) {
    const int64_t from = std::max<int64_t>(at - 3, 0);
    for (const int64_t to : {at + 5, at + 3}) {
        if (const uint8_t* b = w.get(from, int(to - from))) return starts_id3v1_tag(b, to - from, at - from);
    }
    return false;
}

// The bytes of an ID3v2 tag (of version 2.2 to 2.4, no unknown flags) that
// starts at `at`, as `cat` leaves one between two files; 0 when none does.
int64_t id3v2_tag_at(Window& w, int64_t at) {
    const uint8_t* b = w.get(at, 10);
    return b && b[3] >= 2 && b[3] <= 4 && (b[5] & 0x0F) == 0 ? id3v2_tag_bytes(b) : 0;
}

// A block of other programs' tags that starts at `at` (an APEv2 block with a
// header, an ID3v2 tag) or ends there (the footer of an APE block without one,
// the end of a Lyrics3v2 block): it is the user's and never moved or cut.
bool tag_block_at(Window& w, int64_t at, int64_t size, TagBlock& block) {
    const uint8_t* b = w.get(at, 1);
    if (!b) return false;
    if (b[0] == 'A') {
        const uint8_t* ape = w.get(at, 32);
        return ape && ape_block_at(ape, at, size, block) && block.start <= at;
    }
    if (b[0] == 'I') {
        const int64_t bytes = id3v2_tag_at(w, at);
        if (bytes <= 10 || at + bytes > size) return false;
        block = {at, at + bytes};
        return true;
    }
    // At the "LYRICS200" that ends a Lyrics3 block: the walk comes to it
    // byte by byte through the block's text, since no frame or tag it takes
    // may hold it.
    if (b[0] == 'L' && at >= 6) {
        const uint8_t* end = w.get(at - 6, 15);
        return end && lyrics3_block_ending_at(end, at - 6, block) && w.holds(block.start, "LYRICSBEGIN", 11);
    }
    return false;
}

// The blocks of other programs' tags that tag_block_at finds at the places
// from `from` to `to`, within a piece of the window.
std::vector<TagBlock> blocks_at(Window& w, int64_t from, int64_t to, int64_t size) {
    std::vector<TagBlock> blocks;
    // The bytes in which a text that tells a block can start at one of the places.
    const int n = int(std::min<int64_t>(to - from + 8, size - from));
    const uint8_t* b = n > 0 ? w.get(from, n) : nullptr;
    if (!b) return blocks;
    for (const char* text : {"APETAGEX", "LYRICS200", "ID3"}) {
        const size_t len = std::strlen(text);
        for (const uint8_t* p = b; (p = static_cast<const uint8_t*>(memmem(p, size_t(b + n - p), text, len)));
             ++p) {
            const int64_t found = from + (p - b);
            if (found >= to) break;
            TagBlock block;
            if (tag_block_at(w, found, size, block)) blocks.push_back(block);
            // The look may have moved the window, whatever it found.
            b = w.get(from, n);
            if (!b) return blocks;
            p = b + (found - from);
        }
    }
    return blocks;
}

// Whether a block of other programs' tags that the walk meets at its place
// (an APE header or footer, a Lyrics3 end, an ID3v2 header) starts within the
// n bytes after `at`: bytes that hold one are no frame and no ID3v1 tag,
// however they begin, and the walk must not step over it. Only a block the
// walk would take there counts, not its text alone: a user's ID3v1 tag may
// read "LYRICS by me".
bool hides_block(Window& w, int64_t at, int n) {
    return !blocks_at(w, at + 1, at + 1 + n, w.file_size()).empty();
}

// An ID3v1 tag at `at`, whole, that hides no block of other programs' tags.
bool whole_tag_at(Window& w, int64_t at, int64_t size) {
    return at >= 0 && at + kTagBytes <= size && has_tag_at(w, at) && !hides_block(w, at, kTagBytes - 1);
}

// The block grown over every other block that a header, footer or end inside
// it tells of (a damaged block's header and footer may disagree, an ID3v2 tag
// may start inside it): kept whole, none of their bytes is taken for a gap.
void take_in_overlaps(Window& w, int64_t size, TagBlock& block) {
    constexpr int kPiece = 1 << 16;
    for (int round = 0; round < 8; ++round) {
        bool grew = false;
        for (int64_t at = block.start + 1; at < block.end; at += kPiece) {
            for (const TagBlock& other : blocks_at(w, at, std::min(at + kPiece, block.end), size)) {
                if (other.end > block.end || other.start < block.start) {
                    block = {std::min(block.start, other.start), std::max(block.end, other.end)};
                    grew = true;
                }
            }
            if (w.failed) return;
        }
        if (!grew) return;
    }
}

// Whether a block of other programs' tags starts at `at`.
bool tag_block_starts(Window& w, int64_t at, int64_t size) {
    TagBlock block;
    return w.holds(at, "LYRICSBEGIN", 11) || (tag_block_at(w, at, size, block) && block.start == at);
}

// A frame of the stream at a position, within end.
bool frame_at(Window& w, int64_t at, int64_t end, const MPEGAudioHeader& first, MPEGAudioHeader& h) {
    const uint8_t* b = at + 4 <= end ? w.get(at, 4) : nullptr;
    return b && parse_mpeg_audio_header(b, h) && same_stream(h, first) && at + h.frame_bytes <= end;
}

// Where a frame agrees with a following one (or the start of one cut off by the
// end), or with an ID3v1 tag or a block of other tags after it: not a false
// sync inside bytes that are no frame, nor a frame cut short whose place the
// tag or later bytes took.
bool confirmed(Window& w, int64_t next, int64_t end, int64_t size, const MPEGAudioHeader& first) {
    MPEGAudioHeader h;
    const uint8_t* b = next + 4 <= end ? w.get(next, 4) : nullptr;
    return next + 4 > end || (b && parse_mpeg_audio_header(b, h) && same_stream(h, first)) ||
           (next + kTagBytes <= size && has_tag_at(w, next)) || tag_block_starts(w, next, size);
}

// Where the walk begins and what it may trust before that.
struct Start {
    int64_t from = 0;           // the walk's first byte
    int64_t frames_before = 0;  // audio frames before it
    int64_t kept = 0;           // every byte before this keeps its place; no frame runs across it
    int64_t fixed = 0;          // so does every byte before this, which told the first frame
    bool synced = false;        // from the mark's sync point, its frames counted as the mark counts them
};

// What the walk through the frames found.
struct Stream {
    int64_t frames = 0;  // audio frames after the Info frame (or from the first, without one)
    int64_t end = 0;     // where the last whole frame ends
    // Every byte before this keeps its place: the user's before the recording
    // began, and other programs' tag blocks found among the frames.
    int64_t kept = 0;
    std::vector<uint8_t> tag;  // an ID3v1 tag met among the frames after kept
    // Where frames are first followed by bytes that are no frame (or a tag)
    // before more frames come, after kept; -1: nowhere. The runs of frames after it.
    int64_t gap = -1;
    std::vector<std::pair<int64_t, int64_t>> runs;
    // The gap starts where the bytes that told the first frame end, after
    // bytes that are no frame: frames moved there could meet a false frame
    // begun before it, so none are.
    bool pinned = false;
    // The starts of every stride-th audio frame walked, the first of them
    // frame number marks_from.
    std::vector<int64_t> marks;
    int64_t stride = 1;
    int64_t marks_from = 0;

    int64_t fixed = 0;  // no byte before this moves either, but frames may run across it
    // Where the stream goes on: after its last frame, or the bytes kept.
    int64_t resume() const { return std::max({end, kept, fixed}); }
};

// Walks the frames from `from` to end (the file's size is size), each
// confirmed by what follows it: where bytes that are no frame come (the part of
// a frame a write-out ended with, the start of a write a kill cut off), the
// walk goes on at the next such frame. An ID3v1 tag among them is passed over
// and kept: a write-out cut short leaves the file's tag there, after the
// frames before it. Bytes before kept, and other programs' tag blocks, are
// counted through but never taken for a gap.
Stream walk(Window& w, int64_t from, int64_t end, int64_t size, const MPEGAudioHeader& first, const Start& start) {
    Stream s;
    s.end = from;
    s.kept = start.kept;
    s.fixed = start.fixed;
    const int64_t frames_before = start.frames_before;
    s.frames = s.marks_from = frames_before;
    for (int64_t at = from; at < end;) {
        MPEGAudioHeader h;
        // The recording's first frame starts where the kept bytes end: no
        // frame (nor tag) runs across that point, and one that ends there
        // ends the user's audio, whatever the recording left after it.
        if (frame_at(w, at, end, first, h) && !(at < s.kept && at + h.frame_bytes > s.kept) &&
            (at + h.frame_bytes == s.kept || confirmed(w, at + h.frame_bytes, end, size, first)) &&
            !hides_block(w, at, h.frame_bytes - 1)) {
            if ((s.frames - s.marks_from) % s.stride == 0) s.marks.push_back(at);
            if (s.marks.size() > kMostMarks) {
                for (size_t i = 0; 2 * i < s.marks.size(); ++i) s.marks[i] = s.marks[2 * i];
                s.marks.resize((s.marks.size() + 1) / 2);
                s.stride *= 2;
            }
            if (at > s.resume() && s.gap < 0) {
                s.gap = s.resume();
                s.pinned = s.fixed > std::max(s.end, s.kept);
            }
            if (s.gap >= 0) {
                if (s.runs.empty() || s.runs.back().second != at) s.runs.push_back({at, at});
                s.runs.back().second = at + h.frame_bytes;
            }
            ++s.frames;
            at += h.frame_bytes;
            s.end = at;
            continue;
        }
        TagBlock block;
        if (tag_block_at(w, at, size, block)) {
            take_in_overlaps(w, size, block);
            // Nothing before the block's end moves: frames after a gap before
            // it stay where they are.
            s.kept = std::max(s.kept, block.end);
            s.gap = -1;
            s.pinned = false;
            s.runs.clear();
            // A tag before the block stays where it is; but with a mark, one
            // among the recording's bytes is the file's own, which the writer
            // moves, and goes last.
            if (start.kept == 0) s.tag.clear();
            at = std::max(at + 1, block.end);
            continue;
        }
        if (!(at < s.kept && at + kTagBytes > s.kept) && whole_tag_at(w, at, size)) {
            const uint8_t* tag = w.get(at, kTagBytes);
            if (tag && at >= s.kept) s.tag.assign(tag, tag + kTagBytes);
            at += kTagBytes;
            continue;
        }
        ++at;
    }
    return s;
}

// The first frame as the MP3 reader finds it: after an ID3v2 tag, a frame
// header that a header of the same stream follows where the frame ends.
// looked_to: the end of the bytes the search looked at, which a mend must not
// change, or a later search could find another first frame.
int64_t first_frame(Window& w, int64_t size, MPEGAudioHeader& first, int64_t& looked_to) {
    int64_t at = 0;
    if (const uint8_t* b = w.get(0, 10)) {
        const int64_t tag = id3v2_tag_bytes(b);
        if (tag > 0 && tag <= size) at = tag;
    }
    for (; at + 4 <= size; ++at) {
        const uint8_t* b = w.get(at, 4);
        MPEGAudioHeader h, next;
        if (!b || !parse_mpeg_audio_header(b, h)) continue;
        looked_to = std::max(looked_to, std::min(size, at + h.frame_bytes + 4));
        const uint8_t* n = w.get(at + h.frame_bytes, 4);
        if (n && parse_mpeg_audio_header(n, next) && same_stream(h, next)) {
            first = h;
            return at;
        }
    }
    return -1;
}


// What a look at an MP3 file found: its first frame, the frames walked and
// where its stream ends.
struct Look {
    MPEGAudioHeader first;
    int64_t first_at = -1;
    std::vector<uint8_t> info_frame;  // the first frame, when it is an Info frame
    MP3StreamInfo info;
    int64_t audio_start = 0;  // the first audio frame (after the Info frame)
    int64_t audio_end = 0;    // where an ID3v1 tag that ends the file starts, or its size
    int64_t looked_to = 0;    // the end of the bytes that tell the first frame
    Start start;
    Stream stream;
    std::vector<uint8_t> ending;  // what is to end the file: its tag, or a tag met inside
    // The mark's sync point may be walked on from: its count of frames is
    // the one the file's Info frame and tag length need.
    bool sync_usable = true;
    // The mark's numbers fit the file: no more frames before its sync point
    // than its bytes hold at the stream's lowest bit rate.
    bool mark_fits = true;
};

// The bytes of the smallest frame of the first frame's kind: its header at
// the lowest bit rate.
int smallest_frame(Window& w, int64_t at) {
    const uint8_t* b = w.get(at, 4);
    MPEGAudioHeader small;
    if (!b) return 0;
    const uint8_t lowest[4] = {b[0], b[1], uint8_t((b[2] & 0x0D) | 0x10), b[3]};
    return parse_mpeg_audio_header(lowest, small) ? small.frame_bytes : 0;
}

// Where the ID3v1 tag that ended the file when the recording began was, or
// -1: the writer moves it, and writes its first frames over it.
int64_t users_tag_at(const RecordingMark& mark) {
    return mark.start > 0 && mark.start - mark.audio_end == kTagBytes ? mark.audio_end : -1;
}

// Where the walk begins: at the point the recording had surely synced, whose
// frames are trusted, when a frame (or the file's tag, or its end) starts
// there; else from the stream's first audio frame, with every byte the
// recording found in the file kept. kept: what the mend's first round kept,
// which a round that reads on from a frame it walked keeps too (-1: none yet).
Start start_of(Window& w, const Look& l, int64_t size, const RecordingMark& mark, int64_t kept) {
    Start s;
    s.from = l.audio_start;
    if (mark.start > 0) s.kept = users_tag_at(mark) >= 0 ? mark.audio_end : mark.start;
    s.fixed = std::min(l.looked_to, l.audio_end);
    MPEGAudioHeader h;
    if (l.sync_usable && mark.synced >= l.audio_start && mark.synced <= l.audio_end && mark.synced_frames >= 0 &&
        (mark.synced == l.audio_end || frame_at(w, mark.synced, size, l.first, h) ||
         (mark.synced + kTagBytes <= size && has_tag_at(w, mark.synced)))) {
        s.from = mark.synced;
        s.frames_before = mark.synced_frames;
        s.synced = true;
        s.kept = std::max(s.kept, mark.synced);
    }
    if (kept >= 0) s.kept = kept;
    return s;
}

// Looks at the file: false when it cannot be read; first_at -1 when it holds
// no MPEG audio stream. kept: as start_of takes it.
bool look(os::File& file, int64_t size, const RecordingMark& mark, int64_t kept, Look& l) {
    Window w(file, size);
    l = Look();
    l.first_at = first_frame(w, size, l.first, l.looked_to);
    if (l.first_at < 0) return !w.failed;
    // An ID3v1 tag last stays last (but one whose bytes end another
    // program's block is that block's); other tags are found among the frames.
    l.audio_end = whole_tag_at(w, size - kTagBytes, size) ? size - kTagBytes : size;
    if (l.first_at + l.first.frame_bytes > l.audio_end) l.audio_end = size;
    if (const uint8_t* b = w.get(l.first_at, l.first.frame_bytes)) l.info_frame.assign(b, b + l.first.frame_bytes);
    if (!l.info_frame.empty() && !parse_mp3_stream_info(l.info_frame.data(), l.first.frame_bytes, l.first, l.info))
        l.info_frame.clear();
    l.audio_start = l.info_frame.empty() ? l.first_at : l.first_at + l.first.frame_bytes;
    if (mark.synced > 0) {
        const int64_t from = std::max(l.audio_start, mark.frames_from);
        const int smallest = smallest_frame(w, l.first_at);
        l.mark_fits = smallest > 0 && mark.frames_from <= mark.synced &&
                      mark.synced_frames <= std::max<int64_t>(mark.synced - from, 0) / smallest + 1;
        // A count from the recording's start alone counts no old frames: it
        // serves a file that tells no count nor length, else every frame is walked.
        l.sync_usable = l.mark_fits && (mark.frames_from == 0 || (l.info_frame.empty() &&
                                                                   find_id3v2_length_frames(file).empty()));
    }
    l.start = start_of(w, l, size, mark, kept);
    l.stream = walk(w, l.start.from, l.audio_end, size, l.first, l.start);
    // What is to end the file: the tag that ends it, else a tag the walk
    // met, else the user's tag, known by its place where the walk began
    // after it (at a sync point, or at a first frame after it).
    const int64_t users_tag = users_tag_at(mark);
    int64_t ending_at = -1;
    if (l.audio_end < size)
        ending_at = l.audio_end;
    else if (l.stream.tag.empty() && users_tag >= 0 && users_tag < l.start.from && whole_tag_at(w, users_tag, size))
        ending_at = users_tag;
    l.ending = l.stream.tag;
    if (ending_at >= 0) {
        const uint8_t* b = w.get(ending_at, kTagBytes);
        if (!b) return false;
        l.ending.assign(b, b + kTagBytes);
    }
    return !w.failed;
}

// The Info frame brought up to the stream walked; false when it already
// tells it (or tells nothing to keep current). Only ahead: a count that is
// wrong only when it counts more than the file holds (a write-out the kill
// cut before its frames went in).
bool current_info(Look& l, bool only_ahead) {
    const Stream& s = l.stream;
    const MP3StreamInfo& info = l.info;
    const int64_t bytes = s.end - l.first_at;
    const bool frames_right = info.frames_at < 0 || info.frames == s.frames || (only_ahead && info.frames < s.frames);
    const bool bytes_right = info.bytes_at < 0 || info.bytes == bytes || (only_ahead && info.bytes < bytes);
    if ((frames_right && bytes_right) || bytes <= 0 || l.info_frame.empty()) return false;
    // Entry i: where the frame at i percent of the time starts, in 256ths of
    // the stream. Frames before the walk's start are taken at an even rate.
    uint8_t table[100];
    int last = 0;
    for (int i = 0; i < 100; ++i) {
        const int64_t n = i * s.frames / 100;
        double offset;
        if (n < s.marks_from || s.marks.empty()) {
            const int64_t span_end = s.marks.empty() ? s.end : l.start.from;
            const int64_t span_frames = s.marks.empty() ? s.frames : s.marks_from;
            offset = double(l.audio_start - l.first_at) +
                     (span_frames > 0 ? double(span_end - l.audio_start) * double(n) / double(span_frames) : 0.0);
        } else {
            const int64_t k = std::min<int64_t>((n - s.marks_from) / s.stride, int64_t(s.marks.size()) - 1);
            offset = double(s.marks[size_t(k)] - l.first_at);
        }
        last = std::clamp(int(offset / double(bytes) * 256), last, 255);
        table[i] = uint8_t(last);
    }
    rewrite_mp3_stream_info(l.info_frame.data(), info, s.frames, bytes, table);
    return true;
}

// Moves the frames that follow bytes inside the stream that are no frame (a
// write-out that a kill cut between its writes: the file's old tag and a part
// of a frame) down over them, then the file's end after them. A tag met among
// them goes to the end of the file first, where a mend cut short finds it;
// then one write, filled with zeros to the end, and the cut: a kill between
// leaves bytes that a mend takes for no frame. (A write that stops part way, at
// a power cut, may leave a few frames twice.)
bool close_gap(os::File& file, os::File& out, int64_t size, const Look& l) {
    const Stream& s = l.stream;
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(size - s.gap) + l.ending.size());
    for (const auto& [from, to] : s.runs) {
        const size_t at = bytes.size();
        bytes.resize(at + size_t(to - from));
        if (!file.seek(from) || file.read(bytes.data() + at, int(to - from)) != int(to - from)) return false;
    }
    bytes.insert(bytes.end(), l.ending.begin(), l.ending.end());
    const int64_t end = s.gap + int64_t(bytes.size());
    int64_t now = size;
    if (l.audio_end == size && !l.ending.empty()) {
        const int n = int(l.ending.size());
        if (!out.seek(size) || out.write(l.ending.data(), n) != n) return false;
        now += n;
    }
    if (now - s.gap < int64_t(bytes.size())) return false;
    bytes.resize(size_t(now - s.gap), 0);
    const int n = int(bytes.size());
    if (!out.seek(s.gap) || out.write(bytes.data(), n) != n || !out.set_size(end)) return false;
    return true;
}

// Opens the file read for writing when that is first needed: the same file
// (never one put in its place since), or null.
class Writable {
  public:
    explicit Writable(os::File& file) : file(file) {}
    os::File* get() {
        if (!out) out = file.reopen(os::File::MODE_READ_WRITE);
        return out && out->is_ok() ? out.get() : nullptr;
    }
    // True when nothing was written or it reached the disk.
    [[nodiscard]] bool flush() { return !out || (out->is_ok() && out->flush()); }

  private:
    os::File& file;
    std::unique_ptr<os::File> out;
};

// Makes the length the tag tells follow the frames the mend leaves: it
// changes only with the audio, or where a recording left it unknown. False
// when a write failed.
bool set_length(os::File& file, Writable& out, const Look& l, bool audio_changed, bool& set) {
    if (l.first.rate <= 0) return true;
    const int64_t ms = mp3_frames_milliseconds(l.stream.frames, l.first.samples, l.first.rate);
    if (audio_changed ? id3v2_tells_length(file, ms) : !id3v2_tells_length(file, kUnknownLength)) return true;
    os::File* o = out.get();
    const TagLength told = o ? set_id3v2_length(*o, ms) : TagLength::failed;
    set = set || told == TagLength::updated;
    return told != TagLength::failed;
}

Mend mend_mp3(os::File& file, int64_t size, const RecordingMark& mark) {
    if (size == 0) return Mend::whole;
    // A recording that wrote no byte left the file's audio as it was: only a
    // count or a length that its first write-out set ahead is put back.
    const bool untouched = mark.start > 0 && size == mark.start;
    Writable out(file);
    bool changed = false;
    // A round after one that changed the file reads on from a frame that
    // round walked, so the file is read once: one far enough before what it
    // changed, and before bytes it left among the frames, that no choice the
    // walk made before that frame read them (a cut may end a frame that the
    // file's new end now confirms, one that began before the last frame
    // walked). It keeps what the first round kept, and so takes the tags it
    // meets as that round did.
    RecordingMark walked = mark;
    int64_t kept = -1;
    // Each round looks at the file as the last left it: a move may make a
    // frame before the gap whole, or its bytes a frame of their own, and a
    // cut may end a frame that its end confirmed; the mend ends when a look
    // finds nothing more to do, so a later mend finds nothing either.
    for (int round = 0; round < kMostRounds; ++round) {
        Look l;
        if (!look(file, size, walked, kept, l)) return Mend::failed;
        kept = l.start.kept;
        // A mark that counts more frames than the file can hold is none of its recording's.
        if (!l.mark_fits && !changed) return Mend::other_file;
        const Stream& s = l.stream;
        // A stream with no frame that its next confirms, or one that more
        // bytes end than a write-out cut off leaves, is none a recording of
        // ours left.
        if (l.first_at < 0 || s.frames == 0 || l.audio_end - s.resume() > kMostMovedBytes) {
            if (!changed) return Mend::not_ours;
            break;  // what an earlier round changed is flushed below
        }
        const bool move = !untouched && s.gap >= 0 && !s.pinned && size - s.gap <= kMostMovedBytes;
        const bool cut =
            !untouched && !move && (s.resume() < l.audio_end || (l.audio_end == size && !l.ending.empty()));
        const bool counts = !move && current_info(l, untouched);
        // The length goes first: a kill after it leaves audio that the next
        // mend finishes.
        if (!set_length(file, out, l, changed || move || cut, changed)) return Mend::failed;
        if (!move && !cut && !counts) break;
        os::File* o = out.get();
        if (!o || o->get_size() != size) return Mend::failed;
        changed = true;
        if (move && !close_gap(file, *o, size, l)) return Mend::failed;
        if (cut) {
            // The tag goes over what follows the last whole frame, then the
            // rest is cut off: a kill between leaves a file that this mend
            // finishes.
            const int n = int(l.ending.size());
            const int64_t at = s.resume();
            if (!o->seek(at) || (n > 0 && o->write(l.ending.data(), n) != n) || !o->set_size(at + n))
                return Mend::failed;
        }
        if (counts) {
            const int n = int(l.info_frame.size());
            if (!o->seek(l.first_at) || o->write(l.info_frame.data(), n) != n) return Mend::failed;
        }
        size = o->get_size();
        // With no frame that far back, the next round walks from where this
        // mend began.
        const int64_t changed_from = s.gap >= 0 ? s.gap : s.resume();
        RecordingMark next = mark;
        for (size_t k = s.marks.size(); k-- > 0;) {
            if (s.marks[k] + kMostLookedAhead > changed_from) continue;
            next = walked;
            next.synced = s.marks[k];
            next.synced_frames = s.marks_from + int64_t(k) * s.stride;
            if (!l.start.synced) next.frames_from = 0;
            break;
        }
        walked = next;
    }
    if (!out.flush()) return Mend::failed;
    return changed ? Mend::mended : Mend::whole;
}

// The first byte of the file's audio that no header update of a writer of
// ours rewrites: after a WAV file's header, after an MP3 file's ID3v2 tag and
// Info frame; -1 when there is none.
int64_t audio_start_of(os::File& file, int64_t size) {
    uint8_t b[12];
    if (!file.seek(0) || file.read(b, 12) != 12) return -1;
    if (std::memcmp(b, "RIFF", 4) == 0) {
        if (std::memcmp(b + 8, "WAVE", 4) != 0) return -1;
        int64_t at = 12;
        for (int chunks = 0; chunks < 64 && at + 8 <= size; ++chunks) {
            if (!file.seek(at) || file.read(b, 8) != 8) return -1;
            if (std::memcmp(b, "data", 4) == 0) return at + 8;
            const int64_t bytes = liba::load_le32(b + 4);
            at += 8 + bytes + (bytes & 1);
        }
        return -1;
    }
    Window w(file, size);
    MPEGAudioHeader first;
    int64_t looked_to = 0;
    const int64_t at = first_frame(w, size, first, looked_to);
    if (at < 0) return -1;
    const uint8_t* frame = w.get(at, first.frame_bytes);
    MP3StreamInfo info;
    if (!frame) return -1;
    return parse_mp3_stream_info(frame, first.frame_bytes, first, info) ? at + first.frame_bytes : at;
}

// The print of the mark's numbers and of the file's bytes in its ranges;
// nothing when a range is none the file holds.
std::optional<uint64_t> print_of(os::File& file, int64_t size, const RecordingMark& m) {
    liba::Fnv1a hash;
    const int64_t numbers[] = {m.start, m.audio_end, m.synced, m.synced_frames, m.frames_from, m.print_before,
                               m.print_synced};
    hash.add(numbers, std::size(numbers));
    std::vector<uint8_t> bytes;
    for (const auto& [from, to] : {std::pair{m.print_before, m.audio_end}, std::pair{m.print_synced, m.synced}}) {
        if (from < 0 || from > to || to - from > kPrintBytes || to > size) return std::nullopt;
        bytes.resize(size_t(to - from));
        if (!bytes.empty() && (!file.seek(from) || file.read(bytes.data(), int(bytes.size())) != int(bytes.size())))
            return std::nullopt;
        hash.add(bytes.data(), bytes.size());
    }
    // 0 says "no print".
    return std::max<uint64_t>(hash.value(), 1);
}

// Whether the open file is the one the mark saw (see is_recording_file).
bool is_file_of(os::File& file, const RecordingMark& mark) {
    const os::File::Stamp stamp = file.stamp();
    if (mark.print != 0) return print_of(file, stamp.size, mark) == mark.print;
    return (mark.device == 0 && mark.inode == 0) || (stamp.device == mark.device && stamp.inode == mark.inode);
}

// Whether the mark's numbers can be of a recording into a file of this size.
bool fits(const RecordingMark& m, int64_t size) {
    return m.start <= size && m.audio_end <= std::max(m.start, int64_t(0)) && m.synced <= size &&
           m.synced_frames <= m.synced && m.frames_from <= m.synced;
}

Mend mend(std::u16string_view path, const RecordingMark& mark) {
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return Mend::failed;
    const os::File::Stamp stamp = file.stamp();
    if (stamp.inode == 0) return Mend::failed;
    // Not the file the recording wrote: other bytes (put in its place since),
    // cut below what it held when the recording began, or a mark whose
    // numbers no file of its size holds.
    if (!fits(mark, stamp.size) || !is_file_of(file, mark)) return Mend::other_file;
    if (!file.seek(0)) return Mend::failed;
    uint8_t head[4] = {};
    if (file.read(head, 4) == 4 && std::memcmp(head, "RIFF", 4) == 0) return mend_wav_header(file, mark);
    return mend_mp3(file, stamp.size, mark);
}

}  // namespace

bool print_recording(std::u16string_view path, RecordingMark& mark) {
    mark.print = mark.print_before = mark.print_synced = 0;
    try {
        os::File file(path, os::File::MODE_READ);
        const int64_t size = file.get_size();
        if (!file.is_ok() || !fits(mark, size)) return false;
        const int64_t start = audio_start_of(file, size);
        if (start < 0) return true;
        // Each range ends where the user's bytes or the synced ones end,
        // and begins no lower than the audio.
        mark.print_before = std::clamp(mark.audio_end - kPrintBytes, start, std::max(start, mark.audio_end));
        mark.print_synced = std::clamp(mark.synced - kPrintBytes, start, std::max(start, mark.synced));
        if (mark.print_before >= mark.audio_end) mark.print_before = mark.audio_end;
        if (mark.print_synced >= mark.synced) mark.print_synced = mark.synced;
        if (mark.print_before == mark.audio_end && mark.print_synced == mark.synced) {
            mark.print_before = mark.print_synced = 0;
            return true;
        }
        const std::optional<uint64_t> print = print_of(file, size, mark);
        if (print) mark.print = *print;
        else mark.print_before = mark.print_synced = 0;
        return print.has_value();
    } catch (...) {
        mark.print = mark.print_before = mark.print_synced = 0;
        return false;
    }
}

bool is_recording_file(std::u16string_view path, const RecordingMark& mark) {
    try {
        os::File file(path, os::File::MODE_READ);
        return file.is_ok() && fits(mark, file.get_size()) && is_file_of(file, mark);
    } catch (...) {
        return false;
    }
}

Mend mend_recording(std::u16string_view path, const RecordingMark& mark) {
    // A start goes on whatever happens here: a library call that runs out of
    // memory leaves the file as the steps before left it, for a later mend.
    try {
        return mend(path, mark);
    } catch (...) {
        return Mend::failed;
    }
}

}  // namespace audio
