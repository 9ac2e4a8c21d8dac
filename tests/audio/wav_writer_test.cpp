#include "audio/codecs/file_writer_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/chain_factory.h"
#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/encoder_adpcm.h"
#include "audio/codecs/encoder_gsm.h"
#include "audio/play_chain.h"
#include "audio/record_chain.h"
#include "base/file.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "support/test_support.h"
#include "wav_test_util.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;
using Bytes = std::vector<uint8_t>;

// Which writer a case goes to.
enum Kind { PCM, ADPCM, GSM };

std::string fresh_path(const std::string& name) {
    static int counter = 0;
    return (test::temp_dir() / (std::to_string(counter++) + name)).string();
}

uint32_t u32_at(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
uint32_t u16_at(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8;
}

// Records the samples through an encoder stage into a writer, in pieces.
template <class Encoder, class Writer, class T>
void record(Encoder& encoder, Writer& writer, const std::vector<int16_t>& samples, int channels, int rate) {
    audio::connect<T>(&encoder, &writer);
    const size_t piece = size_t(777) * channels;
    for (size_t at = 0; at < samples.size(); at += piece) {
        std::vector<int16_t> part(samples.begin() + at,
                                  samples.begin() + std::min(samples.size(), at + piece));
        encoder.on_data(test::pcm16(part, channels, rate));
    }
    audio::connect<T>(&encoder, nullptr);
}

void expect_tools_read(const std::string& path, const std::string& encoding, int rate, int channels) {
    auto info = test::run({"sox", "--i", path});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find(encoding), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Sample Rate    : " + std::to_string(rate)), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Channels       : " + std::to_string(channels)), std::string::npos) << info.out;
    auto probe = test::run({"ffprobe", "-v", "error", "-show_streams", path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_NE(probe.out.find("sample_rate=" + std::to_string(rate)), std::string::npos) << probe.out;
}

Bytes sox_decode(const std::string& path) {
    std::string out = path + ".raw";
    auto r = test::run({"sox", path, "-t", "raw", "-e", "signed", "-b", "16", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return test::read_file(out);
}

TEST(FileWriterWAV, PCMRecordingIsReadBySoxAndFfprobe) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    auto samples = test::signal(3000, 2, 44100);
    std::string path = fresh_path("pcm.wav");
    {
        audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
        EXPECT_EQ(writer.get_bitrate(), 0);
        writer.on_data(test::pcm16(samples, 2, 44100));
        // A block of another rate is not written and does not stop the recording.
        writer.on_data(test::pcm16(samples, 2, 22050));
        EXPECT_TRUE(writer.is_ok());
        EXPECT_EQ(writer.get_length(), 12000);
        EXPECT_EQ(writer.get_bitrate(), 4 * 44100 * 8);
        EXPECT_TRUE(writer.close());
        writer.on_data(test::pcm16(samples, 2, 44100));  // too late: the file stays as closed
    }
    Bytes file = test::read_file(path);
    ASSERT_EQ(file.size(), 44u + 12000);
    EXPECT_EQ(u32_at(file, 4), 12000u + 36);
    EXPECT_EQ(u16_at(file, 32), 4u);
    EXPECT_EQ(u32_at(file, 28), 4u * 44100);
    EXPECT_EQ(u32_at(file, 40), 12000u);
    expect_tools_read(path, "Signed Integer PCM", 44100, 2);
    EXPECT_TRUE(sox_decode(path) == test::le_bytes(samples));
}

TEST(FileWriterWAV, ADPCMRecordingDecodesInSoxAsInOurDecoder) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    struct Case {
        int rate, channels, align, samples_per_block, avg;
    } cases[] = {{8000, 1, 256, 500, 4096}, {44100, 2, 2048, 2036, 44359}};
    for (const auto& c : cases) {
        auto samples = test::signal(3 * c.samples_per_block + 5, c.channels, c.rate, 15000);
        std::string path = fresh_path("adpcm.wav");
        audio::EncoderADPCM encoder;
        {
            audio::FileWriterWAVADPCM writer(liba::from_utf8(path), false);
            record<audio::EncoderADPCM, audio::FileWriterWAVADPCM, audio::ADPCMData>(encoder, writer, samples,
                                                                                     c.channels, c.rate);
            EXPECT_EQ(writer.get_length(), 3);
        }
        EXPECT_EQ(encoder.get_bitrate(), c.avg * 8);
        Bytes file = test::read_file(path);
        const uint32_t data = 3u * c.align;
        ASSERT_EQ(file.size(), 90u + data);
        EXPECT_EQ(u32_at(file, 4), 82u + data);
        EXPECT_EQ(u32_at(file, 28), uint32_t(c.avg));
        EXPECT_EQ(u16_at(file, 32), uint32_t(c.align));
        EXPECT_EQ(u16_at(file, 38), uint32_t(c.samples_per_block));
        EXPECT_EQ(u32_at(file, 78), 3u * c.samples_per_block);  // fact
        EXPECT_EQ(u32_at(file, 86), data);
        expect_tools_read(path, "MS ADPCM", c.rate, c.channels);

        Bytes body(file.begin() + 90, file.end());
        audio::DecoderADPCM decoder;
        test::Sink<PCMData> sink;
        audio::connect<PCMData>(&decoder, &sink);
        decoder.on_data(audio::ADPCMData(SharedBuffer(int(body.size()), body.data()),
                                         PCMFormat(c.channels, 4, c.rate), c.align));
        audio::connect<PCMData>(&decoder, nullptr);
        EXPECT_TRUE(test::concat(sink.values) == sox_decode(path)) << c.rate;
    }
}

TEST(FileWriterWAV, GSMRecordingDecodesInSoxAsInOurDecoder) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffprobe"));
    auto samples = test::signal(320 * 7 + 100, 1, 8000, 12000);
    std::string path = fresh_path("gsm.wav");
    audio::EncoderGSM encoder;
    {
        audio::FileWriterWAVGSM writer(liba::from_utf8(path), false);
        record<audio::EncoderGSM, audio::FileWriterWAVGSM, audio::GSMData>(encoder, writer, samples, 1, 8000);
        EXPECT_EQ(writer.get_length(), 7);
    }
    Bytes file = test::read_file(path);
    ASSERT_EQ(file.size(), 60u + 7 * 65);
    EXPECT_EQ(u32_at(file, 56), 7u * 65);
    EXPECT_EQ(u32_at(file, 48), 7u * 320);
    EXPECT_EQ(u32_at(file, 4), 52u + 7 * 65);
    expect_tools_read(path, "GSM", 8000, 1);

    audio::DecoderGSM decoder;
    test::Sink<PCMData> sink;
    audio::connect<PCMData>(&decoder, &sink);
    decoder.on_data(audio::GSMData(SharedBuffer(7 * 65, file.data() + 60)));
    audio::connect<PCMData>(&decoder, nullptr);
    EXPECT_TRUE(test::concat(sink.values) == sox_decode(path));
}

