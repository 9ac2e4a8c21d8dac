// The MP3 file reader on synthetic frame streams: where it finds the first
// frame, what it passes over, the ends of the file, seeking and the
// conversions between bytes and seconds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/codecs/file_reader_mp3.h"
#include "codec_test_util.h"
#include "mp3_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kMpeg1 = {0xFF, 0xFB, 0x90, 0x64};  // 128 kbit/s 44100 Hz, 417 bytes
const Bytes kMpeg2 = {0xFF, 0xF3, 0x40, 0xC4};  // 32 kbit/s 22050 Hz mono, 104 bytes

std::u16string file_of(const std::string& name, const Bytes& bytes) {
    const auto path = test::temp_dir() / name;
    test::write_file(path, bytes);
    return test::u16(path.string());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Where in the file the frame's window starts (frames differ in their fill bytes).
int offset_of(const audio::MP3Data& frame, const Bytes& file) {
    for (size_t at = 0; at + 8 <= file.size(); ++at) {
        const size_t n = std::min(size_t(frame.data.size()), file.size() - at);
        if (std::equal(frame.data.data(), frame.data.data() + n, file.begin() + long(at))) return int(at);
    }
    return -1;
}

TEST(FileReaderMP3, ServesEveryFrameWithTheBytesAfterIt) {
    // The last frame ends exactly at the end of the file and still plays.
    const Bytes file = test::mp3_frames(kMpeg1, 30, 0x11);
    audio::FileReaderMP3 reader(file_of("plain.mp3", file));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_channels(), 2);
    EXPECT_EQ(reader.get_rate(), 44100);
    EXPECT_EQ(reader.get_bits(), 16);
    EXPECT_EQ(reader.get_bitrate(), 128000);
    EXPECT_EQ(reader.get_position(), 0);
    const auto frames = test::read_frames(reader);
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame_bytes, 417);
        ASSERT_EQ(frames[i].data.size(), audio::FileReaderMP3::kWindowBytes);
        // The window holds the file from the frame on, zeros past its end.
        const size_t at = i * 417;
        for (size_t k = 0; k < size_t(frames[i].data.size()); ++k)
            ASSERT_EQ(frames[i].data.data()[k], at + k < file.size() ? file[at + k] : 0) << i << ' ' << k;
    }
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(reader.get_position(), int(file.size()));
}

TEST(FileReaderMP3, PassesOverLeadingDataAndDisagreeingOrCutFrames) {
    // A 4 KB ID3v2-like block full of false syncs, frames, a stray MPEG-2
    // frame, more frames, garbage, an ID3v1 tag and a last frame cut short.
    Bytes lead = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x1F, 0x76};
    lead.resize(4096, 0xFF);
    const Bytes tail_cut(kMpeg1.begin(), kMpeg1.end());
    Bytes tag(128, ' ');
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    const Bytes file = lead + test::mp3_frames(kMpeg1, 5, 1, 1) + test::mp3_frames(kMpeg2, 1) +
                       test::mp3_frames(kMpeg1, 4, 20, 1) + Bytes(333, 0x42) + tag + tail_cut + Bytes(100, 0);
    audio::FileReaderMP3 reader(file_of("tagged.mp3", file));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_rate(), 44100);
    const auto frames = test::read_frames(reader);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(offset_of(frames[0], file), 4096);
    EXPECT_EQ(offset_of(frames[5], file), 4096 + 5 * 417 + 104);
    EXPECT_TRUE(reader.at_end());
}

