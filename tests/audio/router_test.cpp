#include "audio/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/decoder_vorbis.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_reader_wav.h"
#include "audio/play_chain.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "mp3_test_util.h"
#include "sox_test_util.h"
#include "support/test_support.h"
#include "wav_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string u(const std::string& s) {
    return liba::from_utf8(s);
}

// A bookmark as a ".bm" file holds it: the played ones in play order.
struct Mark {
    int position;
    bool play;
};

// The list read from a ".bm" file of the marks, as the application reads it;
// a file may hold two bookmarks at one position.
BookmarkList list_of(const std::vector<Mark>& marks) {
    std::string text = "<Bookmarks>";
    for (const Mark& m : marks)
        text += "<Bookmark Name=\"m\" Position=\"" + std::to_string(m.position) + "\" Play=\"" +
                (m.play ? "true" : "false") + "\"/>";
    text += "</Bookmarks>";
    const std::string path = test::temp_path("marks.bm");
    test::write_file(path, text);
    return BookmarkList(u(path));
}

template <class T>
void append(Bytes& out, const T& block) {
    out.insert(out.end(), block.data.data(), block.data.data() + block.data.size());
}

// Everything a source gives, pulled as the player pulls: until the first empty block.
template <class T>
Bytes pull_all(audio::Provider<T>& source, int count) {
    Bytes out;
    for (int guard = 0; guard < 100000; ++guard) {
        T block;
        source.get_data(block, count);
        if (block.data.size() == 0) return out;
        append(out, block);
    }
    ADD_FAILURE() << "the stream never ended";
    return out;
}

// The spans [first, last) of the bytes, one after the other.
Bytes spans(const Bytes& bytes, const std::vector<std::pair<int, int>>& ranges) {
    Bytes out;
    for (auto [first, last] : ranges)
        out.insert(out.end(), bytes.begin() + first, bytes.begin() + last);
    return out;
}

// Audio bytes in which every position differs from its neighbours.
Bytes pattern(int size) {
    Bytes b(size_t(size), 0);
    for (int i = 0; i < size; ++i)
        b[size_t(i)] = uint8_t(i * 7 + i / 251);
    return b;
}

// A WAV PCM file of the given audio bytes.
std::string pcm_file(const std::string& name, int channels, int bits, const Bytes& audio) {
    const int align = channels * bits / 8;
    const std::string path = test::temp_path(name);
    test::write_file(path, wavtest::riff({wavtest::fmt(1, channels, 8000, align, bits), {"data", audio}}));
    return path;
}

// The played ranges come in play order, whatever the pull size, and nothing
// else: the stream's first empty block is its end.
TEST(RangePlayback, PCMServesThePlayedRangesInPlayOrder) {
    const Bytes audio = pattern(48000);
    const struct {
        const char* what;
        int channels, bits;
        std::vector<Mark> marks;
        std::vector<std::pair<int, int>> expected;  // byte spans of the data
    } cases[] = {
        {"16-bit mono, positions in bytes",
         1,
         16,
         {{8000, true}, {0, true}, {4000, false}, {12000, false}},
         {{8000, 12000}, {0, 4000}}},
        {"16-bit stereo, bookmarks at 0/4000/8000/12000 frames",
         2,
         16,
         {{32000, true}, {0, true}, {16000, false}, {48000 - 100, false}},
         {{32000, 47900}, {0, 16000}}},
        {"the last range runs to the end of the file",
         1,
         8,
         {{47000, true}, {100, true}},
         {{47000, 48000}, {100, 47000}}},
        {"a range of length 0 is passed over",
         1,
         16,
         {{2000, true}, {4000, true}, {4000, true}, {0, true}, {6000, false}},
         {{2000, 4000}, {4000, 6000}, {0, 2000}}},
        {"positions past the end give nothing",
         1,
         16,
         {{60000, true}, {2000, true}, {70000, true}, {3000, false}},
         {{2000, 3000}}},
        {"a bookmark inside a frame starts the range at that frame",
         2,
         16,
         {{1002, true}, {3001, false}},
         {{1000, 3000}}},
        {"consecutive ranges follow without a seek",
         1,
         16,
         {{0, true}, {1000, true}, {2000, true}},
         {{0, 48000}}},
    };
    for (const auto& c : cases) {
        const std::string path = pcm_file("range.wav", c.channels, c.bits, audio);
        const Bytes expected = spans(audio, c.expected);
        for (int count : {2500, 333, 1}) {
            Router<audio::FileReaderWAVPCM> router(u(path), list_of(c.marks));
            ASSERT_TRUE(router.is_open()) << c.what;
            EXPECT_FALSE(router.at_end()) << c.what;
            EXPECT_TRUE(pull_all(router, count) == expected) << c.what << ", " << count << " frames a pull";
            EXPECT_TRUE(router.at_end()) << c.what;
            // The time line is the file's own, and it ends at the file's end.
            EXPECT_EQ(router.get_length(), 48000) << c.what;
            EXPECT_EQ(router.get_position(), 48000) << c.what;
        }
    }
}

