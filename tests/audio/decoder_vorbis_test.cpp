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
#include <functional>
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

// A sox-made sweep and tone encoded by oggenc; returns the path. Each name gets a
// stream serial number of its own, the same every run: oggenc draws one from the
// clock, and two parts of a chain that drew the same would make one stream begun
// again, which the stage plays unseeked.
std::string ogg_file(const std::string& name, int rate, int channels, double seconds) {
    const std::string wav = path_of(name + ".wav");
    auto r =
        test::run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", "16", wav,
                   "synth", std::to_string(seconds), "sine", "200-4000", "sine", "777", "gain", "-3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string ogg = path_of(name);
    const std::string serial = std::to_string(std::hash<std::string>{}(name) % 2000000000);
    r = test::run({"oggenc", "-Q", "-s", serial, "-o", ogg, wav});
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
// frame asked for, and the samples from there to the end are oggdec's of the
// parts from that frame. One chain starts with a long part; one with a part of
// one page, after which the library stands at the next part once the file is
// opened; in one the parts differ in rate and channels.
TEST(DecoderVorbisTools, ChainedFileSeeksIntoEachPart) {
    struct Part {
        double seconds;
        int rate, channels;
    };
    const std::vector<std::vector<Part>> chains = {{{4.0, 44100, 2}, {2.0, 44100, 2}},
                                                   {{0.1, 44100, 2}, {1.0, 44100, 2}, {0.5, 44100, 2}},
                                                   {{1.0, 44100, 2}, {0.8, 22050, 1}, {0.5, 32000, 2}}};
    for (size_t c = 0; c < chains.size(); ++c) {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> theirs;
        std::vector<int> starts;           // each part's first frame in the chain
        std::vector<size_t> first_sample;  // and its first sample in theirs
        for (size_t p = 0; p < chains[c].size(); ++p) {
            const Part& part = chains[c][p];
            const std::string path = ogg_file("link_" + std::to_string(c) + "_" + std::to_string(p) + ".ogg",
                                              part.rate, part.channels, part.seconds);
            starts.push_back(p == 0 ? 0
                                    : starts.back() + int(theirs.size() - first_sample.back()) /
                                                          chains[c][p - 1].channels);
            first_sample.push_back(theirs.size());
            const auto part_bytes = test::read_file(path);
            bytes.insert(bytes.end(), part_bytes.begin(), part_bytes.end());
            const auto samples = oggdec_samples(path);
            theirs.insert(theirs.end(), samples.begin(), samples.end());
        }
        const std::string chained = path_of("seek_chain_" + std::to_string(c) + ".ogg");
        test::write_file(chained, bytes);
        const int length =
            starts.back() + int(theirs.size() - first_sample.back()) / chains[c].back().channels;
        // The first sample of a frame of the chain in theirs.
        auto sample_of = [&](int frame) {
            size_t p = starts.size() - 1;
            while (frame < starts[p])
                --p;
            return first_sample[p] + size_t(frame - starts[p]) * size_t(chains[c][p].channels);
        };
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
            ASSERT_EQ(ours.samples.size(), theirs.size() - sample_of(frame));
            EXPECT_LE(worst_difference(ours.samples, theirs, sample_of(frame)), 1);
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

// The Ogg pages of a file, as they lie one after the other.
std::vector<std::vector<uint8_t>> pages_of(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size()) {
        const size_t segments = bytes[at + 26];
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += bytes[at + 27 + i];
        pages.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    }
    EXPECT_EQ(at, bytes.size());
    return pages;
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& pages) {
    std::vector<uint8_t> out;
    for (const auto& page : pages)
        out.insert(out.end(), page.begin(), page.end());
    return out;
}

// A file that is not seeked: each seek, in the middle of play as the player
// meets it, leaves the position where it is, and the file plays from its start
// to a clean end. Its first samples are the given ones.
void expect_plays_from_its_start_unseeked(audio::DecoderVorbis& decoder, const std::vector<int16_t>& start) {
    ASSERT_TRUE(decoder.is_open());
    std::vector<int16_t> ours;
    int frames_read = 0;
    auto append = [&](const audio::PCMData& block) {
        frames_read += block.get_frames();
        const size_t at = ours.size();
        ours.resize(at + size_t(block.data.size()) / 2);
        if (block.data.size() > 0)
            std::memcpy(ours.data() + at, block.data.data(), size_t(block.data.size()));
    };
    for (const int frames : {1543, 100, 13230, INT_MAX, -5, 0}) {
        const int at = decoder.get_position();
        decoder.seek(frames);
        EXPECT_EQ(decoder.get_position(), at) << frames;
        audio::PCMData block;
        decoder.get_data(block, 64);
        append(block);
    }
    decoder.seek_time(0.07);
    for (;;) {
        audio::PCMData block;
        decoder.get_data(block, 8192);
        if (block.data.size() == 0) break;
        append(block);
    }
    ASSERT_GE(ours.size(), start.size());
    EXPECT_LE(worst_difference(start, ours), 1);
    EXPECT_TRUE(decoder.at_end());
    EXPECT_FALSE(decoder.pump(1000));
    EXPECT_EQ(decoder.get_position(), frames_read);
    EXPECT_LE(decoder.get_position(), decoder.get_length());
}

// Damaged files found by fuzzing: a stream whose lengths do not add up, where
// the library's seek read outside its buffers; a chain (a page's checksum
// wrong, the channels changing) that the library read as one stream of no
// frames, where a read after a seek moved memory by a negative size; and a
// chain of two with a page lost to its checksum and a stray copy of the first
// stream's opening pages inside the second, where a seek to 0.07 s crashed.
// The last one's first stream (its first 3817 bytes) is whole: those frames play.
TEST(DecoderVorbisTools, DamagedFilesPlayFromTheirStartUnseeked) {
    struct {
        const char* name;
        size_t whole_start;  // bytes of whole pages at its start that decode alone
    } cases[] = {
        {"damaged-vorbis.ogg", 0}, {"damaged-vorbis-chained.ogg", 0}, {"damaged-vorbis-seek.ogg", 3817}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (std::filesystem::path(TOLVANE_FIXTURES_DIR) / c.name).string();
        std::vector<int16_t> start;
        if (c.whole_start > 0) {
            auto bytes = test::read_file(path);
            bytes.resize(c.whole_start);
            const std::string prefix = path_of(std::string("start-") + c.name);
            test::write_file(prefix, bytes);
            start = oggdec_samples(prefix);
            ASSERT_FALSE(start.empty());
        }
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        expect_plays_from_its_start_unseeked(decoder, start);
    }
}

// Files whose pages do not hold together, made from oggenc files, each whole in
// its first four pages (headers and audio): none is seeked, each plays from its
// start. Whole files and chains keep seeking (above).
TEST(DecoderVorbisTools, FilesWhosePagesDoNotHoldTogetherAreNeverSeeked) {
    const std::string one = ogg_file("pages.ogg", 44100, 2, 8.0);
    const std::string other = ogg_file("pages_b.ogg", 22050, 1, 1.0);
    const auto a = pages_of(test::read_file(one));
    const auto b = pages_of(test::read_file(other));
    ASSERT_GE(a.size(), 7u);
    ASSERT_GE(b.size(), 3u);
    // The frames up to the end of the first audio page, as oggdec decodes them.
    const std::vector<int16_t> theirs = oggdec_samples(one);
    const int64_t first_page_end = [&] {
        int64_t g = 0;
        std::memcpy(&g, a[2].data() + 6, 8);
        return g;
    }();
    ASSERT_GT(first_page_end, 0);
    const std::vector<int16_t> start(theirs.begin(), theirs.begin() + long(first_page_end) * 2);

    auto with = [&](auto change) {
        auto pages = a;
        change(pages);
        return pages;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"bytes between pages", [&] {
                         auto bytes = joined(a);
                         const size_t at = a[0].size() + a[1].size() + a[2].size() + a[3].size();
                         bytes.insert(bytes.begin() + long(at), 100, uint8_t(0x5a));
                         return bytes;
                     }()});
    cases.push_back({"a bad checksum", joined(with([](auto& p) { p[5][p[5].size() / 2] ^= 0x40; }))});
    cases.push_back({"a page cut short before the last", [&] {
                         auto bytes = joined(a);
                         const size_t at = a[0].size() + a[1].size() + a[2].size() + a[3].size();
                         bytes.erase(bytes.begin() + long(at) + 40, bytes.begin() + long(at + a[4].size()));
                         return bytes;
                     }()});
    cases.push_back({"a stream begun again before its end", joined(with([](auto& p) {
                         p.pop_back();
                         const auto again = p;
                         p.insert(p.end(), again.begin(), again.begin() + 4);
                     }))});
    cases.push_back({"a page after its stream's last", joined(with([](auto& p) { p.push_back(p[4]); }))});
    cases.push_back({"a page outside its link of the chain", [&] {
                         auto pages = a;
                         const auto moved = pages[5];
                         pages.erase(pages.begin() + 5);
                         pages.insert(pages.end(), b.begin(), b.end());
                         pages.insert(pages.end() - 1, moved);
                         return joined(pages);
                     }()});
    cases.push_back({"a stream begun again after another", [&] {
                         auto pages = a;
                         pages.insert(pages.end(), b.begin(), b.end());
                         pages.insert(pages.end(), a.begin(), a.end());
                         return joined(pages);
                     }()});
    cases.push_back({"a granule position going back", joined(with([](auto& p) { std::swap(p[4], p[5]); }))});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = path_of("unsound_" + std::to_string(i) + ".ogg");
        test::write_file(path, c.bytes);
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        expect_plays_from_its_start_unseeked(decoder, start);
    }
}


