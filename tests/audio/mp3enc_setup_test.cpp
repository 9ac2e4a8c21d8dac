// MP3 encoder set-up and input handling: the formats create accepts and what it
// chooses for them, the sample-rate converter's counts, and the encode/flush contract.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/codecs/mp3enc/internal.h"
#include "mp3enc_test_util.h"

using namespace audio;

namespace {

using mp3test::Context;

Context create(int rate, int channels, int kbps) {
    return Context(mp3enc_create(rate, channels, kbps));
}

struct SetupCase {
    int in_rate, channels, kbps;
    int out_rate;  // 0: create must refuse
    int version = 0, frame_samples = 0, lowpass_band = -1, reservoir_off = 0, chosen_kbps = 0;
};

}  // namespace

TEST(Mp3EncSetup, CreateChoosesOrRefusesTheFormat) {
    const SetupCase cases[] = {
        {44100, 2, 128, 44100, 1, 1152, 22, 0, 128},
        {44100, 1, 64, 44100, 1, 1152, 20, 0, 64},
        {48000, 2, 128, 48000, 1, 1152, 20, 0, 128},
        {32000, 2, 96, 32000, 1, 1152, -1, 0, 96},
        {44100, 2, 64, 22050, 0, 576, 25, 0, 64},  // low bit rate: coded at half the rate
        {44100, 2, 320, 44100, 1, 1152, 31, 1, 320},
        {8000, 1, 16, 8000, 0, 576, 31, 0, 16},  // MPEG-2.5
        {11025, 2, 32, 11025, 0, 576, -1, 0, 32},
        {12000, 1, 24, 12000, 0, 576, -1, 0, 24},
        {16000, 1, 32, 16000, 0, 576, -1, 0, 32},
        {22050, 1, 32, 22050, 0, 576, -1, 0, 32},
        {24000, 2, 64, 24000, 0, 576, -1, 0, 64},
        {44100, 2, 0, 44100, 1, 1152, -1, 0, 128},  // no bit rate: 1/11.025 of the PCM rate
        {96000, 2, 128, 48000, 1, 1152, -1, 0, 128},
        {7000, 1, 16, 8000, 0, 576, -1, 0, 16},  // odd input rates are converted
        {44100, 2, 144, 0},                      // not an MPEG-1 bit rate
        {22050, 1, 192, 0},                      // not an MPEG-2 bit rate
        {44100, 0, 128, 0},
        {44100, 3, 128, 0},
        {0, 2, 128, 0},
        {5, 1, 16, 0},  // the converter could never consume such input
        {-44100, 2, 128, 0},
        {44100, 2, -128, 0},
        {44100, 2, 100000, 0},
        {44100, 2, 1, 0},  // in no table: a settings file's 1280 bit/s
        {44100, 1, 1, 0},
        {8000, 2, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.in_rate << " Hz " << c.channels << " ch " << c.kbps << " kbit/s");
        Context ctx = create(c.in_rate, c.channels, c.kbps);
        if (c.out_rate == 0) {
            EXPECT_EQ(ctx, nullptr);
            continue;
        }
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->out_rate, c.out_rate);
        EXPECT_EQ(ctx->version, c.version);
        EXPECT_EQ(mp3enc_get_frame_samples(ctx.get()), c.frame_samples);
        EXPECT_EQ(ctx->state->mode_gr, c.frame_samples / 576);
        EXPECT_EQ(ctx->reservoir_off, c.reservoir_off);
        EXPECT_EQ(ctx->kbps, c.chosen_kbps);
        EXPECT_EQ(ctx->mode, c.channels == 2 ? 1 : 3);
        EXPECT_EQ(ctx->state->sideinfo_len,
                  c.version == 1 ? (c.channels == 2 ? 36 : 21) : (c.channels == 2 ? 21 : 13));
        if (c.lowpass_band >= 0) {
            EXPECT_EQ(ctx->state->lowpass_band, c.lowpass_band);
        }
        EXPECT_LE(ctx->lowpass_hz, c.out_rate / 2);
    }
}

TEST(Mp3EncSetup, LowPassAtHalfTheRateStillDropsTheTopBand) {
    for (auto [rate, ch, kbps] : {std::tuple{44100, 2, 320}, std::tuple{8000, 1, 16}}) {
        Context ctx = create(rate, ch, kbps);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->lowpass_hz, rate / 2);
        EXPECT_EQ(ctx->state->lowpass_band, 31);
    }
}

// An output rate kept for frames that continue a file: never the rate set-up
// would choose; a bit rate that rate's MPEG version lacks, or none, is refused.
TEST(Mp3EncSetup, AKeptOutputRateIsNeverChangedOnlyRefused) {
    struct Case {
        int rate, channels, kbps;
        bool codable;
    } cases[] = {{22050, 2, 48, true}, {44100, 2, 64, true}, {8000, 1, 8, true}, {48000, 2, 32, true},
                 {22050, 2, 320, false}, {44100, 2, 8, false}, {22050, 2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.kbps << " kbit/s");
        Context ctx(mp3enc_create(c.rate, c.channels, c.kbps, c.rate));
        ASSERT_EQ(ctx != nullptr, c.codable);
        if (!ctx) continue;
        EXPECT_EQ(ctx->out_rate, c.rate);
        EXPECT_EQ(ctx->kbps, c.kbps);
        EXPECT_EQ(ctx->version, c.rate >= 32000 ? 1 : 0);
    }
}

