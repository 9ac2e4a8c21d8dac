#include "audio/codecs/file_writer_wav.h"

#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/msadpcm.h"

namespace audio {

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

WAVInfoADPCM FileWriterWAVADPCM::fresh_header(const WAVInfoADPCM& read) const {
    // The encoder makes blocks of any size up to its largest, so the file's own
    // size is kept.
    const int align = read.block_align <= msadpcm_max_block_align ? read.block_align
                                                                   : msadpcm_block_align(read.rate, read.channels);
    return adpcm_header(read.channels, read.rate, align);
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

}  // namespace audio
