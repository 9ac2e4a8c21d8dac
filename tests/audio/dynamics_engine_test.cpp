#include "audio/dynamics_engine.h"

#include <gtest/gtest.h>

#include "effect_signals.h"

namespace {

using audio::DynamicsEngine;
using namespace effects_test;

// Feeds samples (16-bit, or 8-bit when bytes8 is given) in blocks of block_frames
// the way the stage does: the held-back rest is handed in again before the next
// block, the end of the stream runs final. Returns everything finished.
template <class Sample>
std::vector<Sample> run_blocks(DynamicsEngine& e, const std::vector<Sample>& in, int channels, int rate,
                               int block_frames) {
    std::vector<Sample> out, pending;
    const size_t block = size_t(block_frames * channels);
    const int bits = int(sizeof(Sample)) * 8;
    auto run = [&](bool final) {
        const int done = e.process(reinterpret_cast<uint8_t*>(pending.data()),
                                   int(pending.size() * sizeof(Sample)), rate, channels, bits, final);
        const size_t n = size_t(done) / sizeof(Sample);
        out.insert(out.end(), pending.begin(), pending.begin() + long(n));
        pending.erase(pending.begin(), pending.begin() + long(n));
    };
    for (size_t at = 0; at < in.size(); at += block) {
        pending.insert(pending.end(), in.begin() + long(at),
                       in.begin() + long(std::min(in.size(), at + block)));
        run(false);
    }
    run(true);
    EXPECT_TRUE(pending.empty());
    return out;
}

std::vector<int32_t> identity_curve() {
    std::vector<int32_t> c(DynamicsEngine::kCurveSize);
    for (int k = 0; k < DynamicsEngine::kCurveSize; ++k)
        c[size_t(k)] = k + 1;
    return c;
}

std::vector<int32_t> curve_of(const DynamicsEngine& e) {
    return std::vector<int32_t>(e.get_curve(), e.get_curve() + DynamicsEngine::kCurveSize);
}

TEST(DynamicsEngine, CurveTables) {
    DynamicsEngine e;
    EXPECT_TRUE(e.is_identity());
    EXPECT_EQ(curve_of(e), identity_curve());

    // Gate 16: n = 17 × ... = 65; entries below 16 silent, 16 to 64 rise toward
    // entry 65 (66), which stays.
    ASSERT_TRUE(e.set_curve(0, 16, 0));
    EXPECT_FALSE(e.is_identity());
    std::vector<int32_t> gate16 = identity_curve();
    for (int k = 0; k < 16; ++k)
        gate16[size_t(k)] = 0;
    for (int k = 16; k < 65; ++k)
        gate16[size_t(k)] = (k - 16) * 66 / 49;
    EXPECT_EQ(curve_of(e), gate16);

    // Refused settings leave the curve alone.
    for (auto [amount, gate, ceiling] :
         {std::tuple{300, 0, 0}, {-257, 0, 0}, {0, -1, 0}, {0, 257, 0}, {0, 0, 257}}) {
        EXPECT_FALSE(e.set_curve(amount, gate, ceiling));
    }
    EXPECT_EQ(curve_of(e), gate16);

    // Ceiling 256 maps every non-zero entry to 1; silent entries stay 0.
    ASSERT_TRUE(e.set_curve(0, 16, 256));
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(e.get_curve()[k], k < 17 ? 0 : 1) << k;

    // Ceiling 64: l = 144, so the top entry 256 becomes 144 + 112 × 48 / 112 + 1.
    ASSERT_TRUE(e.set_curve(0, 0, 64));
    EXPECT_EQ(e.get_curve()[255], 193);
    EXPECT_EQ(e.get_curve()[100], 101) << "entries below l stay";

    // Gate 256 silences the whole table and writes nothing past its end.
    ASSERT_TRUE(e.set_curve(0, 256, 0));
    EXPECT_EQ(curve_of(e), std::vector<int32_t>(256, 0));
    EXPECT_EQ(e.get_last_peak(0), 0);
    EXPECT_EQ(e.get_position(0), 0);

    // A booster lifts and an expander lowers every entry; both keep the top.
    DynamicsEngine up, down;
    ASSERT_TRUE(up.set_curve(64, 0, 0));
    ASSERT_TRUE(down.set_curve(-64, 0, 0));
    for (int k = 1; k < 256; ++k) {
        EXPECT_GE(up.get_curve()[k], std::max(k + 1, up.get_curve()[k - 1])) << k;
        EXPECT_LE(down.get_curve()[k], k + 1) << k;
        EXPECT_GE(down.get_curve()[k], down.get_curve()[k - 1]) << k;
    }
    EXPECT_EQ(up.get_curve()[255], 256);
    EXPECT_EQ(down.get_curve()[255], 256);

    ASSERT_TRUE(e.set_curve(0, 0, 0));
    EXPECT_TRUE(e.is_identity());
    EXPECT_EQ(curve_of(e), identity_curve());
}

TEST(DynamicsEngine, CurveLookupAndGains) {
    DynamicsEngine e;
    for (int s : {1, -1, 127, 128, 1000, -20000, 32767, -32768}) {
        EXPECT_EQ(e.curve_at(s), int64_t(std::abs(s)) * 16384) << s;
        EXPECT_EQ(e.gain_of(s), 16384) << s;
    }
    EXPECT_EQ(e.gain_of(0), 0);
    // A curve that doubles quiet input: entry k = 2 (k + 1) below the middle.
    std::vector<int32_t> c = identity_curve();
    for (int k = 0; k < 128; ++k)
        c[size_t(k)] = 2 * (k + 1);
    for (int k = 128; k < 256; ++k)
        c[size_t(k)] = 256;
    e.set_table(c.data());
    EXPECT_FALSE(e.is_identity());
    EXPECT_EQ(e.gain_of(1000), 32768);
    EXPECT_EQ(e.curve_at(32767), (int64_t(1) << 29) - 1) << "full scale, kept below 2^29 when positive";
    EXPECT_EQ(e.curve_at(-32768), int64_t(1) << 29);
    e.set_table(nullptr);
    EXPECT_TRUE(e.is_identity());
}

TEST(DynamicsEngine, ShortInputWaitsForMoreOrTheEnd) {
    DynamicsEngine e;
    ASSERT_TRUE(e.set_curve(64, 0, 0));
    std::vector<int16_t> s = sine(1000, 5000, 44100, 4000);  // under a tenth of a second
    EXPECT_EQ(e.process(reinterpret_cast<uint8_t*>(s.data()), 8000, 44100, 1, 16, false), 0);
    EXPECT_EQ(e.process(reinterpret_cast<uint8_t*>(s.data()), 8000, 44100, 1, 16, true), 8000);
    // Formats it does not handle finish nothing.
    for (auto [rate, channels, bits] : {std::tuple{0, 1, 16}, {44100, 3, 16}, {44100, 1, 24}}) {
        EXPECT_EQ(e.process(reinterpret_cast<uint8_t*>(s.data()), 8000, rate, channels, bits, true), 0);
    }
}

TEST(DynamicsEngine, ClippedHalfWaveIsRebuiltAsAnArc) {
    // Four samples at full scale between rising and falling edges of slope 10000:
    // the apex is estimated at 42500, so everything is scaled by 32767 / 42500
    // (h = 12631 in Q14) and the run becomes a symmetric arc below full scale.
    std::vector<int16_t> s = {0, 10000, 20000, 30000, 32767, 32767, 32767, 32767, 30000, 20000, 10000, 0};
    s.resize(2000, 0);
    DynamicsEngine e;
    e.set_table(nullptr);
    const std::vector<int16_t> out = run_blocks(e, s, 1, 8000, 2000);
    const std::vector<int16_t> expected = {0,     7709,  15418, 23128, 29295, 32379,
                                           32379, 29295, 23128, 15418, 7709,  0};
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 12), expected);
}

