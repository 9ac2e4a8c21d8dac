#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/level_meter.h"
#include "audio/level_meter_record.h"
#include "audio/time_meter.h"
#include "base/stopwatch.h"
#include "pcm_test_util.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;

// The process tick count, driven by the test.
std::atomic<uint32_t> g_ticks{0};
uint32_t fake_ticks() {
    return g_ticks.load();
}

class LevelMeterTest : public testing::Test {
  protected:
    void SetUp() override {
        g_ticks = 1000;
        liba::set_tick_source(&fake_ticks);
    }
    void TearDown() override { liba::set_tick_source(nullptr); }
    static void advance(uint32_t ms) { g_ticks += ms; }

    // Frames of 16-bit mono at the rate, each step of `step` frames peaking at
    // the next of `peaks` (as a fraction of 32768).
    static PCMData steps(int rate, int step, const std::vector<int>& peaks) {
        std::vector<int> samples;
        for (int peak : peaks) {
            for (int i = 0; i < step; ++i)
                samples.push_back(i == step / 2 ? peak : -peak);
        }
        return test::pcm(PCMFormat(1, 16, rate), samples);
    }
};

// 0.2 s at 22050 Hz: 3 entries of 1470 frames, heard one after the other.
TEST_F(LevelMeterTest, ShowsTheEntryNowHeard) {
    audio::LevelMeter meter;
    const PCMData block = steps(22050, 1470, {8192, 16384, 100});
    EXPECT_EQ(meter.process(block).data.data(), block.data.data());
    const struct {
        uint32_t at_ms;
        double level;
    } timeline[] = {
        {0, 0.25},  {66, 0.25}, {67, 0.5}, {100, 0.5}, {134, 100 / 32768.0}, {199, 100 / 32768.0},
        {200, 0.0},  // the block has been heard
    };
    uint32_t t = 0;
    for (const auto& c : timeline) {
        advance(c.at_ms - t);
        t = c.at_ms;
        EXPECT_DOUBLE_EQ(meter.get_level(), c.level) << c.at_ms << " ms";
    }
}

TEST_F(LevelMeterTest, QueuedBlocksFollowEachOther) {
    audio::LevelMeter meter;
    meter.process(steps(15, 1, {3277, 6554, 9830}));  // 0.2 s, one entry per frame
    meter.process(steps(15, 1, {16384}));
    advance(210);
    EXPECT_DOUBLE_EQ(meter.get_level(), 0.5);  // the second block plays now
    advance(100);
    EXPECT_EQ(meter.get_level(), 0.0);

    // An empty block records nothing but restarts the clock once all is heard.
    meter.process(PCMData());
    meter.process(steps(15, 1, {3277, 16384}));
    advance(70);
    EXPECT_DOUBLE_EQ(meter.get_level(), 0.5);
}

TEST_F(LevelMeterTest, PausingShiftsTheTimeline) {
    audio::LevelMeter meter;
    meter.process(steps(22050, 1470, {8192, 16384, 100}));
    advance(100);
    meter.set_paused(true);
    meter.set_paused(true);  // no change, no effect
    EXPECT_DOUBLE_EQ(meter.get_level(), 0.5);
    advance(3000);
    EXPECT_DOUBLE_EQ(meter.get_level(), 0.5);  // frozen while paused
    meter.set_paused(false);
    EXPECT_DOUBLE_EQ(meter.get_level(), 0.5);
    advance(40);
    EXPECT_DOUBLE_EQ(meter.get_level(), 100 / 32768.0);
    meter.reset();
    EXPECT_EQ(meter.get_level(), 0.0);
}

TEST_F(LevelMeterTest, LevelsPerChannelAndFormat) {
    const struct {
        PCMFormat format;
        std::vector<int> samples;
        double left, right;
    } cases[] = {
        {{1, 16, 8000}, {100, -20000}, 100 / 32768.0, 100 / 32768.0},  // mono on both
        {{2, 16, 8000}, {100, 16384, -5, -7}, 100 / 32768.0, 0.5},
        {{2, 8, 8000}, {64, -128, 0, 32}, 0.5, 0.25},
        // below 15 Hz every frame is one entry instead of a step of 0 frames
        {{1, 16, 10}, {16384, 0}, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        audio::LevelMeter meter;
        meter.process(test::pcm(c.format, c.samples));
        EXPECT_DOUBLE_EQ(meter.get_level(0), c.left) << c.format.channels << "x" << c.format.bits;
        EXPECT_DOUBLE_EQ(meter.get_level(1), c.right) << c.format.channels << "x" << c.format.bits;
        EXPECT_EQ(meter.get_level(-1), 0.0);
    }
    // Blocks without frames, width or rate leave nothing to show.
    audio::LevelMeter meter;
    meter.process(test::constant(PCMFormat(1, 16, 0), 10, 9000));
    meter.process(PCMData(SharedBuffer(8), PCMFormat(2, 0, 8000)));
    EXPECT_EQ(meter.get_level(), 0.0);
}

TEST(TimeMeter, CountsSecondsOfAudio) {
    audio::TimeMeter meter;
    const PCMFormat format(1, 16, 22050);
    const PCMData block = test::constant(format, 11025, 1);
    EXPECT_EQ(meter.process(block).data.data(), block.data.data());
    meter.process(test::constant(format, 22050, 1));
    meter.process(PCMData());
    meter.process(test::constant(PCMFormat(1, 16, 0), 100, 1));
    EXPECT_DOUBLE_EQ(meter.get_seconds(), 1.5);
    meter.reset();
    EXPECT_EQ(meter.get_seconds(), 0.0);
}

// The player's thread pulls through the level meter while the UI thread reads
// levels and pauses, resumes and resets it.
TEST(MetersConcurrency, PlayMeterReadWhilePulled) {
    struct Endless : audio::Provider<PCMData> {
        PCMData block = test::constant(PCMFormat(2, 16, 44100), 441, 8000);
        void get_data(PCMData& out, int) override { out = block; }
    } source;
    audio::LevelMeter meter;
    test::BlockSink player;
    audio::connect(&source, &meter);
    audio::connect(&meter, &player);

    std::atomic<bool> done{false};
    std::thread puller([&] {
        PCMData out;
        for (int i = 0; i < 3000; ++i)
            player.pull(out, 441);
        done = true;
    });
    for (int turn = 0; !done; ++turn) {
        const double level = meter.get_level(turn % 2);
        EXPECT_TRUE(level == 0.0 || level == 8000 / 32768.0) << level;
        meter.set_paused(turn % 4 == 1);
        if (turn % 50 == 0) meter.reset();
    }
    puller.join();
}

// The recorder's thread pushes through the record meters while the UI thread
// reads them and changes the threshold.
TEST(MetersConcurrency, RecordMetersReadWhilePushed) {
    test::BlockSource recorder;
    audio::LevelMeterRecord level(2.0);
    audio::TimeMeter time;
    audio::connect(&recorder, &level);
    audio::connect(&level, &time);

    const PCMData block = test::constant(PCMFormat(1, 16, 8000), 80, 16384);
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; i < 3000; ++i)
            recorder.push(block);
        done = true;
    });
    for (int turn = 0; !done; ++turn) {
        level.set_threshold(turn % 2 ? 0.9 : 0.1);
        (void)level.is_silent();
        EXPECT_TRUE(level.get_level() == 0.0 || level.get_level() == 16384 / 32767.0);
        if (turn % 100 == 0) time.reset();
        (void)time.get_seconds();
    }
    pusher.join();
}

}  // namespace
