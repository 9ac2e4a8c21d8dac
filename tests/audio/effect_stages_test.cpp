// The effect stages on the stream framework: pass-through at neutral settings,
// the pull and push paths, format changes and the end of the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/equalizer_pcm.h"
#include "audio/fast_play.h"
#include "audio/level_filter.h"
#include "audio/stretch_filter.h"
#include "base/fatal_error.h"
#include "effect_signals.h"
#include "pcm_test_util.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;
using namespace effects_test;

// Wraps the samples as one 16-bit block of the given channels and rate; the buffer is given
// samples.size() * 2 bytes.
PCMData block16(const std::vector<int16_t>& samples, int channels, int rate) {
    return PCMData(SharedBuffer(int(samples.size() * 2), samples.data()), PCMFormat(channels, 16, rate));
}

// Reads a block back as 16-bit samples; an odd trailing byte is dropped by the halving, and the
// memcpy is skipped for an empty block so its data pointer is never read.
std::vector<int16_t> samples16(const PCMData& block) {
    std::vector<int16_t> out(size_t(block.data.size() / 2));
    if (!out.empty()) std::memcpy(out.data(), block.data.data(), out.size() * 2);
    return out;
}

// Cuts samples into blocks of block_frames frames.
std::vector<PCMData> blocks_of(const std::vector<int16_t>& s, int channels, int rate, int block_frames) {
    std::vector<PCMData> blocks;
    // The step counts samples, not frames: 1500-frame stereo blocks step 3000 samples, so 9000
    // samples give 3 blocks, and a remainder makes a shorter last block.
    const size_t step = size_t(block_frames * channels);
    for (size_t at = 0; at < s.size(); at += step) {
        blocks.push_back(block16(
            std::vector<int16_t>(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + step))),
            channels, rate));
    }
    return blocks;
}

// Pulls count frames at a time until the stream ends; returns every block.
std::vector<PCMData> pull_all(audio::Provider<PCMData>& stage, int count) {
    std::vector<PCMData> out;
    // An empty block marks the end of the stream; the guard turns a stage that never sends one
    // into a test failure instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        PCMData b;
        stage.get_data(b, count);
        if (b.data.size() == 0) return out;
        out.push_back(b);
    }
    ADD_FAILURE() << "the stream never ended";
    return out;
}