TEST(DynamicsEngine, ClippedSineIsRepaired) {
    // A 441 Hz sine of amplitude 45000 clipped to 16 bits: each half-wave gets its
    // top back as an arc and is scaled to fit, so no flat tops remain and the
    // waveform stays close to the scaled original.
    const int rate = 44100;
    const std::vector<int16_t> clipped = sine(441, 45000, rate, rate / 2);
    DynamicsEngine e;
    e.set_table(nullptr);
    const std::vector<int16_t> out = run_blocks(e, clipped, 1, rate, 1500);
    ASSERT_EQ(out.size(), clipped.size());
    const size_t from = size_t(rate / 10);  // past the fade-in of the first peak
    int top = 0;
    for (size_t i = from; i < out.size(); ++i)
        top = std::max(top, std::abs(int(out[i])));
    EXPECT_LT(top, 32767);
    EXPECT_GT(top, 30000);
    const double scale = double(top) / 45000;
    double worst = 0;
    for (size_t i = from; i < out.size(); ++i) {
        worst =
            std::max(worst, std::fabs(out[i] - scale * 45000 * std::sin(2 * kPi * 441 * double(i) / rate)));
    }
    EXPECT_LT(worst, 0.06 * top) << "the arcs follow the lost tops";
}

// A signal that asks for every path: a tone in bursts of changing loudness, a
// clipped stretch, noise, and silence at the end.
std::vector<int16_t> lively(int rate, int frames, uint32_t seed) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    const std::vector<int16_t> hiss = noise(frames, 600, seed);
    for (int n = 0; n < frames; ++n) {
        const double t = double(n) / rate;
        const double level = (n / (rate / 5)) % 3 == 0 ? 3000 : (n / (rate / 5)) % 3 == 1 ? 20000 : 9000;
        double v = level * std::sin(2 * kPi * 330 * t) + hiss[size_t(n)];
        if (t > 0.5 && t < 0.7) v *= 2.5;  // clipped
        if (n > frames * 4 / 5) v = 0;     // trailing silence
        s[size_t(n)] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return s;
}