TEST(FileWriterWAV, NoBlockNoFile) {
    std::string path = fresh_path("none.wav");
    {
        audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
        // A format the writer cannot describe makes no file either.
        writer.on_data(PCMData(SharedBuffer(12), PCMFormat(3, 16, 8000)));
        EXPECT_TRUE(writer.is_ok());
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    audio::FileWriterWAVPCM nowhere(u"/no/such/folder/x.wav", false);
    nowhere.on_data(test::pcm16({1, 2}, 1, 8000));
    EXPECT_FALSE(nowhere.is_ok());
    EXPECT_FALSE(nowhere.get_error().empty());
    EXPECT_FALSE(nowhere.close());
}

// While it records, the header on disk is brought up to date about once per second
// of audio, and counts only audio already in the file: a crash leaves all but about
// the last second for the tools that trust the header.
TEST(FileWriterWAV, TheHeaderOnDiskFollowsTheAudioAboutEverySecond) {
    const std::string path = fresh_path("synced.wav");
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
    constexpr uint32_t kSecond = 16000;  // 8000 Hz mono, 16 bits
    uint32_t written = 0;
    for (int i = 0; i < 45; ++i) {  // blocks of a tenth of a second
        writer.on_data(test::pcm16(std::vector<int16_t>(800, int16_t(i)), 1, 8000));
        written += kSecond / 10;
        const Bytes file = test::read_file(path);
        const uint32_t counted = u32_at(file, 40);
        SCOPED_TRACE(i);
        EXPECT_LE(44 + counted, file.size());
        EXPECT_LT(written - counted, kSecond);
    }
    EXPECT_TRUE(writer.close());
}

// Writes a PCM file of `frames` 16-bit mono frames at 8000 Hz with our writer.
std::string pcm_file(int frames, int first_sample) {
    std::string path = fresh_path("old.wav");
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[i] = int16_t(first_sample + i);
    writer.on_data(test::pcm16(s, 1, 8000));
    EXPECT_TRUE(writer.close());
    return path;
}

TEST(FileWriterWAV, AppendsUnderOneHeaderAndSurvivesACrash) {
    ASSERT_TRUE(test::has_tool("sox"));
    std::string path = pcm_file(1000, 0);
    const Bytes list = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'h', 'i'};
    {
        // A trailing chunk after the audio stays after the new audio.
        Bytes file = test::read_file(path);
        file.insert(file.end(), list.begin(), list.end());
        test::write_file(path, file);
    }
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), true);
    EXPECT_TRUE(writer.is_ok()) << liba::to_utf8(writer.get_error());
    EXPECT_EQ(writer.get_length(), 2000);
    std::vector<int16_t> more(500);
    for (int i = 0; i < 500; ++i)
        more[i] = int16_t(1000 + i);
    writer.on_data(test::pcm16(more, 1, 8000));
    EXPECT_EQ(writer.get_length(), 3000);

    // Until the first update the header counts the old audio alone: a crash now
    // leaves it whole for every tool.
    {
        os::File file(liba::from_utf8(path), os::File::MODE_READ);
        audio::WAVInfoPCM info;
        ASSERT_TRUE(info.read_header(file));
        EXPECT_EQ(info.data_size, 2000u);
        EXPECT_EQ(sox_decode(path).size(), 2000u);
    }
    EXPECT_TRUE(writer.close());
    Bytes file = test::read_file(path);
    ASSERT_EQ(file.size(), 44u + 3000 + list.size());
    EXPECT_EQ(u32_at(file, 40), 3000u);
    EXPECT_EQ(u32_at(file, 4), 3036u + list.size());
    EXPECT_TRUE(Bytes(file.end() - long(list.size()), file.end()) == list);
    Bytes decoded = sox_decode(path);
    ASSERT_EQ(decoded.size(), 3000u);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(int16_t(decoded[2 * i] | decoded[2 * i + 1] << 8), i);
}

