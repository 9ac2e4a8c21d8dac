#include "audio/codecs/file_writer_wav.h"

#include <cstring>
#include <optional>

#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/msadpcm.h"
#include "base/hash.h"

namespace audio {

// Chunks kept through a Record After

namespace {

constexpr char kKeptMagic[] = "TVK2";
// Kept files written before the format chunk and the audio's print were kept.
constexpr char kKeptMagicOld[] = "TVKC";
// The magic and eleven 64-bit fields, then the chunks; "TVK2" has two more
// fields (the print and the format chunk's length) and the format chunk
// between them and the chunks.
constexpr int kOldFields = 11, kFields = 13;
constexpr size_t kKeptHeaderBytes = 4 + kOldFields * 8;
// As much as the writer keeps of what follows a file's audio, and of its format chunk.
constexpr int64_t kMaxKeptTail = 1 << 20;
constexpr char16_t kKeptSuffix[] = u".chunks";
// The bytes at each end of the old audio that old_audio_print reads.
constexpr uint32_t kPrintBytes = 4096;

void append_le64(std::vector<uint8_t>& out, int64_t value) {
    liba::append_le32(out, uint32_t(uint64_t(value)));
    liba::append_le32(out, uint32_t(uint64_t(value) >> 32));
}

int64_t load_le64(const uint8_t* at) {
    return int64_t(uint64_t(liba::load_le32(at)) | uint64_t(liba::load_le32(at + 4)) << 32);
}

bool load_kept_chunks(std::u16string_view wav_path, KeptChunks& kept, bool& present) {
    const std::u16string path = kept_chunks_path(wav_path);
    present = os::FileInfo(path).exists();
    if (!present) return false;
    os::File file(path, os::File::MODE_READ);
    const int64_t size = file.get_size();
    if (!file.is_ok() || size < int64_t(kKeptHeaderBytes) || size > int64_t(kKeptHeaderBytes) + 3 * kMaxKeptTail)
        return false;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (file.read(bytes.data(), int(size)) != int(size)) return false;
    const bool tied = std::memcmp(bytes.data(), kKeptMagic, 4) == 0;
    if (!tied && std::memcmp(bytes.data(), kKeptMagicOld, 4) != 0) return false;
    const int fields = tied ? kFields : kOldFields;
    if (size < int64_t(4 + 8 * fields)) return false;
    int64_t field[kFields] = {};
    for (int i = 0; i < fields; ++i) field[i] = load_le64(bytes.data() + 4 + 8 * i);
    auto in_u32 = [](int64_t v) { return v >= 0 && v <= int64_t(UINT32_MAX); };
    for (int i : {0, 1, 3, 4, 7, 9, 10})
        if (!in_u32(field[i])) return false;
    kept.data_offset = uint32_t(field[0]);
    kept.old_data_size = uint32_t(field[1]);
    kept.tail_start = field[2];
    kept.block_align = uint32_t(field[3]);
    kept.samples_per_block = uint32_t(field[4]);
    kept.header_fact = field[5];
    kept.tail_fact = field[6];
    kept.old_fact = uint32_t(field[7]);
    kept.closing = field[8] != 0;
    kept.final_data_size = uint32_t(field[9]);
    kept.final_fact = uint32_t(field[10]);
    size_t at = size_t(4 + 8 * fields);
    if (tied) {
        kept.old_audio_print = uint64_t(field[11]);
        // A format chunk holds at least its id, its size and 16 bytes.
        if (field[12] < 24 || field[12] > int64_t(bytes.size() - at)) return false;
        kept.format.assign(bytes.begin() + long(at), bytes.begin() + long(at) + field[12]);
        at += size_t(field[12]);
    }
    kept.tail.assign(bytes.begin() + long(at), bytes.end());
    const int64_t tail_size = int64_t(kept.tail.size());
    // Every position must lie where the file's layout allows it (compared
    // without adding to them: any 64-bit value may stand there).
    return kept.data_offset >= 20 && kept.block_align > 0 &&
           kept.tail_start >= int64_t(kept.data_offset) + kept.old_data_size &&
           (kept.header_fact == -1 ||
            (kept.header_fact >= 20 && kept.header_fact <= int64_t(kept.data_offset) - 12)) &&
           (kept.tail_fact == -1 || (kept.tail_fact >= 0 && kept.tail_fact <= tail_size - 4));
}

// Whether the file has the four bytes of text at a position.
bool has_fourcc(os::File& file, int64_t at, const char* id) {
    char b[4];
    return file.seek(at) && file.read(b, 4) == 4 && std::memcmp(b, id, 4) == 0;
}

// Removes the kept file of a WAV file whose chunks are back.
KeptRestore removed(std::u16string_view wav_path) {
    return os::FileInfo(kept_chunks_path(wav_path)).remove() ? KeptRestore::done : KeptRestore::waiting;
}

}  // namespace

std::u16string kept_chunks_path(std::u16string_view wav_path) {
    return std::u16string(wav_path) + kKeptSuffix;
}

std::u16string kept_chunks_owner(std::u16string_view path) {
    const std::u16string_view suffix = kKeptSuffix;
    if (path.size() <= suffix.size() || !path.ends_with(suffix)) return {};
    return std::u16string(path.substr(0, path.size() - suffix.size()));
}

bool store_kept_chunks(std::u16string_view wav_path, const KeptChunks& kept) {
    std::vector<uint8_t> out(kKeptMagic, kKeptMagic + 4);
    for (int64_t v : {int64_t(kept.data_offset), int64_t(kept.old_data_size), kept.tail_start,
                      int64_t(kept.block_align), int64_t(kept.samples_per_block), kept.header_fact, kept.tail_fact,
                      int64_t(kept.old_fact), int64_t(kept.closing), int64_t(kept.final_data_size),
                      int64_t(kept.final_fact), int64_t(kept.old_audio_print), int64_t(kept.format.size())})
        append_le64(out, v);
    out.insert(out.end(), kept.format.begin(), kept.format.end());
    out.insert(out.end(), kept.tail.begin(), kept.tail.end());
    return os::write_file_atomically(kept_chunks_path(wav_path), std::string(out.begin(), out.end()));
}

bool old_audio_print(os::File& file, uint32_t data_offset, uint32_t audio_size, uint64_t& print) {
    // Over the first and the last bytes (the same bytes twice in a short file).
    const uint32_t n = std::min(audio_size, kPrintBytes);
    liba::Fnv1a hash;
    std::vector<uint8_t> bytes(n);
    for (const int64_t at : {int64_t(data_offset), int64_t(data_offset) + audio_size - n}) {
        if (n > 0 && (!file.seek(at) || file.read(bytes.data(), int(n)) != int(n))) return false;
        hash.add(bytes.data(), bytes.size());
    }
    print = hash.value() ^ audio_size;
    return true;
}

int64_t write_back_chunks(os::File& file, uint32_t data_offset, uint32_t data_size,
                          const std::vector<uint8_t>& tail, int64_t tail_fact, const uint32_t* fact) {
    const int64_t end = int64_t(data_offset) + data_size;
    std::vector<uint8_t> bytes;
    if (!tail.empty()) {
        if (data_size & 1) bytes.push_back(0);
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        if (tail_fact >= 0 && fact && size_t(tail_fact) + 4 <= tail.size())
            liba::store_le32(bytes.data() + at + size_t(tail_fact), *fact);
    }
    const int n = int(bytes.size());
    if (file.seek(end) && (n == 0 || file.write(bytes.data(), n) == n) && file.set_size(end + n)) return end + n;
    return -1;
}

bool finish_chunks_and_sizes(os::File& file, const KeptChunks& layout, uint32_t data_size, const uint32_t* fact) {
    const int64_t end = write_back_chunks(file, layout.data_offset, data_size, layout.tail, layout.tail_fact, fact);
    bool ok = end >= 0 && write_le32_at(file, 4, uint32_t(end - 8)) &&
              write_le32_at(file, int64_t(layout.data_offset) - 4, data_size);
    if (ok && fact && layout.header_fact >= 0) ok = write_le32_at(file, layout.header_fact, *fact);
    return ok;
}

KeptRestore restore_kept_chunks(std::u16string_view wav_path) {
    KeptChunks kept;
    bool present = false;
    const bool loaded = load_kept_chunks(wav_path, kept, present);
    if (!present) return KeptRestore::done;
    if (!loaded) return KeptRestore::unfit;
    // Opened for writing only once it exists: that mode would make a missing
    // file. os::File opens nothing but a regular file, and never blocks: a
    // FIFO, a device or a folder in its place waits for the file to come back.
    if (!os::File(wav_path, os::File::MODE_READ).is_ok()) return KeptRestore::waiting;
    os::File file(wav_path, os::File::MODE_READ_WRITE);
    if (!file.is_ok()) return KeptRestore::waiting;
    const int64_t size = file.get_size();
    // The kept chunks go back only into the file they were kept from: its
    // layout, its format chunk and block size, and its old audio whole.
    uint8_t align[2] = {}, counted[4] = {};
    uint64_t print = 0;
    if (size < int64_t(kept.data_offset) || kept.data_offset < 36 || !has_fourcc(file, 0, "RIFF") ||
        !has_fourcc(file, 8, "WAVE") || !has_fourcc(file, 12, "fmt ") ||
        !has_fourcc(file, int64_t(kept.data_offset) - 8, "data") ||
        file.read(counted, 4) != 4 ||  // the size after the data chunk's id
        // The fact count is written only where the file has its fact chunk.
        (kept.header_fact >= 0 && !has_fourcc(file, kept.header_fact - 8, "fact")) || !file.seek(32) ||
        file.read(align, 2) != 2 || uint32_t(align[0] | align[1] << 8) != kept.block_align ||
        size - int64_t(kept.data_offset) < int64_t(kept.old_data_size))
        return KeptRestore::unfit;
    if (!kept.format.empty()) {
        std::vector<uint8_t> format(kept.format.size());
        if (!file.seek(12) || file.read(format.data(), int(format.size())) != int(format.size()) ||
            format != kept.format || !old_audio_print(file, kept.data_offset, kept.old_data_size, print) ||
            print != kept.old_audio_print)
            return KeptRestore::unfit;
    }
    const int64_t tail_size = int64_t(kept.tail.size());
    const int64_t on_disk = size - int64_t(kept.data_offset);
    // The audio the file holds: what its header counts, within the file. A
    // restore keeps it all, whichever file this is: the old audio's print
    // cannot tell files of digital silence apart.
    const int64_t held = std::min<int64_t>(liba::load_le32(counted), on_disk);
    if (kept.closing) {
        // A close (or a restore) that was writing the chunks back left the
        // audio at its final size, then at most the chunks (or the part of a
        // unit that a restore drops), under a header that counts at least the
        // old audio. Any other file is not the one it closed.
        const int64_t after = on_disk - kept.final_data_size;
        if (after < 0 ||
            after > std::max<int64_t>(tail_size + (kept.final_data_size & 1), kept.block_align - 1) ||
            held < int64_t(kept.old_data_size))
            return KeptRestore::unfit;
    }
    if (!kept.closing && size == kept.tail_start + tail_size) {
        // Stopped before the chunks left the file: it is as it was.
        std::vector<uint8_t> there(kept.tail.size());
        if (file.seek(kept.tail_start) && file.read(there.data(), int(there.size())) == int(there.size()) &&
            there == kept.tail)
            return removed(wav_path);
    }
    // A kill leaves only audio after what the header counts, until a close
    // writes the chunks back: chunks there are another file's own (a whole
    // version of the recording put in its place), never audio.
    const int64_t after_counted = int64_t(kept.data_offset) + held;
    if (!kept.closing && (holds_named_chunks(file, after_counted, size) ||
                          holds_named_chunks(file, after_counted + (held & 1), size)))
        return KeptRestore::unfit;
    // The audio that reached the disk, in whole units; at close, the size the
    // writer gave it (the chunks after it may be half written).
    int64_t audio = kept.closing ? int64_t(kept.final_data_size) : on_disk;
    // RIFF counts the whole file in 32 bits.
    audio = std::min<int64_t>(audio, int64_t(UINT32_MAX) + 8 - kept.data_offset - 1 - tail_size);
    audio -= audio % kept.block_align;
    if (audio < int64_t(kept.old_data_size) || audio < held) return KeptRestore::unfit;
    const uint32_t data_size = uint32_t(audio);
    uint32_t fact = kept.old_fact;
    if (kept.closing) {
        fact = kept.final_fact;
    } else if (data_size > kept.old_data_size) {
        // The padding of the old last block became audio with the first new block.
        fact = uint32_t(std::min<int64_t>(int64_t(data_size / kept.block_align) * kept.samples_per_block,
                                          UINT32_MAX));
    }
    if (!kept.closing) {
        // Told first, as the writer's close does: a restore cut short by a
        // crash is done again from here, never taking chunks for audio.
        kept.closing = true;
        kept.final_data_size = data_size;
        kept.final_fact = fact;
        if (!store_kept_chunks(wav_path, kept)) return KeptRestore::waiting;
    }
    if (!finish_chunks_and_sizes(file, kept, data_size, kept.samples_per_block > 0 ? &fact : nullptr))
        return KeptRestore::waiting;
    if (!file.flush()) return KeptRestore::waiting;
    return removed(wav_path);
}

namespace {

// Counts written blocks into the fact chunk: a last block padded with silence
// counts only its real frames, until a further block makes its padding audio.
void count_samples(uint32_t& fact, uint32_t& shortfall, int frames, int blocks, int samples_per_block) {
    if (blocks <= 0) return;
    fact += shortfall;
    shortfall = frames > 0 && frames < samples_per_block ? uint32_t(samples_per_block - frames) : 0;
    fact += uint32_t(blocks) * samples_per_block - shortfall;
}

// The padding of an existing file's last block, from its fact chunk.
uint32_t padding_of(uint32_t fact, uint32_t blocks, int samples_per_block) {
    const uint64_t whole = uint64_t(blocks) * samples_per_block;
    return fact < whole && whole - fact < uint64_t(samples_per_block) ? uint32_t(whole - fact) : 0;
}

}  // namespace

// PCM

namespace {

WAVInfoPCM pcm_header(int channels, int bits, int rate) {
    WAVInfoPCM info;
    info.format_tag = 1;
    info.fmt_size = 16;
    info.data_offset = 44;
    info.channels = channels;
    info.bits = bits;
    info.rate = rate;
    info.block_align = uint16_t(channels * ((bits + 7) / 8));
    info.avg_bytes_per_sec = uint32_t(info.block_align) * uint32_t(rate);
    return info;
}

}  // namespace

FileWriterWAVPCM::FileWriterWAVPCM(std::u16string path, bool append)
    : FileWriterWAV(std::move(path), append) {
    info = pcm_header(0, 0, 0);
    if (append) open_existing();
}

bool FileWriterWAVPCM::init_format(const PCMData& block) {
    const PCMFormat& f = block.format;
    // A format without whole frames would make every size below meaningless.
    if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16)) return false;
    info = pcm_header(f.channels, f.bits, f.rate);
    bitrate.store(int(std::min<int64_t>(int64_t(info.avg_bytes_per_sec) * 8, INT_MAX)),
                  std::memory_order_relaxed);
    return true;
}

