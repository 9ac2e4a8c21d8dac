// Microsoft ADPCM (WAVE format tag 2): 4-bit codes, 1 or 2 channels, blocks that
// each start from a header of their own. Plain functions over sample and byte
// arrays; the stages in encoder_adpcm.h and decoder_adpcm.h wrap them.
#pragma once

#include <cstdint>
#include <span>

namespace audio {

// One predictor: value = (sample1 * coef1 + sample2 * coef2) >> 8.
struct MsAdpcmCoefficients {
    int coef1;
    int coef2;
};

inline constexpr int msadpcm_predictor_count = 7;
inline constexpr int msadpcm_max_block_align = 4096;  // stereo at 96000 Hz and above

// The published predictor pairs (indices 0..6) and the step adaptation factors
// in 1/256 units, indexed by the 4-bit code.
extern const MsAdpcmCoefficients msadpcm_coefficients[msadpcm_predictor_count];
extern const int msadpcm_adaptation[16];

// Block size the encoder uses for a rate and channel count: 256, 512, 1024 or
// 2048 bytes per channel as the rate grows. Any thread.
int msadpcm_block_align(int rate, int channels);

// Samples per channel decoded from one block: (block_align - 7c) * 8 / (4c) + 2;
// 0 when the block cannot even hold its header or channels is not 1 or 2.
int msadpcm_samples_per_block(int block_align, int channels);

// Decodes one block into samples_per_block interleaved frames. False, with
// nothing written, when a predictor index is above 6, channels is not 1 or 2,
// samples_per_block is below 2, or either span is too short for the block.
[[nodiscard]] bool msadpcm_decode_block(std::span<const uint8_t> block, std::span<int16_t> out, int channels,
                                        int samples_per_block);

// Encodes samples_per_block interleaved frames with one predictor (0..6) into
// out and returns the number of bytes written (0 when the arguments do not fit:
// bad predictor or channels, fewer than 2 frames, spans too short).
// max_error receives the largest absolute reconstruction error of the block.
int msadpcm_encode_block(int predictor, std::span<const int16_t> in, int channels, int samples_per_block,
                         std::span<uint8_t> out, int& max_error);

// Bytes one encoded block of samples_per_block frames takes.
int msadpcm_encoded_size(int channels, int samples_per_block);

}  // namespace audio