// Files laid out by other programs: a LIST chunk before the audio (as ffmpeg
// writes it), an avg_bytes_per_sec of their own. The append keeps their chunks
// and sets only the sizes, and the tools decode the old audio and then the new.
TEST(FileWriterWAV, AppendsToFilesOtherProgramsLaidOut) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    const std::string raw = fresh_path("old.raw");
    test::write_file(raw, test::le_bytes(test::signal(3000, 1, 8000)));
    auto made_by = [&](const std::vector<std::string>& tool_args) {
        const std::string path = fresh_path("theirs.wav");
        std::vector<std::string> argv = tool_args;
        argv.push_back(path);
        auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    };
    // A LIST chunk put in front of the data chunk, after the chunk ending at `at`.
    auto with_list = [](std::string path, size_t at) {
        Bytes file = test::read_file(path);
        const Bytes list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', '!', 0};
        file.insert(file.begin() + long(at), list.begin(), list.end());
        const uint32_t riff = uint32_t(file.size() - 8);
        for (int i = 0; i < 4; ++i)
            file[4 + i] = uint8_t(riff >> (8 * i));
        test::write_file(path, file);
        return path;
    };
    const struct {
        const char* name;
        Kind kind;
        std::string path;
    } cases[] = {
        {"ffmpeg PCM", PCM,
         made_by({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", raw, "-c:a",
                  "pcm_s16le"})},
        {"sox ADPCM with a LIST chunk", ADPCM,
         with_list(made_by({"sox", "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", raw,
                            "-e", "ms-adpcm"}),
                   20 + 50 + 12)},
        {"ffmpeg ADPCM, blocks of 1024 bytes", ADPCM,
         made_by({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", raw, "-c:a",
                  "adpcm_ms", "-block_size", "1024"})},
        {"sox GSM with a LIST chunk", GSM,
         with_list(made_by({"sox", "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed", raw,
                            "-e", "gsm-full-rate"}),
                   20 + 20 + 12)},
    };
    const auto more = test::signal(4000, 1, 8000, 5000);
    auto find = [](const Bytes& b, const char* id) {
        return size_t(std::search(b.begin(), b.end(), id, id + 4) - b.begin());
    };
    for (const auto& c : cases) {
        const Bytes before = test::read_file(c.path);
        ASSERT_LT(find(before, "LIST"), before.size()) << c.name;
        const Bytes old_audio = sox_decode(c.path);
        // As Record After makes it: the chain for the file's codec, appending.
        const char16_t* codec = c.kind == PCM ? u"PCM" : c.kind == ADPCM ? u"ADPCM" : u"GSM";
        auto chain = audio::make_record_chain(liba::from_utf8(c.path), codec, 1, 16, 8000, 0, true);
        ASSERT_TRUE(chain && chain->get_writer()->is_ok()) << c.name;
        chain->get_input()->on_data(test::pcm16(more, 1, 8000));
        EXPECT_TRUE(chain->finish()) << c.name;
        // Every byte of theirs stays but the RIFF, fact and data sizes.
        const Bytes after = test::read_file(c.path);
        const size_t data = find(before, "data"), fact = find(before, "fact");
        ASSERT_GT(after.size(), before.size()) << c.name;
        for (size_t i = 0; i < before.size(); ++i) {
            const bool size_field =
                (i >= 4 && i < 8) || (i >= data + 4 && i < data + 8) || (i >= fact + 8 && i < fact + 12);
            if (!size_field) {
                ASSERT_EQ(after[i], before[i]) << c.name << " at " << i;
            }
        }
        EXPECT_EQ(u32_at(after, 4), after.size() - 8) << c.name;
        EXPECT_EQ(u32_at(after, data + 4), after.size() - data - 8) << c.name;
        // sox and ffmpeg decode the old audio, then the new.
        const Bytes decoded = sox_decode(c.path);
        ASSERT_GE(decoded.size(), old_audio.size() + more.size() * 2) << c.name;
        EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), decoded.begin())) << c.name;
        if (c.kind == PCM) {
            EXPECT_TRUE(Bytes(decoded.begin() + long(old_audio.size()), decoded.end()) ==
                        test::le_bytes(more));
        }
        const std::string by_ffmpeg = c.path + ".ffmpeg.raw";
        auto r = test::run({"ffmpeg", "-v", "error", "-y", "-i", c.path, "-f", "s16le", by_ffmpeg});
        EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
        EXPECT_EQ(test::read_file(by_ffmpeg).size(), decoded.size()) << c.name;
    }
}

