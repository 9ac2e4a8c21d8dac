#include "app/insert_merge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/codecs/id3v2_length.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/data.h"
#include "audio/file_reader.h"
#include "audio/play_chain.h"
#include "audio/record_chain.h"
#include "audio/stream.h"
#include "base/file.h"

namespace {

constexpr int kCopyBytes = 1 << 16;
constexpr char16_t kShortWrite[] = u"the merged file could not be written whole (is the disk full?)";
constexpr char16_t kNotStored[] = u"the merged file could not be stored on the disk";

// Copies n bytes of from, starting at offset at, to to's position; empty when
// all went, else why not.
std::u16string copy_bytes(os::File& from, int64_t at, int64_t n, os::File& to) {
    if (n <= 0) return {};
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(n, kCopyBytes)));
    if (!from.seek(at)) return u"the target changed while it was merged";
    while (n > 0) {
        const int want = int(std::min<int64_t>(n, kCopyBytes));
        if (from.read(buffer.data(), want) != want) return u"a file changed while it was merged";
        if (to.write(buffer.data(), want) != want) return kShortWrite;
        n -= want;
    }
    return {};
}

// WAV

// Where the audio of a WAV file lies and what follows it, as the writer that
// continues it (a Record After) reads them.
bool wav_layout(const std::u16string& path, const std::u16string& codec, audio::KeptChunks& out) {
    const std::unique_ptr<audio::RecordChain> chain = audio::make_record_chain(path, codec, 0, 0, 0, 0, true);
    return chain && chain->get_writer() && chain->get_writer()->is_ok() && chain->get_writer()->existing_layout(out);
}

InsertMerge merge_wav(const std::u16string& codec, const std::u16string& target, const std::u16string& recording,
                      const std::u16string& output, int position) {
    InsertMerge m;
    audio::KeptChunks into, take;
    if (!wav_layout(target, codec, into)) {
        m.error = u"the target is no longer a file the writer can continue";
        return m;
    }
    if (!wav_layout(recording, codec, take)) {
        m.error = u"the recording cannot be read";
        return m;
    }
    if (into.block_align != take.block_align || into.samples_per_block != take.samples_per_block) {
        m.error = u"the target's blocks are not the recording's";
        return m;
    }
    // Positions count bytes of PCM and whole blocks of the codecs.
    const uint32_t unit = codec == u"PCM" ? 1 : into.block_align;
    const int64_t units = into.old_data_size / unit;
    int64_t split = std::clamp<int64_t>(position, 0, units);
    if (codec == u"PCM") split -= split % into.block_align;
    const int64_t at = int64_t(split) * unit;
    const int64_t size = int64_t(into.old_data_size) + take.old_data_size;
    // RIFF counts the whole file in 32 bits.
    if (int64_t(into.data_offset) + size + 1 + int64_t(into.tail.size()) - 8 > int64_t(UINT32_MAX) ||
        size / unit > INT_MAX) {
        m.error = u"the merged file would be larger than a WAV file can be";
        return m;
    }
    os::File from(target, os::File::MODE_READ), taken(recording, os::File::MODE_READ);
    os::File out(output, os::File::MODE_WRITE);
    if (!from.is_ok() || !taken.is_ok() || !out.is_ok()) {
        m.error = u"the files cannot be opened for the merge";
        return m;
    }
    // The target's header as it stands, its audio up to the split, the
    // recording, the rest of its audio; then the chunks and the sizes.
    m.error = copy_bytes(from, 0, int64_t(into.data_offset) + at, out);
    if (m.error.empty()) m.error = copy_bytes(taken, take.data_offset, take.old_data_size, out);
    if (m.error.empty())
        m.error = copy_bytes(from, int64_t(into.data_offset) + at, int64_t(into.old_data_size) - at, out);
    if (!m.error.empty()) return m;
    uint32_t fact = 0;
    if (into.samples_per_block > 0) {
        // The padding of a last block that stops being last is decoded as audio.
        const uint32_t blocks = into.old_data_size / into.block_align;
        const uint32_t taken_blocks = take.old_data_size / take.block_align;
        fact = uint32_t(split) < blocks ? into.old_fact + taken_blocks * into.samples_per_block
                                        : blocks * into.samples_per_block + take.old_fact;
    }
    if (!audio::finish_chunks_and_sizes(out, into, uint32_t(size), into.samples_per_block > 0 ? &fact : nullptr)) {
        m.error = kShortWrite;
        return m;
    }
    // Only a merged file that reached the disk goes over the target.
    if (!out.flush()) {
        m.error = kNotStored;
        return m;
    }
    m.split = int(split);
    m.inserted = int(take.old_data_size / unit);
    return m;
}

