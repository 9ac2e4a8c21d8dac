// The WAV header reader on any bytes: it must refuse or accept, never read past
// a buffer, hang or overflow. Accepted ADPCM data is decoded too, as a player would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/codecs/msadpcm.h"
#include "audio/codecs/wav_info.h"

namespace {

// Serves the fuzz input as a ResourceReader. skip and seek may move the cursor past the end; after
// that, read returns 0 and copies nothing.
class MemoryReader : public liba::ResourceReader {
  public:
    MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
    int read(void* buffer, int n) override {
        if (n <= 0 || pos_ >= size_) return 0;
        // The copy is clamped to what remains: asking for 4096 bytes at position 10 of a 30-byte
        // input copies 20.
        const int count = int(std::min<int64_t>(n, size_ - pos_));
        std::memcpy(buffer, data_ + pos_, size_t(count));
        pos_ += count;
        return count;
    }
    // Every skipped byte is reported as skipped, even past the end, so a header reader that skips
    // a huge chunk only sees the end through a later short read, tell or get_size.
    int64_t skip(int64_t n) override {
        if (n <= 0) return 0;
        pos_ += n;
        return n;
    }
    int64_t get_size() override { return size_; }
    bool seek(int64_t position) override {
        if (position < 0) return false;
        pos_ = position;
        return true;
    }
    int64_t tell() override { return pos_; }

  private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        MemoryReader reader(data, size);
        audio::WAVInfoPCM pcm;
        (void)pcm.read_header(reader);
    }
    {
        MemoryReader reader(data, size);
        audio::WAVInfoGSM gsm;
        (void)gsm.read_header(reader);
    }
    MemoryReader reader(data, size);
    audio::WAVInfoADPCM adpcm;
    if (!adpcm.read_header(reader)) return 0;
    const int s = audio::msadpcm_samples_per_block(adpcm.block_align, adpcm.channels);
    // A data_offset beyond the input would make size - data_offset wrap around, so the input is
    // dropped before the subtraction.
    if (s == 0 || adpcm.data_offset > size) return 0;
    // Only the bytes present after the offset are decoded, even when the header declares more
    // data.
    const size_t available = std::min<size_t>(adpcm.data_size, size - adpcm.data_offset);
    // Each block yields s samples per channel, so out holds s * channels values.
    std::vector<int16_t> out(size_t(s) * adpcm.channels);
    // Only whole blocks inside the available bytes are decoded, and at most eight of them. This
    // bounds the time spent on one input, however large data_size is.
    for (size_t at = 0; at + adpcm.block_align <= available && at < 8 * size_t(adpcm.block_align);
         at += adpcm.block_align)
        (void)audio::msadpcm_decode_block({data + adpcm.data_offset + at, adpcm.block_align}, out,
                                          adpcm.channels, s);
    return 0;
}
