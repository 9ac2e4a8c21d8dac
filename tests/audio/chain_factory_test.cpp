// Record chains from codec names, play chains from a file's content, and copies
// between them without re-encoding.
#include "audio/chain_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/bookmark_list.h"
#include "audio/codecs/encoder.h"
#include "audio/codecs/file_writer.h"
#include "base/file.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "mp3enc_test_util.h"
#include "sox_test_util.h"
#include "support/test_support.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path fresh_path(const std::string& name) {
    static int counter = 0;
    return test::temp_dir() / ("chain" + std::to_string(counter++) + "_" + name);
}

std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// Pushes the samples into the chain's input in blocks of 5000 frames (a
// recorder's buffer), then finishes the file.
bool record(audio::RecordChain& chain, const mp3test::Pcm& in) {
    const Bytes bytes = test::le_bytes(in.samples);
    const int block = 5000 * in.channels * 2;
    for (size_t at = 0; at < bytes.size(); at += size_t(block)) {
        const int n = int(std::min(bytes.size() - at, size_t(block)));
        chain.get_input()->on_data(
            PCMData(SharedBuffer(n, bytes.data() + at), PCMFormat(in.channels, 16, in.rate)));
    }
    return chain.finish();
}

mp3test::Pcm tone(int rate, int channels, double seconds) {
    return mp3test::make_signal(mp3test::Signal::two_tones, rate, channels, seconds, 9000);
}

// Records the tone into a new file of the codec.
fs::path recorded_file(const std::string& codec, const mp3test::Pcm& in, const std::string& name) {
    const fs::path path = fresh_path(name);
    auto chain = audio::make_record_chain(u16(path), liba::from_utf8(codec), 0, 0, 0, 128000, false);
    EXPECT_TRUE(chain && record(*chain, in)) << codec;
    return path;
}