// The frames a file holds as oggdec decodes it.
int oggdec_frames(const std::vector<uint8_t>& bytes, const std::string& name, int channels) {
    const std::string path = path_of(name);
    test::write_file(path, bytes);
    return int(oggdec_samples(path).size()) / channels;
}

// Files whose pages hold together up to where they end seek within the audio
// they hold: a last page cut short (an interrupted copy), by one byte or in its
// header; bytes before the first page; a file joined to itself with cat, as far
// as its first copy (cut short too); a chain cut short in its second stream (in its headers: as
// far as its first). Each seek reads
// back as the frame asked for and plays oggdec's samples of the whole file from
// there; a seek into the part cut off stays within the length.
TEST(DecoderVorbisTools, FilesCutShortOrWithBytesBeforeTheirPagesSeek) {
    const std::string one = ogg_file("held.ogg", 44100, 2, 8.0);
    const std::string other = ogg_file("held_b.ogg", 44100, 2, 3.0);
    const auto a_bytes = test::read_file(one), b_bytes = test::read_file(other);
    const auto a = pages_of(a_bytes), b = pages_of(b_bytes);
    ASSERT_GE(a.size(), 7u);
    ASSERT_GE(b.size(), 4u);
    const std::vector<int16_t> a_samples = oggdec_samples(one), b_samples = oggdec_samples(other);
    const int a_frames = int(a_samples.size()) / 2;
    std::vector<int16_t> chain_samples = a_samples;
    chain_samples.insert(chain_samples.end(), b_samples.begin(), b_samples.end());

    auto cut = [](std::vector<uint8_t> bytes, size_t at) {
        bytes.resize(at);
        return bytes;
    };
    const size_t last_page_at = a_bytes.size() - a.back().size();
    // In the second stream's headers, and in its second audio page.
    const size_t b_headers = b[0].size() + b[1].size() / 2;
    const size_t b_audio = b[0].size() + b[1].size() + b[2].size() + b[3].size() / 2;
    std::vector<uint8_t> chain = a_bytes;
    chain.insert(chain.end(), b_bytes.begin(), b_bytes.end());
    std::vector<uint8_t> junk(300);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 7 + 3);
    junk.insert(junk.end(), a_bytes.begin(), a_bytes.end());
    std::vector<uint8_t> twice = a_bytes;
    twice.insert(twice.end(), a_bytes.begin(), a_bytes.end());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const std::vector<int16_t>& theirs;  // the whole file's samples
        int length;                          // frames
    };
    const Case cases[] = {
        {"cut by one byte", cut(a_bytes, a_bytes.size() - 1), a_samples,
         oggdec_frames(cut(a_bytes, a_bytes.size() - 1), "one_byte.ogg", 2)},
        {"cut in the last page's header", cut(a_bytes, last_page_at + 11), a_samples,
         oggdec_frames(cut(a_bytes, last_page_at + 11), "in_header.ogg", 2)},
        {"cut in the capture pattern", cut(a_bytes, last_page_at + 2), a_samples,
         oggdec_frames(cut(a_bytes, last_page_at + 2), "in_capture.ogg", 2)},
        {"cut in the middle", cut(a_bytes, a_bytes.size() / 2), a_samples,
         oggdec_frames(cut(a_bytes, a_bytes.size() / 2), "in_middle.ogg", 2)},
        {"bytes before the first page", junk, a_samples, a_frames},
        {"joined to itself", twice, a_samples, a_frames},
        {"joined to itself, cut after its second copy's first page", cut(twice, a_bytes.size() + a[0].size()),
         a_samples, a_frames},
        {"a chain cut in its second stream", cut(chain, a_bytes.size() + b_audio), chain_samples,
         a_frames + oggdec_frames(cut(b_bytes, b_audio), "b_audio.ogg", 2)},
        {"a chain cut in its second stream's headers", cut(chain, a_bytes.size() + b_headers), chain_samples,
         a_frames},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.length, 44100);
        ASSERT_LT(c.length * 2, int(c.theirs.size()) + 1);
        const std::string path = path_of("held_" + std::to_string(i) + ".ogg");
        test::write_file(path, c.bytes);
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        ASSERT_TRUE(decoder.is_open());
        EXPECT_EQ(decoder.get_length(), c.length);
        EXPECT_EQ(decoder.get_position(), 0);
        for (const int frame : {c.length / 3, 1543, c.length * 2 / 3, c.length - 5000}) {
            SCOPED_TRACE(frame);
            decoder.seek(frame);
            EXPECT_EQ(decoder.get_position(), frame);
            std::vector<int16_t> ours;
            while (ours.size() < 2 * 4096) {
                audio::PCMData block;
                decoder.get_data(block, 4096);
                if (block.data.size() == 0) break;
                const size_t at = ours.size();
                ours.resize(at + size_t(block.data.size()) / 2);
                std::memcpy(ours.data() + at, block.data.data(), size_t(block.data.size()));
            }
            ASSERT_GE(ours.size(), 2u * 4096);
            EXPECT_LE(worst_difference(ours, c.theirs, size_t(frame) * 2), 1);
        }
        // Into the part cut off, and past the end: the position stays within
        // the length, and the file ends there.
        for (const int frame : {c.length + 3000, int(c.theirs.size() / 2) - 10, INT_MAX}) {
            decoder.seek(frame);
            EXPECT_LE(decoder.get_position(), c.length) << frame;
            (void)decode_all(decoder, 8192);
            EXPECT_LE(decoder.get_position(), c.length) << frame;
        }
        decoder.seek(c.length - 700);
        EXPECT_EQ(decoder.get_position(), c.length - 700);
        const Decoded tail = decode_all(decoder, 8192);
        if (std::string(c.name) != "joined to itself") {  // its second copy follows
            EXPECT_EQ(tail.samples.size(), 2u * 700);
            EXPECT_LE(worst_difference(tail.samples, c.theirs, size_t(c.length - 700) * 2), 1);
        }
        EXPECT_TRUE(decoder.at_end());
    }
}