TEST(Mp3EncSetup, ResamplerCountsAndKeepsTheSignal) {
    // 44.1 kHz -> 22.05 kHz: the filter holds 16 input samples of look-ahead, so the first
    // 1152 input samples make 568 output samples and each further 1152 make 575 or 576.
    Context ctx = create(44100, 1, 32);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ctx->out_rate, 22050);
    const int blocks = 40;
    std::vector<int16_t> in(1152 * blocks);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 1000.0 * i / 44100)));
    std::vector<int16_t> out;
    for (int b = 0; b < blocks; ++b) {
        int made = 0;
        for (int pos = 0; pos < 1152;) {
            int16_t buf[576];
            int used = 0;
            const int n =
                mp3enc_resample(ctx.get(), buf, in.data() + b * 1152 + pos, 1152 - pos, 576, &used, 0);
            ASSERT_GE(n, 0);
            out.insert(out.end(), buf, buf + n);
            made += n;
            pos += used;
            ASSERT_TRUE(n > 0 || used > 0);
        }
        if (b == 0)
            EXPECT_EQ(made, 568);
        else
            EXPECT_TRUE(made == 575 || made == 576) << b << ": " << made;
    }
    EXPECT_NEAR(static_cast<double>(out.size()), blocks * 576.0 - 8, 1.0);
    // Output sample k stands for input time 2k; the pass band keeps a 1 kHz tone.
    double sig = 0, err = 0;
    for (size_t k = 100; k + 100 < out.size(); ++k) {
        const double ref = 10000 * std::sin(2 * M_PI * 1000.0 * (2.0 * k) / 44100);
        sig += ref * ref;
        err += (out[k] - ref) * (out[k] - ref);
    }
    EXPECT_GT(10 * std::log10(sig / err), 40.0);
}

TEST(Mp3EncSetup, FirstFrameComesWithTheSecondBlock) {
    for (auto [rate, ch, kbps, header1] :
         {std::tuple{44100, 2, 128, 0xfb}, std::tuple{22050, 1, 32, 0xf3}, std::tuple{8000, 1, 16, 0xe3}}) {
        SCOPED_TRACE(rate);
        Context ctx = create(rate, ch, kbps);
        ASSERT_NE(ctx, nullptr);
        const int fs = mp3enc_get_frame_samples(ctx.get());
        std::vector<int16_t> l(fs, 1000), r(fs, -1000);
        uint8_t out[2500];
        std::memset(out, 0xaa, sizeof out);
        EXPECT_EQ(mp3enc_encode(ctx.get(), l.data(), r.data(), 0, out, sizeof out), 0);
        EXPECT_EQ(out[0], 0xaa);  // n = 0 copies nothing
        EXPECT_EQ(mp3enc_encode(ctx.get(), l.data(), r.data(), fs, out, sizeof out), 0);
        const int n = mp3enc_encode(ctx.get(), l.data(), r.data(), fs, out, sizeof out);
        ASSERT_GT(n, 4);
        EXPECT_EQ(out[0], 0xff);
        EXPECT_EQ(out[1], header1);
        EXPECT_EQ(out[2] & 0x02, 0);  // the first frame is never padded
        if (ch == 2) {
            EXPECT_EQ(out[3] >> 4, 0x6);  // joint stereo with mid/side
        }
    }
}

TEST(Mp3EncSetup, BlocksLongerThanTheStagingBufferAreRefused) {
    Context ctx = create(44100, 2, 128);
    ASSERT_NE(ctx, nullptr);
    std::vector<int16_t> big(kMp3EncMaxBlock + 1, 0);
    uint8_t out[2500];
    EXPECT_EQ(mp3enc_encode(ctx.get(), big.data(), big.data(), kMp3EncMaxBlock + 1, out, sizeof out), -1);
    EXPECT_EQ(mp3enc_encode(ctx.get(), big.data(), big.data(), -5, out, sizeof out), -1);
    EXPECT_EQ(mp3enc_encode(ctx.get(), big.data(), nullptr, 1152, out, sizeof out),
              -1);  // stereo needs right
    // The refusals left the context as it was.
    EXPECT_EQ(ctx->state->mf_size, 528);
    EXPECT_EQ(mp3enc_encode(ctx.get(), big.data(), big.data(), 1152, out, sizeof out), 0);
}

