// The merge that ends a Record Into, on a target of any bytes: both files open
// in play chains, the formats must agree and the writer must take the target
// for appending, as the stop checks before it merges; then the merge writes
// the output beside them. The recording is either of any bytes too or one our
// writer made in the target's format, as a Record Into makes it, and the split
// is any number. Nothing reads past a buffer, hangs or overflows, and the
// target and the recording are left as they were. A merged file holds the
// target's bytes before the split (but the sizes, counts and length it
// rewrites in place), the recording's audio, then the rest of the target's
// audio and what followed it (chunks, tags) byte for byte, but a fact count;
// the recording's MP3 frames and the target's after the split find there the
// main data they found in their own files (but what lay before a file's first frame).
// An MP3 target is split where one of its audio frames starts or ends; a WAV
// target whose audio runs to the end of the file (a count of 0 or past the
// end) loses the part of a frame or block after its last whole one.
//
// Input: a flags byte (bit 0: the writer makes the recording), the split (4
// bytes, little-endian), the target's length (2 bytes, little-endian), the
// target's bytes, then the recording's bytes (or, with bit 0, the samples our
// writer records, at most 4000 frames of them).
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/insert_merge.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/codecs/file_writer.h"
#include "audio/codecs/wav_info.h"
#include "audio/data.h"
#include "audio/file_reader.h"
#include "base/file.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The format a record chain for the file would write, as the recording's chain
// and the stop's writer check take it from the file.
struct Format {
    std::u16string codec;
    int channels = 0, bits = 0, rate = 0, bitrate = 0;
};

bool format_of(const std::u16string& path, Format& out) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(path, nullptr);
    if (!chain || !chain->get_reader()) return false;
    audio::FileReader* reader = chain->get_reader();
    out = {chain->get_format_name(), reader->get_channels(), reader->get_bits(), reader->get_rate(),
           reader->get_bitrate()};
    return true;
}

// A record chain for destination in the source's format, when its writer is ok.
std::unique_ptr<audio::RecordChain> record_chain_for(const std::u16string& source, const std::u16string& destination,
                                                     bool append) {
    Format f;
    if (!format_of(source, f)) return nullptr;
    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(destination, f.codec, f.channels, f.bits, f.rate, f.bitrate, append);
    if (!chain || !chain->get_writer() || !chain->get_writer()->is_ok()) return nullptr;
    return chain;
}

// Records the samples into recorded in the target's format, as a Record Into
// does; false when the target has no format a recording can take.
bool record(const std::u16string& target, const std::u16string& recorded, const uint8_t* samples, size_t size) {
    Format f;
    if (!format_of(target, f)) return false;
    std::unique_ptr<audio::RecordChain> chain = record_chain_for(target, recorded, false);
    if (!chain) return false;
    const int frame = std::max(f.channels * f.bits / 8, 1);
    const int frames = int(std::min<size_t>(size / size_t(frame), 4000));
    if (frames > 0)
        chain->get_input()->on_data(audio::PCMData(SharedBuffer(frames * frame, samples),
                                                   audio::PCMFormat(f.channels, f.bits, f.rate)));
    (void)chain->finish();
    return true;
}

using Masks = std::vector<std::pair<size_t, size_t>>;

// Whether a[a_at..] and b[b_at..] hold the same n bytes, but those of a that masks cover.
bool same_but(const Bytes& a, size_t a_at, const Bytes& b, size_t b_at, size_t n, const Masks& masks = {}) {
    if (a_at + n > a.size() || b_at + n > b.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        const size_t x = a_at + i;
        const bool masked =
            std::any_of(masks.begin(), masks.end(), [&](const auto& m) { return x >= m.first && x < m.second; });
        if (!masked && a[x] != b[b_at + i]) return false;
    }
    return true;
}

uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The chunks of a RIFF file from `at` on (where each starts, its body's
// size), up to the end of the bytes.
std::vector<std::pair<size_t, uint32_t>> chunks(const Bytes& b, size_t at) {
    std::vector<std::pair<size_t, uint32_t>> found;
    while (at + 8 <= b.size()) {
        const uint32_t size = le32(b, at + 4);
        found.push_back({at, size});
        at += 8 + size_t(size) + (size & 1);
    }
    return found;
}

// Where a WAV file's audio starts; 0 when it has no data chunk.
size_t data_at(const Bytes& b) {
    for (const auto& [at, size] : chunks(b, 12))
        if (std::memcmp(b.data() + at, "data", 4) == 0) return at + 8;
    return 0;
}

// The fact counts among the chunks from `at` to end.
Masks fact_counts(const Bytes& b, size_t at, size_t end) {
    Masks found;
    for (const auto& [chunk, size] : chunks(b, at))
        if (chunk < end && std::memcmp(b.data() + chunk, "fact", 4) == 0) found.push_back({chunk + 8, chunk + 12});
    return found;
}

// Where the recording's last frames start that hold the last 511 bytes of its
// main data (past their headers and side information), and where its frames end.
std::pair<size_t, size_t> last_main_data(const std::u16string& path) {
    audio::FileReaderMP3 reader(path);
    std::vector<std::pair<size_t, size_t>> frames;  // start, main-data bytes
    for (audio::MP3Data d; reader.get_data(d, 1), d.data.size() > 0;) {
        audio::MPEGAudioHeader h;
        audio::Layer3MainData md;
        const size_t at = size_t(reader.get_position() - d.frame_bytes);
        const bool layer3 = audio::parse_mpeg_audio_header(d.data.data(), h) &&
                            audio::parse_layer3_main_data(d.data.data(), d.frame_bytes, h, md);
        frames.push_back({at, layer3 ? size_t(d.frame_bytes - md.space_at) : 0});
    }
    size_t space = 0, start = frames.empty() ? 0 : frames.back().first;
    for (auto f = frames.rbegin(); f != frames.rend() && space < 511; ++f) {
        space += f->second;
        start = f->first;
    }
    return {start, size_t(reader.get_length())};
}

// Whether the split lies where a frame of the target's audio starts or ends,
// as its reader plays them: never inside the bytes before the first (a tag,
// the Info frame) nor among the tags after the last.
bool splits_frames(const std::u16string& target_path, int64_t split) {
    audio::FileReaderMP3 reader(target_path);
    int64_t first = -1;
    for (;;) {
        audio::MP3Data block;
        reader.get_data(block, 1);
        if (block.data.size() == 0) return false;
        const int64_t end = reader.get_position();
        if (first < 0) first = end - block.frame_bytes;
        if (split == first || split == end) return true;
        if (split < end) return false;
    }
}

// The main data of the Layer III frames a reader serves, read here from the
// side information by the harness itself (not by the reader the merge uses): the
// frames' main-data space as one stream, and for each frame where its space
// starts in that stream, main_data_begin and the bytes of its granules. A
// frame without Layer III side information that fits (a decoder drops it, and
// its store of main data) leaves nothing before it to reach back for.
struct MainData {
    struct Frame {
        size_t at = 0;     // where the frame starts in its file
        size_t space = 0;  // where its space starts in the stream
        size_t floor = 0;  // where the bytes it may reach back for start in the stream
        size_t end = 0;    // where its space ends in the stream
        size_t begin = 0;  // main_data_begin
        size_t bytes = 0;  // its granules' part2_3_length, in whole bytes
    };
    Bytes stream;
    std::vector<Frame> frames;

    const Frame* frame_at(size_t at) const {
        const auto f = std::lower_bound(frames.begin(), frames.end(), at,
                                        [](const Frame& a, size_t b) { return a.at < b; });
        return f != frames.end() && f->at == at ? &*f : nullptr;
    }
};

// Big-endian bits of bytes from bit at on.
uint32_t bits(const uint8_t* bytes, size_t& at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++at)
        v = v << 1 | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
    return v;
}

MainData main_data(const std::u16string& path) {
    MainData md;
    audio::FileReaderMP3 reader(path);
    size_t floor = 0;
    for (audio::MP3Data d; reader.get_data(d, 1), d.data.size() > 0;) {
        const uint8_t* f = d.data.data();
        const size_t frame_bytes = d.frame_bytes;
        MainData::Frame frame;
        frame.at = size_t(reader.get_position()) - frame_bytes;
        // The header: layer bits 01 are Layer III, version bits 11 MPEG-1,
        // channel mode 11 one channel, protection bit 0 a CRC after it.
        const bool layer3 = ((f[1] >> 1) & 3) == 1, mpeg1 = ((f[1] >> 3) & 3) == 3, mono = (f[3] >> 6) == 3;
        const size_t channels = mono ? 1 : 2, granules = mpeg1 ? 2 : 1;
        const size_t side_at = (f[1] & 1) ? 4 : 6;
        const size_t space_at = side_at + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
        if (!layer3 || space_at > frame_bytes) {
            floor = md.stream.size();
            continue;
        }
        // main_data_begin, the private bits, MPEG-1's scfsi; then for each
        // granule and channel part2_3_length and the rest of its record
        // (big_values 9, global_gain 8, scalefac_compress 4 or 9, the window
        // switching flag and the 22 bits it selects, MPEG-1's preflag, and
        // scalefac_scale, count1table_select).
        size_t bit = 0;
        const uint8_t* side = f + side_at;
        frame.begin = bits(side, bit, mpeg1 ? 9 : 8);
        bit += mpeg1 ? (mono ? 5 : 3) + 4 * channels : (mono ? 1 : 2);
        size_t granule_bits = 0;
        for (size_t g = 0; g < granules * channels; ++g) {
            granule_bits += bits(side, bit, 12);
            bit += 9 + 8 + (mpeg1 ? 4 : 9) + 1 + 22 + (mpeg1 ? 3 : 2);
        }
        frame.bytes = (granule_bits + 7) / 8;
        frame.floor = floor;
        frame.space = md.stream.size();
        md.stream.insert(md.stream.end(), f + space_at, f + frame_bytes);
        frame.end = md.stream.size();
        md.frames.push_back(frame);
    }
    return md;
}