TEST(RangePlayback, AnEmptyPlayOrderEndsAtOnce) {
    const std::string path = pcm_file("none.wav", 1, 16, pattern(4000));
    Router<audio::FileReaderWAVPCM> router(u(path), list_of({{1000, false}}));
    EXPECT_TRUE(router.at_end());
    EXPECT_EQ(router.get_position(), 0);  // no seek
    audio::PCMData block;
    router.get_data(block, 100);
    EXPECT_EQ(block.data.size(), 0);
    EXPECT_EQ(router.get_position(), 4000);
}

// A seek into the current range plays on from there; a seek elsewhere makes
// the next request move on to the next range. The list is the router's copy.
TEST(RangePlayback, SeeksInsideAndOutsideTheCurrentRange) {
    const Bytes audio = pattern(16000);
    const std::string path = pcm_file("seek.wav", 1, 16, audio);
    BookmarkList list = list_of({{8000, true}, {0, true}, {4000, false}, {12000, false}});
    Router<audio::FileReaderWAVPCM> router(u(path), list);
    list = BookmarkList();
    EXPECT_EQ(router.get_position(), 8000);

    audio::PCMData block;
    router.get_data(block, 50);
    Bytes got;
    append(got, block);
    router.seek(10000);
    router.get_data(block, 50);
    append(got, block);
    router.seek(14000);
    router.get_data(block, 50);
    append(got, block);
    EXPECT_TRUE(got == spans(audio, {{8000, 8100}, {10000, 10100}, {0, 100}}));
    router.seek(15000);  // outside the last range: the end
    router.get_data(block, 50);
    EXPECT_EQ(block.data.size(), 0);
    EXPECT_TRUE(router.at_end());
}

// Blocks 5..7 first, then 0..2; 3..4 and 8 on unplayed.
const std::vector<Mark> kBlockMarks = {{5, true}, {0, true}, {3, false}, {8, false}};
const std::vector<std::pair<int, int>> kBlockRanges = {{5, 8}, {0, 3}};

// The router over a codec reader R yields exactly the blocks of the ranges;
// through the chain's decoder D they give as many samples as the blocks hold,
// and, when the blocks decode alone (Microsoft ADPCM), exactly sox's samples.
template <class R, class D>
void check_block_ranges(const std::string& path, bool blocks_decode_alone) {
    SCOPED_TRACE(path);
    const Bytes file = test::read_file(path);
    Router<R> router(u(path), list_of(kBlockMarks));
    const audio::WAVInfo& info = router.get_wav_info();
    std::vector<std::pair<int, int>> bytes, samples;
    const int block_bytes = router.get_wav_info().samples_per_block * router.get_channels() * 2;
    for (auto [a, b] : kBlockRanges) {
        bytes.push_back(
            {int(info.data_offset) + a * info.block_align, int(info.data_offset) + b * info.block_align});
        samples.push_back({a * block_bytes, b * block_bytes});
    }
    EXPECT_TRUE(pull_all(router, 2) == spans(file, bytes));
    EXPECT_TRUE(router.at_end());

    audio::PlayChainReaderDecoder<Router<R>, D> chain(new Router<R>(u(path), list_of(kBlockMarks)), u(path),
                                                      u"codec");
    const Bytes pcm = pull_all(*chain.get_provider(), 2500);
    EXPECT_TRUE(chain.get_reader()->at_end());
    EXPECT_EQ(int(pcm.size()), 6 * block_bytes);
    if (blocks_decode_alone) {
        EXPECT_TRUE(pcm == spans(test::sox_decode(path), samples));
    }
}

TEST(RangePlayback, CodecFilesServeWholeBlocksOfTheRanges) {
    ASSERT_TRUE(test::has_tool("sox"));
    // Two block sizes of Microsoft ADPCM, and GSM's 65-byte blocks.
    check_block_ranges<audio::FileReaderWAVADPCM, audio::DecoderADPCM>(
        test::sox_file("adpcm-8k.wav", 8000, 1, {"-e", "ms-adpcm"}), true);
    check_block_ranges<audio::FileReaderWAVADPCM, audio::DecoderADPCM>(
        test::sox_file("adpcm-22k.wav", 22050, 2, {"-e", "ms-adpcm"}), true);
    check_block_ranges<audio::FileReaderWAVGSM, audio::DecoderGSM>(
        test::sox_file("gsm.wav", 8000, 1, {"-e", "gsm-full-rate"}), false);
}

