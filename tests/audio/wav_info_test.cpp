/*
 * Builds RIFF/WAVE files by hand and checks how the PCM, ADPCM and GSM header readers take them:
 * whether each is accepted, and where the data chunk starts and how long it is. `read` writes each
 * byte image to its own temp file and runs `read_header` through the `WAVInfo` base reference, so
 * the table test can hold all three kinds in one list. The second test checks the codec fields and
 * how a zero fact count is settled from the audio. The third checks the fixed header sizes the
 * writers produce and that a written GSM header reads back.
 */
#include "audio/codecs/wav_info.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "base/utf.h"
#include "support/test_support.h"
#include "wav_test_util.h"

namespace {

using namespace wavtest;

// Copies, then shrinks to n bytes to cut a file mid-header or mid-chunk; n must not exceed the
// size, or resize would pad with zeros instead of cutting.
Bytes first_bytes(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

enum Kind { PCM, ADPCM, GSM };

// A want of {false} leaves offset and size at 0, which is harmless because they are compared only
// when both sides succeeded.
struct Result {
    bool ok;
    uint32_t data_offset = 0;
    uint32_t data_size = 0;
};

Result read(Kind kind, const Bytes& bytes) {
    // The counter is static, so every call in the process writes a fresh file name and no case can
    // read a file left by an earlier one.
    static int counter = 0;
    auto path = test::temp_dir() / ("header" + std::to_string(counter++) + ".wav");
    test::write_file(path, bytes);
    os::File file(liba::from_utf8(path.string()), os::File::MODE_READ);
    audio::WAVInfoPCM pcm;
    audio::WAVInfoADPCM adpcm;
    audio::WAVInfoGSM gsm;
    // All three readers are built but only the one chosen by kind is used, so one call site serves
    // every case.
    audio::WAVInfo& info = kind == PCM     ? static_cast<audio::WAVInfo&>(pcm)
                           : kind == ADPCM ? static_cast<audio::WAVInfo&>(adpcm)
                                           : static_cast<audio::WAVInfo&>(gsm);
    bool ok = info.read_header(file);
    // The readers' contract checked on every case: success exactly when no error text was set.
    EXPECT_EQ(ok, info.error().empty()) << liba::to_utf8(info.error());
    return {ok, info.data_offset, info.data_size};
}

TEST(WAVInfo, AcceptsOrRefusesHandMadeHeaders) {
    // Offset worked for this format: 12 bytes of RIFF header + 8 + 16 for fmt + 8 for the data
    // header = 44; a LIST of 10 adds 18 (62), and one of 9 adds 17 plus its pad byte (62).
    const Chunk pcm16 = fmt(1, 2, 44100, 4, 16);
    // Its fmt body is 16 + 34 extra bytes = 50, so data starts at 12 + 58 + 8 = 78, or 90 when a
    // 12-byte fact chunk comes first.
    const Chunk mono_adpcm = adpcm_fmt(1, 256);
    // The fmt body is 16 + 4 = 20, so with fact before data the audio starts at 12 + 28 + 12 + 8 =
    // 60.
    const Chunk good_gsm = gsm_fmt(1, 8000, 65);
    struct Case {
        const char* name;
        Kind kind;
        Bytes file;
        // Where the size field is 0 or too large, the expected size is what is on disk cut to
        // whole frames or blocks: 42 bytes of 4-byte frames give 40, 30 bytes after the data
        // header give 28, 14 give 12, and 150 GSM bytes give two 65-byte blocks, 130.
        Result want;
    } cases[] = {
        {"plain PCM", PCM, riff({pcm16, data(40)}), {true, 44, 40}},
        {"LIST between fmt and data", PCM, riff({pcm16, list(10), data(40)}), {true, 62, 40}},
        {"odd LIST with its pad byte", PCM, riff({pcm16, list(9), data(40)}), {true, 61 + 1, 40}},
        {"LIST before fmt", PCM, riff({list(10), pcm16, data(40)}), {false}},
        {"fmt of 18 bytes", PCM, riff({fmt(1, 1, 8000, 2, 16, {0, 0}), data(40)}), {true, 46, 40}},
        {"float samples", PCM, riff({fmt(3, 1, 8000, 4, 32), data(40)}), {false}},
        {"24-bit PCM", PCM, riff({fmt(1, 1, 8000, 3, 24), data(30)}), {false}},
        {"no channels", PCM, riff({fmt(1, 0, 8000, 0, 16), data(30)}), {false}},
        {"frame size that lies", PCM, riff({fmt(1, 2, 8000, 2, 16), data(30)}), {false}},
        {"fmt shorter than 16", PCM, riff({{"fmt ", Bytes(14, 1)}, data(30)}), {false}},
        {"fmt running past the end", PCM, riff({{"fmt ", Bytes(16, 1), 4000}}), {false}},
        {"no data chunk", PCM, riff({pcm16, list(10)}), {false}},
        {"not RIFF", PCM, Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, {false}},
        {"cut inside the header", PCM, first_bytes(riff({pcm16, data(0)}), 30), {false}},
        {"empty file", PCM, Bytes{}, {false}},
        // A chunk that claims nearly 4 GiB ends the walk instead of wrapping round.
        {"huge LIST before data", PCM, riff({pcm16, list(10, 0xFFFFFFF8), data(40)}), {false}},
        // Recordings cut off before their header was rewritten keep their audio.
        {"data size 0", PCM, riff({pcm16, data(42, 0)}), {true, 44, 40}},
        {"data size past the end", PCM, riff({pcm16, data(40, 0xFFFFFFF8)}), {true, 44, 40}},
        // A size of 0 that chunks follow is an empty data chunk; audio whose
        // first bytes read as a chunk is still audio.
        {"data size 0, then LIST", PCM, riff({pcm16, data(0), list(26)}), {true, 44, 0}},
        {"data size 0, then LIST and fact", PCM, riff({pcm16, data(0), list(9), fact(7)}), {true, 44, 0}},
        {"data size 0, then an odd LIST without its pad", PCM,
         first_bytes(riff({pcm16, data(0), list(9)}), 44 + 8 + 9), {true, 44, 0}},
        {"data size 0, then audio that starts like a chunk", PCM,
         riff({pcm16, {"data", Bytes{'J', 'U', 'N', 'K', 4, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 0}}), {true, 44, 12}},
        {"data size 0, then a LIST cut off", PCM, first_bytes(riff({pcm16, data(0), list(26)}), 44 + 30),
         {true, 44, 28}},
        {"ADPCM, fact before data", ADPCM, riff({mono_adpcm, fact(500), data(256)}), {true, 90, 256}},
        {"ADPCM, fact after data", ADPCM, riff({mono_adpcm, data(256), fact(500)}), {true, 78, 256}},
        {"ADPCM without fact", ADPCM, riff({mono_adpcm, data(256)}), {true, 78, 256}},
        {"ADPCM of 3 bits", ADPCM, riff({adpcm_fmt(1, 256, 3), fact(500), data(256)}), {false}},
        {"ADPCM of 3 channels", ADPCM, riff({adpcm_fmt(3, 768), fact(500), data(768)}), {false}},
        {"ADPCM with 6 pairs", ADPCM, riff({adpcm_fmt(1, 256, 4, 6), fact(500), data(256)}), {false}},
        {"ADPCM with 8 pairs", ADPCM, riff({adpcm_fmt(1, 256, 4, 8), fact(500), data(256)}), {false}},
        {"ADPCM block align 6", ADPCM, riff({adpcm_fmt(1, 6), fact(500), data(256)}), {false}},
        {"stereo ADPCM block align 13", ADPCM, riff({adpcm_fmt(2, 13), fact(500), data(256)}), {false}},
        {"ADPCM read as PCM", PCM, riff({mono_adpcm, fact(500), data(256)}), {false}},
        {"GSM", GSM, riff({good_gsm, fact(320), data(65)}), {true, 60, 65}},
        {"GSM at 11025 Hz", GSM, riff({gsm_fmt(1, 11025, 65), fact(320), data(65)}), {false}},
        {"GSM in stereo", GSM, riff({gsm_fmt(2, 8000, 65), fact(320), data(65)}), {false}},
        {"GSM block align 64", GSM, riff({gsm_fmt(1, 8000, 64), fact(320), data(65)}), {false}},
        {"GSM data size 0", GSM, riff({good_gsm, fact(0), data(150, 0)}), {true, 60, 130}},
        {"GSM data size 0, then LIST", GSM, riff({good_gsm, fact(0), data(0), list(150)}), {true, 60, 0}},
    };
    for (const auto& c : cases) {
        Result r = read(c.kind, c.file);
        EXPECT_EQ(r.ok, c.want.ok) << c.name;
        // Offsets are only meaningful for accepted files; a wrong ok is already reported on the
        // line above.
        if (r.ok && c.want.ok) {
            EXPECT_EQ(r.data_offset, c.want.data_offset) << c.name;
            EXPECT_EQ(r.data_size, c.want.data_size) << c.name;
        }
    }
}

TEST(WAVInfo, ReadsTheCodecFieldsAndSettlesAMissingSampleCount) {
    auto path = test::temp_dir() / "fields.wav";
    // Two channels and a 512-byte block give (512 - 14) * 2 / 2 + 2 = 500 samples per block; the
    // body of 1636 bytes with a size field of 0 holds 3 whole blocks.
    test::write_file(path, riff({adpcm_fmt(2, 512), fact(0), data(512 * 3 + 100, 0)}));
    os::File file(liba::from_utf8(path.string()), os::File::MODE_READ);
    audio::WAVInfoADPCM info;
    ASSERT_TRUE(info.read_header(file));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bits, 4);
    EXPECT_EQ(info.rate, 8000);
    EXPECT_EQ(info.block_align, 512);
    EXPECT_EQ(info.samples_per_block, 500);
    ASSERT_EQ(info.coefficient_count, 7);
    // Stored as the 16-bit pattern of -256 and expected back as a signed value.
    EXPECT_EQ(info.coefficients[1].coef2, -256);
    EXPECT_EQ(info.data_size, 512u * 3);  // whole blocks up to the end of the file
    // The fact chunk said 0, so the count is settled from the audio: 3 blocks * 500 = 1500.
    EXPECT_EQ(info.fact_samples, 1500u);
}

TEST(WAVInfo, WritesTheFixedLayouts) {
    audio::WAVInfoPCM pcm;
    pcm.fmt_size = 16;
    audio::WAVInfoADPCM adpcm;
    adpcm.fmt_size = 50;
    adpcm.coefficient_count = 7;
    adpcm.coefficients.assign(7, {1, -1});
    audio::WAVInfoGSM gsm;
    gsm.fmt_size = 20;
    // Expected sizes: 12 + 8 + 16 + 8 = 44 for PCM, which has no fact chunk; 12 + 8 + 50 + 12 + 8
    // = 90 for ADPCM; 12 + 8 + 20 + 12 + 8 = 60 for GSM.
    EXPECT_EQ(pcm.header_bytes().size(), 44u);
    EXPECT_EQ(adpcm.header_bytes().size(), 90u);
    EXPECT_EQ(gsm.header_bytes().size(), 60u);

    // What is written reads back.
    gsm.format_tag = 49;
    gsm.channels = 1;
    gsm.rate = 8000;
    gsm.block_align = 65;
    gsm.samples_per_block = 320;
    // Two 65-byte blocks of 320 samples each: 640 samples in 130 bytes.
    gsm.fact_samples = 640;
    gsm.data_size = 130;
    gsm.data_offset = 60;
    auto path = test::temp_dir() / "written.wav";
    {
        // The writing handle lives in the inner scope, so it is gone before the same path is
        // opened again for reading.
        os::File file(liba::from_utf8(path.string()), os::File::MODE_WRITE);
        ASSERT_TRUE(gsm.write_header(file));
        Bytes audio(130, 7);
        // The 130 audio bytes make the file as long as the header claims, so the read-back sees
        // the full data chunk.
        ASSERT_EQ(file.write(audio.data(), 130), 130);
    }
    os::File file(liba::from_utf8(path.string()), os::File::MODE_READ);
    audio::WAVInfoGSM back;
    ASSERT_TRUE(back.read_header(file)) << liba::to_utf8(back.error());
    EXPECT_EQ(back.fact_samples, 640u);
    EXPECT_EQ(back.data_offset, 60u);
    EXPECT_EQ(back.data_size, 130u);

    // The folder does not exist, so the open fails and write_header must report false.
    os::File failed(u"/no/such/folder/x.wav", os::File::MODE_WRITE);
    EXPECT_FALSE(gsm.write_header(failed));
}

}  // namespace
