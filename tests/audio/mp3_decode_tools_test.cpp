// mpg123 and ffprobe judge MP3 playback: lame-made MPEG-1 and MPEG-2 files
// played through the reader and the decoder give mpg123's samples within 1,
// and the reader serves as many frames as ffprobe counts, with and without an
// ID3v1 tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/id3v1_tag.h"
#include "mp3_test_util.h"

namespace {

struct Played {
    std::vector<int16_t> samples;
    audio::PCMFormat format;
};

// Pulls the whole file through reader and decoder in odd-sized requests.
Played play(const std::string& path) {
    audio::FileReaderMP3 reader(test::u16(path));
    EXPECT_TRUE(reader.is_open()) << path;
    audio::DecoderMP3 decoder;
    audio::connect<audio::MP3Data>(&reader, &decoder);
    Played p;
    for (int count = 1000;; count = count * 7 % 3001 + 1) {
        audio::PCMData d;
        decoder.get_data(d, count);
        if (d.data.size() == 0) break;
        EXPECT_TRUE(p.format.channels == 0 || p.format == d.format);
        p.format = d.format;
        const size_t at = p.samples.size();
        p.samples.resize(at + size_t(d.data.size()) / 2);
        std::memcpy(p.samples.data() + at, d.data.data(), size_t(d.data.size()));
    }
    EXPECT_TRUE(reader.at_end());
    audio::connect<audio::MP3Data>(&reader, nullptr);
    return p;
}

std::vector<int16_t> mpg123_samples(const std::string& path) {
    auto r = test::run({"mpg123", "-q", "--no-gapless", "-s", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<int16_t> out(r.out.size() / 2);
    std::memcpy(out.data(), r.out.data(), out.size() * 2);
    return out;
}

// The MPEG frames ffprobe's demuxer finds (its packets; its decoded-frame count
// also drops a last frame that lies wholly in lame's end padding).
int ffprobe_frames(const std::string& path) {
    auto r = test::run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::atoi(r.out.c_str());
}

struct LameCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> args;
    int version;
};

class MP3DecodeTools : public testing::TestWithParam<LameCase> {};

TEST_P(MP3DecodeTools, MatchesMpg123AndFfprobe) {
    ASSERT_TRUE(test::has_tool("lame"));
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    const LameCase& c = GetParam();
    const std::string path = test::lame_file(c.name, c.rate, c.channels, 0.7, c.args);
    ASSERT_FALSE(path.empty());
    audio::FileReaderMP3 reader(test::u16(path));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_first_header().version, c.version);
    const auto all = test::read_frames(reader);
    const size_t frames = all.size();
    // lame's first frame is its info frame when the frame has room for it;
    // the tools neither count nor play it, libmad decodes it as silence.
    const std::string first(reinterpret_cast<const char*>(all.at(0).data.data()), size_t(all[0].frame_bytes));
    const int info = first.find("Info") != std::string::npos || first.find("Xing") != std::string::npos;
    EXPECT_EQ(int(frames) - info, ffprobe_frames(path));
    const Played ours = play(path);
    EXPECT_EQ(ours.format, audio::PCMFormat(c.channels, 16, c.rate));
    const std::vector<int16_t> theirs = mpg123_samples(path);
    const size_t skip = size_t(info * reader.get_first_header().samples * c.channels);
    ASSERT_EQ(ours.samples.size(), theirs.size() + skip);
    int worst = 0;
    for (size_t i = 0; i < skip; ++i)
        worst = std::max(worst, std::abs(int(ours.samples[i])));
    EXPECT_EQ(worst, 0) << "info frame";
    for (size_t i = 0; i < theirs.size(); ++i)
        worst = std::max(worst, std::abs(ours.samples[i + skip] - theirs[i]));
    EXPECT_LE(worst, 1);

    // An ID3v1 tag at the end changes nothing.
    audio::ID3Tag tag;
    tag.title = u"Tagged";
    ASSERT_TRUE(audio::write_id3v1_tag(tag, test::u16(path)));
    audio::FileReaderMP3 tagged(test::u16(path));
    EXPECT_EQ(test::read_frames(tagged).size(), frames);
    EXPECT_EQ(int(frames) - info, ffprobe_frames(path));
    EXPECT_EQ(play(path).samples, ours.samples);
}

INSTANTIATE_TEST_SUITE_P(LameFiles, MP3DecodeTools,
                         testing::Values(LameCase{"m1_stereo.mp3", 44100, 2, {"-b", "128"}, 1},
                                         LameCase{"m1_joint_vbr.mp3", 48000, 2, {"-V", "4"}, 1},
                                         LameCase{"m1_32k_mono.mp3", 32000, 1, {"-b", "64"}, 1},
                                         LameCase{"m2_mono.mp3", 22050, 1, {"-b", "32"}, 2},
                                         LameCase{"m2_stereo.mp3", 24000, 2, {"-b", "64"}, 2},
                                         LameCase{"m25_mono.mp3", 8000, 1, {"-b", "16"}, 3}),
                         [](const testing::TestParamInfo<LameCase>& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

TEST(MP3DecodeToolsLoud, ClipsWithoutRinging) {
    // A full-scale square wave overshoots after encoding; the decoder clips it
    // and agrees with mpg123 there too.
    ASSERT_TRUE(test::has_tool("lame"));
    const std::string wav = (test::temp_dir() / "loud.wav").string();
    auto r = test::run({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "square",
                        "220", "gain", "-n"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string mp3 = (test::temp_dir() / "loud.mp3").string();
    r = test::run({"lame", "--quiet", "-t", "-b", "96", wav, mp3});  // -t: no info frame
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Played ours = play(mp3);
    const std::vector<int16_t> theirs = mpg123_samples(mp3);
    ASSERT_EQ(ours.samples.size(), theirs.size());
    int clipped = 0;
    int worst = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        clipped += ours.samples[i] == 32767 || ours.samples[i] == -32768;
        worst = std::max(worst, std::abs(ours.samples[i] - theirs[i]));
    }
    EXPECT_GT(clipped, 100);
    EXPECT_LE(worst, 1);
}

}  // namespace