using wavtest::chunks_of;

// Record After on a file whose data chunk is empty, a LIST chunk after it: the
// new audio goes into the data chunk and the LIST stays after it (it was once
// taken for old audio of unknown length, and the title played as noise).
TEST(FileWriterWAV, RecordAfterAnEmptyDataChunkKeepsTheChunksAfterIt) {
    using namespace wavtest;
    const std::string path = fresh_path("empty_data.wav");
    const Chunk mono16 = fmt(1, 1, 8000, 2, 16);
    test::write_file(path, riff({mono16, data(0), list(26)}));
    const auto more = test::signal(400, 1, 8000);
    auto chain = audio::make_record_chain(liba::from_utf8(path), u"PCM", 1, 16, 8000, 0, true);
    ASSERT_TRUE(chain && chain->get_writer()->is_ok());
    EXPECT_EQ(chain->get_writer()->get_length(), 0);
    chain->get_input()->on_data(test::pcm16(more, 1, 8000));
    EXPECT_TRUE(chain->finish());
    chain.reset();
    const std::vector<Chunk> got = chunks_of(test::read_file(path));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].id, "data");
    EXPECT_TRUE(got[1].body == test::le_bytes(more));
    EXPECT_EQ(got[2].id, "LIST");
    EXPECT_TRUE(got[2].body == list(26).body);
}

// What the program plays of a file: its play chain's PCM, pulled whole.
Bytes played(const std::string& path) {
    auto chain = audio::open_play_chain_with_bookmarks(liba::from_utf8(path), nullptr);
    EXPECT_TRUE(chain && chain->get_reader() && chain->get_reader()->is_open()) << path;
    Bytes out;
    if (!chain) return out;
    for (;;) {
        PCMData d;
        chain->get_provider()->get_data(d, 4096);
        if (d.data.size() == 0) return out;
        out.insert(out.end(), d.data.data(), d.data.data() + d.data.size());
    }
}

