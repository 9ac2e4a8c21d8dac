/*
 * Decodes a value holding whole Microsoft ADPCM blocks into interleaved 16-bit PCM with the same
 * channels and rate. Each block is decoded into its own slice of one zeroed output buffer.
 */
#include "audio/codecs/decoder_adpcm.h"

#include <bit>
#include <span>

#include "audio/codecs/msadpcm.h"

namespace audio {

static_assert(std::endian::native == std::endian::little, "16-bit PCM is written in place as little-endian");

PCMData DecoderADPCM::decode(const ADPCMData& block) {
    const int channels = block.format.channels;
    const int align = block.block_align;
    // Only a 4-bit format with a usable block align gives a nonzero sample count per block.
    const int s = block.format.bits == 4 ? msadpcm_samples_per_block(align, channels) : 0;
    if (s == 0) return PCMData();
    // Trailing bytes short of a whole block are ignored: 2.5 blocks give k = 2.
    const int k = block.data.size() / align;
    if (k == 0) return PCMData();
    const int frame_bytes = channels * 2;
    SharedBuffer out(k * s * frame_bytes);
    out.fill(0);
    auto* samples = reinterpret_cast<int16_t*>(out.get_writable());
    const uint8_t* in = block.data.data();
    for (int i = 0; i < k; ++i) {
        // Block i starts at sample i*s*channels: with s = 500 and stereo, block 1 starts at sample
        // 1000.
        std::span<int16_t> dest(samples + size_t(i) * s * channels, size_t(s) * channels);
        // A refused block stays silent.
        (void)msadpcm_decode_block(std::span(in + size_t(i) * align, size_t(align)), dest, channels, s);
    }
    return without_padding(out, PCMFormat(channels, 16, block.format.rate), k, s, block.frames);
}

}  // namespace audio