std::vector<int16_t> concat16(const std::vector<PCMData>& blocks) {
    std::vector<int16_t> out;
    for (const PCMData& b : blocks) {
        const std::vector<int16_t> s = samples16(b);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

TEST(EqualizerPCM, PassesUntouchedUnlessItFilters) {
    audio::EqualizerPCM eq;
    const PCMData stereo = block16(noise(2000, 8000), 2, 44100);
    // 0 dB, odd formats and empty blocks share the input's bytes.
    EXPECT_EQ(eq.process(stereo).data.data(), stereo.data.data());
    // The gain is set first so the odd blocks below pass untouched because of their format, not
    // because the gain is 0 dB.
    ASSERT_TRUE(eq.set_gain(6));
    // Three channels, 24 bits, a rate of 0 and an empty block.
    const PCMData odd[] = {PCMData(stereo.data, PCMFormat(3, 16, 44100)),
                           PCMData(stereo.data, PCMFormat(2, 24, 44100)),
                           PCMData(stereo.data, PCMFormat(2, 16, 0)), PCMData()};
    for (const PCMData& b : odd)
        EXPECT_EQ(eq.process(b).data.data(), b.data.data());
    // 100/201 of 44100 is about 21940 Hz, so 22000 lies above it.
    ASSERT_TRUE(eq.set_frequency(22000));  // past 100/201 of the rate: off
    EXPECT_EQ(eq.process(stereo).data.data(), stereo.data.data());

    // Filtering makes a private copy and matches the filter on its own.
    ASSERT_TRUE(eq.set_frequency(1000));
    // A NaN bandwidth is refused, so the bandwidth keeps its value for the comparison below.
    EXPECT_FALSE(eq.set_bandwidth(std::nan("")));
    const std::vector<int16_t> before = samples16(stereo);
    const PCMData out = eq.process(stereo);
    EXPECT_EQ(samples16(stereo), before) << "the input block is not written";
    EXPECT_EQ(out.format, stereo.format);
    // The reference biquad gets only the gain, so the match holds only while its default frequency
    // and bandwidth equal the equalizer's 1000 Hz and current bandwidth.
    audio::PeakingBiquad band;
    ASSERT_TRUE(band.set_gain(6));
    std::vector<int16_t> expected = before;
    ASSERT_TRUE(band.prepare(44100));
    // The count is in samples (2000), spread over 2 interleaved channels.
    band.filter(expected.data(), int(expected.size()), 2);
    EXPECT_EQ(samples16(out), expected);

    // Pulled through the processor base.
    test::BlockSource source({block16(noise(100, 100), 1, 8000)});
    // 100 mono frames at 8000 Hz: the first pull returns all of them, the second finds the end.
    audio::connect(&source, &eq);
    PCMData pulled;
    eq.get_data(pulled, 100);
    EXPECT_EQ(pulled.get_frames(), 100);
    eq.get_data(pulled, 100);
    EXPECT_EQ(pulled.data.size(), 0);
}

TEST(FastPlay, PullAndPush) {
    audio::FastPlay speed;
    // Zero and negative speeds are refused and leave the speed at 1.0.
    EXPECT_FALSE(speed.set_speed(0.0));
    EXPECT_FALSE(speed.set_speed(-1.0));
    const PCMData a = block16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 8000);
    const PCMData b = block16({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1, 8000);

    // 1.0 passes blocks through, sharing them.
    test::BlockSource source({a});
    audio::connect(&source, &speed);
    PCMData out;
    speed.get_data(out, 10);
    EXPECT_EQ(out.data.data(), a.data.data());

    // 0.5: the upstream is asked for half the frames (plus the phase), and each
    // frame comes out twice.
    ASSERT_TRUE(speed.set_speed(0.5));
    // The source is rewound and its request log cleared, so counts below record only the 0.5
    // pulls.
    source.blocks = {a, b};
    source.next = 0;
    source.counts.clear();
    // Ten input frames give 19 output frames here: every frame twice except the last, which
    // appears once.
    speed.get_data(out, 20);
    EXPECT_EQ(samples16(out),
              (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10}));
    speed.get_data(out, 20);
    // Each entry is one upstream request in frames: 10 on the first pull, 9 on the second.
    EXPECT_EQ(source.counts, (std::vector<int>{10, 9}));
    speed.get_data(out, 20);
    EXPECT_EQ(out.data.size(), 0) << "the end of the stream goes on";

    // Push at 3.0 with 2-frame blocks: a block that gives nothing pushes nothing;
    // the empty end-of-stream block is pushed on.
    audio::connect(&source, static_cast<audio::Consumer<PCMData>*>(nullptr));
    test::BlockSink sink;
    audio::connect(&speed, &sink);
    ASSERT_TRUE(speed.set_speed(3.0));
    // Blocks {0,1}, {2,3}, {4,5}, {6,7} at speed 3 keep every third frame across block edges: 0, 3
    // and 6; the block {4,5} holds none of them and pushes nothing, so the sink gets three data
    // blocks plus the end.
    for (int i = 0; i < 4; ++i)
        speed.on_data(block16({int16_t(2 * i), int16_t(2 * i + 1)}, 1, 8000));
    speed.on_data(PCMData());
    ASSERT_EQ(sink.blocks.size(), 4u);
    EXPECT_EQ(samples16(sink.blocks[0]), std::vector<int16_t>{0});
    EXPECT_EQ(samples16(sink.blocks[1]), std::vector<int16_t>{3});
    EXPECT_EQ(samples16(sink.blocks[2]), std::vector<int16_t>{6});
    EXPECT_EQ(sink.blocks[3].data.size(), 0);
}

TEST(StretchFilter, FactorOnePassesBlocksThrough) {
    audio::StretchFilter stretch;
    // 9000 noise samples as stereo are 4500 frames, cut into three 1500-frame blocks.
    const std::vector<PCMData> blocks = blocks_of(noise(9000, 30000), 2, 44100, 1500);
    test::BlockSource source(blocks);
    audio::connect(&source, &stretch);
    const std::vector<PCMData> out = pull_all(stretch, 1500);
    ASSERT_EQ(out.size(), blocks.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].data.data(), blocks[i].data.data());
}

