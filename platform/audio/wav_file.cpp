/*
 * WavReader walks the RIFF chunks to the format and then the data chunk. It leaves the file at the
 * data body, with data_left_ counting the bytes that remain. read_raw hands those bytes out
 * unchanged. After convert_to, read instead steps through the file's frames at the wanted rate,
 * using the newest frame not after each output frame's time, and changes channel count and sample
 * width. It pulls frames through a block buffer via next_frame. WavWriter writes a 44-byte header
 * on open, then rewrites the header with the new data length after each append and flushes.
 */
#include "platform/audio/wav_file.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace platform::audio_core {

using platform::load_le16;
using platform::load_le32;
using platform::store_le16;
using platform::store_le32;

WavReader::~WavReader() {
    if (file_) std::fclose(file_);
}

bool WavReader::open(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error_ = "can't open file";
        return false;
    }
    return open(file);
}

bool WavReader::open(std::FILE* file) {
    // Reopening closes the previous file; the reader owns file_ and its destructor closes it.
    if (file_) std::fclose(file_);
    file_ = file;
    data_left_ = 0;
    // The size found here bounds both the chunk walk and every chunk length check.
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    uint8_t riff[12];
    if (size < 12 || std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error_ = "not a RIFF WAVE file at byte 0";
        return false;
    }
    bool have_format = false;
    long offset = 12;
    // Each chunk starts with an 8-byte header of tag and length; the walk stops when no full
    // header fits.
    while (offset + 8 <= size) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file_) != 8) break;
        const uint32_t length = load_le32(chunk + 4);
        const long body = offset + 8;
        // Compared in 64 bits because length may be up to 4 GiB; the loop condition keeps size -
        // body non-negative.
        if (uint64_t(length) > uint64_t(size - body)) {
            // A data chunk whose length runs past the end (a recording cut short)
            // is read as far as it goes; any other chunk that does is an error.
            if (std::memcmp(chunk, "data", 4) != 0) {
                error_ = "chunk runs past the end at byte " + std::to_string(offset);
                return false;
            }
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            // Only the first 16 bytes of the format chunk are read; the seek at the loop's end
            // skips any extra.
            if (length < 16 || std::fread(f, 1, 16, file_) != 16) {
                error_ = "format chunk too short at byte " + std::to_string(offset);
                return false;
            }
            format_.format_tag = load_le16(f);
            format_.channels = load_le16(f + 2);
            // Masking keeps the rate non-negative as an int.
            format_.samples_per_sec = int(load_le32(f + 4) & 0x7FFFFFFF);
            format_.avg_bytes_per_sec = int(load_le32(f + 8) & 0x7FFFFFFF);
            format_.block_align = load_le16(f + 12);
            format_.bits_per_sample = load_le16(f + 14);
            if (format_.format_tag != WAVE_FORMAT_PCM) {
                error_ = "not PCM at byte " + std::to_string(body);
                return false;
            }
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) {
                error_ = "data before format at byte " + std::to_string(offset);
                return false;
            }
            // Clipped to what the file holds: a header claiming 10000 bytes with 6000 left gives
            // 6000.
            data_left_ = uint32_t(std::min<uint64_t>(length, uint64_t(size - body)));
            return true;
        }
        // Chunk bodies are padded to even length: a 7-byte chunk at offset 12 puts the next at 12
        // + 8 + 7 + 1 = 28.
        offset = body + long(length) + long(length & 1);
        std::fseek(file_, offset, SEEK_SET);
    }
    error_ = "no data chunk";
    return false;
}

size_t WavReader::read_raw(uint8_t* out, size_t n) {
    if (!file_) return 0;
    // Never reads past the data chunk, so trailing chunks are not returned as audio.
    const size_t got = std::fread(out, 1, std::min<size_t>(n, data_left_), file_);
    data_left_ -= uint32_t(got);
    return got;
}

bool WavReader::convert_to(const WaveFormat& wanted) {
    // The file's header is outside input: every sample must lie inside a frame.
    const int width = (format_.bits_per_sample + 7) / 8;
    // Requiring block_align of at least channels × width keeps every sample inside its frame;
    // output may only be 8 or 16 bits.
    if (format_.channels < 1 || format_.bits_per_sample < 8 || format_.bits_per_sample > 32 ||
        format_.block_align < format_.channels * width || format_.samples_per_sec < 1 || wanted.channels < 1 ||
        wanted.samples_per_sec < 1 || (wanted.bits_per_sample != 8 && wanted.bits_per_sample != 16))
        return false;
    wanted_ = wanted;
    converting_ = true;
    // Frames are taken one by one but read from the file in blocks: a read per
    // frame costs more than the conversion.
    raw_.assign(size_t(format_.block_align) * kRawFrames, 0);
    raw_used_ = raw_filled_ = 0;
    frame_.assign(size_t(format_.channels), 0);
    frames_read_ = 0;
    frames_made_ = 0;
    return true;
}

