// tolvane-audiotool plays MP3 and Ogg Vorbis files: what reaches the output
// file matches mpg123 and oggdec within 1 per sample, with the same length.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const std::string kTool = std::string(TOLVANE_BIN_DIR) + "/tolvane-audiotool";

std::string path_of(const std::string& name) {
    return (test::temp_dir() / name).string();
}

std::vector<int16_t> samples_of(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// sox's reading of the tool's output file, as raw 16-bit samples.
std::vector<int16_t> played(const std::string& wav) {
    auto r = test::run({"sox", wav, "-t", "raw", "-e", "signed", "-b", "16", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return samples_of(r.out);
}

TEST(AudioToolDecode, PlaysMP3AsMpg123AndOggVorbisAsOggdec) {
    for (const char* tool : {"sox", "lame", "mpg123", "oggenc", "oggdec"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    const struct {
        const char* name;
        std::vector<std::string> rate_channels;
        std::vector<std::string> encode;  // the encoder's command before its input and output
        std::vector<std::string> decode;  // the reference decoder's command to raw samples on stdout
    } cases[] = {
        // -t: no info frame, so mpg123 and the tool play the same frames.
        {"m1.mp3",
         {"-r", "44100", "-c", "2"},
         {"lame", "--quiet", "-t", "-b", "128"},
         {"mpg123", "-q", "--no-gapless", "-s"}},
        {"m2.mp3",
         {"-r", "22050", "-c", "1"},
         {"lame", "--quiet", "-t", "-b", "32"},
         {"mpg123", "-q", "--no-gapless", "-s"}},
        {"v.ogg", {"-r", "44100", "-c", "2"}, {"oggenc", "-Q", "-o"}, {"oggdec", "-Q", "-R", "-o", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = path_of(std::string(c.name) + ".wav");
        std::vector<std::string> argv = {"sox", "-n", "-b", "16"};
        argv.insert(argv.end(), c.rate_channels.begin(), c.rate_channels.end());
        for (const char* s : {"synth", "0.6", "sine", "300-3000", "sine", "1234", "gain", "-3"})
            argv.push_back(s);
        argv.insert(argv.begin() + 4 + long(c.rate_channels.size()), wav);
        auto r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;

        const std::string input = path_of(c.name);
        argv = c.encode;
        if (argv.back() == "-o") {
            argv.push_back(input);
            argv.push_back(wav);
        } else {
            argv.push_back(wav);
            argv.push_back(input);
        }
        r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;

        const std::string sink = path_of(std::string("sink_") + c.name + ".wav");
        r = test::run({kTool, "play", input, "--out=file:" + sink});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        argv = c.decode;
        argv.push_back(input);
        r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<int16_t> theirs = samples_of(r.out);
        const std::vector<int16_t> ours = played(sink);
        ASSERT_GT(theirs.size(), 10000u);
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
