// WAVInfo: the header of a RIFF/WAVE file in memory, read from a file that may
// come from anywhere (every size and field is checked) and written back in the
// one fixed layout this program records: PCM (tag 1, 44-byte header), Microsoft
// ADPCM (tag 2, 90 bytes) and GSM 06.10 in the WAV49 packing (tag 49, 60 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/resource.h"

namespace os {
class File;
}

namespace audio {

// Writes a 32-bit little-endian value at a position of the file; false when the
// file already failed or the write was short.
[[nodiscard]] bool write_le32_at(os::File& file, int64_t at, uint32_t value);

// Whether the bytes from start to size (the file's end) are whole chunks named
// in printable text, as other programs lay out what follows their audio (the
// last one's pad byte may be missing). Audio is no such series: silence names
// no chunk. Moves the file's position.
[[nodiscard]] bool holds_named_chunks(liba::ResourceReader& file, int64_t start, int64_t size);

class WAVInfo {
  public:
    WAVInfo() = default;
    virtual ~WAVInfo() = default;

    int channels = 0;
    int bits = 0;
    int rate = 0;
    uint16_t format_tag = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;  // bytes of one frame (PCM) or one codec block
    uint32_t riff_size = 0;
    uint32_t fmt_size = 0;
    uint32_t data_size = 0;    // bytes of audio data
    uint32_t data_offset = 0;  // file position of the first byte of audio data

    // Reads and checks the whole header of a file positioned at 0. False when the
    // file is not a WAV file of this encoding; error() then says why and where.
    // A data chunk whose size runs past the end of the file, or is 0 with no
    // chunk after it, is taken to end at the end of the file (a recording cut
    // off by a crash, a stream); a size of 0 that chunks follow is an empty
    // data chunk. Any thread.
    [[nodiscard]] bool read_header(liba::ResourceReader& file);
    // Writes the whole header at the file's position (always 0). False when the
    // file already failed or a write was short.
    [[nodiscard]] bool write_header(os::File& file);

    // Writes riff_size, data_size and the fact count (where the encoding has one)
    // in place, where read_header found them; every other byte of the file stays,
    // so a file laid out by another program keeps its layout. Writes only before
    // the audio: a fact chunk that follows the audio is left to the caller. False
    // when a write was short. Needs a successful read_header.
    [[nodiscard]] bool write_sizes(os::File& file) const;

    // The fact count write_sizes stores; null for an encoding without one.
    const uint32_t* get_fact_count() const { return fact_count(); }
    // Where read_header found the fact count (-1: none, or no such encoding).
    int64_t get_fact_offset() const { return fact_offset; }
    // Whether read_header took the audio to run to the end of the file because
    // the data chunk's size was 0 or too large.
    bool is_data_size_repaired() const { return data_size_repaired; }

    // The header write_header writes, as bytes.
    std::vector<uint8_t> header_bytes() const;

    // Why the last read_header refused the file (empty after success).
    const std::u16string& error() const { return error_; }

    // The steps of read_header and write_header.
    bool read(liba::ResourceReader& file);
    bool write(os::File& file);
    bool find_chunk(liba::ResourceReader& file, uint32_t& size, const char* id);
    bool find_data(liba::ResourceReader& file);
    bool write_data_header(os::File& file);
    bool expect_fourcc(liba::ResourceReader& file, const char* id);

    // Reads what follows the 16 common bytes of "fmt " and the chunks the
    // encoding needs, and decides whether the header is acceptable.
    virtual bool read_format_extra(liba::ResourceReader& file);
    bool write_format_extra(os::File& file);

  protected:
    // The bytes write_format_extra writes.
    virtual void append_format_extra(std::vector<uint8_t>& out) const;
    // Called once the data chunk is found, for sizes that depend on it.
    virtual void on_data_found() {}
    // Records why the header is refused; always returns false.
    bool refuse(const std::u16string& why, int64_t offset);
    bool read_u16(liba::ResourceReader& file, uint16_t& value);
    bool read_u32(liba::ResourceReader& file, uint32_t& value);
    // Finds the "fact" chunk and reads its count, remembering where it lies; no
    // chunk or no whole count gives 0 (worked out from the data later) and
    // offset -1.
    void read_fact(liba::ResourceReader& file, uint32_t& samples);
    // The fact count write_sizes stores; null for an encoding without one.
    virtual const uint32_t* fact_count() const { return nullptr; }

    bool data_size_repaired = false;
    int64_t fact_offset = -1;  // file position of the fact count read

  private:
    std::vector<uint8_t> common_bytes() const;
    std::vector<uint8_t> data_header_bytes() const;

    std::u16string error_;
};

// Uncompressed PCM: 1 or 2 channels of 8 or 16 bits.
class WAVInfoPCM : public WAVInfo {
  public:
    bool read_format_extra(liba::ResourceReader& file) override;
};

// Microsoft ADPCM with the 7 predictor pairs and a fact chunk.
class WAVInfoADPCM : public WAVInfo {
  public:
    struct Pair {
        int coef1;
        int coef2;
        bool operator==(const Pair&) const = default;
    };
    uint16_t samples_per_block = 1;  // samples per channel decoded from one block
    std::vector<Pair> coefficients;  // as read from or written to "fmt "
    int coefficient_count = 0;
    uint32_t fact_samples = 0;  // samples per channel in the file

    bool read_format_extra(liba::ResourceReader& file) override;

  protected:
    void append_format_extra(std::vector<uint8_t>& out) const override;
    void on_data_found() override;
    const uint32_t* fact_count() const override { return &fact_samples; }
};

// GSM 06.10, WAV49 packing: 8000 Hz mono, 65-byte blocks of 320 samples.
class WAVInfoGSM : public WAVInfo {
  public:
    uint16_t samples_per_block = 1;
    uint32_t fact_samples = 0;

    bool read_format_extra(liba::ResourceReader& file) override;

  protected:
    void append_format_extra(std::vector<uint8_t>& out) const override;
    void on_data_found() override;
    const uint32_t* fact_count() const override { return &fact_samples; }
};

}  // namespace audio