// MP3 positions are bytes of the file and a request reads one frame: a range
// serves the frames that begin inside it, the last of which may run past its
// end; a range that starts inside a frame starts at the next one.
TEST(RangePlayback, MP3ServesTheFramesThatBeginInEachRange) {
    const int kFrame = 417;  // 128 kbit/s, 44100 Hz, no padding
    const Bytes file = test::mp3_frames({0xFF, 0xFB, 0x90, 0x64}, 30, 0x11, 1);
    const std::string path = test::temp_path("frames.mp3");
    test::write_file(path, file);
    const std::vector<Mark> marks = {
        {10 * kFrame + 100, true}, {2 * kFrame, true}, {5 * kFrame + 10, false}, {15 * kFrame, false}};
    Router<audio::FileReaderMP3> router(u(path), list_of(marks));
    std::vector<int> frames;  // by their fill byte
    for (int guard = 0; guard < 100; ++guard) {
        audio::MP3Data frame;
        router.get_data(frame, 1000);
        if (frame.data.size() == 0) break;
        EXPECT_EQ(frame.frame_bytes, kFrame);
        frames.push_back(frame.data.data()[4] - 0x11);
    }
    EXPECT_EQ(frames, (std::vector<int>{11, 12, 13, 14, 2, 3, 4, 5}));
    EXPECT_TRUE(router.at_end());
    EXPECT_EQ(router.get_position(), int(file.size()));
}

// The PCM blocks a chain gives, one per pull.
std::vector<Bytes> pull_blocks(audio::PlayChain& chain) {
    std::vector<Bytes> blocks;
    for (int guard = 0; guard < 10000; ++guard) {
        audio::PCMData block;
        chain.get_provider()->get_data(block, 1152);
        if (block.data.size() == 0) break;
        blocks.emplace_back(block.data.data(), block.data.data() + block.data.size());
    }
    return blocks;
}

// Through the decoder each MP3 range plays its own frames. After a jump the
// first frames are spoiled or dropped (their bit reservoir and filter overlap
// lie before the jump); from the fourth frame on every frame equals the file
// decoded whole.
TEST(RangePlayback, MP3RangesDecodeToTheirFrames) {
    ASSERT_TRUE(test::has_tool("lame"));
    const std::string path = test::lame_file("ranges.mp3", 44100, 2, 2.0, {"-b", "128", "-t"});
    ASSERT_FALSE(path.empty());
    audio::PlayChainReaderDecoder<audio::FileReaderMP3, audio::DecoderMP3> whole(
        new audio::FileReaderMP3(u(path)), u(path), u"mp3");
    const std::vector<Bytes> reference = pull_blocks(whole);
    std::vector<int> offsets;  // of every frame in the file
    audio::FileReaderMP3 reader(u(path));
    for (;;) {
        audio::MP3Data frame;
        reader.get_data(frame, 1);
        if (frame.data.size() == 0) break;
        offsets.push_back(reader.get_position() - frame.frame_bytes);
    }
    ASSERT_EQ(offsets.size(), reference.size());
    ASSERT_GT(offsets.size(), 60u);

    // Frames 40..49 first, then 10..24.
    const std::vector<std::pair<int, int>> ranges = {{40, 50}, {10, 25}};
    const std::vector<Mark> marks = {
        {offsets[40], true}, {offsets[10], true}, {offsets[25], false}, {offsets[50], false}};
    audio::PlayChainReaderDecoder<Router<audio::FileReaderMP3>, audio::DecoderMP3> chain(
        new Router<audio::FileReaderMP3>(u(path), list_of(marks)), u(path), u"mp3");
    const std::vector<Bytes> got = pull_blocks(chain);
    EXPECT_TRUE(chain.get_reader()->at_end());
    size_t at = 0;
    for (auto [first, last] : ranges) {
        const int frames = last - first;
        // The range's output ends with its last frame.
        size_t end = at;
        while (end < got.size() && got[end] != reference[size_t(last) - 1])
            ++end;
        ASSERT_LT(end, got.size()) << "range from frame " << first;
        const int count = int(end - at) + 1;
        EXPECT_GE(count, frames - 3) << "range from frame " << first;
        EXPECT_LE(count, frames) << "range from frame " << first;
        for (int m = 0; m < frames - 3 && m < count; ++m)
            EXPECT_TRUE(got[end - size_t(m)] == reference[size_t(last - 1 - m)]) << "frame " << last - 1 - m;
        at = end + 1;
    }
    EXPECT_EQ(at, got.size());
}