TEST(DynamicsEngine, SameOutputWhateverTheBlockSizes) {
    const int rate = 8000;
    const int frames = rate * 3 / 2;
    const std::vector<int16_t> in = interleave(lively(rate, frames, 1), lively(rate, frames, 2));
    struct Setting {
        int amount, gate, ceiling;
    };
    for (const Setting& set : {Setting{96, 8, 32}, Setting{-48, 0, 0}}) {
        DynamicsEngine whole_engine;
        ASSERT_TRUE(whole_engine.set_curve(set.amount, set.gate, set.ceiling));
        const std::vector<int16_t> whole = run_blocks(whole_engine, in, 2, rate, frames);
        ASSERT_EQ(whole.size(), in.size()) << "trailing audio is handed out at the end";
        EXPECT_NE(whole, in);
        // Frame by frame once: it is the slow case.
        for (int block : {set.amount > 0 ? 1 : 3, 97, 1000, 4999}) {
            SCOPED_TRACE(testing::Message() << "amount " << set.amount << ", blocks of " << block);
            DynamicsEngine e;
            ASSERT_TRUE(e.set_curve(set.amount, set.gate, set.ceiling));
            EXPECT_EQ(run_blocks(e, in, 2, rate, block), whole);
        }
    }

    // 8-bit: the same path on (byte - 128) × 256.
    std::vector<uint8_t> bytes(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        bytes[i] = uint8_t((in[i] >> 8) + 128);
    DynamicsEngine whole_engine;
    ASSERT_TRUE(whole_engine.set_curve(96, 0, 0));
    const std::vector<uint8_t> whole = run_blocks(whole_engine, bytes, 2, rate, frames);
    ASSERT_EQ(whole.size(), bytes.size());
    EXPECT_NE(whole, bytes);
    for (int block : {3, 333}) {
        DynamicsEngine e;
        ASSERT_TRUE(e.set_curve(96, 0, 0));
        EXPECT_EQ(run_blocks(e, bytes, 2, rate, block), whole) << block;
    }
}

TEST(DynamicsEngine, BoosterRaisesQuietPassagesAndSilenceStays) {
    const int rate = 8000;
    std::vector<int16_t> quiet = sine(200, 2000, rate, rate);
    quiet.resize(size_t(rate * 3 / 2), 0);
    DynamicsEngine e;
    ASSERT_TRUE(e.set_curve(128, 0, 0));
    const std::vector<int16_t> out = run_blocks(e, quiet, 1, rate, 512);
    ASSERT_EQ(out.size(), quiet.size());
    EXPECT_GT(rms(out, 2000, 7000), 2.0 * rms(quiet, 2000, 7000));
    for (size_t i = size_t(rate); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;

    std::vector<uint8_t> silence(4000, 128);
    DynamicsEngine e8;
    ASSERT_TRUE(e8.set_curve(128, 0, 0));
    EXPECT_EQ(run_blocks(e8, silence, 2, rate, 700), silence);
}

TEST(DynamicsEngine, FullScaleSquareAndRandomInput) {
    // Whole half-waves at full scale (no slope to estimate a peak from), square
    // edges with one step, and random full-range samples: everything comes out,
    // in range, under the sanitizers.
    const int rate = 11025;
    const int frames = rate * 2;
    std::vector<int16_t> square(static_cast<size_t>(frames)), stepped(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        square[size_t(n)] = (n / 50) % 2 ? int16_t(-32768) : int16_t(32767);
        const int k = n % 100;
        stepped[size_t(n)] = k == 0 || k == 50 ? 0
                             : k < 50          ? (k == 1 ? 16000 : 32767)
                                               : (k == 51 ? -16000 : -32768);
    }
    const std::vector<int16_t> random = noise(frames, 32767, 9);
    using Pair = std::pair<const std::vector<int16_t>*, const std::vector<int16_t>*>;
    for (const auto& [left, right] :
         {Pair{&square, &stepped}, Pair{&random, &square}, Pair{&stepped, &random}}) {
        const std::vector<int16_t> in = interleave(*left, *right);
        for (auto [amount, gate, ceiling] :
             {std::tuple{0, 0, 0}, {256, 0, 0}, {-256, 64, 128}, {200, 256, 256}}) {
            DynamicsEngine e;
            ASSERT_TRUE(e.set_curve(amount, gate, ceiling));
            EXPECT_EQ(run_blocks(e, in, 2, rate, 1234).size(), in.size());
        }
    }
    // The full-scale square has nothing to repair and passes unchanged.
    DynamicsEngine e;
    e.set_table(nullptr);
    const std::vector<int16_t> out = run_blocks(e, square, 1, rate, 2000);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + rate / 5, out.end()),
              std::vector<int16_t>(square.begin() + rate / 5, square.end()));
}

}  // namespace