// Record After on files whose audio other chunks follow: sox's GSM and ADPCM
// files with the fact chunk moved after the data (as other programs lay them
// out), and PCM files with a title and cue points there, one of 8-bit samples
// whose data and LIST chunks have odd sizes. Every chunk stays, the fact count
// is kept up to date where it lies, and sox, ffmpeg and the program play the
// old audio and then the new. A copy of the file taken after every block (what
// a kill would leave) reads in sox and ffmpeg with the old audio whole, and
// with the chunks kept beside it restored, is as whole as a closed file; so is
// that audio killed at any moment of a close.
TEST(FileWriterWAV, RecordAfterKeepsTheChunksThatFollowTheAudio) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    using wavtest::Chunk;
    const Chunk title = {"LIST",
                         Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 'T', 'a', 'k', 'e', 0, 0}};
    const Chunk odd_title = {"LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'O', 'd', 0}};
    Chunk cue = {"cue ", {}};
    wavtest::put32(cue.body, 1);  // one point: id, position, "data", chunk start, block start, offset
    for (uint32_t v : {1u, 700u, 0x61746164u, 0u, 0u, 700u})
        wavtest::put32(cue.body, v);
    // A sox file of `frames` frames laid out again: the fact chunk after the
    // data, then the extra chunks.
    auto relaid = [&](const std::string& name, int frames, const std::vector<std::string>& encoding,
                      const std::vector<Chunk>& extra) {
        const std::string raw = fresh_path(name + ".raw"), path = fresh_path(name);
        test::write_file(raw, test::le_bytes(test::signal(frames, 1, 8000)));
        std::vector<std::string> argv = {"sox", "-t", "raw", "-r", "8000",   "-c",
                                         "1",   "-b", "16",  "-e", "signed", raw};
        argv.insert(argv.end(), encoding.begin(), encoding.end());
        argv.push_back(path);
        auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<Chunk> chunks, facts;
        for (auto& c : chunks_of(test::read_file(path)))
            (c.id == "fact" ? facts : chunks).push_back(c);
        chunks.insert(chunks.end(), facts.begin(), facts.end());
        chunks.insert(chunks.end(), extra.begin(), extra.end());
        test::write_file(path, wavtest::riff(chunks));
        return path;
    };
    const struct {
        const char* name;
        const char16_t* codec;
        int bits;
        std::string path;
        int samples_per_block;
    } cases[] = {
        // 2000 samples make 7 blocks: sox counts the pad byte into the data size.
        {"GSM, fact after data", u"GSM", 16, relaid("gsm.wav", 2000, {"-e", "gsm-full-rate"}, {}), 320},
        {"ADPCM, fact after data", u"ADPCM", 16, relaid("adpcm.wav", 2600, {"-e", "ms-adpcm"}, {title}), 500},
        {"PCM, title and cue points after data", u"PCM", 16, relaid("pcm.wav", 3001, {}, {title, cue}), 1},
        {"8-bit PCM, odd sizes", u"PCM", 8,
         relaid("pcm8.wav", 3001, {"-b", "8", "-e", "unsigned"}, {odd_title, cue}), 1},
    };
    const auto more = test::signal(8001, 1, 8000, 5000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int spb = c.samples_per_block;
        const size_t align = c.codec == std::u16string(u"GSM")     ? 65
                             : c.codec == std::u16string(u"ADPCM") ? 256
                                                                   : c.bits / 8;
        const Bytes before = test::read_file(c.path);
        const std::vector<Chunk> old_chunks = chunks_of(before);
        ASSERT_NE(old_chunks.back().id, "data");
        const Bytes old_audio = sox_decode(c.path);
        auto chain = audio::make_record_chain(liba::from_utf8(c.path), c.codec, 1, c.bits, 8000, 0, true);
        ASSERT_TRUE(chain && chain->get_writer()->is_ok());
        ASSERT_TRUE(test::read_file(c.path) == before);  // nothing changes before the first block
        const std::string kept = liba::to_utf8(audio::kept_chunks_path(liba::from_utf8(c.path)));
        // Every chunk in its order around the old audio and whole units of new,
        // under sizes and a fact count that say so; the data's whole units.
        auto expect_whole = [&](const std::string& path) -> size_t {
            const Bytes after = test::read_file(path);
            const std::vector<Chunk> new_chunks = chunks_of(after);
            EXPECT_EQ(new_chunks.size(), old_chunks.size());
            if (new_chunks.size() != old_chunks.size()) return 0;
            for (size_t i = 0; i < old_chunks.size(); ++i) {
                EXPECT_EQ(new_chunks[i].id, old_chunks[i].id);
                if (old_chunks[i].id == "data") {
                    EXPECT_TRUE(
                        std::equal(old_chunks[i].body.begin(),
                                   old_chunks[i].body.begin() + long(old_chunks[i].body.size() / 2 * 2 - 1),
                                   new_chunks[i].body.begin()));
                } else if (old_chunks[i].id != "fact") {
                    EXPECT_TRUE(new_chunks[i].body == old_chunks[i].body) << old_chunks[i].id;
                }
            }
            EXPECT_EQ(u32_at(after, 4), after.size() - 8);
            const auto data =
                std::find_if(new_chunks.begin(), new_chunks.end(), [](const Chunk& k) { return k.id == "data"; });
            const auto fact =
                std::find_if(new_chunks.begin(), new_chunks.end(), [](const Chunk& k) { return k.id == "fact"; });
            EXPECT_EQ(data->body.size() % align, 0u);
            if (fact != new_chunks.end()) {
                const uint32_t count = u32_at(fact->body, 0);
                const uint32_t whole = uint32_t(data->body.size() / align * spb);
                EXPECT_LE(count, whole);
                EXPECT_GT(count, whole - spb);
            }
            return data->body.size() / align;
        };
        const size_t old_units =
            std::find_if(old_chunks.begin(), old_chunks.end(), [](const Chunk& k) {
                return k.id == "data";
            })->body.size() / align;
        // The new audio in pieces; after each, what a kill would leave.
        for (size_t at = 0; at < more.size(); at += 2667) {
            const std::vector<int16_t> part(more.begin() + long(at),
                                            more.begin() + long(std::min(more.size(), at + 2667)));
            PCMData block = test::pcm16(part, 1, 8000);
            if (c.bits == 8) {
                Bytes b;
                for (int16_t v : part)
                    b.push_back(uint8_t((v >> 8) + 128));
                block = PCMData(SharedBuffer(int(b.size()), b.data()), PCMFormat(1, 8, 8000));
            }
            chain->get_input()->on_data(block);
            const std::string killed = c.path + ".killed.wav";
            std::filesystem::copy_file(c.path, killed, std::filesystem::copy_options::overwrite_existing);
            const Bytes left = test::read_file(killed);
            const Bytes by_sox = sox_decode(killed);
            ASSERT_GE(by_sox.size(), old_audio.size()) << at;
            EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), by_sox.begin())) << at;
            auto r = test::run({"ffmpeg", "-v", "error", "-y", "-i", killed, "-f", "s16le", killed + ".raw"});
            EXPECT_EQ(r.exit_code, 0) << at << r.err;
            EXPECT_GE(test::read_file(killed + ".raw").size(), old_audio.size()) << at;
            // The kill's leftovers restored, as the next start does: every
            // chunk back after all the audio on disk, and the kept copy gone.
            ASSERT_TRUE(std::filesystem::exists(kept));
            const std::u16string killed16 = liba::from_utf8(killed);
            std::filesystem::copy_file(kept, liba::to_utf8(audio::kept_chunks_path(killed16)),
                                       std::filesystem::copy_options::overwrite_existing);
            EXPECT_EQ(audio::restore_kept_chunks(killed16), audio::KeptRestore::done);
            EXPECT_FALSE(std::filesystem::exists(audio::kept_chunks_path(killed16)));
            const size_t pushed = std::min(more.size(), at + 2667);
            const size_t units = expect_whole(killed);
            EXPECT_EQ(units, old_units + pushed / size_t(spb)) << at;
            // sox decodes as many samples as the header counts, the old first;
            // the program plays them all.
            const Bytes restored = sox_decode(killed);
            EXPECT_EQ(restored.size(), units * size_t(spb) * 2) << at;
            EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), restored.begin())) << at;
            EXPECT_EQ(played(killed).size() * (c.bits == 8 ? 2 : 1), restored.size()) << at;
            // Killed at each moment of a close that was writing the chunks
            // back after that audio: the kept file told the final size and
            // count, then the chunks (after the audio's pad byte) went half or
            // all the way back. Each is made whole.
            const Bytes kept_now = test::read_file(kept);
            const uint32_t offset = u32_at(kept_now, 4), final_size = uint32_t(units * align);
            const Bytes tail(kept_now.begin() + long(4 + 13 * 8 + u32_at(kept_now, 4 + 12 * 8)),
                             kept_now.end());
            Bytes closing = kept_now;
            auto set_field = [&](int field, uint64_t value) {
                for (int i = 0; i < 8; ++i)
                    closing[size_t(4 + 8 * field + i)] = uint8_t(value >> (8 * i));
            };
            set_field(8, 1);  // closing, with the final size and count
            set_field(9, final_size);
            set_field(10, units * size_t(spb));
            Bytes chunks(final_size & 1, 0);
            chunks.insert(chunks.end(), tail.begin(), tail.end());
            for (const size_t written : {size_t(0), chunks.size() / 2, chunks.size()}) {
                SCOPED_TRACE(written);
                Bytes wav(left.begin(), left.begin() + offset + final_size);
                wav.insert(wav.end(), chunks.begin(), chunks.begin() + long(written));
                test::write_file(killed, wav);
                test::write_file(liba::to_utf8(audio::kept_chunks_path(killed16)), closing);
                EXPECT_EQ(audio::restore_kept_chunks(killed16), audio::KeptRestore::done);
                EXPECT_EQ(expect_whole(killed), units) << at;
            }
            if (at == 0) {
                // Killed after the chunks were kept but before they left the
                // file: the file stays as it was.
                test::write_file(killed, before);
                std::filesystem::copy_file(kept, liba::to_utf8(audio::kept_chunks_path(killed16)),
                                           std::filesystem::copy_options::overwrite_existing);
                EXPECT_EQ(audio::restore_kept_chunks(killed16), audio::KeptRestore::done);
                EXPECT_TRUE(test::read_file(killed) == before);
                EXPECT_FALSE(std::filesystem::exists(audio::kept_chunks_path(killed16)));
            }
        }
        EXPECT_TRUE(chain->finish());
        EXPECT_FALSE(std::filesystem::exists(kept));

        // Every chunk stays, in its order; only the data and the counts grow.
        expect_whole(c.path);

        // sox, ffmpeg and the program play the old audio, then the new.
        const Bytes by_sox = sox_decode(c.path);
        ASSERT_GE(by_sox.size(), old_audio.size() + (more.size() - spb) * 2);
        EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), by_sox.begin()));
        auto r =
            test::run({"ffmpeg", "-v", "error", "-y", "-i", c.path, "-f", "s16le", c.path + ".ffmpeg.raw"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(test::read_file(c.path + ".ffmpeg.raw").size(), by_sox.size());
        const Bytes ours = played(c.path);
        if (c.bits == 8) {
            EXPECT_EQ(ours.size() * 2, by_sox.size());
        } else {
            EXPECT_GE(ours.size() + size_t(spb) * 2, by_sox.size());
            ASSERT_LE(ours.size(), by_sox.size());
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), by_sox.begin()));
        }
    }
}

