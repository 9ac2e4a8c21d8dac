/*
 * Tests PeakingBiquad against a double-precision reference built from the peaking-band formulas.
 * It covers centre gain, sample-level agreement, refused or transparent parameters, saturation,
 * the 8-bit path, and history across blocks. Each band is set up through set_gain, set_frequency
 * and set_bandwidth, and prepare(rate) must succeed before filter runs in place on interleaved
 * samples. The test signals come from the sine, noise, rms and interleave helpers.
 */
#include "audio/peaking_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect_signals.h"

namespace {

using audio::PeakingBiquad;
using namespace effects_test;

// The peaking band in double precision, straight from its defining formulas.
struct ReferenceBand {
    // The coefficients are already divided by a0, so the difference equation in step has no a0
    // term.
    double b0, b1, b2, a1, a2;
    // Holds the previous two inputs and outputs for one channel, so a stereo check needs one
    // instance per channel.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    ReferenceBand(double f, double octaves, double db, int rate) {
        const double w0 = 2 * kPi * f / rate;
        // A is the square root of the linear gain. The response at w0 is A squared, so 6 dB gives
        // A ≈ 1.41 and a gain of about 2.
        const double A = std::pow(10.0, db / 40);
        // The bandwidth in octaves enters through sinh, so alpha and the band width grow as
        // octaves grows.
        const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * octaves);
        const double a0 = 1 + alpha / A;
        b0 = (1 + alpha * A) / a0;
        b1 = -2 * std::cos(w0) / a0;
        b2 = (1 - alpha * A) / a0;
        // In this band the first feedback coefficient equals b1, and both are -2cos(w0)/a0.
        a1 = b1;
        a2 = (1 - alpha / A) / a0;
    }
    // Direct form I: computes the output from the current input and both histories, then shifts
    // each history by one sample.
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only appear in functions
// that return void.
PeakingBiquad make_band(double f, double octaves, double db) {
    PeakingBiquad band;
    EXPECT_TRUE(band.set_gain(db));
    EXPECT_TRUE(band.set_frequency(f));
    EXPECT_TRUE(band.set_bandwidth(octaves));
    return band;
}

struct BandCase {
    double f, octaves, db;
    int rate;
};

// Covers boosts and cuts, narrow and wide bands, and centres from 60 Hz to 15 kHz across four
// rates.
const BandCase kBands[] = {
    {1000, 1.0, 6.0, 44100}, {100, 2.0, -9.0, 44100},  {5000, 0.5, 12.0, 48000},
    {60, 0.3, 4.5, 22050},   {3000, 3.0, -18.0, 8000}, {15000, 1.0, 3.0, 44100},
};

TEST(PeakingBiquad, GainAtCentreFrequencyIsTheSetGain) {
    for (const BandCase& b : kBands) {
        SCOPED_TRACE(testing::Message() << b.f << " Hz " << b.db << " dB @" << b.rate);
        PeakingBiquad band = make_band(b.f, b.octaves, b.db);
        const int frames = b.rate;  // one second; the second half is steady
        std::vector<int16_t> s = sine(b.f, 4000, b.rate, frames);
        // Only the second half is measured, after the filter's start-up transient has died away.
        const double in = rms(s, size_t(frames / 2), s.size());
        ASSERT_TRUE(band.prepare(b.rate));
        band.filter(s.data(), frames, 1);
        // The gain in dB is 20·log10 of the output RMS over the input RMS, and it must match the
        // set gain within 0.1 dB.
        const double measured = 20 * std::log10(rms(s, size_t(frames / 2), s.size()) / in);
        EXPECT_NEAR(measured, b.db, 0.1);
    }
}

TEST(PeakingBiquad, FollowsADoublePrecisionBiquadWithinTwoLsb) {
    // Stereo: a tone mix on the left, noise on the right, so each channel's history
    // is checked against its own reference.
    for (const BandCase& b : kBands) {
        SCOPED_TRACE(testing::Message() << b.f << " Hz " << b.db << " dB @" << b.rate);
        const int frames = b.rate / 4;
        std::vector<int16_t> left = sine(b.f, 3000, b.rate, frames);
        const std::vector<int16_t> other = sine(b.f * 0.37, 2000, b.rate, frames);
        // The tones peak at 3000 and 2000, so their sum stays within int16 and the cast does not
        // wrap.
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = int16_t(left[i] + other[i]);
        std::vector<int16_t> s = interleave(left, noise(frames, 4000));
        const std::vector<int16_t> input = s;
        PeakingBiquad band = make_band(b.f, b.octaves, b.db);
        ASSERT_TRUE(band.prepare(b.rate));
        // The count is in samples across both channels, with 2 channels interleaved.
        band.filter(s.data(), int(s.size()), 2);
        ReferenceBand ref[2] = {{b.f, b.octaves, b.db, b.rate}, {b.f, b.octaves, b.db, b.rate}};
        int worst = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // i % 2 picks the reference for the channel of interleaved sample i. Its output is
            // clamped to int16, as the filter's is.
            const double y = std::clamp(ref[i % 2].step(input[i]), -32768.0, 32767.0);
            // Rounds the difference to whole LSBs before taking the worst one.
            worst = std::max(worst, int(std::fabs(s[i] - y) + 0.5));
        }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(band.get_clip_count(), 0);
    }
}