// Decodes a file with an outside tool into 16-bit PCM.
mp3test::Pcm decode_with(const std::string& tool, const fs::path& path) {
    const fs::path out = fresh_path("decoded.wav");
    test::RunResult r = tool == "mpg123"
                            ? test::run({"mpg123", "-q", "-w", out.string(), path.string()})
                            : test::run({"sox", path.string(), "-e", "signed", "-b", "16", out.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return mp3test::read_wav(out);
}

// "PCM", "ADPCM", "GSM" and "mp3" name record chains, exactly (case included);
// "Vorbis" only plays. A format given is checked against what the codec can
// record: a rate and bit rate the MP3 encoder rejects is refused here, before
// any recording starts.
TEST(MakeRecordChain, NamesAndFormats) {
    struct Case {
        const char16_t* codec;
        int channels, bits, rate, bitrate;
        bool built;
    };
    const Case cases[] = {
        {u"PCM", 0, 0, 0, 0, true},
        {u"ADPCM", 0, 0, 0, 0, true},
        {u"GSM", 0, 0, 0, 0, true},
        {u"mp3", 0, 0, 0, 128000, true},
        {u"pcm", 0, 0, 0, 0, false},
        {u"MP3", 0, 0, 0, 128000, false},
        {u"Vorbis", 0, 0, 0, 0, false},
        {u"", 0, 0, 0, 0, false},
        {u"PCM", 2, 8, 11025, 0, true},
        {u"PCM", 2, 24, 44100, 0, false},
        {u"ADPCM", 2, 16, 22050, 0, true},
        {u"ADPCM", 1, 8, 8000, 0, false},
        {u"GSM", 1, 16, 8000, 0, true},
        {u"GSM", 2, 16, 44100, 0, false},
        {u"mp3", 2, 16, 44100, 128000, true},
        {u"mp3", 1, 8, 8000, 16000, true},
        {u"mp3", 1, 16, 44100, 144000, false},
        {u"mp3", 2, 16, 22050, 320000, false},
    };
    for (const Case& c : cases) {
        const fs::path path = fresh_path("names");
        auto chain =
            audio::make_record_chain(u16(path), c.codec, c.channels, c.bits, c.rate, c.bitrate, false);
        SCOPED_TRACE(liba::to_utf8(c.codec) + " " + std::to_string(c.rate) + " " + std::to_string(c.bitrate));
        ASSERT_EQ(chain != nullptr, c.built);
        if (!chain) continue;
        EXPECT_EQ(chain->get_codec_name(), c.codec);
        EXPECT_TRUE(chain->get_writer()->is_ok());
        EXPECT_EQ(chain->get_writer()->get_length(), 0);
        EXPECT_NE(chain->get_encoder(), nullptr);
        EXPECT_NE(chain->get_input(), nullptr);
        if (std::u16string(c.codec) == u"mp3") {
            EXPECT_EQ(chain->get_encoder()->get_bitrate(), c.bitrate);
        }
    }
}

// What each chain records, judged by sox (the WAV codecs) and mpg123 (MP3):
// PCM exactly, the others within the codec's error.
TEST(MakeRecordChain, RecordingsDecodeToTheInput) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    struct Case {
        const char* codec;
        int rate, channels;
        const char* tool;
        int max_delay;
        double min_snr;
        int lost;  // frames of silence padding the last block may add
    };
    const Case cases[] = {
        {"PCM", 22050, 2, "sox", 0, 200, 1},      {"ADPCM", 22050, 2, "sox", 0, 20, 1012},
        {"GSM", 8000, 1, "sox", 0, 10, 320},      {"mp3", 44100, 2, "mpg123", 2000, 22, 0},
        {"mp3", 22050, 1, "mpg123", 2000, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate));
        const mp3test::Pcm in = tone(c.rate, c.channels, 0.5);
        const fs::path path =
            fresh_path(std::string("rec.") + (c.tool == std::string("sox") ? "wav" : "mp3"));
        auto chain = audio::make_record_chain(u16(path), liba::from_utf8(c.codec), c.channels, 16, c.rate,
                                              128000, false);
        ASSERT_TRUE(chain);
        ASSERT_TRUE(record(*chain, in));
        EXPECT_TRUE(chain->get_writer()->is_ok());
        EXPECT_GT(chain->get_encoder()->get_bitrate(), 0);
        chain.reset();

        const mp3test::Pcm out = decode_with(c.tool, path);
        ASSERT_EQ(out.channels, c.channels);
        ASSERT_EQ(out.rate, c.rate);
        // Nothing of the input is lost; the last block is padded with silence.
        ASSERT_GE(out.frames(), in.frames());
        if (c.tool == std::string("sox")) {
            EXPECT_LT(out.frames(), in.frames() + c.lost);
        }
        const mp3test::Alignment a = mp3test::best_snr(in, out, 0, c.max_delay, 400);
        EXPECT_GE(a.snr_db, c.min_snr) << "delay " << a.delay;
    }
}

// An MP3 recording appended to an MP3 file makes one stream that decodes whole.
TEST(MakeRecordChain, AppendToMP3DecodesWhole) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    const mp3test::Pcm first = tone(44100, 2, 0.4);
    const fs::path path = recorded_file("mp3", first, "append.mp3");
    const size_t before = fs::file_size(path);
    {
        auto chain = audio::make_record_chain(u16(path), u"mp3", 2, 16, 44100, 128000, true);
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->get_writer()->get_length(), int(before));
        ASSERT_TRUE(record(*chain, tone(44100, 2, 0.6)));
    }
    const test::RunResult check = test::run({"mpg123", "-t", path.string()});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    size_t end = 0;
    const Bytes bytes = test::read_file(path);
    const auto frames = mp3test::parse_frames(bytes, &end);
    EXPECT_EQ(end, bytes.size());  // every byte belongs to a frame
    const mp3test::Pcm out = decode_with("mpg123", path);
    EXPECT_EQ(out.frames(), frames.size() * 1152);
    EXPECT_GE(out.frames(), size_t(44100));
}

// The recording is not a success when its data never reached the file: an
// encoder that refuses the format it receives, a write that falls short.
TEST(MakeRecordChain, FailuresReachTheOwner) {
    {
        auto chain = audio::make_record_chain(u16(fresh_path("refused.mp3")), u"mp3", 0, 0, 0, 144000, false);
        ASSERT_TRUE(chain);
        EXPECT_FALSE(record(*chain, tone(44100, 1, 0.2)));
        EXPECT_FALSE(chain->get_writer()->is_ok());
    }
    for (const char16_t* codec : {u"PCM", u"ADPCM", u"mp3"}) {
        const fs::path path = fresh_path("short");
        os::inject_short_write(u16(path), 3000);
        auto chain = audio::make_record_chain(u16(path), codec, 0, 0, 0, 128000, false);
        ASSERT_TRUE(chain);
        EXPECT_FALSE(record(*chain, tone(22050, 2, 1.0))) << liba::to_utf8(codec);
        EXPECT_FALSE(chain->get_writer()->is_ok());
        os::clear_short_writes();
    }
}