TEST(StretchFilter, SlowsATonePulledThroughTheStage) {
    const int rate = 44100;
    const std::vector<int16_t> tone = sine(440, 12000, rate, rate);
    audio::StretchFilter stretch;
    ASSERT_TRUE(stretch.set_factor(2));
    // A factor of 4 is refused; the factor stays 2.
    EXPECT_FALSE(stretch.set_factor(4));
    // Source blocks of 1024 frames against pulls of 700, so output blocks never line up with input
    // blocks.
    test::BlockSource source(blocks_of(tone, 1, rate, 1024));
    audio::connect(&source, &stretch);
    std::vector<int16_t> out;
    for (const PCMData& b : pull_all(stretch, 700)) {
        EXPECT_LE(b.get_frames(), 700);
        EXPECT_EQ(b.format, PCMFormat(1, 16, rate));
        const std::vector<int16_t> s = samples16(b);
        out.insert(out.end(), s.begin(), s.end());
    }
    // A factor of 2 doubles the length exactly: 44100 frames in, 88200 out.
    EXPECT_EQ(out.size(), tone.size() * 2);
    // The first and last 4410 frames (0.1 s) are left out of the pitch measure; the tone must stay
    // at 440 Hz within 1 Hz.
    EXPECT_NEAR(frequency(out, rate, 4410, out.size() - 4410), 440.0, 1.0);
    // Splices must not add jumps larger than 10% over the tone's own largest step.
    EXPECT_LE(largest_step(out), 1.1 * largest_step(tone));
}

TEST(StretchFilter, FormatChangeFinishesTheOldFormatFirst) {
    audio::StretchFilter stretch;
    ASSERT_TRUE(stretch.set_factor(2));
    // 9000 mono frames at 22050 Hz in 3000-frame blocks, then 4000 stereo frames at 8000 Hz in
    // 1000-frame blocks.
    std::vector<PCMData> blocks = blocks_of(sine(300, 9000, 22050, 9000), 1, 22050, 3000);
    const std::vector<PCMData> second =
        blocks_of(interleave(sine(500, 9000, 8000, 4000), sine(500, 9000, 8000, 4000)), 2, 8000, 1000);
    blocks.insert(blocks.end(), second.begin(), second.end());
    test::BlockSource source(blocks);
    audio::connect(&source, &stretch);
    int old_frames = 0, new_frames = 0;
    bool switched = false;
    for (const PCMData& b : pull_all(stretch, 4096)) {
        if (b.format == PCMFormat(1, 16, 22050)) {
            EXPECT_FALSE(switched) << "old-format audio after the new format";
            old_frames += b.get_frames();
        } else {
            ASSERT_EQ(b.format, PCMFormat(2, 16, 8000));
            switched = true;
            new_frames += b.get_frames();
        }
    }
    // Each format comes out doubled in full: 9000 * 2 and 4000 * 2.
    EXPECT_EQ(old_frames, 18000);
    EXPECT_EQ(new_frames, 8000);
}