// MP3

struct FrameSpan {
    int64_t first = -1;  // where the first audio frame starts; -1: no frame
    int64_t split = -1;  // the end of the first frame that reaches the position, or of the last frame
};

// A Layer III frame takes the start of its main data from the frames before it,
// up to main_data_begin bytes back in their main-data space (their bytes after
// the header, CRC and side information). The target's first frames after the
// split would find the recording's bytes there: the recording ends with the
// bytes they reach back for instead.
constexpr int kReservoirBytes = 511;  // the reach of MPEG-1's 9-bit main_data_begin

// The bytes of the Layer III frame a block holds (its last may be cut short),
// with its header and side information; 0 when it holds none.
int layer3_frame(const audio::MP3Data& block, audio::MPEGAudioHeader& h, audio::Layer3MainData& md) {
    const uint8_t* f = block.data.data();
    const int n = std::min(block.data.size(), block.frame_bytes);
    return n >= 4 && audio::parse_mpeg_audio_header(f, h) && audio::parse_layer3_main_data(f, n, h, md) ? n : 0;
}

// The main-data space of the frames walked, as one stream.
struct ReservoirWalk {
    struct Frame {
        int64_t end;  // where the frame ends in its file
        int space;    // bytes of main-data space at its end
    };
    std::vector<Frame> frames;   // the last frames, at least the last kReservoirBytes of space
    std::vector<uint8_t> bytes;  // the last kReservoirBytes bytes of space (fewer near the start)
    int64_t length = 0;          // bytes of space walked
    int64_t data_end = 0;        // where the walked frames' main data ends in that count
    uint8_t last_header[4] = {};

    void add(const audio::MP3Data& block, int64_t at) {
        const uint8_t* f = block.data.data();
        audio::MPEGAudioHeader h;
        audio::Layer3MainData md;
        const int n = layer3_frame(block, h, md);
        if (n == 0 || h.frame_bytes != n) {
            *this = ReservoirWalk();  // no main data to carry across what is not a Layer III frame
            return;
        }
        const int space = n - md.space_at;
        data_end = std::max(data_end, length - md.begin + (md.bits + 7) / 8);
        length += space;
        std::copy(f, f + 4, last_header);
        frames.push_back({at + n, space});
        int64_t kept = 0;
        for (const Frame& k : frames)
            kept += k.space;
        while (kept - frames.front().space >= kReservoirBytes) {
            kept -= frames.front().space;
            frames.erase(frames.begin());
        }
        bytes.insert(bytes.end(), f + md.space_at, f + n);
        if (bytes.size() > size_t(kReservoirBytes)) bytes.erase(bytes.begin(), bytes.end() - kReservoirBytes);
    }
};

// Walks the reader's audio frames from the file's start (the reader goes on
// from its first frame, as it opened the file, and passes over an Info frame)
// up to the position, each handed to walk when given.
FrameSpan frames_up_to(audio::FileReader& reader, audio::Provider<audio::MP3Data>& source, int64_t position,
                       ReservoirWalk* walk = nullptr) {
    FrameSpan span;
    reader.seek(0);
    for (;;) {
        audio::MP3Data block;
        source.get_data(block, 1);
        if (block.data.size() == 0) break;
        const int64_t end = reader.get_position();
        if (span.first < 0) span.first = end - block.frame_bytes;
        span.split = end;
        if (walk) walk->add(block, end - block.frame_bytes);
        if (end >= position) break;
    }
    if (span.first >= 0 && position <= span.first) span.split = span.first;
    return span;
}

