#include "audio/stretch_engine.h"

#include <gtest/gtest.h>

#include <functional>

#include "effect_signals.h"

namespace {

using audio::StretchEngine;
using namespace effects_test;

struct Stretched {
    std::vector<int16_t> out;
    size_t out_before_end = 0;  // samples handed out before the end of the stream
    size_t most_pending = 0;    // largest input held back, in samples
};

// Feeds in to the engine the way the stage does: blocks gather until more than
// 10000 bytes are held, the engine consumes what it can, the end runs it final.
// before_block(i) may change the engine between blocks.
Stretched stretch(StretchEngine& e, const std::vector<int16_t>& in, int channels, int rate, int block_frames,
                  const std::function<void(int)>& before_block = nullptr) {
    Stretched r;
    std::vector<int16_t> pending;
    auto run = [&](bool final) {
        std::vector<int16_t> buf(pending.size() * size_t(e.get_factor()));
        const int bytes = int(pending.size() * 2);
        const int consumed = e.run(reinterpret_cast<const uint8_t*>(pending.data()), bytes, channels, 16,
                                   rate, final, reinterpret_cast<uint8_t*>(buf.data()));
        const size_t samples = size_t(consumed / 2);
        r.out.insert(r.out.end(), buf.begin(), buf.begin() + long(samples * size_t(e.get_factor())));
        pending.erase(pending.begin(), pending.begin() + long(samples));
    };
    const size_t block = size_t(block_frames * channels);
    for (size_t at = 0, i = 0; at < in.size(); at += block, ++i) {
        if (before_block) before_block(int(i));
        pending.insert(pending.end(), in.begin() + long(at),
                       in.begin() + long(std::min(in.size(), at + block)));
        if (pending.size() * 2 > 10000) run(false);
        r.most_pending = std::max(r.most_pending, pending.size());
    }
    r.out_before_end = r.out.size();
    if (!pending.empty()) run(true);
    return r;
}

TEST(StretchEngine, SlowedToneKeepsItsPitchWithoutClicks) {
    struct Case {
        int factor;
        int channels;
        double seconds;
    };
    const Case cases[] = {{2, 2, 5.0}, {3, 1, 2.0}};
    const int rate = 44100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", channels " << c.channels);
        const int frames = int(c.seconds * rate);
        const std::vector<int16_t> left = sine(440, 16000, rate, frames);
        const std::vector<int16_t> in =
            c.channels == 2 ? interleave(left, sine(440, 9000, rate, frames, 1.0)) : left;
        StretchEngine e;
        ASSERT_TRUE(e.set_factor(c.factor));
        const Stretched r = stretch(e, in, c.channels, rate, 4096);
        const double seconds = double(r.out.size()) / c.channels / rate;
        EXPECT_NEAR(seconds, c.factor * c.seconds, 0.1);
        for (int ch = 0; ch < c.channels; ++ch) {
            const std::vector<int16_t> src = channel(in, c.channels, ch);
            const std::vector<int16_t> out = channel(r.out, c.channels, ch);
            EXPECT_NEAR(frequency(out, rate, size_t(rate / 10), out.size() - size_t(rate / 10)), 440.0, 1.0);
            EXPECT_LE(largest_step(out), 1.1 * largest_step(src)) << "channel " << ch;
        }
    }
}

TEST(StretchEngine, SameOutputWhateverTheBlockSizes) {
    // A tone whose pitch and loudness move, plus a little noise: peaks of every
    // kind, and periods that change.
    const int rate = 22050;
    const int frames = rate * 3 / 2;
    std::vector<int16_t> s(static_cast<size_t>(frames));
    const std::vector<int16_t> hiss = noise(frames, 300);
    double phase = 0;
    for (int n = 0; n < frames; ++n) {
        phase += 2 * kPi * (220 + 200.0 * n / frames) / rate;
        s[size_t(n)] = int16_t((3000 + 8000.0 * n / frames) * std::sin(phase) + hiss[size_t(n)]);
    }
    const std::vector<int16_t> in = interleave(s, noise(frames, 5000, 3));
    for (int factor : {2, 3}) {
        StretchEngine whole_engine;
        ASSERT_TRUE(whole_engine.set_factor(factor));
        const Stretched whole = stretch(whole_engine, in, 2, rate, frames);
        ASSERT_EQ(whole.out.size(), in.size() * size_t(factor));
        for (int block : {97, 777, 2500, 10000}) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ", blocks of " << block);
            StretchEngine e;
            ASSERT_TRUE(e.set_factor(factor));
            EXPECT_EQ(stretch(e, in, 2, rate, block).out, whole.out);
        }
    }
}