// Whether frame b of bs finds the bytes that frame a of as finds from `first`
// to `last` (offsets from where their spaces start, before it when negative).
bool same_main_data(const MainData& as, const MainData::Frame& a, const MainData& bs, const MainData::Frame& b,
                    int64_t first, int64_t last) {
    if (last <= first) return true;
    if (int64_t(b.space) + first < int64_t(b.floor)) return false;
    return same_but(as.stream, size_t(int64_t(a.space) + first), bs.stream, size_t(int64_t(b.space) + first),
                    size_t(last - first));
}

// Whether each Layer III frame finds in the merged file the main data it found
// in its own file (the bytes before its own file's first frame excepted: there
// were none): the target's frames after the split the bytes they reach back
// for through main_data_begin, the recording's frames the bytes of their
// granules up to their own end, which the bytes carried for the target's must
// leave as they were.
bool keeps_main_data(const std::u16string& target, const std::u16string& recorded, const std::u16string& output,
                     size_t split, size_t inserted, size_t from) {
    const MainData t = main_data(target), r = main_data(recorded), o = main_data(output);
    auto reach = [](const MainData::Frame& a) {
        return std::max(-int64_t(a.begin), int64_t(a.floor) - int64_t(a.space));
    };
    for (const MainData::Frame& a : t.frames) {
        if (a.at < split) continue;
        const MainData::Frame* b = o.frame_at(a.at + inserted);
        if (!b || !same_main_data(t, a, o, *b, reach(a), 0)) return false;
    }
    for (const MainData::Frame& a : r.frames) {
        const MainData::Frame* b = o.frame_at(a.at - from + split);
        const int64_t last = std::min(int64_t(a.bytes) - int64_t(a.begin), int64_t(a.end - a.space));
        if (!b || !same_main_data(r, a, o, *b, reach(a), last)) return false;
    }
    return true;
}

void check_mp3(const Bytes& target, const std::u16string& target_path, const Bytes& recorded,
               const std::u16string& recorded_path, const Bytes& out, const std::u16string& output_path,
               const InsertMerge& m) {
    const size_t split = size_t(m.split), inserted = size_t(m.inserted), from = size_t(m.recording_start);
    if (!splits_frames(target_path, m.split)) abort();
    // The recording's last frames may carry the main data that the target's
    // frames after the split reach back for, and frames without audio the rest.
    const auto [carrying, end] = last_main_data(recorded_path);
    if (carrying < from || end < carrying || inserted < end - from) abort();
    // The target's ID3v2 tag (its length) and Info frame (its counts) change in place.
    Masks in_place;
    if (target.size() >= 10) in_place.push_back({0, size_t(audio::id3v2_tag_bytes(target.data()))});
    audio::FileReaderMP3 reader(target_path);
    if (reader.get_info_offset() >= 0)
        in_place.push_back({size_t(reader.get_info_offset()),
                            size_t(reader.get_info_offset() + reader.get_first_header().frame_bytes)});
    if (out.size() != target.size() + inserted || !same_but(target, 0, out, 0, split, in_place) ||
        !same_but(recorded, from, out, split, carrying - from) ||
        !same_but(target, split, out, split + inserted, target.size() - split))
        abort();
    if (!keeps_main_data(target_path, recorded_path, output_path, split, inserted, from)) abort();
}

// Whether the reader takes the WAV file's audio to run to its end, whatever
// its count says (0 with no chunk after it, or past the end).
bool runs_to_end(const std::u16string& path) {
    audio::WAVInfo info;
    os::File file(path, os::File::MODE_READ);
    return info.read_header(file) && info.is_data_size_repaired();
}

