// tolvane-audiotool records through the waveform recorder, the buffering stage
// and a record chain, and converts files to MP3; sox, ffprobe and mpg123 judge
// the files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace {

const std::string kTool = std::string(TOLVANE_BIN_DIR) + "/tolvane-audiotool";
// The encoder's 528 samples of lead-in plus mpg123's 577 of decoder delay.
constexpr int kMP3Delay = 1105;

std::string path_of(const std::string& name) {
    return (test::temp_dir() / ("rec_" + name)).string();
}

// A chord with some noise, made by sox.
std::string make_input(const std::string& name, int rate, int channels, double seconds) {
    const std::string path = path_of(name);
    auto r = test::run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16",
                        path, "synth", std::to_string(seconds), "sine", "300", "sine", "1234", "pinknoise",
                        "gain", "-9"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return path;
}

// Interleaved 16-bit samples of a file as sox (or mpg123 for MP3) decodes it.
std::vector<int16_t> decode(const std::string& path, bool mp3) {
    const std::string wav = path + ".decoded.wav", raw = path + ".raw";
    if (mp3) {
        auto m = test::run({"mpg123", "-q", "-w", wav, path});
        EXPECT_EQ(m.exit_code, 0) << m.err;
    }
    auto r = test::run({"sox", mp3 ? wav : path, "-t", "raw", "-e", "signed", "-b", "16", raw});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<uint8_t> bytes = test::read_file(raw);
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return s;
}

// The best SNR (dB) of the decoded samples against the input over delays of
// min_delay..max_delay frames.
double snr_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int channels, int min_delay,
              int max_delay) {
    double best = -1e9;
    const size_t margin = 500 * size_t(channels);
    for (int d = min_delay; d <= max_delay; ++d) {
        const size_t shift = size_t(d) * channels;
        if (in.size() < 2 * margin || out.size() < in.size() - margin + shift) break;
        double sig = 0, err = 0;
        for (size_t i = margin; i + margin < in.size(); ++i) {
            const double a = in[i], b = out[i + shift];
            sig += a * a;
            err += (a - b) * (a - b);
        }
        best = std::max(best, err == 0 ? 200.0 : 10 * std::log10(sig / err));
    }
    return best;
}

// What a file's probe says, e.g. sox --i -r.
std::string probe(const std::vector<std::string>& argv) {
    auto r = test::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r'))
        r.out.pop_back();
    return r.out;
}

struct RecordCase {
    const char* codec;
    int rate, channels;
    double min_snr;  // 0: exact
    const char* out;
};

// Each codec at a rate it records, with the least SNR its decoding reaches (0: exact).
const RecordCase kCodecs[] = {{"pcm", 22050, 2, 0, "pcm.wav"},
                              {"adpcm", 22050, 2, 20, "adpcm.wav"},
                              {"gsm", 8000, 1, 8, "gsm.wav"},
                              {"mp3", 44100, 2, 20, "out.mp3"}};

std::string codec_name(const testing::TestParamInfo<RecordCase>& info) {
    return info.param.codec;
}

// One codec per test: each capture takes its file's time.
class AudioToolRecordCodec : public testing::TestWithParam<RecordCase> {};