bool FileWriterWAVPCM::matches(const PCMData& block) const {
    return block.format == PCMFormat(info.channels, info.bits, info.rate);
}

bool FileWriterWAVPCM::write_block(const PCMData& block) {
    if (!matches(block)) return true;
    const int f = info.block_align;
    int frames = 0;
    const bool complete = write_units(block.data.data(), block.data.size() / f, f, frames);
    length.fetch_add(int64_t(frames) * f, std::memory_order_relaxed);
    return complete;
}

WAVInfoPCM FileWriterWAVPCM::fresh_header(const WAVInfoPCM& read) const {
    return pcm_header(read.channels, read.bits, read.rate);
}

void FileWriterWAVPCM::count_existing() {
    length.store(int64_t(info.data_size), std::memory_order_relaxed);
    bitrate.store(int(std::min<int64_t>(int64_t(info.avg_bytes_per_sec) * 8, INT_MAX)),
                  std::memory_order_relaxed);
}

// Microsoft ADPCM

namespace {

WAVInfoADPCM adpcm_header(int channels, int rate, int block_align) {
    WAVInfoADPCM info;
    info.format_tag = 2;
    info.fmt_size = 50;
    info.data_offset = 90;
    info.bits = 4;
    info.channels = channels;
    info.rate = rate;
    info.block_align = uint16_t(block_align);
    const int s = msadpcm_samples_per_block(block_align, channels);
    info.samples_per_block = uint16_t(s);
    info.avg_bytes_per_sec = s > 0 ? uint32_t(int64_t(block_align) * rate / s) : 0;
    info.coefficient_count = msadpcm_predictor_count;
    for (const auto& c : msadpcm_coefficients)
        info.coefficients.push_back({c.coef1, c.coef2});
    return info;
}

}  // namespace

