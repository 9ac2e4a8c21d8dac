#include "audio/speed_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using audio::SpeedStepper;

// Steps one block of frames numbered first, first + 1, ... (one byte per frame)
// and returns the numbers of the frames that came out.
std::vector<int> step_block(SpeedStepper& s, int first, int frames) {
    std::vector<uint8_t> in(static_cast<size_t>(frames));
    std::vector<uint8_t> out(static_cast<size_t>(s.output_frames(frames)));
    for (int i = 0; i < frames; ++i)
        in[size_t(i)] = uint8_t(first + i);
    const int n = s.step(in.data(), frames, 1, out.data());
    EXPECT_EQ(n, int(out.size()));
    return std::vector<int>(out.begin(), out.end());
}

TEST(SpeedStepper, EdgeRows) {
    struct Block {
        int frames;
        std::vector<int> out;  // frame numbers within the whole stream
        double phase_after;
    };
    struct Case {
        double speed;
        std::vector<Block> blocks;
    };
    std::vector<int> slow_first, slow_second;
    for (int i = 0; i < 19; ++i)
        slow_first.push_back(i / 2);
    slow_second = {10, 10, 10};
    for (int i = 3; i < 20; ++i)
        slow_second.push_back(10 + (i - 1) / 2);
    const Case cases[] = {
        // 0.5: each frame twice except the last, then phase -0.5 and frame 0 of the
        // next block three times (read positions -0.5, 0 and 0.5).
        {0.5, {{10, slow_first, -0.5}, {10, slow_second, -0.5}}},
        {2.0, {{10, {0, 2, 4, 6, 8}, 0.0}}},
        // 3.0 with 2-frame blocks: every third frame overall.
        {3.0, {{2, {0}, 1.0}, {2, {3}, 2.0}, {2, {}, 0.0}, {2, {6}, 1.0}}},
        {1.5, {{4, {0, 1, 3}, 0.5}, {3, {4, 6}, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        SpeedStepper s;
        ASSERT_TRUE(s.set_speed(c.speed));
        int first = 0;
        for (const Block& b : c.blocks) {
            EXPECT_EQ(step_block(s, first, b.frames), b.out);
            EXPECT_DOUBLE_EQ(s.get_phase(), b.phase_after);
            first += b.frames;
        }
    }
}

TEST(SpeedStepper, SpeedChangesAndRefusals) {
    SpeedStepper s;
    EXPECT_FALSE(s.set_speed(1.0)) << "already 1.0";
    ASSERT_TRUE(s.set_speed(0.5));
    step_block(s, 0, 10);
    EXPECT_DOUBLE_EQ(s.get_phase(), -0.5);
    EXPECT_FALSE(s.set_speed(0.5)) << "the same speed keeps the phase";
    EXPECT_DOUBLE_EQ(s.get_phase(), -0.5);
    EXPECT_TRUE(s.set_speed(2.0));
    EXPECT_DOUBLE_EQ(s.get_phase(), 0.0);

    // Values from the settings that would drain the input, step backwards or
    // overflow the block sizes are refused and change nothing.
    for (double bad : {0.0, -1.0, -0.5, 1e-9, 1e9, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(s.set_speed(bad)) << bad;
        EXPECT_EQ(s.get_speed(), 2.0);
    }
}

TEST(SpeedStepper, PullSizeFollowsSpeedAndPhase) {
    SpeedStepper s;
    EXPECT_EQ(s.frames_to_pull(100), 100);
    ASSERT_TRUE(s.set_speed(0.5));
    EXPECT_EQ(s.frames_to_pull(1), 1) << "at least one frame";
    EXPECT_EQ(s.frames_to_pull(100), 50);
    ASSERT_TRUE(s.set_speed(SpeedStepper::kMaxSpeed));
    EXPECT_EQ(s.frames_to_pull(1 << 20), 1 << 26);
    // Over a long run the output holds the input length / speed.
    ASSERT_TRUE(s.set_speed(0.75));
    long out = 0;
    for (int i = 0; i < 1000; ++i)
        out += long(step_block(s, 0, 7 + i % 5).size());
    EXPECT_NEAR(double(out), (7 * 1000 + 2000) / 0.75, 1.0);
}

}  // namespace