TEST_P(AudioToolRecordCodec, FromAFile) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    const RecordCase& c = GetParam();
    // Several of the recorder's buffers and a part of one.
    const std::string input = make_input(std::string(c.codec) + "_in.wav", c.rate, c.channels, 0.8);
    const std::string out = path_of(c.out);
    auto r = test::run({kTool, "record", "--in=file:" + input, std::string("--codec=") + c.codec, out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const bool mp3 = std::string(c.codec) == "mp3";
    if (!mp3) {
        EXPECT_EQ(probe({"sox", "--i", "-r", out}), std::to_string(c.rate));
        EXPECT_EQ(probe({"sox", "--i", "-c", out}), std::to_string(c.channels));
    }
    EXPECT_EQ(probe({"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,channels", "-of",
                     "csv=p=0", out}),
              std::to_string(c.rate) + "," + std::to_string(c.channels));

    const std::vector<int16_t> in = decode(input, false);
    const std::vector<int16_t> got = decode(out, mp3);
    if (c.min_snr == 0) {
        EXPECT_TRUE(got == in);
    } else {
        // The whole input arrived, in order (the codecs pad their last block).
        EXPECT_GE(got.size(), in.size());
        EXPECT_GE(snr_db(in, got, c.channels, mp3 ? kMP3Delay - 200 : 0, mp3 ? kMP3Delay + 200 : 0),
                  c.min_snr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioToolRecordCodec,
    testing::ValuesIn(kCodecs), codec_name);

// A recording killed mid-way (a flat battery in the middle of a dictation)
// keeps what it had written: the MP3 writer writes its cache out every second
// of audio and the WAV writers bring the header's sizes up to date as often
// (their own tests count that), so the tools that trust the header (sox) read
// all but about the last second the writer was given. The tool tells how much
// that was, so the kill falls anywhere between two writes, whatever the
// machine's load: a writer that reached the disk only every few seconds fails.
class AudioToolRecordCrash : public testing::TestWithParam<RecordCase> {};

TEST_P(AudioToolRecordCrash, KeepsAllButAboutTheLastSecond) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    const RecordCase& c = GetParam();
    const bool mp3 = std::string(c.codec) == "mp3";
    // Far longer than the kill's point: the tool still records then.
    const std::string input = make_input(std::string("crash_") + c.codec + "_in.wav", c.rate, c.channels, 30);
    const std::string out = path_of(std::string("crash_") + c.out);
    std::filesystem::remove(out);
    test::ChildProcess child(
        {kTool, "record", "--in=file:" + input, std::string("--codec=") + c.codec, "--progress", out});
    ASSERT_TRUE(child.is_running());
    // Killed once the writer has been given 5.5 s, however long a loaded machine takes.
    int64_t taken = 0;
    while (taken < int64_t(5.5 * c.rate)) {
        const std::string line = child.read_line(120000);
        ASSERT_FALSE(line.empty()) << "the tool told nothing more at " << taken << " frames";
        taken = std::stoll(line);
    }
    ASSERT_TRUE(child.signal(SIGKILL));
    EXPECT_EQ(child.wait(), -1) << "the tool had ended before the kill";
    // What it told up to its death: the file holds what its writer made of that.
    for (std::string line; !(line = child.read_line()).empty();) taken = std::stoll(line);

    const std::vector<int16_t> in = decode(input, false);
    const std::vector<int16_t> got = decode(out, mp3);
    const int64_t kept = int64_t(got.size()) / c.channels;
    // A second of audio, and what an encoder holds back of a block or frame
    // (MP3 adds its delay and frame padding to what it keeps).
    const int64_t slack = c.rate / 10;
    EXPECT_GE(kept, taken - c.rate - slack) << "of " << taken << " frames given to the writer";
    EXPECT_LE(kept, taken + slack) << "of " << taken << " frames given to the writer";
    const size_t delay = mp3 ? size_t(kMP3Delay + 200) * c.channels : 0;
    ASSERT_GT(got.size(), delay);
    const std::vector<int16_t> head(in.begin(), in.begin() + long(std::min(in.size(), got.size() - delay)));
    if (c.min_snr == 0)
        EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin()));
    else
        EXPECT_GE(snr_db(head, got, c.channels, mp3 ? kMP3Delay - 200 : 0, mp3 ? kMP3Delay + 200 : 0),
                  c.min_snr);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioToolRecordCrash,
    testing::ValuesIn(kCodecs), codec_name);

TEST(AudioToolRecord, ConvertsToMP3) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    const std::string input = path_of("convert_in.wav");
    auto s = test::run({"sox", "-n", "-r", "22050", "-c", "1", "-e", "ms-adpcm", input, "synth", "1.0",
                        "sine", "440", "sine", "1500", "gain", "-6"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    const std::string out = path_of("convert_out.mp3");
    auto r = test::run({kTool, "convert", input, out, "--bitrate=64000"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto t = test::run({"mpg123", "-t", out});
    EXPECT_EQ(t.exit_code, 0) << t.err;
    const std::vector<int16_t> in = decode(input, false);
    EXPECT_GE(snr_db(in, decode(out, true), 1, kMP3Delay - 200, kMP3Delay + 200), 20);
}

// What cannot be recorded is refused before a file is written, with the reason.
TEST(AudioToolRecord, RefusesWhatItCannotRecord) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::string mono = make_input("refuse_in.wav", 44100, 1, 0.2);
    const std::string out = path_of("refused.mp3");
    auto r = test::run({kTool, "record", "--in=file:" + mono, "--codec=mp3", "--bitrate=144000", out});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("144000"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    r = test::run({kTool, "record", "--in=file:" + mono, "--codec=gsm", path_of("refused.wav")});
    EXPECT_EQ(r.exit_code, 1);  // GSM records 8000 Hz mono only

    const std::string text = path_of("not_audio.wav");
    test::write_file(text, std::string("no audio here\n"));
    EXPECT_EQ(test::run({kTool, "convert", text, path_of("x.mp3")}).exit_code, 1);
    EXPECT_EQ(test::run({kTool, "record", "--in=file:" + text, "--codec=pcm", path_of("y.wav")}).exit_code,
              1);

    EXPECT_EQ(test::run({kTool, "record", "--in=file:" + mono, "--codec=vorbis", out}).exit_code, 2);
    EXPECT_EQ(test::run({kTool, "record", "--in=mic", "--codec=pcm", out}).exit_code, 2);
    EXPECT_EQ(test::run({kTool, "convert", mono}).exit_code, 2);
}

}  // namespace
