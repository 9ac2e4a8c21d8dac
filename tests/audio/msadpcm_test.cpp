/*
 * Tests the MS ADPCM block helpers: the block sizes derived from rate and channel count, encode
 * and decode round trips for every predictor, refusal of bad blocks and buffers, and saturation
 * under an extreme step. Each round trip works the same way. The block buffer is sized by
 * msadpcm_block_align. The frame count comes from msadpcm_samples_per_block. The block is encoded
 * with msadpcm_encode_block and then decoded back with the same channel and sample counts.
 */
#include "audio/codecs/msadpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Builds interleaved 16-bit sine frames. Channel c runs at (c + 1) times hz, so the two stereo
// channels differ and a swapped or mixed channel would show up.
std::vector<int16_t> tone(int frames, int channels, double hz, int rate, double amplitude) {
    std::vector<int16_t> v(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] =
                int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * (c + 1) * i / rate)));
    return v;
}

TEST(MsAdpcm, BlockSizesFollowRateAndChannels) {
    // The expected counts fit a 7-byte header per channel that carries two frames, plus one 4-bit
    // code per sample after it. For example, 256 bytes mono gives 2 + (256 - 7) * 2 = 500, and
    // 2048 bytes stereo gives 2 + (2048 - 14) * 2 / 2 = 2036.
    struct Case {
        int rate, channels, block_align, samples;
    } cases[] = {
        {8000, 1, 256, 500},    {11025, 2, 512, 500},   {22050, 1, 512, 1012},  {44100, 1, 1024, 2036},
        {44100, 2, 2048, 2036}, {96000, 1, 2048, 4084}, {96000, 2, 4096, 4084},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio::msadpcm_block_align(c.rate, c.channels), c.block_align) << c.rate;
        EXPECT_EQ(audio::msadpcm_samples_per_block(c.block_align, c.channels), c.samples) << c.rate;
        // encoded_size maps the sample count back to whole block bytes, so it must agree with the
        // two helpers above.
        EXPECT_EQ(audio::msadpcm_encoded_size(c.channels, c.samples), c.block_align) << c.rate;
    }
    // A block too small for its own header has no samples.
    EXPECT_EQ(audio::msadpcm_samples_per_block(6, 1), 0);
    // 13 bytes is one short of the 14-byte stereo header.
    EXPECT_EQ(audio::msadpcm_samples_per_block(13, 2), 0);
    // Seven bytes is exactly one mono header, so the block holds only its two header frames.
    EXPECT_EQ(audio::msadpcm_samples_per_block(7, 1), 2);
}

// Whatever the predictor, decoding gives back exactly what the encoder
// reconstructed, so the error it reports is the real error of the block.
TEST(MsAdpcm, DecodingReproducesTheEncodersReconstruction) {
    for (int channels : {1, 2}) {
        int align = audio::msadpcm_block_align(8000, channels);
        int s = audio::msadpcm_samples_per_block(align, channels);
        auto in = tone(s, channels, 440, 8000, 12000);
        for (int predictor = 0; predictor < audio::msadpcm_predictor_count; ++predictor) {
            std::vector<uint8_t> block(align);
            // Starts at -1 so a value the encoder failed to write cannot match worst by chance.
            int max_error = -1;
            ASSERT_EQ(audio::msadpcm_encode_block(predictor, in, channels, s, block, max_error), align);
            // The first header byte carries the predictor index.
            EXPECT_EQ(block[0], predictor);
            std::vector<int16_t> out(in.size());
            ASSERT_TRUE(audio::msadpcm_decode_block(block, out, channels, s));
            int worst = 0;
            for (size_t i = 0; i < in.size(); ++i)
                worst = std::max(worst, std::abs(out[i] - in[i]));
            // The comparison is exact: the decoder must rebuild the encoder's reconstruction bit
            // for bit, so the error the encoder reports is the true error.
            EXPECT_EQ(worst, max_error) << channels << " " << predictor;
            // The first two frames travel in the header.
            for (int i = 0; i < 2 * channels; ++i)
                EXPECT_EQ(out[i], in[i]);
        }
    }
}

TEST(MsAdpcm, RefusesBadBlocksWithoutWriting) {
    std::vector<int16_t> in(500, 1000);
    std::vector<uint8_t> block(256);
    int max_error = 0;
    ASSERT_EQ(audio::msadpcm_encode_block(0, in, 1, 500, block, max_error), 256);
    // Prefilled with 77 so that any write by a refused decode shows in the check after the calls.
    std::vector<int16_t> out(500, 77);

    auto bad_predictor = block;
    // 7 is a predictor the encoder also refuses further down.
    bad_predictor[0] = 7;
    EXPECT_FALSE(audio::msadpcm_decode_block(bad_predictor, out, 1, 500));
    EXPECT_FALSE(audio::msadpcm_decode_block(std::span(block).first(255), out, 1, 500));  // short block
    EXPECT_FALSE(audio::msadpcm_decode_block(block, std::span(out).first(499), 1, 500));  // short output
    // Three channels are refused, even with a valid block.
    EXPECT_FALSE(audio::msadpcm_decode_block(block, out, 3, 500));
    for (int16_t v : out)
        ASSERT_EQ(v, 77);

    // The encoder signals failure by returning 0 bytes, both for a bad predictor and for a buffer
    // shorter than the 256 bytes that 500 mono samples need.
    EXPECT_EQ(audio::msadpcm_encode_block(7, in, 1, 500, block, max_error), 0);
    EXPECT_EQ(audio::msadpcm_encode_block(0, in, 1, 500, std::span(block).first(200), max_error), 0);
}

// A crafted block whose step keeps tripling must saturate, not overflow.
TEST(MsAdpcm, HostileStepSaturates) {
    std::vector<uint8_t> block(256, 0x88);  // every code -8: the largest adaptation
    block[0] = 1;
    block[1] = 0xFF;
    block[2] = 0x7F;  // delta 32767
    std::vector<int16_t> out(500);
    ASSERT_TRUE(audio::msadpcm_decode_block(block, out, 1, 500));
    // The last of 500 samples sits at INT16_MIN. After repeated step growth the output has been
    // clamped rather than wrapped.
    EXPECT_EQ(out.back(), INT16_MIN);
}

}  // namespace
