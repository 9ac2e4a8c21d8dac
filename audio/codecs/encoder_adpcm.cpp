/*
 * Encodes 16-bit PCM into Microsoft ADPCM blocks. make_block sizes the pending PCM block and
 * records the bit rate from the first data. encode tries every predictor on each full block and
 * keeps the output with the smallest error that msadpcm_encode_block reports.
 */
#include "audio/codecs/encoder_adpcm.h"

#include <bit>
#include <climits>
#include <span>

#include "audio/codecs/msadpcm.h"

namespace audio {

static_assert(std::endian::native == std::endian::little, "16-bit PCM is read in place as little-endian");

// Both work areas take the largest block align, so any align that align_for accepts fits them.
EncoderADPCM::EncoderADPCM(int block_align)
    : block_align_(block_align), best(msadpcm_max_block_align), trial(msadpcm_max_block_align) {}

int EncoderADPCM::align_for(const PCMFormat& f) const {
    if (block_align_ == 0) return msadpcm_block_align(f.rate, f.channels);
    // A fixed align must not exceed the maximum and must give more than 2 samples per channel in a
    // block.
    const bool fits = block_align_ <= msadpcm_max_block_align && msadpcm_samples_per_block(block_align_, f.channels) > 2;
    return fits ? block_align_ : 0;
}

PCMData EncoderADPCM::make_block(const PCMData& first) {
    const PCMFormat& f = first.format;
    if (f.bits != 16 || f.channels < 1 || f.channels > 2) return PCMData();
    const int align = align_for(f);
    if (align == 0) return PCMData();
    const int s = msadpcm_samples_per_block(align, f.channels);
    // Computed in 64 bits so align*rate cannot overflow. The division truncates before the *8, so
    // the result is a multiple of 8.
    bitrate.store(int(int64_t(align) * f.rate / s * 8), std::memory_order_relaxed);
    // The pending block holds s frames of channels*2 bytes each.
    return PCMData(SharedBuffer(s * f.channels * 2), f);
}

ADPCMData EncoderADPCM::encode(const PCMData& block) {
    const PCMFormat& f = block.format;
    // The align is taken again from the format, which is the one make_block accepted, because
    // on_data drops any other format.
    const int align = align_for(f);
    const int s = msadpcm_samples_per_block(align, f.channels);
    std::span<const int16_t> in(reinterpret_cast<const int16_t*>(block.data.data()),
                                size_t(block.data.size() / 2));
    int least = INT_MAX;
    for (int predictor = 0; predictor < msadpcm_predictor_count; ++predictor) {
        int error = 0;
        msadpcm_encode_block(predictor, in, f.channels, s, trial, error);
        // Strictly smaller only: on equal errors the lower index stays.
        if (error < least) {
            least = error;
            // Swapping leaves the lowest-error output in best and reuses the other buffer as
            // scratch, with no copy.
            best.swap(trial);
        }
    }
    // The first align bytes of best are copied out, labelled 4 bits per sample.
    return ADPCMData(SharedBuffer(align, best.data()), PCMFormat(f.channels, 4, f.rate), align);
}

}  // namespace audio