TEST(PeakingBiquad, TransparentBandsAndRefusedParameters) {
    struct Case {
        const char* what;
        double f, octaves, db;
        int rate;
        bool filters;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // filters says whether prepare reports an active band. At 44100 Hz a 21.9 kHz centre is still
    // accepted, while 22 kHz, just under the 22050 Hz Nyquist frequency, is refused.
    const Case cases[] = {
        {"0 dB", 1000, 1, 0.0, 44100, false},
        {"limit lies above 21.9 kHz", 21900, 1, 6, 44100, true},
        {"22 kHz is past the limit", 22000, 1, 6, 44100, false},
        {"rate 0", 1000, 1, 6, 0, false},
        {"centre at 0 Hz", 0, 1, 6, 44100, false},
        {"negative centre", -500, 1, 6, 44100, false},
        {"bandwidth 0", 1000, 0, 6, 44100, false},
        {"negative bandwidth", 1000, -1, 6, 44100, false},
        {"gain that overflows the coefficients", 1000, 1, 400, 44100, false},
        {"cut that puts the poles on the circle", 1000, 1, -400, 44100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeakingBiquad band = make_band(c.f, c.octaves, c.db);
        EXPECT_EQ(band.prepare(c.rate), c.filters);
    }

    // Values from the settings file that are not numbers never reach the filter.
    PeakingBiquad band = make_band(1000, 1, 6);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(band.set_gain(nan));
    EXPECT_FALSE(band.set_gain(inf));
    EXPECT_FALSE(band.set_frequency(-inf));
    EXPECT_FALSE(band.set_bandwidth(nan));
    // Each rejected setter leaves the earlier value in place, so the band still prepares.
    EXPECT_EQ(band.get_gain(), 6);
    EXPECT_EQ(band.get_frequency(), 1000);
    EXPECT_EQ(band.get_bandwidth(), 1);
    EXPECT_TRUE(band.prepare(44100));
}

TEST(PeakingBiquad, BoostedFullScaleSineSaturatesWithoutWrapping) {
    PeakingBiquad band = make_band(1000, 1, 12);
    // A full-scale sine boosted by 12 dB must run far past the int16 range.
    std::vector<int16_t> s = sine(1000, 32767, 44100, 4410);
    ASSERT_TRUE(band.prepare(44100));
    band.filter(s.data(), int(s.size()), 1);
    ReferenceBand ref(1000, 1, 12, 44100);
    // The input is generated again because s was filtered in place.
    const std::vector<int16_t> input = sine(1000, 32767, 44100, 4410);
    for (size_t i = 0; i < s.size(); ++i) {
        const double y = ref.step(input[i]);
        // Far outside the range the output sits at the rail of the right sign.
        if (y > 33000) {
            ASSERT_EQ(s[i], 32767) << i;
        }
        if (y < -33000) {
            ASSERT_EQ(s[i], -32768) << i;
        }
    }
    EXPECT_GT(band.get_clip_count(), 0);
}

TEST(PeakingBiquad, EightBitSamplesFollowTheSixteenBitPath) {
    PeakingBiquad wide = make_band(500, 1, 9);
    PeakingBiquad narrow = make_band(500, 1, 9);
    // 1000 samples of 8-bit silence at 128, then a 500 Hz sine of amplitude 60 centred on 128.
    std::vector<uint8_t> bytes(2000, 128);
    for (size_t i = 1000; i < bytes.size(); ++i)
        bytes[i] = uint8_t(128 + 60 * std::sin(2 * kPi * 500 * i / 8000));
    std::vector<int16_t> samples(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        samples[i] = int16_t((bytes[i] - 128) * 256);
    ASSERT_TRUE(wide.prepare(8000));
    ASSERT_TRUE(narrow.prepare(8000));
    wide.filter(samples.data(), int(samples.size()), 1);
    narrow.filter(bytes.data(), int(bytes.size()), 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i < 1000) {
            ASSERT_EQ(bytes[i], 128) << "silence stays 128";
        }
        // The expected byte is the 16-bit result shifted down by 8 and offset by 128. For example,
        // -512 gives -2 + 128 = 126.
        ASSERT_EQ(bytes[i], uint8_t((samples[i] >> 8) + 128)) << i;
    }
}

TEST(PeakingBiquad, HistoryCarriesAcrossBlocksAndRestartsOnARateChange) {
    const std::vector<int16_t> input = interleave(noise(3000, 9000, 7), sine(440, 8000, 44100, 3000));
    PeakingBiquad whole = make_band(2000, 1.5, -6);
    std::vector<int16_t> expected = input;
    ASSERT_TRUE(whole.prepare(44100));
    whole.filter(expected.data(), int(expected.size()), 2);

    PeakingBiquad chunked = make_band(2000, 1.5, -6);
    std::vector<int16_t> got = input;
    // 2 + 14 + 1998 + 6 + 3980 = 6000 samples, which is all 3000 stereo frames, split at uneven
    // but even-sized points.
    const int sizes[] = {2, 14, 1998, 6, 3980};  // whole frames, uneven
    int at = 0;
    for (int n : sizes) {
        // prepare runs before every chunk at an unchanged rate and must keep the history, so the
        // chunked output equals the whole-buffer output.
        ASSERT_TRUE(chunked.prepare(44100));
        chunked.filter(got.data() + at, n, 2);
        at += n;
    }
    ASSERT_EQ(at, int(got.size()));
    EXPECT_EQ(got, expected);

    // A new rate: new coefficients and a clean history, as a fresh band would have.
    PeakingBiquad fresh = make_band(2000, 1.5, -6);
    std::vector<int16_t> a = input, b = input;
    // A change of rate must reset the history and recompute the coefficients, so this output must
    // equal that of a band prepared fresh at 48000.
    ASSERT_TRUE(chunked.prepare(48000));
    chunked.filter(a.data(), int(a.size()), 2);
    ASSERT_TRUE(fresh.prepare(48000));
    fresh.filter(b.data(), int(b.size()), 2);
    EXPECT_EQ(a, b);
    // b0 depends on the rate, which confirms the coefficients were recomputed.
    EXPECT_NE(fresh.get_b0(), whole.get_b0());
}

}  // namespace