TEST(FileReaderMP3, RefusesFilesWithoutTwoAgreeingFrames) {
    Bytes random(20000);
    uint32_t x = 12345;
    for (auto& b : random) {
        x = x * 1103515245 + 12345;
        b = uint8_t((x >> 16) & 0x7F);  // no 0xFF, so no sync of its own
    }
    Bytes isolated = random;
    std::copy(kMpeg1.begin(), kMpeg1.end(), isolated.begin() + 7000);
    struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"random.mp3", random},
        {"isolated.mp3", isolated},
        {"one.mp3", test::mp3_frames(kMpeg1, 1)},
        {"mixed.mp3", test::mp3_frames(kMpeg1, 1) + test::mp3_frames(kMpeg2, 1) + Bytes(500, 0)},
        {"empty.mp3", {}},
    };
    for (auto& c : cases) {
        audio::FileReaderMP3 reader(file_of(c.name, c.bytes));
        EXPECT_FALSE(reader.is_open()) << c.name;
        EXPECT_TRUE(reader.at_end()) << c.name;
        audio::MP3Data d;
        reader.get_data(d, 1);
        EXPECT_EQ(d.data.size(), 0) << c.name;
    }
    audio::FileReaderMP3 missing(test::u16((test::temp_dir() / "missing.mp3").string()));
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.at_end());
}

TEST(FileReaderMP3, TwoFramesAreEnoughAcrossBufferRefills) {
    // A long stretch without sync before the first frame makes the search
    // refill many times; a header split across a refill is still found.
    for (int lead : {0, 9997, 9998, 9999, 10000, 25003}) {
        const Bytes file = Bytes(size_t(lead), 0) + test::mp3_frames(kMpeg2, 2);
        audio::FileReaderMP3 reader(file_of("lead.mp3", file));
        ASSERT_TRUE(reader.is_open()) << lead;
        const auto frames = test::read_frames(reader);
        ASSERT_EQ(frames.size(), 2u) << lead;
        EXPECT_EQ(frames[1].frame_bytes, 104);
    }
}

TEST(FileReaderMP3, SkipsFramesLongerThanTheWindow) {
    // MPEG-2.5 Layer II: 2880-byte frames at 160 kbit/s between
    // 144-byte ones at 8 kbit/s. The long ones are never handed on, cut or whole.
    const Bytes small = {0xFF, 0xE5, 0x18, 0x00};
    const Bytes large = {0xFF, 0xE5, 0xE8, 0x00};
    const Bytes file = test::mp3_frames(small, 2) + test::mp3_frames(large, 3) + test::mp3_frames(small, 2) +
                       test::mp3_frames(large, 1);
    audio::FileReaderMP3 reader(file_of("long.mp3", file));
    ASSERT_TRUE(reader.is_open());
    const auto frames = test::read_frames(reader);
    ASSERT_EQ(frames.size(), 4u);
    for (const auto& f : frames)
        EXPECT_LE(f.frame_bytes, f.data.size());
    EXPECT_TRUE(reader.at_end());
}

