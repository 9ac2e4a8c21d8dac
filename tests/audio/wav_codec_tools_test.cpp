// sox and ffmpeg judge the codecs: our decoding of their files, their decoding
// of ours, and our GSM bytes against theirs for the same input.
#include <gtest/gtest.h>

#include <string>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/encoder_gsm.h"
#include "audio/codecs/wav_info.h"
#include "base/file.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "sox_test_util.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes 16-bit samples as a raw file for the tools to read.
std::string raw_file(const std::string& name, const std::vector<int16_t>& samples) {
    std::string path = test::temp_path(name);
    test::write_file(path, test::le_bytes(samples));
    return path;
}

// The audio data of a WAV file, found by our own header reader.
template <class Info>
Bytes data_chunk(const std::string& path, Info& info) {
    os::File file(liba::from_utf8(path), os::File::MODE_READ);
    EXPECT_TRUE(info.read_header(file)) << path << ": " << liba::to_utf8(info.error());
    Bytes bytes(info.data_size);
    EXPECT_TRUE(file.seek(info.data_offset));
    EXPECT_EQ(file.read(bytes.data(), int(bytes.size())), int(bytes.size()));
    return bytes;
}

// Pushes one value through a decoder stage and returns the PCM bytes.
template <class Decoder, class T>
Bytes decode(const T& value) {
    Decoder decoder;
    test::Sink<audio::PCMData> sink;
    audio::connect<audio::PCMData>(&decoder, &sink);
    decoder.on_data(value);
    audio::connect<audio::PCMData>(&decoder, nullptr);
    return test::concat(sink.values);
}

TEST(WavCodecTools, OurADPCMDecodingEqualsSoxOnSoxAndFfmpegFiles) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    struct Case {
        int rate, channels;
        std::string maker;
    } cases[] = {{8000, 1, "sox"}, {22050, 2, "sox"}, {8000, 1, "ffmpeg"}, {44100, 2, "ffmpeg"}};
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "adpcm" + std::to_string(n++);
        std::string raw = raw_file(name + ".raw", test::signal(c.rate / 3 + 17, c.channels, c.rate, 14000));
        std::string wav = test::temp_path(name + ".wav");
        std::string rate = std::to_string(c.rate), ch = std::to_string(c.channels);
        auto r = c.maker == "sox" ? test::run({"sox", "-t", "raw", "-r", rate, "-c", ch, "-b", "16", "-e",
                                               "signed", raw, "-e", "ms-adpcm", wav})
                                  : test::run({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", rate,
                                               "-ac", ch, "-i", raw, "-c:a", "adpcm_ms", wav});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        audio::WAVInfoADPCM info;
        Bytes data = data_chunk(wav, info);
        ASSERT_GT(data.size(), 0u);
        audio::ADPCMData blocks(SharedBuffer(int(data.size()), data.data()),
                                audio::PCMFormat(info.channels, 4, info.rate), info.block_align);
        Bytes ours = decode<audio::DecoderADPCM>(blocks);
        Bytes theirs = test::sox_decode(wav);
        ASSERT_EQ(ours.size(), theirs.size()) << c.maker << " " << c.rate;
        EXPECT_TRUE(ours == theirs) << c.maker << " " << c.rate;
    }
}

TEST(WavCodecTools, OurGSMBytesEqualSoxAndFfmpegAndDecodeAsSoxDoes) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    auto samples = test::signal(320 * 26, 1, 8000, 12000);
    std::string raw = raw_file("gsm.raw", samples);

    audio::EncoderGSM encoder;
    test::Sink<audio::GSMData> sink;
    audio::connect<audio::GSMData>(&encoder, &sink);
    encoder.on_data(test::pcm16(samples, 1, 8000));
    audio::connect<audio::GSMData>(&encoder, nullptr);
    Bytes ours = test::concat(sink.values);
    ASSERT_EQ(ours.size(), 26u * 65);

    std::string by_sox = test::temp_path("gsm_sox.wav"), by_ffmpeg = test::temp_path("gsm_ffmpeg.wav");
    auto r = test::run({"sox", "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", raw, "-e",
                        "gsm-full-rate", by_sox});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::run({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", raw, "-c:a",
                   "libgsm_ms", by_ffmpeg});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const auto& wav : {by_sox, by_ffmpeg}) {
        audio::WAVInfoGSM info;
        EXPECT_TRUE(data_chunk(wav, info) == ours) << wav;
    }

    Bytes decoded = decode<audio::DecoderGSM>(audio::GSMData(SharedBuffer(int(ours.size()), ours.data())));
    EXPECT_TRUE(decoded == test::sox_decode(by_sox));
}

}  // namespace