TEST(Mp3EncSetup, FlushAfterOneBlockCompletesEveryFrame) {
    // 528 lead-in + 1152 samples + the 1152-sample MDCT overlap: three frames of
    // 417, 418 and 418 bytes, the last completed with ancillary bits.
    mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::sine, 44100, 2, 1152.0 / 44100);
    ASSERT_EQ(in.frames(), 1152u);
    const auto mp3 = mp3test::encode(in, 128);
    ASSERT_EQ(mp3.size(), 417u + 418 + 418);
    for (size_t at : {0u, 417u, 835u}) {
        EXPECT_EQ(mp3[at], 0xff) << at;
        EXPECT_EQ(mp3[at + 1], 0xfb) << at;
    }
    const auto d = mp3test::decode(mp3);
    EXPECT_EQ(d.frames, 3);
    EXPECT_EQ(d.errors, 0);
}

TEST(Mp3EncSetup, OutputThatDoesNotFitIsDeliveredLater) {
    // Every third call gets a buffer too small for its frame: it returns -1, the frame
    // waits in the encoder and comes first with the next call. The stream is unchanged.
    const mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::two_tones, 44100, 2, 0.5);
    const auto reference = mp3test::encode(in, 128);
    ASSERT_FALSE(reference.empty());

    Context ctx = create(44100, 2, 128);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> got;
    std::vector<int16_t> l(1152), r(1152);
    uint8_t buf[2500];
    int refusals = 0;
    for (size_t pos = 0, call = 0; pos < in.frames(); pos += 1152, ++call) {
        for (size_t i = 0; i < 1152; ++i) {
            const bool inside = pos + i < in.frames();
            l[i] = inside ? in.samples[(pos + i) * 2] : 0;
            r[i] = inside ? in.samples[(pos + i) * 2 + 1] : 0;
        }
        const bool small = call % 3 == 2;
        const int n = mp3enc_encode(ctx.get(), l.data(), r.data(), 1152, buf, small ? 16 : sizeof buf);
        if (small && call > 1) {
            EXPECT_EQ(n, -1) << call;
            ++refusals;
            continue;
        }
        ASSERT_GE(n, 0) << call;
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_GT(refusals, 3);
    for (int n; (n = mp3enc_flush(ctx.get(), buf, sizeof buf)) > 0;)
        got.insert(got.end(), buf, buf + n);
    EXPECT_EQ(got, reference);
}

TEST(Mp3EncSetup, FlushLargerThanTheBufferResumes) {
    // At 320 kbit/s the frames the flush completes exceed a 2500-byte buffer: each call
    // hands over what fits and the next one continues; nothing is lost.
    const mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::noise, 48000, 2, 12 * 1152 / 48000.0);
    const auto mp3 = mp3test::encode(in, 320);
    const auto d = mp3test::decode(mp3);
    EXPECT_EQ(d.errors, 0);
    // The input plus 576 + 1152 samples of delay, in whole frames.
    EXPECT_EQ(d.frames, (12 * 1152 + 1728 + 1151) / 1152);
}

TEST(Mp3EncSetup, ChunkingDoesNotChangeTheStream) {
    // Blocks of any size up to 1152 give the bytes of frame-sized blocks: frames are cut
    // from the analysis buffer, not from the calls. (Through the resampler the float time
    // base may move an occasional sample by one, so only unconverted formats compare bytes.)
    struct Case {
        int rate, channels, kbps;
    };
    for (const Case c : {Case{44100, 2, 128}, Case{22050, 1, 32}, Case{8000, 1, 16}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.kbps << " kbit/s");
        const mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::sweep, c.rate, c.channels, 0.5);
        Context ctx = create(c.rate, c.channels, c.kbps);
        ASSERT_NE(ctx, nullptr);
        const size_t fs = ctx->frame_samples;
        const size_t total = (in.frames() + fs - 1) / fs * fs;  // what the reference encodes
        const auto reference = mp3test::encode(in, c.kbps);
        ASSERT_FALSE(reference.empty());
        std::vector<uint8_t> got;
        uint8_t buf[2500];
        const size_t sizes[] = {1, 7, 1152, 333, 576, 1000, 64, 1151};
        std::vector<int16_t> l(1152), r(1152);
        for (size_t pos = 0, k = 0; pos < total; ++k) {
            const size_t n = std::min(sizes[k % 8], total - pos);
            for (size_t i = 0; i < n; ++i) {
                const bool inside = pos + i < in.frames();
                l[i] = inside ? in.samples[(pos + i) * c.channels] : 0;
                r[i] = inside ? in.samples[(pos + i) * c.channels + c.channels - 1] : 0;
            }
            const int got_n =
                mp3enc_encode(ctx.get(), l.data(), r.data(), static_cast<int>(n), buf, sizeof buf);
            ASSERT_GE(got_n, 0);
            got.insert(got.end(), buf, buf + got_n);
            pos += n;
        }
        for (int n; (n = mp3enc_flush(ctx.get(), buf, sizeof buf)) > 0;)
            got.insert(got.end(), buf, buf + n);
        EXPECT_EQ(got, reference);
    }
}
