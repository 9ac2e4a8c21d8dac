/*
 * Tests the MS ADPCM and GSM encoder and decoder stages on both paths. On the push path, values go
 * through on_data into a test::Sink. On the pull path, get_data draws from a test::Source. The
 * tests check block sizes, which predictor the encoder picks, what happens to unsupported formats
 * and bad blocks, and the reported bitrates. encode_in_pieces feeds the same samples split in
 * different ways, so a test can show that the output does not depend on where the input was split.
 * Each test disconnects a stage by connecting it to nullptr before the stage and its partner go
 * out of scope.
 */
#include <gtest/gtest.h>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/encoder_adpcm.h"
#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/msadpcm.h"
#include "codec_test_util.h"

namespace {

using audio::ADPCMData;
using audio::GSMData;
using audio::PCMData;
using audio::PCMFormat;

// Pushes the samples into the encoder in pieces of the given frame counts
// (cycled) and returns what it emitted.
template <class Encoder, class T>
std::vector<T> encode_in_pieces(const std::vector<int16_t>& samples, int channels, int rate,
                                std::vector<int> pieces) {
    Encoder encoder;
    test::Sink<T> sink;
    audio::connect<T>(&encoder, &sink);
    const int frames = int(samples.size()) / channels;
    for (int at = 0, i = 0; at < frames; ++i) {
        // The piece sizes are used in turn and then repeat; the last piece is clipped to the
        // frames left, so no sample past the input is read.
        int n = std::min(pieces[i % pieces.size()], frames - at);
        std::vector<int16_t> part(samples.begin() + at * channels, samples.begin() + (at + n) * channels);
        encoder.on_data(test::pcm16(part, channels, rate));
        at += n;
    }
    // Disconnects the encoder before the local sink it points at is destroyed.
    audio::connect<T>(&encoder, nullptr);
    return sink.values;
}

TEST(EncoderADPCM, EmitsWholeBlocksWhateverThePieces) {
    // An MS ADPCM block carries a 7-byte header per channel and two bytes per frame for the rest.
    // For 256 bytes mono that is (256 - 7) * 2 + 2 = 500 frames. For 2048 bytes stereo it is (2048
    // - 14) * 8 / 8 + 2 = 2036 frames.
    struct Case {
        int rate, channels, align, frames;
    } cases[] = {{8000, 1, 256, 500}, {44100, 2, 2048, 2036}};
    for (const auto& c : cases) {
        // Two full blocks plus 10 frames. The single piece of 1 << 20 frames below delivers all of
        // it in one call.
        auto in = test::signal(2 * c.frames + 10, c.channels, c.rate);
        auto whole = encode_in_pieces<audio::EncoderADPCM, ADPCMData>(in, c.channels, c.rate, {1 << 20});
        ASSERT_EQ(whole.size(), 2u);  // the 10 frames of a last partial block are never encoded
        for (const auto& b : whole) {
            EXPECT_EQ(b.data.size(), c.align);
            EXPECT_EQ(b.block_align, c.align);
            EXPECT_EQ(b.format, PCMFormat(c.channels, 4, c.rate));
        }
        auto pieces =
            encode_in_pieces<audio::EncoderADPCM, ADPCMData>(in, c.channels, c.rate, {1, 7, 333, 2});
        EXPECT_EQ(test::concat(pieces), test::concat(whole));
    }
}

TEST(EncoderADPCM, ChoosesTheBestPredictorAndTheLowestOnTies) {
    // In silence every predictor has the same error, so only the lowest, 0, may win.
    auto silent = encode_in_pieces<audio::EncoderADPCM, ADPCMData>(std::vector<int16_t>(500), 1, 8000, {500});
    ASSERT_EQ(silent.size(), 1u);
    std::vector<uint8_t> expected(256, 0);
    expected[1] = 16;  // predictor 0, delta 16, samples 0, codes 0
    EXPECT_EQ(test::concat(silent), expected);

    auto in = test::signal(500, 1, 8000);
    auto blocks = encode_in_pieces<audio::EncoderADPCM, ADPCMData>(in, 1, 8000, {500});
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<uint8_t> scratch(256);
    int chosen_error = 0, least = 1 << 30;
    // Encodes the block again with each of predictors 0 to 6, with e receiving the error. For
    // mono, the first byte of the chosen block is its predictor index.
    for (int p = 0; p < 7; ++p) {
        int e = 0;
        audio::msadpcm_encode_block(p, in, 1, 500, scratch, e);
        if (p == blocks[0].data.data()[0]) chosen_error = e;
        least = std::min(least, e);
    }
    EXPECT_EQ(chosen_error, least);
}

TEST(EncoderADPCM, DropsUnsupportedInputAndStatesItsBitrate) {
    // Eight-bit and three-channel input is dropped. The bitrate stays 0 because no format was
    // accepted.
    for (PCMFormat f : {PCMFormat(1, 8, 8000), PCMFormat(3, 16, 8000)}) {
        audio::EncoderADPCM encoder;
        test::Sink<ADPCMData> sink;
        audio::connect<ADPCMData>(&encoder, &sink);
        encoder.on_data(PCMData(SharedBuffer(20000, std::vector<uint8_t>(20000).data()), f));
        EXPECT_TRUE(sink.values.empty());
        EXPECT_EQ(encoder.get_bitrate(), 0);
        audio::connect<ADPCMData>(&encoder, nullptr);
    }
    // The bitrate is block_align * rate / frames_per_block, truncated to whole bytes per second
    // and then multiplied by 8. For example, 2048 * 44100 / 2036 gives 44359, and 44359 * 8 =
    // 354872. Likewise 256 * 8000 / 500 gives 4096, and 4096 * 8 = 32768.
    struct {
        int rate, channels, bitrate;
    } cases[] = {{8000, 1, 32768}, {44100, 2, 354872}};
    for (const auto& c : cases) {
        audio::EncoderADPCM encoder;
        // One frame is enough for the encoder to learn the format.
        encoder.on_data(test::pcm16(std::vector<int16_t>(size_t(c.channels)), c.channels, c.rate));
        EXPECT_EQ(encoder.get_bitrate(), c.bitrate);
    }
}

TEST(EncoderADPCM, PullPathFillsOneBlockFromItsSource) {
    auto in = test::signal(600, 1, 8000);
    std::vector<PCMData> pieces;
    // Five pieces of 120 frames. The first block of 500 frames uses the whole of four pieces and
    // 20 frames of the fifth.
    for (int at = 0; at < 600; at += 120)
        pieces.push_back(test::pcm16(std::vector<int16_t>(in.begin() + at, in.begin() + at + 120), 1, 8000));
    test::Source<PCMData> source(pieces);
    audio::EncoderADPCM encoder;
    audio::connect<PCMData>(&source, &encoder);
    ADPCMData block;
    // The remaining 100 frames cannot fill a second block.
    encoder.get_data(block, 1);
    EXPECT_EQ(block.data.size(), 256);
    EXPECT_EQ(test::concat(std::vector{block}),
              test::concat(encode_in_pieces<audio::EncoderADPCM, ADPCMData>(in, 1, 8000, {500})));
    encoder.get_data(block, 1);  // the source runs dry before the second block is full
    EXPECT_EQ(block.data.size(), 0);
    audio::connect<PCMData>(&source, nullptr);
}

TEST(DecoderADPCM, ServesRequestsFromOneBlockAndSurvivesABadOne) {
    auto in = test::signal(1000, 1, 8000);
    auto blocks = encode_in_pieces<audio::EncoderADPCM, ADPCMData>(in, 1, 8000, {1000});
    ASSERT_EQ(blocks.size(), 2u);
    // A copy of the first block, so writing to it leaves blocks[0] intact.
    ADPCMData bad(SharedBuffer(256, blocks[0].data.data()), blocks[0].format, 256);
    bad.data.get_writable()[0] = 7;  // no such predictor

    test::Source<ADPCMData> source({blocks[0], bad, blocks[1]});
    audio::DecoderADPCM decoder;
    audio::connect<ADPCMData>(&source, &decoder);
    std::vector<uint8_t> decoded;
    // The five requests of 100 frames together use up exactly the first block's 500 frames.
    for (int i = 0; i < 5; ++i) {
        PCMData out;
        decoder.get_data(out, 100);
        ASSERT_EQ(out.get_frames(), 100);
        EXPECT_EQ(out.format, PCMFormat(1, 16, 8000));
        decoded.insert(decoded.end(), out.data.data(), out.data.data() + out.data.size());
    }
    EXPECT_EQ(source.next, 1u);  // five requests from the first block
    PCMData out;
    decoder.get_data(out, 500);
    // The bad block still yields its 500 frames, as 1000 bytes of silence. Its output is kept out
    // of decoded so that decoded lines up with in.
    EXPECT_EQ(test::concat(std::vector{out}), std::vector<uint8_t>(1000, 0));
    decoder.get_data(out, 500);
    decoded.insert(decoded.end(), out.data.data(), out.data.data() + out.data.size());
    decoder.get_data(out, 500);
    EXPECT_EQ(out.data.size(), 0);  // the end of the stream
    audio::connect<ADPCMData>(&source, nullptr);

    // The decoded signal follows the input (ADPCM's step needs a few samples to grow).
    ASSERT_EQ(decoded.size(), 2000u);
    const int16_t* d = reinterpret_cast<const int16_t*>(decoded.data());
    long total = 0;
    for (int i = 0; i < 1000; ++i)
        total += std::abs(d[i] - in[i]);
    EXPECT_LT(total / 1000, 900);  // a wrong decoding is off by thousands
}

TEST(DecoderADPCM, RefusesImpossibleBlockFormats) {
    // The cases are: align 0; align 6, below the 7-byte mono header; align 13, below the 14-byte
    // stereo header; three channels; and zero bits. Each one must push exactly one empty value
    // rather than nothing.
    struct Case {
        PCMFormat format;
        int align;
    } cases[] = {{PCMFormat(1, 4, 8000), 0},
                 {PCMFormat(1, 4, 8000), 6},
                 {PCMFormat(2, 4, 8000), 13},
                 {PCMFormat(3, 4, 8000), 256},
                 {PCMFormat(1, 0, 8000), 256}};
    for (const auto& c : cases) {
        audio::DecoderADPCM decoder;
        test::Sink<PCMData> sink;
        audio::connect<PCMData>(&decoder, &sink);
        decoder.on_data(ADPCMData(SharedBuffer(512, std::vector<uint8_t>(512).data()), c.format, c.align));
        ASSERT_EQ(sink.values.size(), 1u);
        EXPECT_EQ(sink.values[0].data.size(), 0) << c.align;
        audio::connect<PCMData>(&decoder, nullptr);
    }
}

TEST(EncoderGSM, OneSecondIsTwentyFiveBlocksAndDecodesBack) {
    auto in = test::signal(8000, 1, 8000);
    // Each 65-byte block holds 320 frames, so 8000 frames make 25 blocks. The odd piece sizes make
    // blocks span several calls.
    auto blocks = encode_in_pieces<audio::EncoderGSM, GSMData>(in, 1, 8000, {160, 1, 999});
    ASSERT_EQ(blocks.size(), 25u);
    for (const auto& b : blocks)
        EXPECT_EQ(b.data.size(), 65);
    auto whole = test::concat(blocks);

    audio::DecoderGSM decoder;
    test::Sink<PCMData> sink;
    audio::connect<PCMData>(&decoder, &sink);
    decoder.on_data(GSMData(SharedBuffer(int(whole.size()), whole.data())));
    ASSERT_EQ(sink.values.size(), 1u);
    EXPECT_EQ(sink.values[0].get_frames(), 8000);
    EXPECT_EQ(sink.values[0].format, PCMFormat(1, 16, 8000));
    audio::connect<PCMData>(&decoder, nullptr);

    audio::EncoderGSM encoder;
    // 65 bytes * 8 bits * 25 blocks per second = 13000.
    EXPECT_EQ(encoder.get_bitrate(), 13000);
    // Only mono, 16-bit, 8000 Hz input is accepted.
    for (PCMFormat f : {PCMFormat(2, 16, 8000), PCMFormat(1, 16, 44100), PCMFormat(1, 8, 8000)}) {
        audio::EncoderGSM refusing;
        test::Sink<GSMData> none;
        audio::connect<GSMData>(&refusing, &none);
        refusing.on_data(PCMData(SharedBuffer(4000, std::vector<uint8_t>(4000).data()), f));
        EXPECT_TRUE(none.values.empty());
        audio::connect<GSMData>(&refusing, nullptr);
    }
}

TEST(DecoderGSM, PullsTwiceTheBlocksItNeedsAndKeepsTheRest) {
    std::vector<uint8_t> bytes(65 * 8, 0);
    test::Source<GSMData> source({GSMData(SharedBuffer(int(bytes.size()), bytes.data()))});
    audio::DecoderGSM decoder;
    audio::connect<GSMData>(&source, &decoder);
    PCMData out;
    decoder.get_data(out, 500);
    // 500 frames need two 320-frame blocks; the source is asked for twice that, 4. Its single
    // value holds all 8 blocks anyway.
    EXPECT_EQ(source.counts, std::vector<int>{4});
    EXPECT_EQ(out.get_frames(), 500);
    int rest = 0;
    // Requests far beyond what is left until an empty value marks the end.
    for (decoder.get_data(out, 10000); out.data.size() > 0; decoder.get_data(out, 10000))
        rest += out.get_frames();
    EXPECT_EQ(rest, 8 * 320 - 500);  // the one source value held 8 blocks
    audio::connect<GSMData>(&source, nullptr);

    // 130 bytes are two whole blocks, giving 640 frames. 100 bytes are one block and 35 trailing
    // bytes that are ignored, giving 320 frames. 64 bytes are less than a block: still one value
    // is pushed, with no frames.
    struct {
        int bytes, samples;
    } cases[] = {{130, 640}, {100, 320}, {64, 0}};
    for (const auto& c : cases) {
        audio::DecoderGSM d;
        test::Sink<PCMData> sink;
        audio::connect<PCMData>(&d, &sink);
        d.on_data(GSMData(SharedBuffer(c.bytes, std::vector<uint8_t>(size_t(c.bytes)).data())));
        EXPECT_EQ(sink.values.at(0).get_frames(), c.samples) << c.bytes;
        audio::connect<PCMData>(&d, nullptr);
    }
}

}  // namespace