FileWriterWAVADPCM::FileWriterWAVADPCM(std::u16string path, bool append)
    : FileWriterWAV(std::move(path), append) {
    info = adpcm_header(0, 0, 0);
    if (append) open_existing();
}

bool FileWriterWAVADPCM::init_format(const ADPCMData& block) {
    const PCMFormat& f = block.format;
    const int s = f.bits == 4 ? msadpcm_samples_per_block(block.block_align, f.channels) : 0;
    // The header counts samples per block in 16 bits.
    if (s == 0 || s > 0xFFFF || block.block_align > 0xFFFF) return false;
    info = adpcm_header(f.channels, f.rate, block.block_align);
    return true;
}

bool FileWriterWAVADPCM::matches(const ADPCMData& block) const {
    return block.format == PCMFormat(info.channels, 4, info.rate) && block.block_align == info.block_align;
}

bool FileWriterWAVADPCM::write_block(const ADPCMData& block) {
    if (!matches(block)) return true;
    int blocks = 0;
    const bool complete =
        write_units(block.data.data(), block.data.size() / info.block_align, info.block_align, blocks);
    count_samples(info.fact_samples, shortfall, block.frames, blocks, info.samples_per_block);
    length.fetch_add(blocks, std::memory_order_relaxed);
    return complete;
}

