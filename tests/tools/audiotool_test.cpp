// tolvane-audiotool plays files through a play chain and the waveform player;
// sox judges what reached the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTool = std::string(TOLVANE_BIN_DIR) + "/tolvane-audiotool";

std::string path_of(const std::string& name) {
    return (test::temp_dir() / name).string();
}

// A short chord with some noise, made by sox in the given encoding.
std::string make_fixture(const std::string& name, const std::vector<std::string>& encoding) {
    const std::string path = path_of(name);
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), encoding.begin(), encoding.end());
    argv.push_back(path);
    for (const char* s : {"synth", "0.37", "sine", "300", "sine", "1234", "pinknoise", "gain", "-6"})
        argv.push_back(s);
    auto r = test::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return path;
}

// sox's decoding of a file: signed 16-bit samples, or unsigned bytes for 8-bit files.
Bytes sox_raw(const std::string& wav, bool eight_bit) {
    const std::string out = wav + ".raw";
    auto r = test::run({"sox", wav, "-t", "raw", "-e", eight_bit ? "unsigned" : "signed", "-b",
                        eight_bit ? "8" : "16", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(out);
}

TEST(AudioTool, PlaysEveryWAVEncodingIntoAFileAsSoxDecodesIt) {
    ASSERT_TRUE(test::has_tool("sox"));
    const struct {
        const char* name;
        std::vector<std::string> encoding;
        bool eight_bit;
    } cases[] = {
        {"pcm16_mono.wav", {"-r", "8000", "-c", "1", "-b", "16"}, false},
        {"pcm16_stereo.wav", {"-r", "44100", "-c", "2", "-b", "16"}, false},
        {"pcm8_mono.wav", {"-r", "11025", "-c", "1", "-b", "8"}, true},
        {"pcm8_stereo.wav", {"-r", "22050", "-c", "2", "-b", "8"}, true},
        {"adpcm_mono.wav", {"-r", "8000", "-c", "1", "-e", "ms-adpcm"}, false},
        {"adpcm_stereo.wav", {"-r", "22050", "-c", "2", "-e", "ms-adpcm"}, false},
        {"gsm.wav", {"-r", "8000", "-c", "1", "-e", "gsm-full-rate"}, false},
    };
    for (const auto& c : cases) {
        const std::string input = make_fixture(c.name, c.encoding);
        const std::string sink = path_of(std::string("sink_") + c.name);
        auto r = test::run({kTool, "play", input, "--out=file:" + sink});
        ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
        Bytes want = sox_raw(input, c.eight_bit);
        // sox decodes a coded file's last block whole; the player stops at the fact chunk's count.
        if (const uint32_t fact = test::wav_fact_samples(input)) {
            const size_t channels = std::string(c.name).find("stereo") != std::string::npos ? 2 : 1;
            want.resize(std::min(want.size(), size_t(fact) * channels * 2));
        }
        EXPECT_GT(want.size(), 1000u);
        EXPECT_TRUE(sox_raw(sink, c.eight_bit) == want) << c.name;
    }
}

TEST(AudioTool, SeeksBeforePlaying) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::string input = make_fixture("seek.wav", {"-r", "8000", "-c", "2", "-b", "16"});
    const std::string sink = path_of("seek_sink.wav");
    auto r = test::run({kTool, "play", input, "--out=file:" + sink, "--seek=0.25"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes all = sox_raw(input, false);
    const Bytes tail(all.begin() + 2000 * 4, all.end());
    EXPECT_TRUE(sox_raw(sink, false) == tail);
}

TEST(AudioTool, EndsNormallyOnTheDummySDLDeviceAndOnNoDevice) {
    ASSERT_TRUE(test::has_tool("sox"));
    const std::string input = make_fixture("short.wav", {"-r", "22050", "-c", "1", "-b", "16"});
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL keeps a few bytes of its audio driver list for the life of the process.
    const std::string suppressions = path_of("lsan.supp");
    test::write_file(suppressions, std::string("leak:libSDL2\n"));
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    for (const char* out : {"--out=sdl", "--out=null"}) {
        auto r = test::run({kTool, "play", input, out});
        EXPECT_EQ(r.exit_code, 0) << out << ": " << r.err;
    }
}

// info prints what the reader sees: the WAV header's format, and for MP3 the
// length from lame's Xing frame (behind an ID3v2 tag), not from the first
// frame's bit rate.
TEST(AudioTool, InfoTellsWhatTheReaderSees) {
    ASSERT_TRUE(test::has_tool("lame"));
    const std::string wav = make_fixture("info.wav", {"-r", "22050", "-c", "1", "-b", "16"});
    const std::string mp3 = path_of("info.mp3");
    auto r = test::run({"lame", "--quiet", "-V", "6", "--tt", "Title", "--id3v2-only", wav, mp3});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const struct {
        std::string file;
        std::string out;
    } cases[] = {
        {wav, "format: PCM\nrate: 22050\nchannels: 1\nbits: 16\nlength: 0.370\nbitrate: 352800\n"},
        // 0.37 s of 22050 Hz with lame's delay and padding: 17 frames of 576 samples, as ffprobe counts.
        {mp3, "format: mp3\nrate: 22050\nchannels: 1\nbits: 16\nlength: 0.444\nbitrate: "},
    };
    for (const auto& c : cases) {
        r = test::run({kTool, "info", c.file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    }
    EXPECT_NE(r.out.find("info frame: Xing\n"), std::string::npos) << r.out;
}

TEST(AudioTool, RefusesBadArgumentsAndFilesItCannotPlay) {
    const std::string text = path_of("notes.txt");
    test::write_file(text, std::string("not audio\n"));
    const struct {
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {{}, 2},
        {{"record", text}, 2},
        {{"play"}, 2},
        {{"play", text, "--out=speaker"}, 2},
        {{"play", text, "--seek=-1"}, 2},
        {{"play", text, "--seek=abc"}, 2},
        {{"play", text, "--volume=3"}, 2},
        {{"play", text, "--out=null"}, 1},
        {{"play", path_of("missing.wav"), "--out=null"}, 1},
        {{"info"}, 2},
        {{"info", text, text}, 2},
        {{"info", text}, 1},
        {{"info", path_of("missing.mp3")}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
        EXPECT_FALSE(r.err.empty());
    }
}

}  // namespace