TEST(FileReaderMP3, ConvertsBytesAndSecondsAtTheFirstFramesBitRate) {
    // 1 000 000 bytes at 128 kbit/s (frames, then padding) last 62.5 s.
    Bytes file = test::mp3_frames(kMpeg1, 2);
    file.resize(1000000, 0);
    audio::FileReaderMP3 reader(file_of("long.mp3", file));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_length(), 1000000);
    EXPECT_DOUBLE_EQ(reader.get_duration(), 62.5);
    EXPECT_EQ(reader.time_to_position(10.0), 160000);
    EXPECT_EQ(reader.time_to_position(1e12), INT_MAX);  // saturates, never undefined
    EXPECT_EQ(reader.time_to_position(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(reader.position_to_time(160000), 10.0);
    reader.seek_time(10.0);
    EXPECT_EQ(reader.get_position(), 160000);
    EXPECT_DOUBLE_EQ(reader.get_time(), 10.0);
    reader.seek(2000000);
    EXPECT_EQ(reader.get_position(), 1000000);
    EXPECT_TRUE(reader.at_end());
}

TEST(FileReaderMP3, SeekFindsTheNextFrameAndPumpPushesWholeFrames) {
    const Bytes file = test::mp3_frames(kMpeg1, 20, 1, 1);
    audio::FileReaderMP3 reader(file_of("seek.mp3", file));
    ASSERT_TRUE(reader.is_open());
    reader.seek(417 * 3 + 1);  // inside frame 3
    audio::MP3Data d;
    reader.get_data(d, 1);
    EXPECT_EQ(offset_of(d, file), 417 * 4);
    EXPECT_EQ(reader.get_position(), 417 * 5);

    test::Sink<audio::MP3Data> sink;
    audio::connect<audio::MP3Data>(&reader, &sink);
    reader.seek(0);
    EXPECT_TRUE(reader.pump(1000));  // three frames reach past 1000 bytes
    EXPECT_EQ(sink.values.size(), 3u);
    EXPECT_TRUE(reader.pump_time(0.1));  // 1600 bytes: four more frames
    EXPECT_EQ(sink.values.size(), 7u);
    EXPECT_FALSE(reader.pump(100000));  // the file ends first
    EXPECT_EQ(sink.values.size(), 20u);
    audio::connect<audio::MP3Data>(&reader, nullptr);
}

TEST(FileReaderMP3, AFileCutShortWhileItPlaysEndsWhereItsBytesEnd) {
    const Bytes file = test::mp3_frames(kMpeg1, 60, 2);
    const std::u16string path = file_of("cut.mp3", file);
    audio::FileReaderMP3 reader(path);
    ASSERT_TRUE(reader.is_open());
    audio::MP3Data d;
    reader.get_data(d, 1);
    ASSERT_EQ(d.frame_bytes, 417);
    // Cut inside frame 40, past what the reader holds in its buffer.
    std::filesystem::resize_file(test::temp_dir() / "cut.mp3", 417 * 40 + 100);
    int frames = 1;
    for (int i = 0; i < 100 && !reader.at_end(); ++i) {
        reader.get_data(d, 1);
        if (d.frame_bytes > 0) ++frames;
    }
    EXPECT_TRUE(reader.at_end());
    EXPECT_LE(frames, 40);
    reader.get_data(d, 1);
    EXPECT_EQ(d.frame_bytes, 0);
    // A seek back plays again.
    reader.seek(0);
    EXPECT_FALSE(reader.at_end());
    reader.get_data(d, 1);
    EXPECT_EQ(d.frame_bytes, 417);
}

// After a seek the next header counts only when the frame after it follows
// where it says: a chance sync inside a frame's audio is passed over. The last
// frame, followed by the end of the file or an ID3v1 tag, still counts.
TEST(FileReaderMP3, SeekConfirmsTheHeaderItFindsByTheNext) {
    Bytes file = test::mp3_frames(kMpeg1, 8, 1, 1);
    // A header that agrees with the stream, inside frame 3's audio.
    std::copy(kMpeg1.begin(), kMpeg1.end(), file.begin() + 417 * 3 + 100);
    Bytes tag(128, 0);
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    const struct {
        const char* name;
        Bytes bytes;
        int seek;
        int frame;  // where the frame served after the seek starts
    } cases[] = {
        {"false sync inside a frame", file, 417 * 3 + 1, 417 * 4},
        {"last frame at the end of the file", file, 417 * 6 + 1, 417 * 7},
        {"last frame before an ID3v1 tag", file + tag, 417 * 6 + 1, 417 * 7},
    };
    for (const auto& c : cases) {
        audio::FileReaderMP3 reader(file_of("false_sync.mp3", c.bytes));
        ASSERT_TRUE(reader.is_open()) << c.name;
        reader.seek(c.seek);
        audio::MP3Data d;
        reader.get_data(d, 1);
        EXPECT_EQ(offset_of(d, c.bytes), c.frame) << c.name;
        EXPECT_EQ(reader.get_position(), c.frame + 417) << c.name;
    }
}

}  // namespace

namespace {

void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A 128 kbit/s stereo frame (417 bytes) carrying an Info / Xing tag after its
// 32 bytes of side information: the given flags, frame count, byte count and
// table (written when flags has 4).
Bytes xing_frame(const char* id, uint32_t flags, uint32_t frames, uint32_t bytes, const Bytes& toc) {
    Bytes f = test::mp3_frames(kMpeg1, 1);
    std::copy(id, id + 4, f.begin() + 36);
    put_be32(f, 40, flags);
    size_t at = 44;
    if (flags & 1) put_be32(f, at, frames), at += 4;
    if (flags & 2) put_be32(f, at, bytes), at += 4;
    if (flags & 4) std::copy(toc.begin(), toc.end(), f.begin() + long(at));
    return f;
}

// A table whose first half of the time holds a quarter of the bytes.
Bytes quadratic_toc() {
    Bytes toc(100);
    for (int i = 0; i < 100; ++i)
        toc[size_t(i)] = uint8_t(i * i * 256 / 10000);
    return toc;
}

}  // namespace

