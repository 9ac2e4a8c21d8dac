// The MPEG audio header parser over a table of headers, and the decoding
// layer's 16-bit quantiser.
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/mp3dec.h"
#include "audio/codecs/mpeg_header.h"
#include "codec_test_util.h"
#include "mp3_test_util.h"

namespace {

struct HeaderCase {
    uint8_t bytes[4];
    bool valid;
    audio::MPEGAudioHeader want;  // version, layer, channels, rate, bitrate, frame_bytes, samples
};

const HeaderCase kHeaders[] = {
    // MPEG-1 Layer III 128 kbit/s 44100 Hz joint stereo, without and with padding.
    {{0xFF, 0xFB, 0x90, 0x64}, true, {1, 3, 2, 44100, 128, 417, 1152}},
    {{0xFF, 0xFB, 0x92, 0x64}, true, {1, 3, 2, 44100, 128, 418, 1152}},
    // MPEG-2 Layer III 32 kbit/s 22050 Hz mono: 72000 * 32 / 22050.
    {{0xFF, 0xF3, 0x40, 0xC4}, true, {2, 3, 1, 22050, 32, 104, 576}},
    // MPEG-2 Layer II 64 kbit/s 24000 Hz stereo.
    {{0xFF, 0xF5, 0x84, 0x00}, true, {2, 2, 2, 24000, 64, 384, 1152}},
    // MPEG-1 Layer I 448 kbit/s 32000 Hz, padded: (448 * 12000 / 32000 + 1) * 4.
    {{0xFF, 0xFF, 0xEA, 0x00}, true, {1, 1, 2, 32000, 448, 676, 384}},
    // MPEG-1 Layer II 384 kbit/s 48000 Hz mono.
    {{0xFF, 0xFD, 0xE4, 0xC0}, true, {1, 2, 1, 48000, 384, 1152, 1152}},
    // MPEG-2.5 Layer III 8 kbit/s 8000 Hz, and Layer II 160 kbit/s 8000 Hz (longer than any window).
    {{0xFF, 0xE3, 0x18, 0x00}, true, {3, 3, 2, 8000, 8, 72, 576}},
    {{0xFF, 0xE5, 0xE8, 0x00}, true, {3, 2, 2, 8000, 160, 2880, 1152}},
    // The reserved version value 01 reads as MPEG-2.5 (11025 Hz at index 0).
    {{0xFF, 0xEB, 0x10, 0x00}, true, {3, 3, 2, 11025, 8, 52, 576}},
    // Free format (index 0), bit-rate index 15, sampling index 3, layer 00, short sync.
    {{0xFF, 0xFB, 0x00, 0x64}, false, {}},
    {{0xFF, 0xFB, 0xF0, 0x64}, false, {}},
    {{0xFF, 0xFB, 0x9C, 0x64}, false, {}},
    {{0xFF, 0xF9, 0x90, 0x64}, false, {}},
    {{0xFF, 0xDB, 0x90, 0x64}, false, {}},
    {{0x00, 0x00, 0x00, 0x00}, false, {}},
};

TEST(MPEGHeader, ParsesTheTable) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' '
                                        << int(c.bytes[2]) << ' ' << int(c.bytes[3]));
        const uint32_t h = uint32_t(c.bytes[0]) << 24 | c.bytes[1] << 16 | c.bytes[2] << 8 | c.bytes[3];
        EXPECT_EQ(audio::is_valid_mpeg_audio_header(h), c.valid);
        audio::MPEGAudioHeader got;
        ASSERT_EQ(audio::parse_mpeg_audio_header(c.bytes, got), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(got.version, c.want.version);
        EXPECT_EQ(got.layer, c.want.layer);
        EXPECT_EQ(got.channels, c.want.channels);
        EXPECT_EQ(got.rate, c.want.rate);
        EXPECT_EQ(got.bitrate, c.want.bitrate);
        EXPECT_EQ(got.frame_bytes, c.want.frame_bytes);
        EXPECT_EQ(got.samples, c.want.samples);
    }
}