// The bytes of main-data space before the split that the frames after it
// (the reader's next ones) reach back for; those that reach before the first
// frame find nothing, as they did in the target.
std::vector<uint8_t> reservoir_at_split(audio::Provider<audio::MP3Data>& source, const ReservoirWalk& before) {
    int64_t reach = 0, space = 0;
    while (space < kReservoirBytes) {
        audio::MP3Data block;
        source.get_data(block, 1);
        audio::MPEGAudioHeader h;
        audio::Layer3MainData md;
        const int n = layer3_frame(block, h, md);
        if (n == 0) break;
        reach = std::max(reach, md.begin - space);
        space += n - md.space_at;
    }
    reach = std::min<int64_t>(reach, int64_t(before.bytes.size()));
    return {before.bytes.end() - reach, before.bytes.end()};
}

// Makes the main-data space of the recording (its frames at shift from where the
// walk found them) end with needed: in the space its own data left free, and
// where that is too short, in frames that hold no audio appended at the
// output's end, at (their bytes in added). Empty when done, else why not.
std::u16string end_recording_with(os::File& out, int64_t at, int64_t shift, const ReservoirWalk& recorded,
                                  const std::vector<uint8_t>& needed, int64_t& added) {
    added = 0;
    if (needed.empty()) return {};
    audio::MPEGAudioHeader h;
    audio::Layer3MainData md;
    // A recording that ends in no Layer III frame has no main data to end with.
    if (recorded.frames.empty() || !audio::parse_mpeg_audio_header(recorded.last_header, h)) return {};
    int64_t left = int64_t(needed.size());
    const int64_t free = std::max<int64_t>(0, recorded.length - recorded.data_end);
    std::vector<uint8_t> extra;
    if (free < left) {
        // Frames of the recording's format whose granules hold no data
        // (silence). Each one's main data begins where the carried bytes
        // begin or later, as a decoder keeps no bytes from before a frame's
        // main data for the frames after it.
        std::vector<uint8_t> frame(size_t(h.frame_bytes), 0);
        std::copy(recorded.last_header, recorded.last_header + 4, frame.begin());
        if (!audio::parse_layer3_main_data(frame.data(), h.frame_bytes, h, md) || md.space_at >= h.frame_bytes)
            return u"the recording's frames cannot carry the target's";
        const bool crc = (frame[1] & 1) == 0;
        const int space = h.frame_bytes - md.space_at;
        const int64_t count = (left - free + space - 1) / space;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t begin = std::max<int64_t>(0, left - (count - i) * space);
            uint8_t* side = frame.data() + (crc ? 6 : 4);
            if (h.version == 1) {
                side[0] = uint8_t(begin >> 1);
                side[1] = uint8_t((begin & 1) << 7);
            } else {
                side[0] = uint8_t(begin);
            }
            if (crc) {
                const uint16_t sum = audio::mpeg_audio_crc(frame.data(), md.space_at - 6);
                frame[4] = uint8_t(sum >> 8);
                frame[5] = uint8_t(sum);
            }
            extra.insert(extra.end(), frame.begin(), frame.end());
        }
        for (int64_t i = count - 1; i >= 0 && left > 0; --i) {
            const int64_t take = std::min<int64_t>(left, space);
            std::copy(needed.begin() + left - take, needed.begin() + left,
                      extra.begin() + (i + 1) * h.frame_bytes - take);
            left -= take;
        }
    }
    for (auto f = recorded.frames.rbegin(); f != recorded.frames.rend() && left > 0; ++f) {
        const int take = int(std::min<int64_t>(left, f->space));
        if (!out.seek(f->end + shift - take) || out.write(needed.data() + left - take, take) != take)
            return kShortWrite;
        left -= take;
    }
    if (!extra.empty() && (!out.seek(at) || out.write(extra.data(), int(extra.size())) != int(extra.size())))
        return kShortWrite;
    added = int64_t(extra.size());
    return {};
}