TEST(StretchFilterDeathTest, PushIsFatal) {
    // The fast death-test style runs the statement in a forked child; a push must exit with the
    // fatal code and the "Not implemented" message.
    GTEST_FLAG_SET(death_test_style, "fast");
    audio::StretchFilter stretch;
    EXPECT_EXIT(stretch.on_data(block16({1, 2}, 1, 8000)), testing::ExitedWithCode(liba::kFatalExitCode),
                "Not implemented");
}

TEST(LevelFilter, IdentityCurvePassesBlocksThrough) {
    audio::LevelFilter level;
    const PCMData a = block16(noise(3000, 20000), 2, 44100);
    test::BlockSource source({a});
    audio::connect(&source, &level);
    PCMData out;
    // With the default curve the pulled block is the source's own buffer.
    level.get_data(out, 3000);
    EXPECT_EQ(out.data.data(), a.data.data());
    test::BlockSink sink;
    audio::connect(&level, &sink);
    level.on_data(a);
    ASSERT_EQ(sink.blocks.size(), 1u);
    EXPECT_EQ(sink.blocks[0].data.data(), a.data.data());
}

TEST(LevelFilter, PullAndPushGiveTheSameOutputWhateverTheSizes) {
    const int rate = 22050;
    const int frames = rate * 2;
    std::vector<int16_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        // The level switches every 3000 frames: frames 0-2999 at 14000, 3000-5999 at 2000, and so
        // on.
        const double level = (n / 3000) % 2 ? 2000 : 14000;
        left[size_t(n)] = int16_t(level * std::sin(2 * kPi * 250 * n / rate));
        // The right channel goes silent for the last 2000 frames.
        right[size_t(n)] = int16_t(n < frames - 2000 ? level * std::sin(2 * kPi * 610 * n / rate) : 0);
    }
    const std::vector<int16_t> in = interleave(left, right);

    // One call over the whole interleaved buffer is the reference; it must report every byte as
    // processed.
    audio::DynamicsEngine engine;
    ASSERT_TRUE(engine.set_curve(80, 4, 16));
    std::vector<int16_t> expected = in;
    ASSERT_EQ(engine.process(reinterpret_cast<uint8_t*>(expected.data()), int(expected.size() * 2), rate, 2,
                             16, true),
              int(expected.size() * 2));

    // Pull sizes below, above and far above the 3000-frame source blocks must all give the
    // reference bytes.
    for (int count : {441, 5000, 9999}) {
        SCOPED_TRACE(testing::Message() << "pulls of " << count);
        audio::LevelFilter level;
        ASSERT_TRUE(level.set_curve(80, 4, 16));
        test::BlockSource source(blocks_of(in, 2, rate, 3000));
        audio::connect(&source, &level);
        const std::vector<PCMData> out = pull_all(level, count);
        for (const PCMData& b : out)
            EXPECT_LE(b.get_frames(), count);
        EXPECT_EQ(concat16(out), expected);
    }
    // Push sizes that do not divide the stream must give the same bytes as pulls.
    for (int block : {777, 4410}) {
        SCOPED_TRACE(testing::Message() << "pushes of " << block);
        audio::LevelFilter level;
        ASSERT_TRUE(level.set_curve(80, 4, 16));
        test::BlockSink sink;
        audio::connect(&level, &sink);
        for (const PCMData& b : blocks_of(in, 2, rate, block))
            level.on_data(b);
        // The empty block ends the stream and must be forwarded last, after any held samples.
        level.on_data(PCMData());
        ASSERT_FALSE(sink.blocks.empty());
        EXPECT_EQ(sink.blocks.back().data.size(), 0) << "the end of the stream is pushed on";
        EXPECT_EQ(concat16(sink.blocks), expected);
    }
}

