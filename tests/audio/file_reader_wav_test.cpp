#include "audio/codecs/file_reader_wav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/utf.h"
#include "codec_test_util.h"
#include "support/test_support.h"
#include "wav_test_util.h"

namespace {

using namespace wavtest;

// Writes a fixture and returns its path as the readers take it.
std::u16string fixture(const Bytes& bytes) {
    static int counter = 0;
    auto path = test::temp_dir() / ("reader" + std::to_string(counter++) + ".wav");
    test::write_file(path, bytes);
    return liba::from_utf8(path.string());
}

// A data chunk of n bytes counting up from 0 (mod 256), so every byte says where it came from.
Chunk ramp(int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[size_t(i)] = uint8_t(i);
    return {"data", b};
}

// 16-bit stereo at 44100 Hz: one frame is 4 bytes.
Bytes stereo16(int frames, int rate = 44100) {
    return riff({fmt(1, 2, rate, 4, 16), ramp(frames * 4)});
}

Bytes gsm_file(int blocks) {
    return riff({gsm_fmt(1, 8000, 65), fact(uint32_t(blocks) * 320), ramp(blocks * 65)});
}

int first_byte(const audio::PCMData& block) {
    return block.data.size() > 0 ? block.data.data()[0] : -1;
}

TEST(FileReaderWAVPCM, ServesRequestedFramesUntilTheEnd) {
    audio::FileReaderWAVPCM reader(fixture(stereo16(10)));
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.get_length(), 40);
    const audio::PCMFormat format(2, 16, 44100);
    const int want_frames[] = {4, 4, 2, 0};
    for (int i = 0; i < 4; ++i) {
        audio::PCMData block;
        reader.get_data(block, 4);
        EXPECT_EQ(block.get_frames(), want_frames[i]) << i;
        EXPECT_EQ(block.format, format) << i;  // also on the empty block at the end
        if (want_frames[i]) {
            EXPECT_EQ(first_byte(block), 16 * i);
        }
        EXPECT_EQ(reader.at_end(), i >= 2) << i;
    }
    EXPECT_EQ(reader.get_position(), 40);
}

// A data chunk of size 0 that a LIST chunk follows holds no audio: the
// LIST's text never plays. Before chunks or at the end of a file cut off, its
// audio runs to the end, in whole frames.
TEST(FileReaderWAVPCM, AnEmptyDataChunkBeforeChunksServesNothing) {
    const Chunk pcm16 = fmt(1, 2, 44100, 4, 16);
    struct Case {
        const char* name;
        Bytes file;
        int length;
    } cases[] = {
        {"then LIST", riff({pcm16, data(0), list(26)}), 0},
        {"then audio", riff({pcm16, data(42, 0)}), 40},
        {"at the end", riff({pcm16, data(0)}), 0},
    };
    for (const auto& c : cases) {
        audio::FileReaderWAVPCM reader(fixture(c.file));
        ASSERT_TRUE(reader.is_open()) << c.name;
        EXPECT_EQ(reader.get_length(), c.length) << c.name;
        audio::PCMData block;
        reader.get_data(block, 100);
        EXPECT_EQ(int(block.data.size()), c.length) << c.name;
        EXPECT_TRUE(reader.at_end()) << c.name;
    }
}

TEST(FileReaderWAVPCM, SeekAlignsToFramesAndStaysInsideTheData) {
    audio::FileReaderWAVPCM reader(fixture(riff({fmt(1, 2, 44100, 4, 16), ramp(40), list(12)})));
    const struct {
        int target, position;
        bool at_end;
    } cases[] = {{7, 4, false},   {0, 0, false},  {-5, 0, false},
                 {39, 36, false}, {40, 40, true}, {1000, 40, true}};
    for (const auto& c : cases) {
        reader.seek(c.target);
        EXPECT_EQ(reader.get_position(), c.position) << c.target;
        EXPECT_EQ(reader.at_end(), c.at_end) << c.target;
        audio::PCMData block;
        reader.get_data(block, 100);
        // Reading on never reaches the LIST chunk behind the data.
        EXPECT_EQ(block.data.size(), 40 - c.position) << c.target;
        if (!c.at_end) {
            EXPECT_EQ(first_byte(block), c.position);
        }
    }
}

TEST(FileReaderWAVPCM, ConvertsBetweenTimeAndPosition) {
    audio::FileReaderWAVPCM reader(fixture(stereo16(22050)));
    EXPECT_EQ(reader.time_to_position(0.25), 11025 * 4);
    EXPECT_EQ(reader.time_to_position(0.10001), 4410 * 4);  // whole frames
    EXPECT_DOUBLE_EQ(reader.position_to_time(22050 * 4), 0.5);
    EXPECT_DOUBLE_EQ(reader.get_duration(), 0.5);
    reader.seek_time(0.25);
    EXPECT_DOUBLE_EQ(reader.get_time(), 0.25);
    EXPECT_EQ(reader.get_bitrate(), 44100 * 4 * 8);
    // Wild times saturate instead of overflowing.
    EXPECT_EQ(reader.time_to_position(1e12), INT_MAX);
    EXPECT_EQ(reader.time_to_position(std::nan("")), 0);

    audio::FileReaderWAVPCM silent_rate(fixture(riff({fmt(1, 1, 0, 2, 16), ramp(20)})));
    EXPECT_TRUE(silent_rate.is_open());
    EXPECT_EQ(silent_rate.position_to_time(10), 0.0);
    EXPECT_EQ(silent_rate.get_duration(), 0.0);
}

