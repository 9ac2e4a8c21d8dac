// The Ogg Vorbis stage judged by oggdec: oggenc-made files, and a chained file
// whose parts differ in rate and channels (against its parts), decode to
// oggdec's samples within 1 and with the same length; block sizes, seeking
// (into each part of a chained file too), the end and pumping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/decoder_vorbis.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "support/test_support.h"

namespace {

std::string path_of(const std::string& name) {
    return (test::temp_dir() / name).string();
}

// A sox-made sweep and tone encoded by oggenc; returns the path.
std::string ogg_file(const std::string& name, int rate, int channels, double seconds) {
    const std::string wav = path_of(name + ".wav");
    auto r =
        test::run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", wav,
                   "synth", std::to_string(seconds), "sine", "200-4000", "sine", "777", "gain", "-3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string ogg = path_of(name);
    r = test::run({"oggenc", "-Q", "-o", ogg, wav});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ogg;
}

std::vector<int16_t> oggdec_samples(const std::string& path) {
    const std::string raw = path + ".raw";
    auto r = test::run({"oggdec", "-Q", "-R", "-o", raw, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto bytes = test::read_file(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

struct Decoded {
    std::vector<int16_t> samples;
    std::vector<audio::PCMFormat> formats;  // one entry per change
    int largest = 0;                        // frames in the largest block
};

Decoded decode_all(audio::DecoderVorbis& decoder, int count) {
    Decoded d;
    for (;;) {
        audio::PCMData block;
        decoder.get_data(block, count);
        if (block.data.size() == 0) break;
        if (d.formats.empty() || !(d.formats.back() == block.format)) d.formats.push_back(block.format);
        d.largest = std::max(d.largest, block.get_frames());
        const size_t at = d.samples.size();
        d.samples.resize(at + size_t(block.data.size()) / 2);
        std::memcpy(d.samples.data() + at, block.data.data(), size_t(block.data.size()));
    }
    return d;
}

int worst_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && from + i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[from + i]));
    return worst;
}

TEST(DecoderVorbisTools, MatchesOggdec) {
    ASSERT_TRUE(test::has_tool("oggenc"));
    ASSERT_TRUE(test::has_tool("oggdec"));
    struct {
        const char* name;
        int rate, channels;
    } cases[] = {{"stereo.ogg", 44100, 2}, {"mono.ogg", 22050, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ogg_file(c.name, c.rate, c.channels, 1.5);
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        ASSERT_TRUE(decoder.is_open());
        EXPECT_EQ(decoder.get_channels(), c.channels);
        EXPECT_EQ(decoder.get_rate(), c.rate);
        EXPECT_EQ(decoder.get_bits(), 16);
        EXPECT_GT(decoder.get_bitrate(), 0);
        const std::vector<int16_t> theirs = oggdec_samples(path);
        EXPECT_EQ(decoder.get_length() * c.channels, int(theirs.size()));
        const Decoded ours = decode_all(decoder, 10000);
        ASSERT_EQ(ours.formats.size(), 1u);
        EXPECT_EQ(ours.formats[0], audio::PCMFormat(c.channels, 16, c.rate));
        EXPECT_LE(ours.largest, 8192);
        ASSERT_EQ(ours.samples.size(), theirs.size());
        EXPECT_LE(worst_difference(ours.samples, theirs), 1);
        EXPECT_TRUE(decoder.at_end());
        audio::PCMData after;
        decoder.get_data(after, 100);
        EXPECT_EQ(after.data.size(), 0);
    }
}

TEST(DecoderVorbisTools, ChainedFilePlaysEveryPartInItsOwnFormat) {
    const std::string a = ogg_file("part_a.ogg", 44100, 2, 0.6);
    const std::string b = ogg_file("part_b.ogg", 22050, 1, 0.8);
    auto bytes = test::read_file(a);
    const auto second = test::read_file(b);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::string chained = path_of("chained.ogg");
    test::write_file(chained, bytes);

    audio::DecoderVorbis decoder(liba::from_utf8(chained));
    ASSERT_TRUE(decoder.is_open());
    EXPECT_EQ(decoder.get_rate(), 44100);  // the first part's
    const Decoded ours = decode_all(decoder, 3000);
    ASSERT_EQ(ours.formats.size(), 2u);
    EXPECT_EQ(ours.formats[0], audio::PCMFormat(2, 16, 44100));
    EXPECT_EQ(ours.formats[1], audio::PCMFormat(1, 16, 22050));
    // oggdec refuses a chain whose format changes: it decodes the parts.
    std::vector<int16_t> theirs = oggdec_samples(a);
    const std::vector<int16_t> theirs_b = oggdec_samples(b);
    theirs.insert(theirs.end(), theirs_b.begin(), theirs_b.end());
    ASSERT_EQ(ours.samples.size(), theirs.size());
    EXPECT_LE(worst_difference(ours.samples, theirs), 1);
    EXPECT_TRUE(decoder.at_end());
}

// A chained file seeks into each of its parts: the position reads back as the
// frame asked for, and the frames from there to the end are oggdec's of the
// parts from that frame. One chain starts with a long part; the other with a
// part of one page, after which the library stands at the next part once the
// file is opened.
TEST(DecoderVorbisTools, ChainedFileSeeksIntoEachPart) {
    const std::vector<std::vector<double>> chains = {{4.0, 2.0}, {0.1, 1.0, 0.5}};
    for (size_t c = 0; c < chains.size(); ++c) {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> theirs;
        std::vector<int> starts;  // each part's first frame in the chain
        for (size_t p = 0; p < chains[c].size(); ++p) {
            const std::string part = ogg_file("link_" + std::to_string(c) + "_" + std::to_string(p) + ".ogg",
                                              44100, 2, chains[c][p]);
            starts.push_back(int(theirs.size() / 2));
            const auto part_bytes = test::read_file(part);
            bytes.insert(bytes.end(), part_bytes.begin(), part_bytes.end());
            const auto samples = oggdec_samples(part);
            theirs.insert(theirs.end(), samples.begin(), samples.end());
        }
        const std::string chained = path_of("seek_chain_" + std::to_string(c) + ".ogg");
        test::write_file(chained, bytes);
        const int length = int(theirs.size() / 2);
        std::vector<int> frames = {starts[1] / 2};                       // inside the first part
        frames.insert(frames.end(), starts.begin() + 1, starts.end());   // where each part starts
        frames.push_back(starts.back() + (length - starts.back()) / 2);  // inside the last part
        frames.push_back(length - 100);                                  // near the end

        audio::DecoderVorbis decoder(liba::from_utf8(chained));
        ASSERT_TRUE(decoder.is_open());
        ASSERT_EQ(decoder.get_length(), length);
        EXPECT_EQ(decoder.get_position(), 0);  // play starts at the first part
        for (const int frame : frames) {
            SCOPED_TRACE("chain " + std::to_string(c) + ", frame " + std::to_string(frame));
            decoder.seek(frame);
            EXPECT_EQ(decoder.get_position(), frame);
            const Decoded ours = decode_all(decoder, 8192);
            ASSERT_EQ(ours.samples.size(), size_t(length - frame) * 2);
            EXPECT_LE(worst_difference(ours.samples, theirs, size_t(frame) * 2), 1);
            EXPECT_TRUE(decoder.at_end());
        }
    }
}

TEST(DecoderVorbis, SeeksByFramesAndPumpsInBlocks) {
    const std::string path = ogg_file("seek.ogg", 44100, 2, 2.0);
    const std::vector<int16_t> theirs = oggdec_samples(path);
    audio::DecoderVorbis decoder(liba::from_utf8(path));
    ASSERT_TRUE(decoder.is_open());
    EXPECT_EQ(decoder.time_to_position(1.5), 66150);
    EXPECT_EQ(decoder.time_to_position(1e12), INT_MAX);  // saturates, never undefined
    EXPECT_EQ(decoder.time_to_position(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(decoder.position_to_time(22050), 0.5);
    decoder.seek(44100);
    EXPECT_EQ(decoder.get_position(), 44100);
    EXPECT_DOUBLE_EQ(decoder.get_time(), 1.0);
    audio::PCMData block;
    decoder.get_data(block, 1000);
    ASSERT_GT(block.get_frames(), 0);
    std::vector<int16_t> got(size_t(block.data.size()) / 2);
    std::memcpy(got.data(), block.data.data(), size_t(block.data.size()));
    EXPECT_LE(worst_difference(got, theirs, 44100 * 2), 1);

    test::Sink<audio::PCMData> sink;
    audio::connect<audio::PCMData>(&decoder, &sink);
    decoder.seek(0);
    EXPECT_TRUE(decoder.pump(20000));
    int frames = 0;
    for (const auto& v : sink.values) {
        EXPECT_LE(v.get_frames(), 8192);
        frames += v.get_frames();
    }
    EXPECT_EQ(frames, 20000);
    EXPECT_EQ(decoder.get_position(), 20000);
    EXPECT_TRUE(decoder.pump_time(0.5));
    EXPECT_EQ(decoder.get_position(), 20000 + 22050);
    EXPECT_FALSE(decoder.pump(1000000));  // the stream ends first
    EXPECT_TRUE(decoder.at_end());
    audio::connect<audio::PCMData>(&decoder, nullptr);
}

TEST(DecoderVorbis, FilesThatAreNotVorbisLeaveItClosed) {
    const std::string wav = path_of("not.wav");
    auto r =
        test::run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "0.1", "sine", "440"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string empty = path_of("empty.ogg");
    test::write_file(empty, std::vector<uint8_t>{});
    for (const std::string& path : {wav, empty, path_of("missing.ogg")}) {
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        EXPECT_FALSE(decoder.is_open()) << path;
        EXPECT_TRUE(decoder.at_end());
        EXPECT_EQ(decoder.get_length(), 0);
        audio::PCMData block;
        decoder.get_data(block, 100);
        EXPECT_EQ(block.data.size(), 0);
        EXPECT_FALSE(decoder.pump(100));
    }
}

// Damaged files (found by fuzzing) whose index the library reads wrongly: a
// stream whose lengths do not add up, where the library's seek read outside
// its buffers, and a chained one (a page's checksum wrong, the channels
// changing) read as one stream of no frames, where a read after a seek moved
// memory by a negative size. Each opens, is never seeked, and reads to a clean end.
TEST(DecoderVorbis, DamagedIndexIsNeverSeeked) {
    for (const char* name : {"damaged-vorbis.ogg", "damaged-vorbis-chained.ogg"}) {
        SCOPED_TRACE(name);
        const std::string path = (std::filesystem::path(TOLVANE_FIXTURES_DIR) / name).string();
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        ASSERT_TRUE(decoder.is_open());
        for (const int frames : {0, 100, 13230, INT_MAX}) {
            decoder.seek(frames);
            decoder.seek_time(0.1);
        }
        const Decoded d = decode_all(decoder, 8192);
        EXPECT_TRUE(decoder.at_end());
        EXPECT_FALSE(decoder.pump(1000));
        EXPECT_LE(d.samples.size(), size_t(decoder.get_length()) * 2);
    }
}

}  // namespace