TEST(StretchEngine, InputWithoutUsablePeaksStillMovesOn) {
    const int rate = 44100;
    const int frames = rate * 2;
    struct Case {
        const char* what;
        std::function<int16_t(int)> sample;
    };
    const Case cases[] = {
        {"constant", [](int) { return int16_t(1000); }},
        {"digital silence", [](int) { return int16_t(0); }},
        {"negative one-signed",
         [](int n) { return int16_t(-5000 - 4000 * std::sin(2 * kPi * 300 * n / 44100)); }},
        {"positive one-signed",
         [](int n) { return int16_t(5000 + 4000 * std::sin(2 * kPi * 300 * n / 44100)); }},
        {"negative peaks only",
         [](int n) { return int16_t(std::min(0.0, 8000 * std::sin(2 * kPi * 300 * n / 44100))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> in(static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n)
            in[size_t(n)] = c.sample(n);
        StretchEngine e;
        ASSERT_TRUE(e.set_factor(2));
        const Stretched r = stretch(e, in, 1, rate, 1024);
        EXPECT_GT(r.out_before_end, size_t(rate)) << "output flows before the end";
        EXPECT_LT(r.most_pending, size_t(rate)) << "input held back stays bounded";
        EXPECT_EQ(r.out.size(), in.size() * 2);
        // It comes out as audio, not as silence (cross-fades of a signal that does
        // not repeat at the slice length lose some of its level).
        const double level = rms(in, 0, in.size());
        const double out_level = rms(r.out, 0, r.out.size() - size_t(rate));
        EXPECT_GE(out_level, 0.5 * level);
        EXPECT_LE(out_level, 1.1 * level);
    }
    // A short stream of it (under half a second before its end) comes out too.
    const std::vector<int16_t> short_constant(size_t(rate * 8 / 10), 1000);
    StretchEngine e;
    ASSERT_TRUE(e.set_factor(3));
    const Stretched r = stretch(e, short_constant, 1, rate, 1024);
    EXPECT_EQ(r.out[r.out.size() / 2], 1000);
}

TEST(StretchEngine, FactorChangesNeverReplayEarlierAudio) {
    // A 440 Hz tone that grows louder all the time: audio handed out twice would
    // show up as a drop in the peaks.
    const int rate = 44100;
    const int frames = rate * 2;
    std::vector<int16_t> in(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        in[size_t(n)] = int16_t((2500.0 + 27500.0 * n / frames) * std::sin(2 * kPi * 440 * n / rate));
    StretchEngine e;
    ASSERT_TRUE(e.set_factor(3));
    const int factors[] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 2};
    const Stretched r = stretch(e, in, 1, rate, 1024, [&](int i) {
        EXPECT_TRUE(e.set_factor(factors[std::min(i, int(std::size(factors)) - 1)]));
    });
    int last_peak = 0;
    int worst_drop = 0;
    const size_t end = r.out.size() - 3000;  // the stream's end is filled with silence
    for (size_t i = 1; i + 1 < end; ++i) {
        // Crests of the tone (a restart stretches the part before its first mark
        // as a period, which may leave a small bump; it is no crest).
        if (r.out[i] > 2000 && r.out[i] >= r.out[i - 1] && r.out[i] > r.out[i + 1]) {
            worst_drop = std::max(worst_drop, last_peak - r.out[i]);
            last_peak = r.out[i];
        }
    }
    EXPECT_LT(worst_drop, 100);
    EXPECT_GT(last_peak, 25000);
}

TEST(StretchEngine, FactorOneAndRefusedFactors) {
    StretchEngine e;
    EXPECT_EQ(e.get_factor(), 1);
    const std::vector<int16_t> in = noise(30000, 20000);
    EXPECT_EQ(stretch(e, in, 2, 44100, 1000).out, in);
    for (int bad : {0, 4, -2})
        EXPECT_FALSE(e.set_factor(bad));
    EXPECT_EQ(e.get_factor(), 1);
}

TEST(StretchEngine, EightBitTone) {
    const int rate = 8000;
    std::vector<uint8_t> in(static_cast<size_t>(rate * 2));
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = uint8_t(128 + std::lround(100 * std::sin(2 * kPi * 200 * double(n) / rate)));
    StretchEngine e;
    ASSERT_TRUE(e.set_factor(2));
    std::vector<uint8_t> out(in.size() * 2);
    ASSERT_EQ(e.run(in.data(), int(in.size()), 1, 8, rate, true, out.data()), int(in.size()));
    std::vector<int16_t> wide(out.size()), src(in.size());
    for (size_t n = 0; n < out.size(); ++n)
        wide[n] = int16_t(out[n] - 128);
    for (size_t n = 0; n < in.size(); ++n)
        src[n] = int16_t(in[n] - 128);
    EXPECT_NEAR(frequency(wide, rate, 800, wide.size() - 800), 200.0, 1.0);
    EXPECT_LE(largest_step(wide), 1.1 * largest_step(src));
}

}  // namespace