// A chain cut short anywhere, and a file joined to itself, seeked to 201
// places from before the start to past the end of all they were: the position
// always lies within the length and every block holds whole frames (under the
// sanitizers: nothing is read outside a buffer). A file cut after its first
// audio page seeks.
TEST(DecoderVorbisTools, SeeksInFilesCutAnywhereStayWithinWhatTheyHold) {
    const auto a_bytes = test::read_file(ogg_file("anywhere_a.ogg", 44100, 2, 2.0));
    const auto b_bytes = test::read_file(ogg_file("anywhere_b.ogg", 22050, 1, 1.0));
    const auto a = pages_of(a_bytes);
    ASSERT_GE(a.size(), 4u);
    std::vector<uint8_t> chain = a_bytes;
    chain.insert(chain.end(), b_bytes.begin(), b_bytes.end());
    std::vector<uint8_t> twice = a_bytes;
    twice.insert(twice.end(), a_bytes.begin(), a_bytes.end());
    const size_t first_audio_end = a[0].size() + a[1].size() + a[2].size();
    const int whole = 2 * 44100 + 22050;  // frames of the whole chain, and more
    std::vector<size_t> cuts = {chain.size() - 1, chain.size() - 20};
    for (int k = 1; k <= 11; ++k)
        cuts.push_back(chain.size() * size_t(k) / 12);
    for (size_t i = 0; i <= cuts.size(); ++i) {
        std::vector<uint8_t> bytes = i < cuts.size() ? chain : twice;
        if (i < cuts.size()) bytes.resize(cuts[i]);
        SCOPED_TRACE(i < cuts.size() ? "cut at " + std::to_string(cuts[i]) : std::string("joined to itself"));
        const std::string path = path_of("anywhere_" + std::to_string(i) + ".ogg");
        test::write_file(path, bytes);
        audio::DecoderVorbis decoder(liba::from_utf8(path));
        const int length = decoder.get_length();
        if (bytes.size() >= first_audio_end) {
            ASSERT_TRUE(decoder.is_open());
            decoder.seek(length / 2);
            EXPECT_EQ(decoder.get_position(), length / 2);
        }
        for (int s = 0; s <= 200; ++s) {
            decoder.seek(-100 + int(int64_t(whole + 2000) * s / 200));
            EXPECT_GE(decoder.get_position(), 0);
            EXPECT_LE(decoder.get_position(), length);
            audio::PCMData block;
            decoder.get_data(block, 1000);
            EXPECT_EQ(block.data.size() % std::max(block.format.bytes_per_frame(), 1), 0);
            EXPECT_LE(decoder.get_position(), length);
        }
        decoder.seek(0);
        const Decoded all = decode_all(decoder, 8192);
        EXPECT_LE(decoder.get_position(), length);
        EXPECT_TRUE(decoder.at_end());
    }
}

}  // namespace