namespace {

WAVInfoADPCM adpcm_fresh_header(const WAVInfoADPCM& read) {
    // The encoder makes blocks of any size up to its largest, so the file's own
    // size is kept.
    const int align = read.block_align <= msadpcm_max_block_align ? read.block_align
                                                                   : msadpcm_block_align(read.rate, read.channels);
    return adpcm_header(read.channels, read.rate, align);
}

}  // namespace

WAVInfoADPCM FileWriterWAVADPCM::fresh_header(const WAVInfoADPCM& read) const {
    return adpcm_fresh_header(read);
}

void FileWriterWAVADPCM::count_existing() {
    const uint32_t blocks = info.data_size / info.block_align;
    length.store(blocks, std::memory_order_relaxed);
    // The silence that padded the old last block is audio once more follows it.
    shortfall = padding_of(info.fact_samples, blocks, info.samples_per_block);
    info.fact_samples = blocks * info.samples_per_block - shortfall;
}

// GSM 06.10

namespace {

WAVInfoGSM gsm_header() {
    WAVInfoGSM info;
    info.format_tag = 49;
    info.fmt_size = 20;
    info.data_offset = 60;
    info.channels = 1;
    info.rate = 8000;
    info.bits = 0;
    info.block_align = gsm_block_bytes;
    info.avg_bytes_per_sec = 1625;
    info.samples_per_block = gsm_block_samples;
    return info;
}

}  // namespace

