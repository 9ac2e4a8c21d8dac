// The encoder's analysis filterbank and MDCT against a plain double-precision
// evaluation of the same formulas, and a reconstruction through the inverse transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/codecs/mp3enc/internal.h"
#include "audio/codecs/mp3enc/tables.h"
#include "mp3enc_test_util.h"

using namespace audio;

namespace {

using mp3test::Context;

constexpr double kWindowScale = 0.740951125354959 / 2.384e-06 * 16384;
constexpr double kSubbandScale = 16384 / 2.384e-06;
const double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

double window_c(int i) {
    return static_cast<double>(mp3tab::enwindow[i]) / kWindowScale;
}

// Sub-band samples of one granule (18 slots x 32 bands) in the encoder's scale, by the
// definition: windowing with C and cosine matrixing, odd bands negated in odd slots.
using Granule = std::vector<std::array<double, 32>>;

Granule analyse(const std::vector<int16_t>& s, size_t first_pos) {
    Granule g(18);
    for (int t = 0; t < 18; ++t) {
        const size_t p = first_pos + 32 * t;
        double y[64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int j = 0; j < 8; ++j)
                sum += window_c(i + 64 * j) * s[p + 225 - i - 64 * j];
            y[i] = sum;
        }
        for (int b = 0; b < 32; ++b) {
            double sum = 0;
            for (int i = 0; i < 64; ++i)
                sum += std::cos((2 * b + 1) * (i - 16) * M_PI / 64) * y[i];
            g[t][b] = sum * kSubbandScale * ((t & 1) && (b & 1) ? -1 : 1);
        }
    }
    return g;
}

// MDCT coefficients (32 fraction bits) of a granule from its sub-band samples and those
// of the previous granule, low-passed from band `lowpass` up, then alias-reduced.
std::vector<double> mdct(const Granule& prev, const Granule& cur, int lowpass) {
    std::vector<double> xr(576, 0.0);
    const double g = 8 * 2.384e-06 / 9;
    for (int b = 0; b < lowpass; ++b)
        for (int k = 0; k < 18; ++k) {
            double sum = 0;
            for (int n = 0; n < 36; ++n) {
                const double z = n < 18 ? prev[n][b] : cur[n - 18][b];
                sum += z * std::sin(M_PI * (n + 0.5) / 36) * std::cos(M_PI * (2 * n + 19) * (2 * k + 1) / 72);
            }
            xr[18 * b + k] = g * sum;
        }
    for (int b = 1; b < 32; ++b)
        for (int k = 0; k < 8; ++k) {
            const double cs = 1 / std::sqrt(1 + kAliasC[k] * kAliasC[k]), ca = kAliasC[k] * cs;
            const double u = xr[18 * b - 1 - k], d = xr[18 * b + k];
            xr[18 * b - 1 - k] = u * cs + d * ca;
            xr[18 * b + k] = d * cs - u * ca;
        }
    return xr;
}

// Runs the encoder's analysis over `frames` frames of a mono signal (block type 0) and
// returns every granule's coefficients.
std::vector<std::vector<int64_t>> encoder_granules(MP3EncoderContext* ctx, const std::vector<int16_t>& s,
                                                   int frames) {
    MP3EncoderState* st = ctx->state;
    std::vector<std::vector<int64_t>> out;
    for (int f = 0; f < frames; ++f) {
        for (auto& gr : st->tt)
            for (auto& gi : gr)
                gi.block_type = 0;
        const int16_t* at = s.data() + f * ctx->frame_samples;
        mp3enc_mdct_sub48(st, at, at);
        for (int gr = 0; gr < st->mode_gr; ++gr)
            out.emplace_back(st->tt[gr][0].xr, st->tt[gr][0].xr + 576);
    }
    return out;
}

std::vector<int16_t> mono_signal(mp3test::Signal kind, int rate, size_t n) {
    const mp3test::Pcm p = mp3test::make_signal(kind, rate, 1, static_cast<double>(n) / rate + 0.01, 16000);
    return std::vector<int16_t>(p.samples.begin(), p.samples.begin() + n);
}

struct RateCase {
    int rate, kbps;
};
const RateCase kRates[] = {{8000, 16},  {11025, 32},  {12000, 32},  {16000, 32}, {22050, 64},
                           {24000, 64}, {32000, 128}, {44100, 128}, {48000, 192}};

}  // namespace

TEST(Mp3EncFilterbank, MatchesTheDoublePrecisionTransform) {
    // The fixed-point path (Q14 window, Q18 matrixing, Q42 MDCT, Q14 butterflies) stays
    // within 2e-4 of the largest coefficient and 75 dB below the signal; measured worst:
    // 9e-5 and 83.6 dB, mostly from the truncated Q14 alias factors.
    for (const auto& rc : kRates) {
        Context ctx(mp3enc_create(rc.rate, 1, rc.kbps));
        ASSERT_NE(ctx, nullptr);
        const int fs = ctx->frame_samples;
        const int frames = 3;
        const int lowpass = ctx->state->lowpass_band;
        for (auto kind : {mp3test::Signal::sine, mp3test::Signal::two_tones, mp3test::Signal::noise,
                          mp3test::Signal::sweep}) {
            SCOPED_TRACE(::testing::Message() << rc.rate << " Hz, " << mp3test::signal_name(kind));
            const auto s = mono_signal(kind, rc.rate, frames * fs + 2014);
            std::memset(ctx->state->sb_sample, 0, sizeof ctx->state->sb_sample);
            const auto got = encoder_granules(ctx.get(), s, frames);
            Granule prev = analyse(s, 286);
            for (size_t gidx = 1; gidx < got.size(); ++gidx) {
                const Granule cur = analyse(s, 286 + 576 * gidx);
                const auto ref = mdct(prev, cur, lowpass);
                double peak = 0, sig = 0, err = 0, worst = 0;
                for (int i = 0; i < 576; ++i) {
                    peak = std::max(peak, std::abs(ref[i]));
                    sig += ref[i] * ref[i];
                    const double e = static_cast<double>(got[gidx][i]) - ref[i];
                    err += e * e;
                    worst = std::max(worst, std::abs(e));
                }
                ASSERT_GT(peak, 0);
                EXPECT_LT(worst / peak, 2e-4) << "granule " << gidx;
                EXPECT_GT(10 * std::log10(sig / std::max(err, 1e-300)), 75.0) << "granule " << gidx;
                // Bands above the low-pass band are exactly zero; the low-pass band only
                // receives the butterfly share of the band below in its first 8 lines.
                for (int i = 18 * (lowpass + 1); i < 576; ++i)
                    ASSERT_EQ(got[gidx][i], 0) << i;
                if (lowpass < 32) {
                    for (int i = 18 * lowpass + 8; i < 18 * (lowpass + 1); ++i)
                        ASSERT_EQ(got[gidx][i], 0) << i;
                }
                prev = cur;
            }
        }
    }
}