void check_wav(const std::u16string& codec, const Bytes& target, const Bytes& recorded, const Bytes& out,
               const InsertMerge& m, bool repaired) {
    const size_t at = data_at(target), taken_at = data_at(recorded);
    if (at == 0 || taken_at == 0 || data_at(out) != at) abort();
    const size_t unit = codec == u"PCM" ? 1 : le32(target, 32) & 0xFFFF;  // the codec's block size
    const size_t split = size_t(m.split) * unit, inserted = size_t(m.inserted) * unit;
    const size_t audio = le32(out, at - 4);
    if (audio < inserted || split > audio - inserted) abort();
    const size_t old_audio = audio - inserted;
    // The header as it was, but its sizes and fact count; the audio before
    // the split, the recording's, the rest.
    Masks sizes = fact_counts(target, 12, at);
    sizes.push_back({4, 8});
    sizes.push_back({at - 4, at});
    if (!same_but(target, 0, out, 0, at + split, sizes) || !same_but(recorded, taken_at, out, at + split, inserted) ||
        !same_but(target, at + split, out, at + split + inserted, old_audio - split))
        abort();
    // What followed the audio, after its pad byte, but a fact count.
    const size_t tail = at + old_audio + (old_audio & 1), out_tail = at + audio + (audio & 1);
    // A count of 0 or past the end (a recording cut off, a stream) leaves
    // audio that runs to the end of the file: the merge keeps its whole
    // frames or blocks, as the reader plays them, and less than one goes.
    if (repaired) {
        const size_t left = target.size() - at - old_audio, align = le32(target, 32) & 0xFFFF;
        if (left >= align || out.size() < at + audio || out.size() > out_tail) abort();
        return;
    }
    if (tail >= target.size()) {
        // Audio that ends the file needs no pad byte after it.
        if (tail > target.size() + 1 || out.size() < at + audio || out.size() > out_tail) abort();
        return;
    }
    if (out.size() < out_tail || out.size() - out_tail != target.size() - tail ||
        !same_but(target, tail, out, out_tail, target.size() - tail, fact_counts(target, tail, target.size())))
        abort();
}

void clear(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const bool writer_records = data[0] & 1;
    int32_t position;
    std::memcpy(&position, data + 1, 4);
    const size_t split = std::min<size_t>(size_t(data[5] | data[6] << 8), size - 7);
    const uint8_t* rest = data + 7 + split;
    const size_t rest_size = size - 7 - split;

    const fs::path folder = fuzz::temp_folder();
    clear(folder);
    const std::u16string target = liba::from_utf8((folder / "target.snd").string());
    const std::u16string recorded = liba::from_utf8((folder / "insert1.tmp").string());
    const std::u16string output = liba::from_utf8((folder / "insert2.tmp").string());
    fuzz::write_file(liba::to_utf8(target), data + 7, split);
    if (writer_records) {
        if (!record(target, recorded, rest, rest_size)) return 0;
    } else {
        fuzz::write_file(liba::to_utf8(recorded), rest, rest_size);
    }
    const Bytes target_bytes = fuzz::read_file(liba::to_utf8(target));
    const Bytes recorded_bytes = fuzz::read_file(liba::to_utf8(recorded));
    if (recorded_bytes.empty()) return 0;  // nothing was recorded: no merge

    {
        std::unique_ptr<audio::PlayChain> head = audio::open_play_chain_with_bookmarks(target, nullptr);
        std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain_with_bookmarks(recorded, nullptr);
        if (!head || !head->get_reader() || !middle || !middle->get_reader()) return 0;
        audio::FileReader* t = head->get_reader();
        audio::FileReader* r = middle->get_reader();
        if (head->get_format_name() != middle->get_format_name() || t->get_channels() != r->get_channels() ||
            t->get_rate() != r->get_rate() || t->get_bits() != r->get_bits())
            return 0;
        if (!record_chain_for(target, target, true)) return 0;
        fuzz::write_file(liba::to_utf8(output), nullptr, 0);
        const InsertMerge merged = merge_insert_files(*head, *middle, target, recorded, output, position);
        if (merged.error.empty() && (merged.split < 0 || merged.inserted < 0 || merged.recording_start < 0))
            abort();
        if (merged.error.empty()) {
            const Bytes out = fuzz::read_file(liba::to_utf8(output));
            if (head->get_format_name() == u"mp3")
                check_mp3(target_bytes, target, recorded_bytes, recorded, out, output, merged);
            else
                check_wav(head->get_format_name(), target_bytes, recorded_bytes, out, merged, runs_to_end(target));
        }
    }
    if (fuzz::read_file(liba::to_utf8(recorded)) != recorded_bytes) abort();
    if (fuzz::read_file(liba::to_utf8(target)) != target_bytes) abort();
    clear(folder);
    return 0;
}