TEST(FileWriterWAV, RefusesAnAppendItCannotDoWithoutTouchingTheFile) {
    ASSERT_TRUE(test::has_tool("sox"));
    auto make_with_sox = [](const std::vector<std::string>& args) {
        std::string path = fresh_path("other.wav");
        std::vector<std::string> argv = {"sox", "-n", "-r", "8000", "-c", "1"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {path, "trim", "0", "0.2"});
        auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return path;
    };
    auto text_file = [] {
        std::string path = fresh_path("text.wav");
        test::write_file(path, std::string("not a wave file at all, just words"));
        return path;
    };

    struct Case {
        const char* name;
        Kind writer;
        std::string path;
        bool refused_at_once;  // else at the first block
    } cases[] = {
        {"not a WAV file", PCM, text_file(), true},
        {"GSM file to the PCM writer", PCM, make_with_sox({"-e", "gsm-full-rate"}), true},
        {"PCM file to the ADPCM writer", ADPCM, pcm_file(100, 0), true},
        // What follows the audio must be whole chunks to be kept.
        {"bytes after the audio that are not a chunk", PCM,
         [] {
             std::string path = pcm_file(100, 0);
             Bytes file = test::read_file(path);
             const Bytes cut = {'L', 'I', 'S', 'T', 40, 0, 0, 0, 'x'};
             file.insert(file.end(), cut.begin(), cut.end());
             test::write_file(path, file);
             return path;
         }(),
         true},
        {"8-bit PCM file, 16-bit audio", PCM, make_with_sox({"-b", "8", "-e", "unsigned"}), false},
        // The file takes blocks of its own size only.
        {"ADPCM blocks of 512 bytes, blocks of 256 come", ADPCM,
         [] {
             std::string path = fresh_path("adpcm512.wav");
             auto r = test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                 "anullsrc=r=8000:cl=mono", "-t", "0.2", "-c:a", "adpcm_ms", "-block_size",
                                 "512", "-fflags", "+bitexact", path});
             EXPECT_EQ(r.exit_code, 0) << r.err;
             return path;
         }(),
         false},
    };
    auto samples = test::signal(2000, 1, 8000);
    for (const auto& c : cases) {
        const bool existed = std::filesystem::exists(c.path);
        const Bytes before = existed ? test::read_file(c.path) : Bytes{};
        bool ok_at_once = false, ok_after = false;
        std::u16string error;
        if (c.writer == PCM) {
            audio::FileWriterWAVPCM writer(liba::from_utf8(c.path), true);
            ok_at_once = writer.is_ok();
            writer.on_data(test::pcm16(samples, 1, 8000));
            ok_after = writer.is_ok();
            error = writer.get_error();
            EXPECT_FALSE(writer.close()) << c.name;
        } else {
            audio::EncoderADPCM encoder;
            audio::FileWriterWAVADPCM writer(liba::from_utf8(c.path), true);
            ok_at_once = writer.is_ok();
            record<audio::EncoderADPCM, audio::FileWriterWAVADPCM, audio::ADPCMData>(encoder, writer, samples,
                                                                                     1, 8000);
            ok_after = writer.is_ok();
            error = writer.get_error();
        }
        EXPECT_EQ(ok_at_once, !c.refused_at_once) << c.name;
        EXPECT_FALSE(ok_after) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        ASSERT_EQ(std::filesystem::exists(c.path), existed) << c.name;
        if (existed) {
            EXPECT_TRUE(test::read_file(c.path) == before) << c.name;
        }
    }
}