FileWriterWAVGSM::FileWriterWAVGSM(std::u16string path, bool append)
    : FileWriterWAV(std::move(path), append) {
    info = gsm_header();
    if (append) open_existing();
}

bool FileWriterWAVGSM::init_format(const GSMData&) {
    return true;
}

bool FileWriterWAVGSM::write_block(const GSMData& block) {
    int blocks = 0;
    const bool complete =
        write_units(block.data.data(), block.data.size() / gsm_block_bytes, gsm_block_bytes, blocks);
    count_samples(info.fact_samples, shortfall, block.frames, blocks, gsm_block_samples);
    length.fetch_add(blocks, std::memory_order_relaxed);
    return complete;
}

WAVInfoGSM FileWriterWAVGSM::fresh_header(const WAVInfoGSM&) const {
    return gsm_header();
}

void FileWriterWAVGSM::count_existing() {
    const uint32_t blocks = info.data_size / gsm_block_bytes;
    length.store(blocks, std::memory_order_relaxed);
    shortfall = padding_of(info.fact_samples, blocks, gsm_block_samples);
    info.fact_samples = blocks * gsm_block_samples - shortfall;
}

// Mending a recording cut off

namespace {

// Where other programs' tags that end the file begin, after `start` (an
// APEv2 block, a Lyrics3 block, an ID3v1 tag, as taggers add them to WAV
// files too); the file's size when none do (or they cannot be read).
int64_t tags_start(os::File& file, int64_t start, int64_t size) {
    uint8_t tail[160];
    const int n = int(std::min<int64_t>(size - start, sizeof tail));
    if (n <= 0 || !file.seek(size - n) || file.read(tail, n) != n) return size;
    const int64_t at = size - trailing_tag_bytes(tail, n, size);
    TagBlock lyrics;
    const int before = n - int(size - at);  // bytes of the tail before them
    if (before >= 15 && lyrics3_block_ending_at(tail + before - 15, at - 15, lyrics))
        return std::max(lyrics.start, start);
    return std::max(at, start);
}

// Whether a cut of the file at `at` would cut into an APE or Lyrics3 block,
// by a header, footer or end of one in the bytes from `from` (or the last
// mebibyte before the cut) on; nothing when they cannot be read (the mend is
// tried again later).
std::optional<bool> cuts_tag_block(os::File& file, int64_t from, int64_t at, int64_t size) {
    constexpr int64_t kPiece = 1 << 20;
    std::vector<uint8_t> piece;
    for (int64_t start = std::max(from, at - kPiece); start + 15 <= size; start += kPiece) {
        piece.resize(size_t(std::min<int64_t>(kPiece + 32, size - start)));
        if (!file.seek(start) || file.read(piece.data(), int(piece.size())) != int(piece.size())) return {};
        for (size_t i = 0; i + 15 <= piece.size() && i < size_t(kPiece); ++i) {
            TagBlock block;
            const int64_t where = start + int64_t(i);
            if ((i + 32 <= piece.size() && ape_block_at(piece.data() + i, where, size, block) && block.end > at) ||
                (lyrics3_block_ending_at(piece.data() + i, where, block) && block.end > at))
                return true;
        }
    }
    return false;
}

int64_t le32_at(os::File& file, int64_t at) {
    uint8_t b[4];
    return file.seek(at) && file.read(b, 4) == 4 ? int64_t(liba::load_le32(b)) : -1;
}

// The mend of a file of one encoding; fresh gives the header this program's
// writer writes for the format read, or nothing for a format it never writes.
template <class Info, class Fresh>
Mend mend_as(os::File& file, const RecordingMark& mark, Fresh fresh, const std::vector<int>& ignored) {
    Info info;
    if (!file.seek(0) || !info.read_header(file)) return Mend::not_ours;
    const std::optional<Info> mine = fresh(info);
    if (!mine || info.block_align == 0 || !has_codec_of(info, *mine, ignored)) return Mend::not_ours;
    // A fact count after the audio lies in chunks that a Record After keeps
    // beside the file, which its own restore puts back.
    const int64_t data_offset = info.data_offset, fact_at = info.get_fact_offset();
    if (fact_at > data_offset) return Mend::not_ours;
    // Audio of unknown length runs up to the tags that end the file, which
    // stay where they are, whole.
    const int64_t size = file.get_size();
    const int64_t audio_end = info.is_data_size_repaired() ? tags_start(file, data_offset, size) : size;
    const int64_t on_disk = audio_end - data_offset;
    const int64_t counted = le32_at(file, data_offset - 4);
    if (counted < 0 || on_disk < 0) return Mend::failed;
    // A streamed file's sizes say "unknown": no writer of ours leaves them.
    if (counted == UINT32_MAX) return Mend::other_file;
    // The pad byte after an odd count is no audio (in 8-bit audio it would
    // play as a click).
    const int64_t pad = on_disk == counted + 1 && counted % 2 == 1 ? 1 : 0;
    const int64_t audio = on_disk - pad;
    int64_t whole = audio - audio % info.block_align;
    const int64_t blocks = whole / info.block_align;
    int64_t samples = 0;
    bool fact_right = true;
    if constexpr (requires { info.fact_samples; }) {
        samples = std::min<int64_t>(blocks * info.samples_per_block, UINT32_MAX);
        // The last block may be padded: its silence is not counted.
        const int64_t fact = fact_at >= 0 ? le32_at(file, fact_at) : samples;
        fact_right = fact <= samples && fact + info.samples_per_block > samples;
    }
    // Counted whole, or with the pad byte some programs count after an odd
    // number of blocks, in a RIFF chunk that ends with the file (or its pad),
    // or where the tags after the audio begin.
    const int64_t riff = le32_at(file, 4) + 8;
    if (audio == counted && (counted == whole || (counted == whole + 1 && counted % 2 == 0)) && fact_right &&
        (riff == audio_end || riff == audio_end + (audio_end & 1)))
        return Mend::whole;
    if (counted < audio && !info.is_data_size_repaired()) {
        // What follows the count must be audio: chunks there are the file's own.
        const int64_t after = data_offset + counted;
        if (holds_named_chunks(file, after, size) || holds_named_chunks(file, after + (counted & 1), size) ||
            tags_start(file, after, size) < size)
            return Mend::not_ours;
    }
    // The file ends after the whole units (and the pad that follows the
    // counted audio), never before what it held when the recording began,
    // nor inside another program's tags. Tags that end it stay, after the
    // RIFF chunk, as taggers add them.
    int64_t end = std::min(size, std::max(data_offset + whole + (whole == counted ? pad : 0), mark.start));
    if (audio_end < size) end = size;
    if (end < size) {
        const std::optional<bool> cuts = cuts_tag_block(file, data_offset, end, size);
        if (!cuts) return Mend::failed;
        if (*cuts) return Mend::not_ours;
    }
    // Opened for writing only now (a file that needs nothing may be
    // read-only), and only as the file read.
    const std::unique_ptr<os::File> out = file.reopen(os::File::MODE_READ_WRITE);
    // The part of a unit that a write cut short goes first: a kill between
    // the steps leaves a file that this mend finishes.
    if (!out || !out->is_ok() || out->get_size() != size || (end < size && !out->set_size(end)))
        return Mend::failed;
    info.data_size = uint32_t(whole);
    info.riff_size = uint32_t(std::min(end, audio_end) - 8);
    if constexpr (requires { info.fact_samples; }) info.fact_samples = uint32_t(samples);
    if (!info.write_sizes(*out) || !out->flush()) return Mend::failed;
    return Mend::mended;
}

}  // namespace