// Brings the target's Info frame, at its place in the merged file, up to the
// merged file's frames and bytes. The writer kept it for the frames it was
// handed, those before the split and the recording's; the target's frames after
// the split (from join on) were copied after it had closed. Empty when done or
// there is none.
std::u16string refresh_info_frame(audio::FileReader& target_reader, const std::u16string& target, os::File& out,
                                  const std::u16string& output, int64_t join) {
    auto* reader = dynamic_cast<audio::FileReaderMP3*>(&target_reader);
    if (!reader || reader->get_info_offset() < 0) return {};
    const int64_t at = reader->get_info_offset();
    const audio::MPEGAudioHeader& h = reader->get_first_header();
    std::vector<uint8_t> frame(size_t(std::max(h.frame_bytes, 0)));
    audio::MP3StreamInfo info;
    os::File from(target, os::File::MODE_READ);
    if (!from.is_ok() || !from.seek(at) || from.read(frame.data(), h.frame_bytes) != h.frame_bytes ||
        !audio::parse_mp3_stream_info(frame.data(), h.frame_bytes, h, info))
        return u"the target changed while it was merged";
    if (!out.flush()) return kNotStored;
    audio::FileReaderMP3 merged(output);
    int64_t frames = 0, end = at + h.frame_bytes;
    for (;;) {
        audio::MP3Data block;
        merged.get_data(block, 1);
        if (block.data.size() == 0) break;
        end = merged.get_position();
        // The writer, which saw only the target's start, may have made the
        // Info frame an ordinary one (no count it believed): it is no audio.
        if (end - block.frame_bytes != at) ++frames;
    }
    // The target's end padding still holds where its last frames still end the
    // file, and its count showed that they are the ones it described (a file
    // cut short lost them).
    int64_t target_frames = 0;
    audio::FileReaderMP3 old(target);
    for (;;) {
        audio::MP3Data block;
        old.get_data(block, 1);
        if (block.data.size() == 0) break;
        if (old.get_position() - block.frame_bytes != at) ++target_frames;
    }
    const bool same_end = end > join && info.frames == target_frames;
    // Its table in even steps: the old one placed the target's frames only.
    uint8_t table[100];
    for (int i = 0; i < 100; ++i)
        table[i] = uint8_t(i * 256 / 100);
    audio::rewrite_mp3_stream_info(frame.data(), info, frames, end - at, table, same_end);
    if (!out.seek(at) || out.write(frame.data(), h.frame_bytes) != h.frame_bytes) return kShortWrite;
    return {};
}

// Whether the merged file's reader plays a frame that starts at split, where
// the recording starts: it passes over frames of another layer than the
// target's, and a false sync before the target's first frame, whose frame ran
// to where no frame started in the target, may end where one starts now and
// play over the split.
bool plays_from(const std::u16string& output, int64_t split) {
    audio::FileReaderMP3 merged(output);
    for (;;) {
        audio::MP3Data block;
        merged.get_data(block, 1);
        if (block.data.size() == 0) return false;
        const int64_t start = merged.get_position() - block.frame_bytes;
        if (start >= split) return start == split;
    }
}