TEST(FileReaderMP3, InfoFrameGivesLengthAndSeekTableAndIsNotPlayed) {
    constexpr int kFrames = 200;
    const Bytes audio = test::mp3_frames(kMpeg1, kFrames, 1, 1);
    const uint32_t stream = uint32_t(417 + audio.size());
    const double length = kFrames * 1152 / 44100.0;
    Bytes falling = quadratic_toc();
    falling[60] = 0;
    struct Case {
        const char* name;
        Bytes frame;
        const char* kind;
        double length;  // 0: the first frame's bit rate (the frames after it at 128 kbit/s)
        int middle;     // the byte at half the length
    } cases[] = {
        {"xing with table", xing_frame("Xing", 7, kFrames, stream, quadratic_toc()), "Xing", length,
         int(64 / 256.0 * stream)},
        {"info without table", xing_frame("Info", 3, kFrames, stream, {}), "Info", length,
         417 + int(audio.size()) / 2},
        // A table that runs backwards is not used: the average bit rate holds.
        {"falling table", xing_frame("Xing", 7, kFrames, stream, falling), "Xing", length,
         417 + int(audio.size()) / 2},
        // A byte count past the file's end gives way to the file's.
        {"bytes past the end", xing_frame("Xing", 3, kFrames, 10 * stream, {}), "Xing", length,
         417 + int(audio.size()) / 2},
        // More frames than the bytes could hold at 32 kbit/s: the count is not believed.
        {"lying count", xing_frame("Xing", 7, 0xFFFFFFF0, stream, quadratic_toc()), "Xing", 0,
         417 + int(audio.size()) / 2},
        {"no count", xing_frame("Xing", 4, 0, 0, quadratic_toc()), "Xing", 0, 417 + int(audio.size()) / 2},
    };
    for (const Case& c : cases) {
        const Bytes file = c.frame + audio;
        audio::FileReaderMP3 reader(file_of("xing.mp3", file));
        ASSERT_TRUE(reader.is_open()) << c.name;
        EXPECT_STREQ(audio::mp3_stream_info_name(reader.get_stream_info().kind), c.kind) << c.name;
        const double expected = c.length > 0 ? c.length : audio.size() * 8 / 128000.0;
        EXPECT_NEAR(reader.get_duration(), expected, 1e-9) << c.name;
        EXPECT_EQ(reader.get_frame_count(), c.length > 0 ? kFrames : 0) << c.name;
        EXPECT_NEAR(reader.time_to_position(expected / 2), c.middle, 1) << c.name;
        EXPECT_NEAR(reader.position_to_time(c.middle), expected / 2, 0.001) << c.name;
        if (c.length > 0) {
            // Times outside the length stay inside the stream.
            EXPECT_EQ(reader.time_to_position(-1), reader.get_stream_info().table.empty() ? 417 : 0)
                << c.name;
            EXPECT_EQ(reader.time_to_position(1e9), int(file.size())) << c.name;
        }
        // The tag frame itself is never served, from the start or after a seek to 0.
        auto frames = test::read_frames(reader);
        ASSERT_EQ(frames.size(), size_t(kFrames)) << c.name;
        EXPECT_EQ(offset_of(frames[0], file), 417) << c.name;
        reader.seek(0);
        frames = test::read_frames(reader);
        ASSERT_EQ(frames.size(), size_t(kFrames)) << c.name;
        EXPECT_EQ(offset_of(frames[0], file), 417) << c.name;
    }
}