TEST(Mp3EncFilterbank, SilenceGivesZeroCoefficients) {
    Context ctx(mp3enc_create(44100, 2, 128));
    ASSERT_NE(ctx, nullptr);
    const std::vector<int16_t> s(3 * 1152 + 2014, 0);
    for (const auto& g : encoder_granules(ctx.get(), s, 3))
        for (int64_t v : g)
            ASSERT_EQ(v, 0);
}

namespace {

// Decoder side in double: inverse butterflies, IMDCT with overlap-add, frequency
// inversion and the synthesis filterbank (window D = 32 C). Returns samples.
class Synthesis {
  public:
    void granule(const std::vector<int64_t>& xr_fixed, std::vector<double>& out) {
        std::vector<double> xr(576);
        for (int i = 0; i < 576; ++i)
            xr[i] = static_cast<double>(xr_fixed[i]) / 4294967296.0;
        for (int b = 1; b < 32; ++b)
            for (int k = 0; k < 8; ++k) {
                const double cs = 1 / std::sqrt(1 + kAliasC[k] * kAliasC[k]), ca = kAliasC[k] * cs;
                const double u = xr[18 * b - 1 - k], d = xr[18 * b + k];
                xr[18 * b - 1 - k] = u * cs - d * ca;
                xr[18 * b + k] = d * cs + u * ca;
            }
        double slots[18][32];
        for (int b = 0; b < 32; ++b) {
            double y[36];
            for (int i = 0; i < 36; ++i) {
                double sum = 0;
                for (int k = 0; k < 18; ++k)
                    sum += xr[18 * b + k] * std::cos(M_PI / 72 * (2 * i + 19) * (2 * k + 1));
                y[i] = sum * std::sin(M_PI / 36 * (i + 0.5));
            }
            for (int t = 0; t < 18; ++t) {
                double v = y[t] + overlap_[b][t];
                overlap_[b][t] = y[18 + t];
                if ((t & 1) && (b & 1)) v = -v;
                slots[t][b] = v;
            }
        }
        for (auto& slot : slots)
            synthesize(slot, out);
    }

  private:
    void synthesize(const double* s, std::vector<double>& out) {
        std::memmove(v_ + 64, v_, (1024 - 64) * sizeof(double));
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * M_PI / 64) * s[k];
            v_[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                u[64 * i + j] = v_[128 * i + j];
                u[64 * i + 32 + j] = v_[128 * i + 96 + j];
            }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 16; ++i)
                sum += u[j + 32 * i] * 32 * window_c(j + 32 * i);
            out.push_back(sum * 32768);
        }
    }

    double overlap_[32][18] = {};
    double v_[1024] = {};
};

}  // namespace

TEST(Mp3EncFilterbank, ReconstructsThroughTheInverse) {
    // Without the low-pass (320 kbit/s drops only band 31) the analysis followed by the
    // standard synthesis gives back the input: at least 50 dB (measured: sine 85.6, noise
    // 69.3, sweep 82.9 dB).
    for (auto kind : {mp3test::Signal::sine, mp3test::Signal::noise, mp3test::Signal::sweep}) {
        SCOPED_TRACE(mp3test::signal_name(kind));
        Context ctx(mp3enc_create(48000, 1, 320));
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(ctx->state->lowpass_band, 31);
        const int frames = 8;
        // Keep the test signal below the dropped top band (22.5 kHz and up at 48 kHz).
        auto s = mono_signal(kind, 48000, frames * 1152 + 2014);
        if (kind == mp3test::Signal::noise) {
            std::vector<int16_t> smooth(s.size());
            for (size_t i = 2; i < s.size(); ++i)
                smooth[i] = static_cast<int16_t>((s[i] + 2 * s[i - 1] + s[i - 2]) / 4);
            s = smooth;
        }
        const auto granules = encoder_granules(ctx.get(), s, frames);
        Synthesis syn;
        std::vector<double> out;
        for (const auto& g : granules)
            syn.granule(g, out);
        // The analysis of granule 0 starts at sample 0 of the buffer; find the delay.
        double best = -1e9;
        for (int delay = 0; delay < 1200; ++delay) {
            double sig = 0, err = 0;
            for (size_t i = 2000; i < 8000; ++i) {
                const double ref = s[i - delay];
                sig += ref * ref;
                err += (out[i] - ref) * (out[i] - ref);
            }
            best = std::max(best, 10 * std::log10(sig / err));
        }
        EXPECT_GT(best, 50.0);
        RecordProperty("snr_db", std::to_string(best));
    }
}
