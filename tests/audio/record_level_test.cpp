#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/level_meter_record.h"
#include "audio/record_level_control.h"
#include "pcm_test_util.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

TEST(RecordLevelControl, GainsAndSaturatesSamples) {
    const struct {
        double level;
        int bits;
        std::vector<int> in, out;  // centred samples
    } cases[] = {
        // 10x at level 1: limited at both ends of the range
        {1.0, 16, {5000, -5000, 1000, 0}, {32767, -32768, 10000, 0}},
        {1.0, 8, {100, -100, 12, -12}, {127, -128, 120, -120}},
        // 0.05x at level 0: 228 stored (100 centred) becomes 133 stored
        {0.0, 8, {100}, {5}},
        {0.0, 16, {-32768, 32767}, {-1638, 1638}},
        // 0.525x at level 0.25; 16-bit truncates toward 0, 8-bit after adding
        // 128 back (-1.575 + 128 = 126.425 -> 126)
        {0.25, 16, {1000, 3, -3}, {525, 1, -1}},
        {0.25, 8, {-3, 3}, {-2, 1}},
        // 5.5x at level 0.75
        {0.75, 16, {100, -100}, {550, -550}},
    };
    for (const auto& c : cases) {
        audio::RecordLevelControl gain;
        gain.set_level(c.level);
        EXPECT_EQ(gain.get_level(), c.level);
        const PCMFormat format(1, c.bits, 8000);
        const PCMData out = gain.process(test::pcm(format, c.in));
        EXPECT_EQ(out.format, format);
        EXPECT_EQ(test::samples_of(out), c.out) << "level " << c.level << " bits " << c.bits;
    }
}

TEST(RecordLevelControl, UnityAndEmptyBlocksPassAsTheyAre) {
    audio::RecordLevelControl gain;
    EXPECT_EQ(gain.get_level(), 0.5);
    const PCMData in = test::pcm(PCMFormat(2, 16, 8000), {1, 2, 3, 4});
    const PCMData same = gain.process(in);
    EXPECT_EQ(same.data.data(), in.data.data());  // shared, nothing computed

    gain.set_level(1.0);
    EXPECT_EQ(gain.process(PCMData()).data.size(), 0);
    // A level that is no number (a damaged settings file) is ignored.
    gain.set_level(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(gain.get_level(), 1.0);

    // Both channels over the whole block; the input stays as it was.
    const PCMData gained = gain.process(in);
    EXPECT_EQ(test::samples_of(gained), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(test::samples_of(in), (std::vector<int>{1, 2, 3, 4}));
}

TEST(RecordLevelControl, TrailingPartialSampleIsKept) {
    audio::RecordLevelControl gain;
    gain.set_level(1.0);
    const uint8_t bytes[] = {0x10, 0x00, 0xAB};
    const PCMData out = gain.process(PCMData(SharedBuffer(3, bytes), PCMFormat(1, 16, 8000)));
    ASSERT_EQ(out.data.size(), 3);
    EXPECT_EQ(out.data.data()[0], 0xA0);
    EXPECT_EQ(out.data.data()[2], 0xAB);
}

TEST(LevelMeterRecord, PeakOfChannelZero) {
    const struct {
        PCMFormat format;
        std::vector<int> samples;
        double level;
    } cases[] = {
        {{1, 16, 8000}, {100, -20000, 16000}, 16000 / 32767.0},  // negatives do not count
        {{1, 16, 8000}, {-5, -7}, 0.0},
        {{2, 16, 8000}, {10, 30000, -10, 30000}, 10 / 32767.0},  // channel 1 ignored
        {{1, 8, 8000}, {127, -128}, 1.0},
        {{2, 8, 8000}, {64, 100}, 64 / 127.0},
    };
    for (const auto& c : cases) {
        audio::LevelMeterRecord meter(2.0);
        const PCMData in = test::pcm(c.format, c.samples);
        EXPECT_EQ(meter.process(in).data.data(), in.data.data());
        EXPECT_DOUBLE_EQ(meter.get_level(), c.level) << c.samples[0];
    }
}

TEST(LevelMeterRecord, SilenceAgainstTheThreshold) {
    const PCMFormat mono16(1, 16, 1000);
    const PCMFormat mono8(1, 8, 1000);
    const struct {
        double threshold;
        PCMData block;
        double silence;  // after 1 s of silence already counted
    } cases[] = {
        // threshold 0.5: limit 16383, a sample must be above it
        {0.5, test::constant(mono16, 100, 16000), 1.1},
        {0.5, test::constant(mono16, 100, 16383), 1.1},
        {0.5, test::constant(mono16, 100, 16384), 0.001},
        // from the last loud frame to the end of the block
        {0.5, test::pcm(mono16, {0, 20000, 0, 0}), 0.003},
        {0.0, test::pcm(mono16, {0, 1, 0, -9}), 0.003},
        // 8-bit: limit trunc(0.5 * 127) = 63
        {0.5, test::pcm(mono8, {63, 63}), 1.002},
        {0.5, test::pcm(mono8, {64, 0}), 0.002},
        // nothing counts from a block without frames or without a rate
        {0.5, PCMData(), 1.0},
        {0.5, test::constant(PCMFormat(1, 16, 0), 100, 0), 1.0},
        {0.5, PCMData(SharedBuffer(8), PCMFormat(0, 16, 1000)), 1.0},
    };
    for (const auto& c : cases) {
        audio::LevelMeterRecord meter(2.0);
        meter.set_threshold(c.threshold);
        meter.process(test::constant(mono16, 1000, 0));
        EXPECT_NEAR(meter.get_silence(), 1.0, 1e-12);
        meter.process(c.block);
        EXPECT_NEAR(meter.get_silence(), c.silence, 1e-12) << c.threshold << " " << c.block.get_frames();
    }
}

TEST(LevelMeterRecord, TurnsSilentOnlyAboveTheLimit) {
    audio::LevelMeterRecord meter(2.0);
    meter.set_threshold(0.1);
    const PCMData half_second = test::constant(PCMFormat(1, 16, 22050), 11025, 100);
    const PCMData loud = test::constant(PCMFormat(1, 16, 22050), 1, 30000);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(meter.is_silent());
        meter.process(half_second);
    }
    EXPECT_DOUBLE_EQ(meter.get_silence(), 2.0);
    EXPECT_FALSE(meter.is_silent());  // exactly the limit is not yet silence
    meter.process(half_second);
    EXPECT_TRUE(meter.is_silent());
    const double level = meter.get_level();

    meter.process(PCMData());  // an empty block changes nothing
    EXPECT_TRUE(meter.is_silent());
    EXPECT_EQ(meter.get_level(), level);

    meter.process(loud);
    EXPECT_FALSE(meter.is_silent());
    EXPECT_DOUBLE_EQ(meter.get_level(), 30000 / 32767.0);

    // A threshold that is no number is ignored; a huge one makes all silence.
    meter.set_threshold(std::nan(""));
    meter.process(loud);
    EXPECT_DOUBLE_EQ(meter.get_silence(), 1 / 22050.0);
    meter.set_threshold(1e300);
    meter.process(loud);
    EXPECT_DOUBLE_EQ(meter.get_silence(), 2 / 22050.0);
}

}  // namespace