TEST(FileWriterWAV, ShortWritesCutThePartialFrameAndAreReported) {
    std::string path = fresh_path("full.wav");
    os::inject_short_write(liba::from_utf8(path), 44 + 400 + 3);
    {
        audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
        writer.on_data(test::pcm16(std::vector<int16_t>(200, 5), 2, 8000));
        EXPECT_TRUE(writer.is_ok());
        writer.on_data(test::pcm16(std::vector<int16_t>(200, 6), 2, 8000));
        EXPECT_FALSE(writer.is_ok());
        EXPECT_EQ(writer.get_length(), 400);
        writer.on_data(test::pcm16(std::vector<int16_t>(200, 7), 2, 8000));  // ignored from now on
        EXPECT_FALSE(writer.close());
    }
    os::clear_short_writes();
    Bytes file = test::read_file(path);
    ASSERT_EQ(file.size(), 44u + 400);
    // The final header is written in place, which a full disk still takes: it
    // counts the 100 whole frames.
    EXPECT_EQ(u32_at(file, 40), 400u);
    os::File back(liba::from_utf8(path), os::File::MODE_READ);
    audio::WAVInfoPCM info;
    ASSERT_TRUE(info.read_header(back));
    EXPECT_EQ(info.data_size, 400u);
}

// A disk that fills while the close writes the chunks back after the new audio:
// they stay beside the file, which counts its audio, until a restore puts them
// back when there is room.
TEST(FileWriterWAV, ChunksThatCannotGoBackAtCloseStayBesideTheFile) {
    const std::string path = fresh_path("full_tail.wav");
    const std::u16string path16 = liba::from_utf8(path);
    Bytes audio(2000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = uint8_t(i * 7);
    test::write_file(path, wavtest::riff({wavtest::fmt(1, 1, 8000, 2, 16), {"data", audio}, wavtest::list(40)}));
    const Bytes list = chunks_of(test::read_file(path)).back().body;
    // Room for the new audio and a part of the chunks.
    os::inject_short_write(path16, 2000 + 10);
    {
        audio::FileWriterWAVPCM writer(path16, true);
        writer.on_data(test::pcm16(std::vector<int16_t>(1000, 9), 1, 8000));
        EXPECT_TRUE(writer.is_ok());
        EXPECT_FALSE(writer.close());
    }
    os::clear_short_writes();
    EXPECT_EQ(test::read_file(path).size(), 44u + 4000);
    EXPECT_EQ(u32_at(test::read_file(path), 40), 4000u);
    ASSERT_TRUE(std::filesystem::exists(audio::kept_chunks_path(path16)));
    EXPECT_EQ(audio::restore_kept_chunks(path16), audio::KeptRestore::done);
    EXPECT_FALSE(std::filesystem::exists(audio::kept_chunks_path(path16)));
    const Bytes file = test::read_file(path);
    const std::vector<wavtest::Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].body.size(), 4000u);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), chunks[1].body.begin()));
    EXPECT_TRUE(chunks[2].body == list);
    EXPECT_EQ(u32_at(file, 4), file.size() - 8);
}