bool WavReader::next_frame() {
    const size_t align = size_t(format_.block_align);
    if (raw_filled_ - raw_used_ < align) {
        // A partial frame left at the end of the block starts the next one.
        const size_t kept = raw_filled_ - raw_used_;
        std::memmove(raw_.data(), raw_.data() + raw_used_, kept);
        raw_used_ = 0;
        raw_filled_ = kept + read_raw(raw_.data() + kept, raw_.size() - kept);
        // A file that ends before a whole frame ends conversion; the partial frame is dropped.
        if (raw_filled_ < align) return false;
    }
    const uint8_t* frame = raw_.data() + raw_used_;
    raw_used_ += align;
    ++frames_read_;
    const int width = (format_.bits_per_sample + 7) / 8;
    for (size_t c = 0; c < frame_.size(); ++c) {
        const uint8_t* sample = frame + c * size_t(width);
        if (width == 1) {
            // Unsigned 8-bit centred on 128 is scaled to the 16-bit range: 0 gives -32768, 255
            // gives 32512.
            frame_[c] = (int(sample[0]) - 128) * 256;
        } else {
            // Little-endian, signed: its top two bytes are the 16-bit value.
            frame_[c] = int(int16_t(uint16_t(sample[width - 2] | (sample[width - 1] << 8))));
        }
    }
    return true;
}

size_t WavReader::read(uint8_t* out, size_t n) {
    if (!converting_) return read_raw(out, n);
    const int channels = wanted_.channels;
    const bool eight_bits = wanted_.bits_per_sample == 8;
    // Only whole output frames are made; bytes of n past the last frame stay unwritten.
    const size_t frames = n / size_t(std::max(1, wanted_.block_align));
    uint8_t* at = out;
    for (size_t i = 0; i < frames; ++i, ++frames_made_) {
        // The file's frame at the time of this output frame.
        const int64_t source = frames_made_ * format_.samples_per_sec / wanted_.samples_per_sec;
        // At the end of the file the bytes made so far are returned, and frames_made_ is not
        // advanced for the missing frame.
        while (frames_read_ <= source)
            if (!next_frame()) return size_t(at - out);
        // The average of all file channels, used only when the output is mono.
        int mixed = 0;
        for (int v : frame_) mixed += v;
        mixed /= int(frame_.size());
        for (int c = 0; c < channels; ++c) {
            // When the output has more channels than the file, the last file channel is repeated:
            // a mono file fills both sides of a stereo output.
            const int value = channels == 1 ? mixed : frame_[std::min(size_t(c), frame_.size() - 1)];
            if (eight_bits) {
                *at++ = uint8_t((value >> 8) + 128);
            } else {
                store_le16(at, uint16_t(int16_t(value)));
                at += 2;
            }
        }
    }
    return size_t(at - out);
}

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const std::filesystem::path& path, const WaveFormat& format) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    format_ = format;
    data_bytes_ = 0;
    // The header first records zero data bytes, so even an empty recording has a complete header.
    return file_ && write_header();
}

bool WavWriter::write_header() {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // 36 is the bytes after this field besides the data: "WAVE", the 24-byte format chunk and the
    // data chunk's 8-byte header.
    store_le32(h + 4, 36 + data_bytes_);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    store_le32(h + 16, 16);
    store_le16(h + 20, uint16_t(format_.format_tag));
    store_le16(h + 22, uint16_t(format_.channels));
    store_le32(h + 24, uint32_t(format_.samples_per_sec));
    store_le32(h + 28, uint32_t(format_.avg_bytes_per_sec));
    store_le16(h + 32, uint16_t(format_.block_align));
    store_le16(h + 34, uint16_t(format_.bits_per_sample));
    std::memcpy(h + 36, "data", 4);
    store_le32(h + 40, data_bytes_);
    // Rewrites at the start, then returns to the end so the next append lands after the data.
    std::fseek(file_, 0, SEEK_SET);
    const bool ok = std::fwrite(h, 1, 44, file_) == 44;
    std::fseek(file_, 0, SEEK_END);
    return ok;
}

bool WavWriter::append(const uint8_t* bytes, size_t n) {
    if (!file_) return false;
    // Refuses an append that would push the RIFF length past 32 bits.
    if (n > 0xFFFFFFFFu - 36 - data_bytes_) return false;
    if (std::fwrite(bytes, 1, n, file_) != n) return false;
    data_bytes_ += uint32_t(n);
    // Rewritten after every append, so a recording stopped at any point still carries its true
    // length.
    const bool ok = write_header();
    std::fflush(file_);
    return ok;
}

void WavWriter::close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace platform::audio_core