TEST(FileReaderMP3, VbriFrameGivesLengthAndSeekTable) {
    // VBRI 32 bytes after the header: bytes, frames, then 4 entries of 2 bytes
    // (scale 2) for 50 frames each; the first half of the time holds 10000 of
    // the 40000 bytes.
    Bytes f = test::mp3_frames(kMpeg1, 1);
    const Bytes vbri = {'V', 'B', 'R', 'I', 0, 1, 0, 0, 0,  50,   0,    0,    0x9C, 0x40, 0,    0,    0,
                        200, 0,   4,   0,   2, 0, 2, 0, 50, 0x09, 0xC4, 0x09, 0xC4, 0x1D, 0x4C, 0x1D, 0x4C};
    std::copy(vbri.begin(), vbri.end(), f.begin() + 36);
    Bytes file = f + test::mp3_frames(kMpeg1, 80);
    file.resize(45000, 0);
    audio::FileReaderMP3 reader(file_of("vbri.mp3", file));
    ASSERT_TRUE(reader.is_open());
    EXPECT_STREQ(audio::mp3_stream_info_name(reader.get_stream_info().kind), "VBRI");
    const double length = 200 * 1152 / 44100.0;
    EXPECT_NEAR(reader.get_duration(), length, 1e-9);
    EXPECT_EQ(reader.time_to_position(length / 2), 10000);
    EXPECT_EQ(reader.time_to_position(length / 4), 5000);
    EXPECT_EQ(reader.time_to_position(length), 40000);
    EXPECT_NEAR(reader.position_to_time(25000), length * 0.75, 1e-9);
    EXPECT_EQ(reader.get_bitrate(), 61000);  // (40000 - 417) * 8 bits in 5.22 s
}

TEST(FileReaderMP3, Id3v2TagIsSkippedBySize) {
    // The tag's body holds MPEG-2 frames that agree with each other: scanned,
    // they would be taken for the stream.
    auto tag = [](const Bytes& body, uint8_t flags, uint32_t size) {
        Bytes t = {'I',
                   'D',
                   '3',
                   4,
                   0,
                   flags,
                   uint8_t(size >> 21 & 127),
                   uint8_t(size >> 14 & 127),
                   uint8_t(size >> 7 & 127),
                   uint8_t(size & 127)};
        return t + body;
    };
    const Bytes body = Bytes(5, 0) + test::mp3_frames(kMpeg2, 4) + Bytes(100, 0);
    const Bytes audio = test::mp3_frames(kMpeg1, 3, 7, 1);
    struct Case {
        const char* name;
        Bytes file;
        int rate;
        int first_at;
    } cases[] = {
        {"tag", tag(body, 0, uint32_t(body.size())) + audio, 44100, int(10 + body.size())},
        {"tag with footer", tag(body, 0x10, uint32_t(body.size())) + Bytes(10, 0) + audio, 44100,
         int(20 + body.size())},
        // A size past the end of the file is ignored: the scan finds the tag's frames.
        {"lying size", tag(body, 0, 1u << 27) + audio, 22050, 15},
    };
    for (const Case& c : cases) {
        audio::FileReaderMP3 reader(file_of("id3v2.mp3", c.file));
        ASSERT_TRUE(reader.is_open()) << c.name;
        EXPECT_EQ(reader.get_rate(), c.rate) << c.name;
        EXPECT_EQ(reader.get_position(), c.first_at) << c.name;
        auto frames = test::read_frames(reader);
        ASSERT_FALSE(frames.empty()) << c.name;
        EXPECT_EQ(offset_of(frames[0], c.file), c.first_at) << c.name;
        reader.seek(0);
        frames = test::read_frames(reader);
        EXPECT_EQ(offset_of(frames.at(0), c.file), c.first_at) << c.name;
    }
}

