/*
 * Tests WavReader on hand-built RIFF files, good and broken, checking the error text and byte
 * offset it reports, then its conversion to another PCM format read in odd-sized pieces, and
 * WavWriter's output as read by the soxi tool.
 */
#include "platform/audio/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_support.h"

namespace {

using platform::audio_core::WavReader;
using platform::audio_core::WavWriter;

// Gives n bytes of v, least significant first, as RIFF stores integers: le(0x1F40, 2) gives {0x40,
// 0x1F}.
std::vector<uint8_t> le(uint32_t v, int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// A RIFF file of the given chunks: {id, declared length, body}.
struct Chunk {
    std::string id;
    // May differ from the body's size, so cases can declare lengths the file does not hold.
    uint32_t length;
    std::vector<uint8_t> body;
};
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks) {
    // The RIFF size field stays 0, even in the files that must open.
    std::vector<uint8_t> out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        for (uint8_t b : le(c.length, 4))
            out.push_back(b);
        out.insert(out.end(), c.body.begin(), c.body.end());
    }
    return out;
}
std::vector<uint8_t> fmt(int tag, int channels, int rate, int bits) {
    std::vector<uint8_t> f;
    // Bytes per frame: 1 × 16 / 8 = 2 for mono 16-bit; the byte rate is then rate × align, 16000
    // at 8000 Hz.
    const int align = channels * bits / 8;
    for (auto part :
         {le(tag, 2), le(channels, 2), le(rate, 4), le(rate * align, 4), le(align, 2), le(bits, 2)})
        f.insert(f.end(), part.begin(), part.end());
    return f;
}

TEST(WavFile, ReadsPcmAndRefusesBrokenFilesWithWhereAndWhy) {
    const std::vector<uint8_t> pcm = fmt(1, 1, 8000, 16);
    const std::vector<uint8_t> four{1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* error;  // empty: opens, with data_bytes of data
        size_t data_bytes;
    };
    // Offsets count from the file start: a 12-byte RIFF header, then 8 bytes of id and length per
    // chunk. So the format tag sits at 20, the first chunk at 12, and the chunk after a 16-byte
    // format body at 12 + 8 + 16 = 36. The LIST chunk declaring 1 byte carries 2, its pad byte.
    const Case cases[] = {
        {"plain", riff({{"fmt ", 16, pcm}, {"data", 4, four}}), "", 4},
        {"odd chunk skipped with its pad byte",
         riff({{"fmt ", 16, pcm}, {"LIST", 1, {9, 0}}, {"data", 4, four}}), "", 4},
        {"data cut short is read as far as it goes", riff({{"fmt ", 16, pcm}, {"data", 100, four}}), "", 4},
        {"not RIFF",
         {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "not a RIFF WAVE file at byte 0",
         0},
        {"too short", {'R', 'I', 'F', 'F'}, "not a RIFF WAVE file at byte 0", 0},
        {"ADPCM", riff({{"fmt ", 16, fmt(2, 1, 8000, 4)}, {"data", 4, four}}), "not PCM at byte 20", 0},
        {"format too short", riff({{"fmt ", 8, {1, 0, 1, 0, 0x40, 0x1F, 0, 0}}}),
         "format chunk too short at byte 12", 0},
        {"chunk past the end", riff({{"fmt ", 16, pcm}, {"LIST", 0xFFFFFFF0, {}}}),
         "chunk runs past the end at byte 36", 0},
        {"data before format", riff({{"data", 4, four}, {"fmt ", 16, pcm}}), "data before format at byte 12",
         0},
        {"no data", riff({{"fmt ", 16, pcm}}), "no data chunk", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = test::temp_dir() / "case.wav";
        test::write_file(path, c.file);
        WavReader reader;
        const bool ok = reader.open(path);
        EXPECT_EQ(reader.error(), c.error);
        EXPECT_EQ(ok, std::strlen(c.error) == 0);
        if (!ok) continue;
        EXPECT_EQ(reader.format().samples_per_sec, 8000);
        uint8_t out[200];
        // The second read giving 0 shows reading stops at the bytes present, even when the chunk
        // declared more.
        EXPECT_EQ(reader.read(out, sizeof out), c.data_bytes);
        EXPECT_EQ(reader.read(out, sizeof out), 0u);
    }
    WavReader missing;
    EXPECT_FALSE(missing.open(test::temp_dir() / "missing.wav"));
    EXPECT_EQ(missing.error(), "can't open file");
}

// Converting reads the file ahead in blocks: frames that straddle a block, reads of
// any size and a partial frame at the end must give what frame-by-frame reading gave.
TEST(WavFile, ConvertingTakesTheNearestEarlierFrameAcrossReadBlocks) {
    // Frame i holds i and i + 2, 16-bit stereo, mixing to i + 1; halving 44100 Hz to 22050, output
    // frame k takes source frame 2k and holds 2k + 1. 3001 frames give 1501, which is 3002 bytes.
    constexpr int kFrames = 3001;
    std::vector<uint8_t> data;
    for (int i = 0; i < kFrames; ++i)
        for (int v : {i, i + 2})  // mixed to mono: i + 1
            for (uint8_t b : le(uint32_t(v), 2)) data.push_back(b);
    data.push_back(7);  // a partial frame: never delivered
    const auto path = test::temp_dir() / "convert.wav";
    test::write_file(path, riff({{"fmt ", 16, fmt(1, 2, 44100, 16)}, {"data", uint32_t(data.size()), data}}));
    WavReader reader;
    ASSERT_TRUE(reader.open(path));
    ASSERT_TRUE(reader.convert_to(platform::WaveFormat::pcm(1, 16, 22050)));
    std::vector<uint8_t> out;
    uint8_t buffer[777];  // odd: a read may ask for a part of a frame
    for (size_t got; (got = reader.read(buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + got);
    ASSERT_EQ(out.size(), size_t(kFrames + 1) / 2 * 2);
    for (size_t k = 0; k < out.size() / 2; ++k)
        ASSERT_EQ(out[2 * k] | out[2 * k + 1] << 8, int(2 * k + 1)) << "frame " << k;
}

TEST(WavFile, WrittenFileIsReadBackBySox) {
    ASSERT_TRUE(test::has_tool("sox"));
    const auto path = test::temp_dir() / "written.wav";
    {
        // The writer ends with its block, so whatever its destruction writes is in the file before
        // soxi reads it.
        WavWriter writer;
        ASSERT_TRUE(writer.open(path, platform::WaveFormat::pcm(2, 16, 11025)));
        const std::vector<uint8_t> frames{1, 0, 2, 0, 3, 0, 4, 0};
        // Four bytes are one stereo 16-bit frame, so the two appends make the 2 samples checked
        // below.
        ASSERT_TRUE(writer.append(frames.data(), 4));
        ASSERT_TRUE(writer.append(frames.data() + 4, 4));
    }
    const test::RunResult info = test::run({"soxi", path.string()});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.out.find("Channels       : 2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : 11025"), std::string::npos);
    EXPECT_NE(info.out.find("2 samples"), std::string::npos);
}

}  // namespace