TEST(FileReaderWAVPCM, PumpsFramesInChunksOf5000) {
    audio::FileReaderWAVPCM reader(fixture(riff({fmt(1, 1, 8000, 1, 8), ramp(12000)})));
    test::Sink<audio::PCMData> sink;
    audio::connect(&reader, &sink);
    EXPECT_TRUE(reader.pump(11000));
    EXPECT_FALSE(reader.pump(1001));  // 1000 frames were left
    std::vector<int> sizes;
    for (const auto& b : sink.values)
        sizes.push_back(b.get_frames());
    EXPECT_EQ(sizes, (std::vector<int>{5000, 5000, 1000, 1000}));
    reader.seek(0);
    EXPECT_TRUE(reader.pump_time(0.5));
    EXPECT_EQ(reader.get_position(), 4000);
    audio::connect(&reader, nullptr);
}

TEST(FileReaderWAV, RefusedFilesStayClosedAndServeNothing) {
    const auto adpcm = riff({adpcm_fmt(1, 256), fact(500), ramp(256)});
    const struct {
        const char* name;
        std::u16string path;
    } cases[] = {
        {"missing", liba::from_utf8((test::temp_dir() / "no such.wav").string())},
        {"text", fixture(Bytes{'h', 'e', 'l', 'l', 'o', '\n'})},
        {"empty", fixture(Bytes{})},
        {"ADPCM", fixture(adpcm)},
    };
    for (const auto& c : cases) {
        audio::FileReaderWAVPCM reader(c.path);
        EXPECT_FALSE(reader.is_open()) << c.name;
        EXPECT_TRUE(reader.at_end()) << c.name;
        audio::PCMData block;
        reader.get_data(block, 100);
        EXPECT_EQ(block.data.size(), 0) << c.name;
        EXPECT_EQ(block.format, audio::PCMFormat()) << c.name;
        EXPECT_FALSE(reader.pump(100)) << c.name;
        reader.seek(10);  // does nothing, and does not crash
    }
    // The block readers refuse what is not theirs.
    audio::FileReaderWAVGSM gsm(fixture(adpcm));
    audio::FileReaderWAVADPCM pcm_as_adpcm(fixture(stereo16(10)));
    for (audio::FileReader* r :
         {static_cast<audio::FileReader*>(&gsm), static_cast<audio::FileReader*>(&pcm_as_adpcm)}) {
        EXPECT_FALSE(r->is_open());
        EXPECT_TRUE(r->at_end());
        EXPECT_FALSE(r->pump(1));
    }
    audio::GSMData block;
    gsm.get_data(block, 5);
    EXPECT_EQ(block.data.size(), 0);
}

TEST(FileReaderWAVADPCM, LengthCountsTheBlocksOfTheFactThatTheDataHolds) {
    const struct {
        uint32_t fact_samples;
        int data_blocks;
        int length;
    } cases[] = {
        {1000, 3, 2},  // the fact chunk rules over a longer data chunk
        {1200, 3, 3},  // a partly filled last block is played
        {1000, 1, 1},  // a fact that lies does not reach past the data
        {0, 3, 3},     // a fact left at 0 counts the data's blocks
    };
    for (const auto& c : cases) {
        // 256-byte mono blocks hold 500 samples.
        audio::FileReaderWAVADPCM reader(
            fixture(riff({adpcm_fmt(1, 256), fact(c.fact_samples), ramp(256 * c.data_blocks), list(300)})));
        ASSERT_TRUE(reader.is_open());
        EXPECT_EQ(reader.get_length(), c.length) << c.fact_samples << " " << c.data_blocks;
        audio::ADPCMData all;
        reader.get_data(all, 100);
        EXPECT_EQ(all.data.size(), 256 * c.length);
        EXPECT_TRUE(reader.at_end());
    }
}

