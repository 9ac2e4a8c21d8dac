// mpg123 and ffprobe judge MP3 playback: lame-made MPEG-1 and MPEG-2 files
// played through the reader and the decoder give mpg123's samples within 1,
// and the reader serves as many frames as ffprobe counts, with and without an
// ID3v1 tag.
#include <gtest/gtest.h>

#include <algorithm>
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
    bool info_frame;  // lame writes one only where the first frame has room for it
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
    // lame's first frame is its Info / Xing frame: like the tools, the reader
    // neither counts nor plays it, and takes the length from it.
    EXPECT_EQ(reader.get_stream_info().kind != audio::MP3StreamInfo::Kind::none, c.info_frame);
    const size_t frames = test::read_frames(reader).size();
    EXPECT_EQ(int(frames), ffprobe_frames(path));
    EXPECT_EQ(reader.get_frame_count(), c.info_frame ? int64_t(frames) : 0);
    const Played ours = play(path);
    EXPECT_EQ(ours.format, audio::PCMFormat(c.channels, 16, c.rate));
    const std::vector<int16_t> theirs = mpg123_samples(path);
    ASSERT_EQ(ours.samples.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < theirs.size(); ++i)
        worst = std::max(worst, std::abs(ours.samples[i] - theirs[i]));
    EXPECT_LE(worst, 1);

    // An ID3v1 tag at the end changes nothing.
    audio::ID3Tag tag;
    tag.title = u"Tagged";
    ASSERT_TRUE(audio::write_id3v1_tag(tag, test::u16(path)));
    audio::FileReaderMP3 tagged(test::u16(path));
    EXPECT_EQ(test::read_frames(tagged).size(), frames);
    EXPECT_EQ(int(frames), ffprobe_frames(path));
    EXPECT_EQ(play(path).samples, ours.samples);
}

INSTANTIATE_TEST_SUITE_P(LameFiles, MP3DecodeTools,
                         testing::Values(LameCase{"m1_stereo.mp3", 44100, 2, {"-b", "128"}, 1, true},
                                         LameCase{"m1_joint_vbr.mp3", 48000, 2, {"-V", "4"}, 1, true},
                                         LameCase{"m1_32k_mono.mp3", 32000, 1, {"-b", "64"}, 1, true},
                                         LameCase{"m2_mono.mp3", 22050, 1, {"-b", "32"}, 2, false},
                                         LameCase{"m2_stereo.mp3", 24000, 2, {"-b", "64"}, 2, true},
                                         LameCase{"m25_mono.mp3", 8000, 1, {"-b", "16"}, 3, false}),
                         [](const testing::TestParamInfo<LameCase>& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

// 30 s files as common encoders leave them: an ID3v2 tag with a 40 KB picture
// (random bytes, full of false frame syncs) before lame's Info / Xing frame, and
// a quiet first half with a loud second half, so a VBR file's bit rate
// changes fourfold. The length comes from the frame count, the whole file plays
// as mpg123 plays it, and a seek to half the length lands in the middle.
TEST(MP3DecodeToolsLong, TaggedFilesHaveTheirLengthPlayWholeAndSeekByTheirTable) {
    ASSERT_TRUE(test::has_tool("lame"));
    const std::string quiet = (test::temp_dir() / "quiet.wav").string();
    const std::string loud = (test::temp_dir() / "loud_noise.wav").string();
    const std::string wav = (test::temp_dir() / "halves.wav").string();
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth", "15", "sine", "440", "gain",
              "-40"},
             // Noise full of false frame headers: one where the seek lands must not
             // land it off the frames. The same noise every run (sox's repeatable mode).
             {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", loud, "synth", "15", "pinknoise",
              "gain", "-6"},
             {"sox", quiet, loud, wav}}) {
        auto r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint32_t x = 7;
    while (picture.size() < 40000) {
        x = x * 1664525 + 1013904223;
        picture.push_back(uint8_t(x >> 24));
    }
    const std::string png = (test::temp_dir() / "cover.png").string();
    test::write_file(png, picture);

    for (const char* quality : {"-V2", "-b128", "-V6"}) {
        const std::string mp3 = (test::temp_dir() / (std::string("long") + quality + ".mp3")).string();
        auto r = test::run({"lame", "--quiet", std::string(quality).substr(0, 2), std::string(quality).substr(2),
                            "--ti", png, wav, mp3});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        audio::FileReaderMP3 reader(test::u16(mp3));
        ASSERT_TRUE(reader.is_open()) << quality;
        EXPECT_NEAR(reader.get_duration(), 30.0, 0.1) << quality;

        // Where each frame ends, to tell where a seek lands.
        std::vector<int> ends;
        for (;;) {
            audio::MP3Data d;
            reader.get_data(d, 1);
            if (d.data.size() == 0) break;
            ends.push_back(reader.get_position());
        }
        reader.seek_time(reader.get_duration() / 2);
        audio::MP3Data d;
        reader.get_data(d, 1);
        const auto at = std::find(ends.begin(), ends.end(), reader.get_position());
        ASSERT_NE(at, ends.end()) << quality;
        const double landed = double(at - ends.begin()) * 1152 / 44100;
        EXPECT_NEAR(landed, reader.get_duration() / 2, 0.5) << quality;
        EXPECT_NEAR(reader.get_time(), landed, 0.5) << quality;

        const Played ours = play(mp3);
        const std::vector<int16_t> theirs = mpg123_samples(mp3);
        ASSERT_EQ(ours.samples.size(), theirs.size()) << quality;
        int worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i)
            worst = std::max(worst, std::abs(ours.samples[i] - theirs[i]));
        EXPECT_LE(worst, 1) << quality;
    }
}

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