TEST(LevelFilter, HeldSamplesAreNeverLost) {
    // A format change flushes the old format first; a curve switched to the
    // identity mid-stream still hands out what was held back.
    const std::vector<int16_t> first = sine(300, 9000, 11025, 11025);
    const std::vector<int16_t> second = interleave(sine(300, 9000, 8000, 4000), sine(300, 9000, 8000, 4000));
    // 11025 mono frames at 11025 Hz in 2000-frame blocks (five full, one of 1025), then 4000
    // stereo frames at 8000 Hz.
    std::vector<PCMData> blocks = blocks_of(first, 1, 11025, 2000);
    const std::vector<PCMData> more = blocks_of(second, 2, 8000, 2000);
    blocks.insert(blocks.end(), more.begin(), more.end());

    audio::LevelFilter level;
    ASSERT_TRUE(level.set_curve(64, 0, 0));
    test::BlockSource source(blocks);
    audio::connect(&source, &level);
    int old_frames = 0, new_frames = 0;
    bool switched = false;
    for (const PCMData& b : pull_all(level, 3000)) {
        if (b.format.rate == 11025) {
            EXPECT_FALSE(switched);
            old_frames += b.get_frames();
        } else {
            switched = true;
            new_frames += b.get_frames();
        }
    }
    // Frame totals equal the input per format: nothing held is dropped or repeated at the switch.
    EXPECT_EQ(old_frames, 11025);
    EXPECT_EQ(new_frames, 4000);

    audio::LevelFilter push_level;
    ASSERT_TRUE(push_level.set_curve(64, 0, 0));
    test::BlockSink sink;
    audio::connect(&push_level, &sink);
    // Eleven parts of 1000 frames and one of 25.
    const std::vector<PCMData> parts = blocks_of(first, 1, 11025, 1000);
    for (size_t i = 0; i < parts.size(); ++i) {
        // The table is removed before the sixth part, while samples may still be held.
        if (i == 5) push_level.set_table(nullptr);
        push_level.on_data(parts[i]);
    }
    EXPECT_EQ(concat16(sink.blocks).size(), first.size());
}

TEST(EffectChainConcurrency, ParametersChangeWhileThePlayerPulls) {
    // The play chain's effects, pulled on one thread while the interface thread
    // changes every parameter under the stage locks.
    const int rate = 22050;
    std::vector<PCMData> blocks;
    // 60 blocks of 2205 frames: a tone on the left and noise on the right, seeded per block.
    for (int i = 0; i < 60; ++i)
        blocks.push_back(
            block16(interleave(sine(440, 9000, rate, 2205), noise(2205, 5000, uint32_t(i + 1))), 2, rate));
    test::BlockSource source(blocks);
    audio::EqualizerPCM eq;
    audio::FastPlay speed;
    audio::StretchFilter stretch;
    audio::LevelFilter level;
    // Blocks are pulled through eq, speed, stretch and then level, the order the player's pulls
    // take.
    audio::connect(&source, &eq);
    audio::connect(&eq, &speed);
    audio::connect(&speed, &stretch);
    audio::connect(&stretch, &level);

    // Set by the player when the stream ends or its guard runs out, which stops the setter loop.
    std::atomic<bool> done{false};
    std::thread player([&] {
        for (int guard = 0; guard < 100000; ++guard) {
            PCMData b;
            level.get_data(b, 1024);
            if (b.data.size() == 0) break;
        }
        done = true;
    });
    // Each round cycles gain through 0, 4 and 8, frequency from 500 to 2300, speed 1.0 or 1.25,
    // factor 1 or 2, and curve 0 to 60, with a reset each time.
    for (int i = 0; !done; ++i) {
        eq.set_gain(i % 3 * 4.0);
        eq.set_frequency(500 + i % 7 * 300);
        speed.set_speed(i % 2 ? 1.0 : 1.25);
        stretch.set_factor(1 + i % 2);
        level.set_curve(i % 4 * 20, 0, 0);
        level.reset();
        std::this_thread::yield();
    }
    player.join();
    // All 60 source blocks must have been taken, so the chain drained the stream despite the
    // changes.
    EXPECT_EQ(source.next, blocks.size());
}

}  // namespace