// A kill during a Record After leaves only audio after what the file's header
// counts. A version of the recording put in its place (the same old audio,
// other audio after it, then chunks of its own, after an odd count and its pad
// byte or after an even one) is another file: a restore leaves it and the kept
// chunks byte for byte. The file the kill left gets them back.
TEST(FileWriterWAV, ARestoreLeavesAVersionWithChunksOfItsOwnAlone) {
    const std::string path = fresh_path("version.wav");
    const std::u16string path16 = liba::from_utf8(path);
    const std::string kept_path = liba::to_utf8(audio::kept_chunks_path(path16));
    Bytes old(2001), more(3000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 7);
    for (size_t i = 0; i < more.size(); ++i) more[i] = uint8_t(i * 13 + 5);
    const wavtest::Chunk format = wavtest::fmt(1, 1, 8000, 1, 8), title = wavtest::list(40);
    test::write_file(path, wavtest::riff({format, {"data", old}, title}));
    Bytes killed, kept;
    {
        audio::FileWriterWAVPCM writer(path16, true);
        writer.on_data(PCMData(SharedBuffer(int(more.size()), more.data()), PCMFormat(1, 8, 8000)));
        ASSERT_TRUE(writer.is_ok());
        killed = test::read_file(path);
        kept = test::read_file(kept_path);
    }
    for (const size_t added : {size_t(1000), size_t(1001)}) {
        SCOPED_TRACE(added);
        Bytes audio = old;
        audio.insert(audio.end(), more.rbegin(), more.rbegin() + long(added));
        const Bytes version = wavtest::riff({format, {"data", audio}, wavtest::list(24)});
        test::write_file(path, version);
        test::write_file(kept_path, kept);
        EXPECT_EQ(audio::restore_kept_chunks(path16), audio::KeptRestore::unfit);
        EXPECT_TRUE(test::read_file(path) == version);
        EXPECT_TRUE(test::read_file(kept_path) == kept);
    }
    test::write_file(path, killed);
    EXPECT_EQ(audio::restore_kept_chunks(path16), audio::KeptRestore::done);
    const std::vector<wavtest::Chunk> chunks = chunks_of(test::read_file(path));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].body.size(), killed.size() - 44);
    EXPECT_TRUE(chunks[2].body == title.body);
}

TEST(FileWriterWAV, RefusesToGrowPastWhatRIFFCanCount) {
    // A sparse file whose header already counts nearly 4 GiB of audio.
    std::string path = fresh_path("huge.wav");
    const uint32_t data = 0xFFFFFF00u;
    {
        audio::WAVInfoPCM info;
        info.format_tag = 1;
        info.fmt_size = 16;
        info.channels = 1;
        info.bits = 16;
        info.rate = 8000;
        info.block_align = 2;
        info.avg_bytes_per_sec = 16000;
        info.data_offset = 44;
        info.data_size = data;
        info.riff_size = data + 36;
        os::File file(liba::from_utf8(path), os::File::MODE_WRITE);
        ASSERT_TRUE(info.write_header(file));
        ASSERT_TRUE(file.set_size(44 + int64_t(data)));
    }
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), true);
    ASSERT_TRUE(writer.is_ok()) << liba::to_utf8(writer.get_error());
    writer.on_data(test::pcm16(std::vector<int16_t>(100), 1, 8000));
    EXPECT_TRUE(writer.is_ok());
    writer.on_data(test::pcm16(std::vector<int16_t>(100), 1, 8000));
    EXPECT_FALSE(writer.is_ok());
    EXPECT_TRUE(writer.close() == false);
    std::filesystem::remove(path);
}

}  // namespace

namespace {

// The buffering stage's thread writes while the user-interface thread asks for
// the length, the bit rate and the state.
TEST(WavWriterConcurrency, QueriesWhileAThreadWrites) {
    std::string path = fresh_path("threads.wav");
    audio::FileWriterWAVPCM writer(liba::from_utf8(path), false);
    test::Source<PCMData> source;
    audio::connect<PCMData>(&source, &writer);
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; i < 200; ++i)
            source.push(test::pcm16(std::vector<int16_t>(64, int16_t(i)), 1, 8000));
        done = true;
    });
    int last = 0;
    while (!done) {
        int length = writer.get_length();
        EXPECT_GE(length, last);
        last = length;
        EXPECT_TRUE(writer.is_ok());
        int bitrate = writer.get_bitrate();
        EXPECT_TRUE(bitrate == 0 || bitrate == 128000);
    }
    pusher.join();
    audio::connect<PCMData>(&source, nullptr);
    EXPECT_EQ(writer.get_length(), 200 * 128);
    EXPECT_TRUE(writer.close());
}

}  // namespace