// Time is the audio's: it starts at the first frame, behind an ID3v2 tag, and
// stops where the ID3v1 tag or an APEv2 block at the end begins; positions stay
// bytes of the file. A position inside a tag is time 0 or the end, never less
// or more.
TEST(FileReaderMP3, TimeCountsOnlyTheFrames) {
    auto id3v2 = [](uint32_t size) {
        Bytes t = {'I', 'D', '3', 3, 0, 0, uint8_t(size >> 21 & 127), uint8_t(size >> 14 & 127),
                   uint8_t(size >> 7 & 127), uint8_t(size & 127)};
        t.resize(10 + size, 0x55);
        return t;
    };
    Bytes id3v1(128, ' ');
    id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
    // An APEv2 block with a header: 32 + items + 32, its size counting the items and footer.
    auto ape = [](uint32_t items) {
        Bytes b(32 + items + 32, 0x20);
        for (size_t at : {size_t(0), b.size() - 32}) {
            std::copy_n("APETAGEX", 8, b.begin() + long(at));
            const uint32_t size = items + 32;
            for (int i = 0; i < 4; ++i)
                b[at + 12 + size_t(i)] = uint8_t(size >> (8 * i));
            b[at + 23] = 0x80;  // has a header
        }
        return b;
    };
    const Bytes audio = test::mp3_frames(kMpeg1, 96, 1, 1);  // 40032 bytes: 2.502 s at 128 kbit/s
    const double seconds = 96 * 417 * 8 / 128000.0;
    struct Case {
        const char* name;
        Bytes lead, tail;
    } cases[] = {
        {"bare", {}, {}},
        {"52 KB ID3v2 tag", id3v2(52000), {}},
        {"ID3v1 tag", {}, id3v1},
        {"both", id3v2(52000), id3v1},
        {"APEv2 block and ID3v1 tag", id3v2(300), ape(500) + id3v1},
        {"APEv2 block last", {}, ape(70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.lead + audio + c.tail;
        audio::FileReaderMP3 reader(file_of("time.mp3", file));
        ASSERT_TRUE(reader.is_open());
        const int first = int(c.lead.size());
        EXPECT_EQ(reader.get_length(), int(file.size()));
        EXPECT_NEAR(reader.get_duration(), seconds, 1e-9);
        EXPECT_EQ(reader.time_to_position(0), first);
        EXPECT_EQ(reader.time_to_position(-3), first);
        EXPECT_EQ(reader.time_to_position(1.0), first + 16000);
        EXPECT_DOUBLE_EQ(reader.position_to_time(first + 16000), 1.0);
        EXPECT_EQ(reader.position_to_time(0), 0.0);
        EXPECT_NEAR(reader.position_to_time(int(file.size())), seconds, 1e-9);
        // A seek by time lands on the frame that holds that time.
        reader.seek_time(1.0);
        audio::MP3Data d;
        reader.get_data(d, 1);
        EXPECT_EQ(offset_of(d, file), first + 417 * 39);
        // A seek into the leading tag plays from the first frame, at time 0.
        reader.seek(first / 2);
        EXPECT_GE(reader.get_time(), 0.0);
        reader.get_data(d, 1);
        EXPECT_EQ(offset_of(d, file), first);
        EXPECT_NEAR(reader.get_time(), 417 * 8 / 128000.0, 1e-9);
    }
}

// A file as users have them: a CBR stream without an Info frame behind an ID3v2
// tag with a cover picture, made by ffmpeg. Its time is what mpg123 plays.
TEST(FileReaderMP3, TaggedFileFromFfmpegLastsAsLongAsItPlays) {
    ASSERT_TRUE(test::has_tool("ffmpeg") && test::has_tool("mpg123") && test::has_tool("sox"));
    std::string why;
    const std::string mp3 = test::ffmpeg_tagged_file("pic.mp3", 8.0, {"-b:a", "64k", "-write_xing", "0"}, &why);
    ASSERT_FALSE(mp3.empty()) << why;
    const Bytes file = test::read_file(mp3);
    const auto r = test::run({"mpg123", "-q", "-s", "--no-gapless", mp3});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const double plays = double(r.out.size()) / 4 / 44100;

    audio::FileReaderMP3 reader(test::u16(mp3));
    ASSERT_TRUE(reader.is_open());
    const int first = reader.get_position();
    ASSERT_GT(first, 50000);  // behind the picture
    EXPECT_EQ(reader.get_stream_info().kind, audio::MP3StreamInfo::Kind::none);
    EXPECT_NEAR(reader.get_duration(), plays, 0.03);
    // A seek to 5 s lands 5 s of frames after the first.
    reader.seek_time(5.0);
    audio::MP3Data d;
    reader.get_data(d, 1);
    const int frame = offset_of(d, file);
    EXPECT_NEAR((frame - first) / 8000.0, 5.0, 0.03);
    EXPECT_NEAR(reader.position_to_time(frame), 5.0, 0.03);
}