Mend mend_wav_header(os::File& file, const RecordingMark& mark) {
    const int64_t size = file.get_size();
    // A file past what a RIFF size counts, or one whose sizes say "unknown"
    // (streamed to a pipe), was never written by a recording of ours.
    if (size - 8 > int64_t(UINT32_MAX) || le32_at(file, 4) == UINT32_MAX) return Mend::other_file;
    // A recording that wrote no audio left the file as it found it.
    if (mark.start > 0 && size == mark.start) return Mend::whole;
    const int64_t tag = le32_at(file, 20);
    if (tag < 0) return Mend::not_ours;
    switch (tag & 0xFFFF) {
        case 1:
            return mend_as<WAVInfoPCM>(
                file, mark,
                [](const WAVInfoPCM& read) -> std::optional<WAVInfoPCM> {
                    if (read.channels < 1 || read.channels > 2 || (read.bits != 8 && read.bits != 16)) return {};
                    return pcm_header(read.channels, read.bits, read.rate);
                },
                {});
        case 2:
            return mend_as<WAVInfoADPCM>(
                file, mark, [](const WAVInfoADPCM& read) { return std::optional(adpcm_fresh_header(read)); }, {78});
        case 49:
            return mend_as<WAVInfoGSM>(file, mark, [](const WAVInfoGSM&) { return std::optional(gsm_header()); },
                                       {48});
        default:
            break;
    }
    return Mend::not_ours;
}

}  // namespace audio