// A file of one codec copied through a record chain of the same codec, as the
// play chain hands its reader over: the audio is bit for bit the recording's.
// A chain of another codec takes nothing.
TEST(ChainCopy, SameCodecCopiesBitExact) {
    for (const char* codec : {"PCM", "ADPCM", "GSM", "mp3"}) {
        SCOPED_TRACE(codec);
        const int rate = std::string(codec) == "GSM" ? 8000 : 22050;
        const int channels = std::string(codec) == "GSM" ? 1 : 2;
        const fs::path source = recorded_file(codec, tone(rate, channels, 0.7), "source");
        auto play = audio::open_play_chain(u16(source));
        ASSERT_TRUE(play);
        ASSERT_EQ(play->get_format_name(), liba::from_utf8(codec));

        const char16_t* other = std::string(codec) == "PCM" ? u"mp3" : u"PCM";
        auto wrong = audio::make_record_chain(u16(fresh_path("wrong")), other, 0, 0, 0, 128000, false);
        EXPECT_FALSE(play->connect_reader_to(wrong.get()));

        const fs::path copy = fresh_path("copy");
        audio::FileReader* reader = play->get_reader();
        auto out =
            audio::make_record_chain(u16(copy), play->get_format_name(), reader->get_channels(),
                                     reader->get_bits(), reader->get_rate(), reader->get_bitrate(), false);
        ASSERT_TRUE(out);
        ASSERT_TRUE(play->connect_reader_to(out.get()));
        const int half = reader->get_length() / 2;
        reader->pump(half);
        reader->pump(reader->get_length() - reader->get_position());
        EXPECT_TRUE(reader->at_end());
        EXPECT_EQ(out->get_writer()->get_length(), reader->get_length());
        EXPECT_TRUE(out->finish());
        out.reset();
        play.reset();
        EXPECT_EQ(test::read_file(copy), test::read_file(source));
    }
}

// The play chain comes from the first reader that accepts the content: the
// extension plays no part.
TEST(OpenPlayChain, ChosenByContent) {
    ASSERT_TRUE(test::has_tool("sox"));
    const fs::path dir = test::make_temp_subdir("sniff");
    auto sox = [&](const std::string& name, const std::vector<std::string>& encoding) {
        const fs::path p = dir / name;
        fs::rename(test::sox_file("sniff_" + name, 8000, 1, encoding), p);
        return p;
    };
    const fs::path pcm_as_mp3 = sox("pcm.mp3", {"-t", "wav"});
    const fs::path adpcm = sox("adpcm.wav", {"-e", "ms-adpcm"});
    const fs::path gsm = sox("gsm.wav", {"-e", "gsm-full-rate", "-t", "wav"});
    const fs::path ogg = sox("tone.ogg", {"-t", "vorbis"});
    const fs::path mp3_as_wav = dir / "mp3.wav";
    fs::copy_file(recorded_file("mp3", tone(22050, 1, 0.3), "x.mp3"), mp3_as_wav);
    Bytes garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 7919 >> 3);
    test::write_file(dir / "garbage.wav", garbage);
    test::write_file(dir / "notes.txt", std::string("not audio at all\n"));
    test::write_file(dir / "empty.wav", Bytes());

    struct Case {
        fs::path path;
        const char16_t* format;  // null: no chain
    };
    const Case cases[] = {
        {pcm_as_mp3, u"PCM"},
        {adpcm, u"ADPCM"},
        {gsm, u"GSM"},
        {ogg, u"Vorbis"},
        {mp3_as_wav, u"mp3"},
        {dir / "garbage.wav", nullptr},
        {dir / "notes.txt", nullptr},
        {dir / "empty.wav", nullptr},
        {dir / "missing.wav", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        for (bool with_list : {false, true}) {
            BookmarkList none;
            auto chain = with_list ? audio::open_play_chain_with_bookmarks(u16(c.path), &none)
                                   : audio::open_play_chain(u16(c.path));
            ASSERT_EQ(chain != nullptr, c.format != nullptr);
            if (!chain) continue;
            EXPECT_EQ(chain->get_format_name(), c.format);
            EXPECT_EQ(chain->get_display_name(), u16(c.path.filename()));
            EXPECT_TRUE(chain->get_reader()->is_open());
            EXPECT_NE(chain->get_provider(), nullptr);
            EXPECT_TRUE(chain->uses_player());
            // An empty play order plays nothing; without a list the whole file plays.
            EXPECT_EQ(chain->get_reader()->at_end(), with_list);
        }
    }
}

