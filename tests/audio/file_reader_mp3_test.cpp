// The MP3 file reader on synthetic frame streams: where it finds the first
// frame, what it passes over, the ends of the file, seeking and the
// conversions between bytes and seconds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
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

}  // namespace