// Ogg Vorbis positions and counts are sample frames: the ranges come out as
// oggdec decodes the file, whatever the pull size.
// A 2 s stereo 22050 Hz file made by oggenc, and oggdec's decoding of it.
void vorbis_file(const std::string& ogg, Bytes& decoded) {
    ASSERT_TRUE(test::has_tool("oggenc"));
    ASSERT_TRUE(test::has_tool("oggdec"));
    const std::string wav = ogg + ".wav";
    auto r = test::run({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", wav, "synth", "2", "sine",
                        "200-4000", "sine", "777", "gain", "-3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::run({"oggenc", "-Q", "-o", ogg, wav});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::run({"oggdec", "-Q", "-R", "-o", ogg + ".raw", ogg});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    decoded = test::read_file(ogg + ".raw");
    ASSERT_EQ(decoded.size(), 44100u * 4);
}

TEST(RangePlayback, VorbisServesTheFramesOfEachRange) {
    const std::string ogg = test::temp_path("ranges.ogg");
    Bytes decoded;
    ASSERT_NO_FATAL_FAILURE(vorbis_file(ogg, decoded));

    // Frames 20000..29999 first, then 3000..8999, then the last from 43000 on.
    const std::vector<Mark> marks = {
        {20000, true}, {3000, true}, {43000, true}, {9000, false}, {30000, false}};
    const Bytes expected = spans(decoded, {{80000, 120000}, {12000, 36000}, {172000, 176400}});
    for (int count : {4096, 333}) {
        Router<audio::DecoderVorbis> router(u(ogg), list_of(marks));
        const Bytes got = pull_all(router, count);
        ASSERT_EQ(got.size(), expected.size()) << count;
        int worst = 0;
        for (size_t i = 0; i + 1 < got.size(); i += 2)
            worst = std::max(worst, std::abs(int(int16_t(got[i] | got[i + 1] << 8)) -
                                             int(int16_t(expected[i] | expected[i + 1] << 8))));
        EXPECT_LE(worst, 1) << count;
        EXPECT_TRUE(router.at_end());
    }
}

// An Ogg file that is never seeked (here stray bytes, no page, follow its end)
// cannot skip to a range: it plays on from where it stands to the end of each
// range ahead of it, passes over those behind, and ends.
TEST(RangePlayback, VorbisThatIsNotSeekedPlaysOnFromWhereItStands) {
    const std::string ogg = test::temp_path("unseeked.ogg");
    Bytes decoded;
    ASSERT_NO_FATAL_FAILURE(vorbis_file(ogg, decoded));
    Bytes bytes = test::read_file(ogg);
    bytes.insert(bytes.end(), 64, uint8_t(0x5a));
    test::write_file(ogg, bytes);

    // 20000..29999, then 3000..8999 (behind by then), then 43000 to the end.
    const std::vector<Mark> marks = {
        {20000, true}, {3000, true}, {43000, true}, {9000, false}, {30000, false}};
    Router<audio::DecoderVorbis> router(u(ogg), list_of(marks));
    const Bytes got = pull_all(router, 4096);
    ASSERT_EQ(got.size(), decoded.size());
    int worst = 0;
    for (size_t i = 0; i + 1 < got.size(); i += 2)
        worst = std::max(worst, std::abs(int(int16_t(got[i] | got[i + 1] << 8)) -
                                         int(int16_t(decoded[i] | decoded[i + 1] << 8))));
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(router.at_end());
}

// The player's thread pulls while the user-interface thread asks for the end
// and the position, as the application's timer does.
TEST(RangeConcurrency, EndTestWhilePulling) {
    const std::string path = pcm_file("threads.wav", 1, 16, pattern(40000));
    Router<audio::FileReaderWAVPCM> router(u(path), list_of({{30000, true}, {0, true}, {10000, false}}));
    std::atomic<bool> done{false};
    Bytes got;
    std::thread player([&] {
        got = pull_all(router, 50);
        done = true;
    });
    while (!done) {
        (void)router.at_end();
        (void)router.get_position();
    }
    player.join();
    EXPECT_TRUE(router.at_end());
    EXPECT_EQ(got.size(), 20000u);
}

}  // namespace