InsertMerge merge_mp3(audio::PlayChain& target_chain, audio::PlayChain& recording_chain,
                      const std::u16string& target, const std::u16string& output, int position) {
    InsertMerge m;
    audio::FileReader* t = target_chain.get_reader();
    audio::FileReader* r = recording_chain.get_reader();
    auto* ts = dynamic_cast<audio::Provider<audio::MP3Data>*>(t);
    auto* rs = dynamic_cast<audio::Provider<audio::MP3Data>*>(r);
    if (!ts || !rs) {
        m.error = u"the files cannot be copied without re-encoding";
        return m;
    }
    ReservoirWalk before, recorded;
    const FrameSpan span = frames_up_to(*t, *ts, position, &before);
    // A split at the first frame leaves nothing before it to reach back for.
    const std::vector<uint8_t> needed =
        span.split > span.first ? reservoir_at_split(*ts, before) : std::vector<uint8_t>();
    const FrameSpan taken = frames_up_to(*r, *rs, needed.empty() ? 0 : INT64_MAX, &recorded);
    if (span.first < 0 || taken.first < 0) {
        m.error = u"a file to merge holds no audio frame";
        return m;
    }
    const int64_t split = span.split;
    const int64_t size = t->get_length();
    {
        os::File from(target, os::File::MODE_READ), out(output, os::File::MODE_WRITE);
        m.error = from.is_ok() && out.is_ok() ? copy_bytes(from, 0, split, out) : u"the merged file cannot be created";
        if (!m.error.empty()) return m;
    }
    // The recording's frames go through the writer, which continues the
    // target's start as it continues a file for a Record After.
    std::unique_ptr<audio::RecordChain> chain = audio::make_record_chain(
        output, u"mp3", r->get_channels(), r->get_bits(), r->get_rate(), r->get_bitrate(), true);
    audio::FileWriter* writer = chain ? chain->get_writer() : nullptr;
    if (!writer || !writer->is_ok()) {
        m.error = u"the merged file cannot be created";
        return m;
    }
    // The writer takes a file's last 128 bytes for its ID3v1 tag when they
    // start with "TAG": bytes of a picture or of audio before the split may.
    if (writer->get_length() != split) {
        m.error = u"the target's bytes before the insert end like a tag";
        return m;
    }
    if (!recording_chain.connect_reader_to(chain.get())) {
        m.error = u"the files cannot be copied without re-encoding";
        return m;
    }
    r->seek(0);
    (void)r->pump(r->get_length());
    int64_t grown = writer->get_length() - split;
    const bool written = chain->finish() && writer->is_ok();
    chain.reset();
    if (!written) {
        m.error = kShortWrite;
        return m;
    }
    if (grown != r->get_length() - taken.first) {
        m.error = u"a part of the recording could not be copied";
        return m;
    }
    os::File from(target, os::File::MODE_READ), out(output, os::File::MODE_READ_WRITE);
    if (!from.is_ok() || !out.is_ok() || out.get_size() != split + grown) {
        m.error = u"the merged file cannot be completed";
        return m;
    }
    int64_t added = 0;
    m.error = end_recording_with(out, split + grown, split - taken.first, recorded, needed, added);
    if (!m.error.empty()) return m;
    grown += added;
    if (!out.seek(split + grown)) {
        m.error = u"the merged file cannot be completed";
        return m;
    }
    m.error = copy_bytes(from, split, size - split, out);
    if (m.error.empty()) m.error = refresh_info_frame(*t, target, out, output, split + grown);
    if (m.error.empty() && !plays_from(output, split))
        m.error = u"the merged file would not play the recording where it was put";
    // The length the target's ID3v2 tag tells becomes the merged file's.
    if (m.error.empty() &&
        audio::set_id3v2_length(out, audio::mp3_audio_milliseconds(output)) == audio::TagLength::failed)
        m.error = kShortWrite;
    if (!m.error.empty()) return m;
    if (from.get_size() != size || out.get_size() != size + grown || split > INT_MAX || grown > INT_MAX) {
        m.error = u"the target changed while it was merged";
        return m;
    }
    if (!out.flush()) {
        m.error = kNotStored;
        return m;
    }
    m.split = int(split);
    m.inserted = int(grown);
    m.recording_start = int(taken.first);
    return m;
}

}  // namespace

InsertMerge merge_insert_files(audio::PlayChain& target_chain, audio::PlayChain& recording_chain,
                               const std::u16string& target, const std::u16string& recording,
                               const std::u16string& output, int position) {
    const std::u16string codec = target_chain.get_format_name();
    if (codec == u"mp3") return merge_mp3(target_chain, recording_chain, target, output, position);
    if (codec == u"PCM" || codec == u"ADPCM" || codec == u"GSM")
        return merge_wav(codec, target, recording, output, position);
    InsertMerge m;
    m.error = u"the target's format cannot take an insert";
    return m;
}

BookmarkList bookmarks_from(const BookmarkList& marks, int start) {
    if (start == 0) return marks;
    BookmarkList moved;
    for (int i = 0; i < marks.size(); ++i)
        moved.add(std::max(0, marks.item(i).position - start), marks.item(i).name, marks.item(i).order != -1);
    return moved;
}
