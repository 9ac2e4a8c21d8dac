// Streams written by the MP3 encoder: every format decodes cleanly with libmad, mpg123
// and ffmpeg accept them, frames are constant-size without CRC, the side information
// follows this encoder's rules, spare bits carry the ancillary bytes, and the decoded
// signal reaches the quality this design allows.
//
// Fidelity: the quantiser's 3/4-power is a chord per factor-4 range (up to 4.5 % low),
// which caps tones at about 26-31 dB SNR whatever the bit rate (an exact power gives
// 78 dB at 44.1 kHz stereo 128 kbit/s). The floors below are calibrated to that design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <thread>

#include "audio/codecs/mp3enc/internal.h"
#include "mp3enc_test_util.h"
#include "support/test_support.h"

using namespace audio;
using mp3test::Context;
using mp3test::Signal;

namespace {

const int kInputRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const int kAllKbps[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};

// SNR floors (dB) where the stream is coded at the input rate with at least 1.45 bits
// per sample (128 kbit/s at 44.1 kHz stereo), and measured minima over every such format.
double snr_floor(Signal s) {
    switch (s) {
        case Signal::sine:
            return 24.0;  // measured 25.9
        case Signal::two_tones:
            return 23.0;  // measured 25.5
        case Signal::sweep:
            return 5.0;  // measured 6.0 (content above the low-pass)
        case Signal::noise:
            return 2.5;  // measured 2.9
        default:
            return 0;
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Checks the frame walk: constant bit rate, no CRC, lengths from the header, nothing left over.
void expect_constant_frames(const std::vector<uint8_t>& mp3, const MP3EncoderContext& ctx,
                            size_t frames_expected) {
    size_t end = 0;
    const auto frames = mp3test::parse_frames(mp3, &end);
    EXPECT_EQ(end, mp3.size()) << "the frame walk must cover the whole stream";
    EXPECT_EQ(frames.size(), frames_expected);
    const int base = (ctx.version ? 144000 : 72000) * ctx.kbps / ctx.out_rate;
    for (const auto& f : frames) {
        ASSERT_EQ(f.protection, 1) << f.offset;
        ASSERT_EQ(f.size, static_cast<size_t>(base + f.padding)) << f.offset;
        ASSERT_EQ(f.version, ctx.version);
        ASSERT_EQ(f.mode, ctx.channels == 2 ? 1 : 3);
        ASSERT_EQ(f.mode_ext, ctx.channels == 2 ? 2 : 0);
        for (int gr = 0; gr < (f.version ? 2 : 1); ++gr)
            for (int ch = 0; ch < ctx.channels; ++ch)
                for (int t : f.gr[gr][ch].table_select)
                    ASSERT_TRUE(t != 4 && t != 14) << f.offset;
        if (f.version) {
            for (int ch = 0; ch < ctx.channels; ++ch)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(f.scfsi[ch][k], 1);
        }
    }
    if (!frames.empty()) {
        EXPECT_EQ(frames[0].padding, 0);
        EXPECT_EQ(frames[0].main_data_begin, 0);
    }
}

// Speech from espeak-ng (22.05 kHz mono), converted by sox to the wanted format.
// Made once per format and process; sox dithers with fixed numbers (-R), so
// every run encodes the same speech.
const mp3test::Pcm& speech(int rate, int channels) {
    static std::map<std::pair<int, int>, mp3test::Pcm> cache;
    if (auto it = cache.find({rate, channels}); it != cache.end()) return it->second;
    const auto dir =
        test::make_temp_subdir("speech_" + std::to_string(rate) + "_" + std::to_string(channels));
    const auto raw = dir / "speech.wav", conv = dir / "speech_conv.wav";
    EXPECT_EQ(test::run({"espeak-ng", "-w", raw.string(),
                         "Recording starts now. The quick brown fox jumps over the lazy dog."})
                  .exit_code,
              0);
    EXPECT_EQ(test::run({"sox", "-R", raw.string(), "-b", "16", "-r", std::to_string(rate), "-c",
                         std::to_string(channels), conv.string()})
                  .exit_code,
              0);
    return cache[{rate, channels}] = mp3test::read_wav(conv);
}

// mpg123 and ffmpeg decode the file without a complaint.
void expect_tools_accept(const std::vector<uint8_t>& mp3, const std::string& name) {
    const auto path = test::make_temp_subdir("mp3enc_" + name) / "t.mp3";
    test::write_file(path, mp3);
    const auto m = test::run({"mpg123", "-t", path.string()});
    EXPECT_EQ(m.exit_code, 0) << m.err;
    EXPECT_EQ(lower(m.err).find("error"), std::string::npos) << m.err;
    EXPECT_EQ(lower(m.err).find("warn"), std::string::npos) << m.err;
    // Named: a file of a few low-rate frames is too short for ffmpeg to tell its
    // format by probing, which then fails now and then on content that decodes.
    const auto f = test::run({"ffmpeg", "-v", "error", "-f", "mp3", "-i", path.string(), "-f", "null", "-"});
    EXPECT_EQ(f.exit_code, 0) << f.err;
    EXPECT_EQ(f.err, "");
}

class Mp3EncFormats : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(Mp3EncFormats, EveryChannelCountAndBitRateDecodesCleanly) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    ASSERT_TRUE(test::has_tool("espeak-ng"));
    ASSERT_TRUE(test::has_tool("sox"));
    const int rate = GetParam();
    std::map<std::pair<int, int>, std::vector<uint8_t>> groups;
    const Signal kinds[] = {Signal::sine, Signal::noise, Signal::sweep, Signal::two_tones};
    int formats = 0;
    for (int channels = 1; channels <= 2; ++channels) {
        for (int kbps : kAllKbps) {
            Context ctx(mp3enc_create(rate, channels, kbps));
            if (!ctx) continue;
            ++formats;
            const int fs = ctx->frame_samples;
            // A whole number of input blocks of 0.15 s or more.
            const int blocks = (rate * 3 / 20 + fs - 1) / fs;
            const bool same_rate = ctx->out_rate == rate;
            // Each signal's stream, then 0.3 s of speech, one after the other in one
            // file for the outside decoders (every stream starts with main_data_begin 0).
            std::vector<uint8_t> all;
            for (Signal kind : kinds) {
                // Every signal where the rate is kept; one (rotating) where it is converted.
                if (!same_rate && kind != kinds[(kbps / 8) % 4]) continue;
                SCOPED_TRACE(::testing::Message()
                             << rate << " Hz, " << channels << " ch, " << kbps << " kbit/s -> "
                             << ctx->out_rate << " Hz, " << mp3test::signal_name(kind));
                const mp3test::Pcm in =
                    mp3test::make_signal(kind, rate, channels, static_cast<double>(blocks * fs) / rate);
                const auto mp3 = mp3test::encode(in, kbps);
                ASSERT_FALSE(mp3.empty());
                all.insert(all.end(), mp3.begin(), mp3.end());
                const auto decoded = mp3test::decode(mp3);
                EXPECT_EQ(decoded.errors, 0);
                EXPECT_EQ(decoded.pcm.rate, ctx->out_rate);
                // Input blocks at the output rate, plus the 1728 samples of delay, in whole frames.
                const size_t produced = same_rate ? in.frames() : 0;
                if (same_rate) {
                    const size_t frames = (1728 + produced + ctx->frame_samples - 1) / ctx->frame_samples;
                    expect_constant_frames(mp3, *ctx, frames);
                    EXPECT_EQ(decoded.frames, static_cast<int>(frames));
                    if (kbps * 1000.0 / (rate * channels) >= 1.45) {
                        const auto a = mp3test::best_snr(in, decoded.pcm, mp3test::kCodecDelay - 8,
                                                         mp3test::kCodecDelay + 8, 600);
                        EXPECT_GE(a.snr_db, snr_floor(kind));
                    }
                } else {
                    size_t end = 0;
                    const auto frames = mp3test::parse_frames(mp3, &end);
                    EXPECT_EQ(end, mp3.size());
                    EXPECT_EQ(static_cast<int>(frames.size()), decoded.frames);
                }
            }
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, " << kbps << " kbit/s");
            const mp3test::Pcm& voice = speech(rate, channels);
            ASSERT_GT(voice.frames(), static_cast<size_t>(rate));
            const auto from = voice.samples.begin() + rate * 3 / 10 * channels;
            const auto voice_mp3 =
                mp3test::encode({rate, channels, {from, from + rate * 3 / 10 * channels}}, kbps);
            EXPECT_EQ(mp3test::decode(voice_mp3).errors, 0);
            all.insert(all.end(), voice_mp3.begin(), voice_mp3.end());
            expect_tools_accept(
                all, std::to_string(rate) + "_" + std::to_string(channels) + "_" + std::to_string(kbps));
        }
    }
    EXPECT_GE(formats, 20);
    // The outside decoders take one file per coded rate and channel count: the bit rate
    // changes between the concatenated streams, which decoders follow frame by frame.
    for (const auto& [key, mp3] : groups) {
        SCOPED_TRACE(::testing::Message()
                     << rate << " Hz coded at " << key.first << " Hz, " << key.second << " ch");
        expect_tools_accept(
            mp3, std::to_string(rate) + "_" + std::to_string(key.first) + "_" + std::to_string(key.second));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp3EncFormats, ::testing::ValuesIn(kInputRates));

namespace {

struct ToolCase {
    int rate, channels, kbps;
    double speech_floor;  // dB; 0: coded at another rate, validity only
};

// Speech floors 2 dB or so under the measured SNR (in the comments).
const ToolCase kToolCases[] = {
    {44100, 2, 128, 24.0},  // 26.4
    {44100, 1, 64, 23.5},   // 25.9
    {48000, 2, 320, 25.5},  // 27.7
    {32000, 1, 48, 22.0},   // 24.5
    {22050, 1, 32, 18.5},   // 20.7
    {24000, 2, 64, 19.5},   // 21.9
    {16000, 1, 24, 17.0},   // 19.2
    {11025, 2, 32, 15.5},   // 17.8
    {12000, 1, 16, 14.0},   // 16.4
    {8000, 1, 8, 10.0},     // 11.9
    {44100, 2, 64, 0},      // coded at 22.05 kHz
};

class Mp3EncTools : public ::testing::TestWithParam<ToolCase> {};

}  // namespace

TEST_P(Mp3EncTools, OutsideDecodersAcceptEveryKindOfInput) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    ASSERT_TRUE(test::has_tool("espeak-ng"));
    ASSERT_TRUE(test::has_tool("sox"));
    const ToolCase c = GetParam();
    // Sine, noise, sweep, silence and speech in one stream.
    mp3test::Pcm in{c.rate, c.channels, {}};
    for (Signal kind : {Signal::sine, Signal::noise, Signal::sweep, Signal::silence}) {
        const auto part = mp3test::make_signal(kind, c.rate, c.channels, 0.3);
        in.samples.insert(in.samples.end(), part.samples.begin(), part.samples.end());
    }
    const mp3test::Pcm& voice = speech(c.rate, c.channels);
    ASSERT_GT(voice.frames(), static_cast<size_t>(c.rate));
    in.samples.insert(in.samples.end(), voice.samples.begin(), voice.samples.end());

    const auto mp3 = mp3test::encode(in, c.kbps);
    ASSERT_FALSE(mp3.empty());
    expect_tools_accept(mp3, "mix_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + "_" +
                                 std::to_string(c.kbps));

    const auto decoded = mp3test::decode(mp3);
    ASSERT_EQ(decoded.errors, 0);
    if (c.speech_floor > 0) {
        const size_t voice_at = (in.frames() - voice.frames()) * c.channels;
        const mp3test::Pcm out_voice{
            decoded.pcm.rate, decoded.pcm.channels,
            std::vector<int16_t>(decoded.pcm.samples.begin() + voice_at, decoded.pcm.samples.end())};
        const auto a =
            mp3test::best_snr(voice, out_voice, mp3test::kCodecDelay - 8, mp3test::kCodecDelay + 8, 2000);
        EXPECT_GE(a.snr_db, c.speech_floor);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3EncTools, ::testing::ValuesIn(kToolCases));

TEST(Mp3EncStream, AncillaryBitsAsWritten) {
    struct Case {
        int bits;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {7, {0x54}},  // 0101010, then the unused low bit
        {40, {'T', 'O', 'L', 'V', 0x55}},
        {80, {'T', 'O', 'L', 'V', '1', '.', '6', '.', '0', '0'}},
        {70, {'T', 'O', 'L', 'V', '1', '.', '6', '.', 0x54}},
    };
    for (const auto& c : cases) {
        Context ctx(mp3enc_create(44100, 2, 128));
        ASSERT_NE(ctx, nullptr);
        MP3EncoderState* st = ctx->state;
        st->header[st->w_ptr].write_timing = 1 << 30;  // no frame header due in these bits
        mp3enc_drain_into_ancillary(st, c.bits);
        uint8_t out[32];
        const int n = mp3enc_copy_buffer(st, out, sizeof out);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.bits;
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.bits;
    }
    // A silent stream fills its reservoir and drains the rest as ancillary data.
    const auto mp3 = mp3test::encode(mp3test::make_signal(Signal::silence, 44100, 2, 0.5), 128);
    const std::string text(mp3.begin(), mp3.end());
    EXPECT_NE(text.find("TOLV1.6.00"), std::string::npos);
}

TEST(Mp3EncStream, ReservoirStaysAlignedAndWithinItsLimits) {
    struct Case {
        int rate, channels, kbps;
        Signal kind;
    };
    const Case cases[] = {{44100, 2, 128, Signal::silence}, {44100, 2, 128, Signal::noise},
                          {22050, 1, 32, Signal::silence},  {22050, 1, 32, Signal::sweep},
                          {48000, 2, 320, Signal::noise},   {8000, 1, 8, Signal::noise}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz " << c.kbps << " kbit/s " << mp3test::signal_name(c.kind));
        Context ctx(mp3enc_create(c.rate, c.channels, c.kbps));
        ASSERT_NE(ctx, nullptr);
        MP3EncoderState* st = ctx->state;
        const int fs = ctx->frame_samples;
        const mp3test::Pcm in = mp3test::make_signal(c.kind, c.rate, c.channels, 30.0 * fs / c.rate);
        std::vector<int16_t> l(fs), r(fs);
        std::vector<uint8_t> mp3;
        uint8_t buf[2500];
        for (int b = 0; b < 30; ++b) {
            for (int i = 0; i < fs; ++i) {
                l[i] = in.samples[(b * fs + i) * c.channels];
                r[i] = in.samples[(b * fs + i) * c.channels + c.channels - 1];
            }
            const int n = mp3enc_encode(ctx.get(), l.data(), r.data(), fs, buf, sizeof buf);
            ASSERT_GE(n, 0);
            mp3.insert(mp3.end(), buf, buf + n);
            EXPECT_EQ(st->resv_size % 8, 0);
            EXPECT_GE(st->resv_size, 0);
            EXPECT_LE(st->resv_size, st->resv_max);
            EXPECT_LE(st->resv_max, ctx->version ? 4088 : 2040);
            if (c.kind == Signal::silence && b > 0) {
                for (int gr = 0; gr < st->mode_gr; ++gr)
                    for (int ch = 0; ch < st->channels_out; ++ch) {
                        EXPECT_EQ(st->tt[gr][ch].part2_3_length, 0);
                        EXPECT_EQ(st->tt[gr][ch].big_values, 0);
                    }
            }
        }
        if (c.kind == Signal::silence) {
            EXPECT_EQ(st->resv_size, st->resv_max);  // full after 30 silent frames
        }
        for (const auto& f : mp3test::parse_frames(mp3, nullptr)) {
            EXPECT_LE(f.main_data_begin * 8, ctx->version ? 4088 : 2040);
            if (c.kbps == 320) {
                EXPECT_EQ(f.main_data_begin, 0);
            }
        }
    }
}

TEST(Mp3EncStream, IdenticalChannelsLeaveTheSideChannelEmpty) {
    mp3test::Pcm in = mp3test::make_signal(Signal::two_tones, 44100, 2, 0.4);
    for (size_t i = 0; i < in.frames(); ++i)
        in.samples[2 * i + 1] = in.samples[2 * i];
    const auto mp3 = mp3test::encode(in, 128);
    const auto frames = mp3test::parse_frames(mp3, nullptr);
    ASSERT_GT(frames.size(), 10u);
    for (const auto& f : frames) {
        EXPECT_EQ(f.mode_ext, 2);
        for (int gr = 0; gr < 2; ++gr) {
            EXPECT_EQ(f.gr[gr][1].part2_3_length, 0);
            EXPECT_EQ(f.gr[gr][1].big_values, 0);
        }
    }
}

TEST(Mp3EncConcurrency, ContextsEncodeAtTheSameTime) {
    // A recording and a conversion may encode at once: contexts share only constant
    // tables, so parallel runs give the same bytes as a run alone.
    const mp3test::Pcm in = mp3test::make_signal(Signal::two_tones, 44100, 2, 0.3);
    const auto alone = mp3test::encode(in, 128);
    ASSERT_FALSE(alone.empty());
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&in, &r] { r = mp3test::encode(in, 128); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}

namespace {

// A tone equal in both channels, at a level in dBFS.
mp3test::Pcm stereo_tone(double hz, double dbfs, double seconds) {
    mp3test::Pcm p{44100, 2, {}};
    const double amplitude = 32767 * std::pow(10.0, dbfs / 20);
    for (size_t i = 0; i < size_t(seconds * 44100); ++i) {
        const auto v = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / 44100)));
        p.samples.push_back(v);
        p.samples.push_back(v);
    }
    return p;
}

// The spread (dB) of the left channel's level over 50 ms windows, leaving out the
// first and last 0.2 s.
double level_swing_db(const mp3test::Pcm& p) {
    const size_t window = 2205, margin = 8820;
    double low = 1e9, high = -1e9;
    for (size_t at = margin; at + window + margin <= p.frames(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(p.samples[2 * i]) * p.samples[2 * i];
        const double db = 10 * std::log10(sum / window + 1e-9);
        low = std::min(low, db);
        high = std::max(high, db);
    }
    return high - low;
}

}  // namespace

// A loud tone in both channels puts all of it in the mid channel, (L + R) / sqrt 2,
// where a -3 dBFS tone reaches full scale and its largest coefficients pass 1.0.
// They must still be quantised at their true size: the level stays steady, and
// the SNR stays that of the same tone a factor 4 (12.04 dB) quieter, whose
// coefficients fall on the same places of the power chords (the SNR this
// design reaches varies between about 26 and 31 dB with the level alone).
TEST(Mp3EncStream, LoudCorrelatedStereoKeepsItsLevel) {
    auto snr = [](const mp3test::Pcm& in) {
        const mp3test::Pcm out = mp3test::decode(mp3test::encode(in, 128)).pcm;
        return std::pair(mp3test::best_snr(in, out, mp3test::kCodecDelay, mp3test::kCodecDelay, 4410).snr_db,
                         level_swing_db(out));
    };
    for (double hz : {100.0, 440.0, 1000.0, 3000.0}) {
        for (double dbfs : {-3.0, -1.0}) {
            const auto [loud, swing] = snr(stereo_tone(hz, dbfs, 3));
            const double quiet = snr(stereo_tone(hz, dbfs - 20 * std::log10(4.0), 3)).first;
            EXPECT_LT(swing, 0.5) << hz << " Hz at " << dbfs << " dBFS";
            EXPECT_GT(loud, quiet - 2) << hz << " Hz at " << dbfs << " dBFS";
            EXPECT_GT(loud, 25) << hz << " Hz at " << dbfs << " dBFS";
        }
    }
}