// A fact chunk that is missing (a crash wrote audio over it) or cut off by the
// end of the file gives way to the data's length; one after the data counts.
TEST(FileReaderWAVBlocks, AFactChunkMissingOrCutOffIsWorkedOutFromTheData) {
    auto cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const struct {
        const char* what;
        bool gsm;
        Bytes file;
        uint32_t fact;
        int length;
    } cases[] = {
        // 256-byte mono ADPCM blocks hold 500 samples; a partial block of 100
        // bytes holds 2 + 2 * 93.
        {"ADPCM, fact after the data", false, riff({adpcm_fmt(1, 256), ramp(768), fact(1200)}), 1200, 3},
        {"ADPCM without fact", false, riff({adpcm_fmt(1, 256), ramp(868)}), 1688, 3},
        {"ADPCM, fact cut off", false, cut(riff({adpcm_fmt(1, 256), ramp(768), fact(1200)}), 2), 1500, 3},
        {"GSM, fact after the data", true, riff({gsm_fmt(1, 8000, 65), ramp(260), fact(1000)}), 1000, 4},
        {"GSM without fact", true, riff({gsm_fmt(1, 8000, 65), ramp(290)}), 1280, 4},
        {"GSM without fact, data past the end", true, cut(riff({gsm_fmt(1, 8000, 65), ramp(650)}), 400), 960, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<audio::FileReaderWAV> reader;
        if (c.gsm)
            reader = std::make_unique<audio::FileReaderWAVGSM>(fixture(c.file));
        else
            reader = std::make_unique<audio::FileReaderWAVADPCM>(fixture(c.file));
        ASSERT_TRUE(reader->is_open());
        const audio::WAVInfo& info = reader->get_wav_info();
        EXPECT_EQ(c.gsm ? static_cast<const audio::WAVInfoGSM&>(info).fact_samples
                        : static_cast<const audio::WAVInfoADPCM&>(info).fact_samples,
                  c.fact);
        EXPECT_EQ(reader->get_length(), c.length);
    }
}

TEST(FileReaderWAVADPCM, ServesWholeBlocksWithTheirFormatAndSeeksByBlock) {
    audio::FileReaderWAVADPCM reader(fixture(riff({adpcm_fmt(1, 256), fact(2000), ramp(1024)})));
    EXPECT_EQ(reader.get_bits(), 16);
    EXPECT_EQ(reader.get_length(), 4);
    EXPECT_DOUBLE_EQ(reader.position_to_time(4), 2000.0 / 8000);
    EXPECT_EQ(reader.time_to_position(0.2), 3);  // 1600 samples: 3 whole blocks
    audio::ADPCMData block;
    reader.get_data(block, 3);
    EXPECT_EQ(block.data.size(), 768);
    EXPECT_EQ(block.block_align, 256);
    EXPECT_EQ(block.format, audio::PCMFormat(1, 4, 8000));
    EXPECT_EQ(reader.get_position(), 3);
    const struct { int target, position; } seeks[] = {{1, 1}, {-3, 0}, {9, 4}, {2, 2}};
    for (const auto& s : seeks) {
        reader.seek(s.target);
        EXPECT_EQ(reader.get_position(), s.position) << s.target;
        reader.get_data(block, 1);
        EXPECT_EQ(block.data.size(), s.position < 4 ? 256 : 0) << s.target;
        if (s.position < 4) {
            EXPECT_EQ(block.data.data()[0], 0);  // block starts are 256-aligned
        }
    }
}

TEST(FileReaderWAVGSM, PumpsTenBlocksAtATime) {
    audio::FileReaderWAVGSM reader(fixture(gsm_file(15)));
    ASSERT_TRUE(reader.is_open());
    test::Sink<audio::GSMData> sink;
    audio::connect(&reader, &sink);
    EXPECT_TRUE(reader.pump(12));
    EXPECT_FALSE(reader.pump(5));  // 3 were left
    std::vector<int> sizes;
    for (const auto& b : sink.values)
        sizes.push_back(b.data.size() / 65);
    EXPECT_EQ(sizes, (std::vector<int>{10, 2, 3}));
    EXPECT_TRUE(reader.at_end());
    reader.seek(0);
    EXPECT_TRUE(reader.pump_time(0.2));  // 1600 samples: 5 blocks
    EXPECT_EQ(reader.get_position(), 5);
    audio::connect(&reader, nullptr);
}

// The player's thread pulls while the user-interface thread seeks: every
// block still starts on a frame and holds consecutive data.
TEST(FileReaderConcurrency, SeekingWhilePulling) {
    Bytes body;
    for (int i = 0; i < 4000; ++i)
        put16(body, uint32_t(i));
    audio::FileReaderWAVPCM reader(fixture(riff({fmt(1, 1, 8000, 2, 16), {"data", body}})));
    std::atomic<bool> done{false};
    std::thread puller([&] {
        for (int n = 0; n < 400; ++n) {
            audio::PCMData block;
            reader.get_data(block, 37);
            const uint8_t* p = block.data.data();
            for (int i = 1; i < block.get_frames(); ++i) {
                ASSERT_EQ(p[2 * i] | p[2 * i + 1] << 8, (p[2 * i - 2] | p[2 * i - 1] << 8) + 1);
            }
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        reader.seek((i * 1234) % 8000);
        EXPECT_EQ(reader.get_position() % 2, 0);
    }
    puller.join();
}

}  // namespace