// The side information of lame's frames (CRC-protected, MPEG-1 stereo and
// MPEG-2 mono): each frame's stored CRC is the one computed, and each frame's
// main data lies in the main-data space of it and the frames before it, after
// the previous frame's; a frame cut short of its side information or of
// another layer is refused.
TEST(MPEGHeader, Layer3SideInformationOfLameFrames) {
    ASSERT_TRUE(test::has_tool("lame"));
    struct Case {
        int rate, channels;
        const char* kbps;
    } cases[] = {{44100, 2, "128"}, {22050, 1, "64"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = test::lame_file("crc" + std::to_string(c.rate) + ".mp3", c.rate, c.channels, 1.0,
                                                 {"-b", c.kbps, "-p"});
        ASSERT_FALSE(path.empty());
        audio::FileReaderMP3 reader(test::u16(path));
        int64_t length = 0, data_end = 0;
        int frames = 0;
        for (const audio::MP3Data& d : test::read_frames(reader)) {
            const uint8_t* f = d.data.data();
            audio::MPEGAudioHeader h;
            audio::Layer3MainData md;
            ASSERT_TRUE(audio::parse_mpeg_audio_header(f, h));
            ASSERT_TRUE(audio::parse_layer3_main_data(f, d.frame_bytes, h, md));
            EXPECT_EQ(md.space_at, 6 + (h.version == 1 ? 32 : 9));
            EXPECT_EQ(audio::mpeg_audio_crc(f, md.space_at - 6), f[4] << 8 | f[5]);
            EXPECT_LE(md.begin, length);
            EXPECT_GE(length - md.begin, data_end);
            data_end = length - md.begin + (md.bits + 7) / 8;
            length += d.frame_bytes - md.space_at;
            EXPECT_LE(data_end, length);
            EXPECT_FALSE(audio::parse_layer3_main_data(f, md.space_at - 1, h, md));
            ++frames;
        }
        EXPECT_GT(frames, 30);
    }
    audio::MPEGAudioHeader layer2;
    const uint8_t frame[64] = {0xFF, 0xF5, 0x84, 0x00};
    ASSERT_TRUE(audio::parse_mpeg_audio_header(frame, layer2));
    audio::Layer3MainData md;
    EXPECT_FALSE(audio::parse_layer3_main_data(frame, sizeof frame, layer2, md));
}

TEST(MP3Quantise, ClipsAndRoundsQ28ToSixteenBits) {
    struct {
        int32_t sample;
        int16_t want;
    } cases[] = {
        {0x10000000, 32767},
        {-0x10000000, -32768},
        {0x18000000, 32767},
        {-0x7FFFFFFF, -32768},
        {0, 0},
        {0x2000, 1},
        {0x1FFF, 0},
        {-1, -1},
        {0x08000000, 16384},
    };
    for (const auto& c : cases) {
        int32_t error = 0;
        EXPECT_EQ(audio::mp3dec_quantise(c.sample, error), c.want) << std::hex << c.sample;
    }
}

TEST(MP3Quantise, ErrorFeedbackStaysSmallThroughClipping) {
    // A loud passage far beyond full scale, then a quiet one: the carried error
    // is what the stored sample lost to rounding, never the clipped excess.
    int32_t error = 0;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(audio::mp3dec_quantise(0x30000000, error), 32767);
    EXPECT_GE(error, 0);
    EXPECT_LT(error, 0x2000);
    EXPECT_EQ(audio::mp3dec_quantise(0, error), 0);
    // Feedback carries the fraction: a steady third of an LSB averages out to a third.
    error = 0;
    int sum = 0;
    for (int i = 0; i < 3000; ++i)
        sum += audio::mp3dec_quantise(0x2000 / 3, error);
    EXPECT_NEAR(sum, 1000, 1);
}

TEST(DecoderMP3, RefusesBlocksThatAreNotFrames) {
    // Too short for a header, an invalid header, and a valid header without
    // the frame's bytes: each gives no PCM and the next block is pulled.
    std::vector<audio::MP3Data> blocks;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    blocks.emplace_back(SharedBuffer(3, header), 417);
    const uint8_t bad[8] = {0xFF, 0xFB, 0xF0, 0x64, 0, 0, 0, 0};
    blocks.emplace_back(SharedBuffer(8, bad), 417);
    blocks.emplace_back(SharedBuffer(4, header), 417);
    test::Source<audio::MP3Data> source(blocks);
    audio::DecoderMP3 decoder;
    audio::connect<audio::MP3Data>(&source, &decoder);
    audio::PCMData out;
    decoder.get_data(out, 1152);
    EXPECT_EQ(out.data.size(), 0);
    EXPECT_EQ(source.next, blocks.size());
    audio::connect<audio::MP3Data>(&source, nullptr);
}

}  // namespace