// In every reader a position's time seeks back to that position, and a seek by
// whole seconds lands that many seconds on: seconds become the nearest position,
// as a sum of times comes out a hair off a whole frame as often as not (34368
// frames at 22050 Hz and 1 s more are 56417.99999999999 frames).
TEST(OpenPlayChain, TimesLandOnTheirPositionsInEveryReader) {
    ASSERT_TRUE(test::has_tool("sox"));
    const mp3test::Pcm in = tone(22050, 1, 3.0);
    const fs::path pcm = recorded_file("PCM", in, "times.wav");
    const fs::path ogg = fresh_path("times.ogg");
    ASSERT_EQ(test::run({"sox", pcm.string(), ogg.string()}).exit_code, 0);
    const struct {
        fs::path path;
        int step;        // position units of one frame or block
        int per_second;  // position units of a second; 0 when not whole
        int stride;      // between the positions the seeks start from
    } cases[] = {
        {pcm, 2, 44100, 2 * 97},
        {recorded_file("ADPCM", tone(22050, 2, 3.0), "times_adpcm.wav"), 1, 0, 0},
        {recorded_file("GSM", tone(8000, 1, 3.0), "times_gsm.wav"), 1, 25, 1},
        {ogg, 1, 22050, 97},
        {recorded_file("mp3", in, "times.mp3"), 1, 16000, 97},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        auto chain = audio::open_play_chain(u16(c.path));
        ASSERT_TRUE(chain);
        audio::FileReader& reader = *chain->get_reader();
        const int length = reader.get_length();
        ASSERT_GT(length, 2 * c.per_second);
        int missed = 0;
        for (int p = 0; p <= length; p += c.step) missed += reader.time_to_position(reader.position_to_time(p)) != p;
        EXPECT_EQ(missed, 0) << "of " << length / c.step << " positions";
        if (c.per_second == 0) continue;
        missed = 0;
        int tried = 0;
        for (int p = 0; p + c.per_second <= length; p += c.stride, ++tried) {
            reader.seek(p);
            reader.seek_time(reader.get_time() + 1.0);
            missed += reader.get_position() != p + c.per_second;
        }
        EXPECT_EQ(missed, 0) << "of " << tried << " seeks by 1 s";
    }
}

// With a list the chain serves only the played ranges; without one, the same
// chain as open_play_chain.
TEST(OpenPlayChain, BookmarksLimitWhatPlays) {
    const mp3test::Pcm in = tone(8000, 1, 1.0);
    const fs::path path = recorded_file("PCM", in, "ranges.wav");
    BookmarkList list;
    list.add(0, u"Bookmark", false);
    list.add(4000, u"Bookmark", true);
    list.add(6000, u"Bookmark", false);
    auto pull_all = [](audio::PlayChain& chain) {
        Bytes got;
        for (;;) {
            PCMData d;
            chain.get_provider()->get_data(d, 700);
            if (d.data.size() == 0) break;
            got.insert(got.end(), d.data.data(), d.data.data() + d.data.size());
        }
        return got;
    };
    const Bytes all = test::le_bytes(in.samples);
    auto ranged = audio::open_play_chain_with_bookmarks(u16(path), &list);
    ASSERT_TRUE(ranged);
    EXPECT_EQ(pull_all(*ranged), Bytes(all.begin() + 4000, all.begin() + 6000));
    EXPECT_TRUE(ranged->get_reader()->at_end());
    auto whole = audio::open_play_chain_with_bookmarks(u16(path), nullptr);
    ASSERT_TRUE(whole);
    EXPECT_EQ(pull_all(*whole), all);
}

}  // namespace
