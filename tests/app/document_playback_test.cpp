#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document.h"
#include "audio/bookmark_list.h"
#include "document_fixture.h"
#include "platform/audio/fake/fake_audio.h"
#include "support/tagged_mp3.h"

namespace {

using test::DocumentFixture;
using DocumentPlayback = DocumentFixture;

std::vector<int16_t> samples16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// A sox-made 16-bit WAV file: a sweep and a tone, or whatever synth arguments say.
void sox_synth(const std::filesystem::path& wav, int rate, int channels, const std::vector<std::string>& synth) {
    std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                                     "-b", "16", wav.string(), "synth"};
    argv.insert(argv.end(), synth.begin(), synth.end());
    const test::RunResult r = test::run(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Root mean square of the second half (the filters have settled by then).
double rms_of_second_half(const std::vector<int16_t>& v) {
    double sum = 0;
    for (size_t i = v.size() / 2; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - v.size() / 2));
}

TEST_F(DocumentPlayback, PcmComesOutEqualToTheInput) {
    make_document();
    struct Case { int channels, bits; } cases[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit");
        const auto file = dir / ("in" + std::to_string(n) + ".wav");
        const auto data = test::ramp_bytes(size_t(11025 * c.channels * c.bits / 8), uint32_t(++n));
        test::write_pcm_wav(file, c.channels, c.bits, 11025, data);
        EXPECT_TRUE(play_through(file) == data);
    }
}

// Coded files come out as the reference tools decode them: sox for the WAV
// codecs bit for bit (to the fact chunk's length), mpg123 and oggdec within 1.
TEST_F(DocumentPlayback, CodedFilesComeOutAsTheToolsDecodeThem) {
    for (const char* tool : {"sox", "lame", "mpg123", "oggenc", "oggdec"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    make_document();
    // In the commands, "IN" stands for the sox-made source and "FILE" for the file played.
    struct Case {
        const char* name;
        int rate, channels;
        std::vector<std::string> encode, decode;
        int tolerance;
    } cases[] = {
        {"adpcm.wav", 22050, 2, {"sox", "IN", "-e", "ms-adpcm", "FILE"},
         {"sox", "FILE", "-t", "raw", "-e", "signed", "-b", "16", "-"}, 0},
        {"gsm.wav", 8000, 1, {"sox", "IN", "-e", "gsm-full-rate", "-t", "wav", "FILE"},
         {"sox", "FILE", "-t", "raw", "-e", "signed", "-b", "16", "-"}, 0},
        {"song.mp3", 44100, 2, {"lame", "--quiet", "-b", "128", "IN", "FILE"},
         {"mpg123", "-q", "--no-gapless", "-s", "FILE"}, 1},
        {"song.ogg", 22050, 1, {"oggenc", "-Q", "-o", "FILE", "IN"}, {"oggdec", "-Q", "-R", "-o", "-", "FILE"}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = dir / (std::string(c.name) + ".src.wav"), file = dir / c.name;
        sox_synth(source, c.rate, c.channels, {"1.5", "sine", "300-3000", "sine", "1234", "gain", "-3"});
        for (auto* argv : {&c.encode, &c.decode})
            for (std::string& a : *argv) a = a == "IN" ? source.string() : a == "FILE" ? file.string() : a;
        test::RunResult r = test::run(c.encode);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        r = test::run(c.decode);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::vector<int16_t> theirs = samples16(std::vector<uint8_t>(r.out.begin(), r.out.end()));
        // sox decodes a partly filled last block whole; only the frames the fact
        // chunk counts are audio.
        if (const uint32_t fact = test::wav_fact_samples(file)) theirs.resize(size_t(fact) * size_t(c.channels));
        const std::vector<int16_t> ours = samples16(play_through(file));
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

// A damaged Ogg file (a page lost to its checksum, a stray copy of the first
// stream's opening pages inside the second), started at a stored position and
// then dragged and skipped in: the seeks do nothing, it plays its first stream
// from the start as oggdec decodes that stream alone, and the file ends.
TEST_F(DocumentPlayback, DamagedOggPlaysFromItsStartWhateverTheSeeks) {
    ASSERT_TRUE(test::has_tool("oggdec"));
    make_document();
    doc->set_play_mode(PlayMode::SingleOnce);
    const auto file = dir / "damaged.ogg", first = dir / "first.ogg";
    auto bytes = test::read_file(std::filesystem::path(TOLVANE_FIXTURES_DIR) / "damaged-vorbis-seek.ogg");
    test::write_file(file, bytes);
    bytes.resize(3817);  // its first stream, whole
    test::write_file(first, bytes);
    const test::RunResult r = test::run({"oggdec", "-Q", "-R", "-o", "-", first.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<int16_t> theirs = samples16(std::vector<uint8_t>(r.out.begin(), r.out.end()));
    ASSERT_FALSE(theirs.empty());

    ASSERT_TRUE(doc->play_queue(test::u16(dir), {track(file)}, 0, false, 1543));  // 0.07 s
    (void)doc->seek_to_fraction(0.5);
    (void)doc->seek_by(0.05);
    wait_played_out();
    const std::vector<int16_t> ours = samples16(test::wav_data(out_wav));
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LE(worst, 1);
    doc->on_tick();
    EXPECT_FALSE(doc->is_playing());
}

// An Ogg file cut short by one byte (an interrupted copy) is moved in like a
// whole one: a start at a stored position plays oggdec's samples of it from
// there to its end; held after its first pull, the progress bar and a skip move it.
TEST_F(DocumentPlayback, OggCutShortStartsWhereToldAndSeeks) {
    for (const char* tool : {"sox", "oggenc", "oggdec"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    make_document();
    doc->set_play_mode(PlayMode::SingleOnce);
    const auto source = dir / "cut.src.wav", whole = dir / "whole.ogg", file = dir / "cut.ogg";
    sox_synth(source, 22050, 1, {"4", "sine", "300-3000", "sine", "1234", "gain", "-3"});
    test::RunResult r = test::run({"oggenc", "-Q", "-o", whole.string(), source.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto bytes = test::read_file(whole);
    bytes.pop_back();
    test::write_file(file, bytes);
    r = test::run({"oggdec", "-Q", "-R", "-o", "-", file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<int16_t> theirs = samples16(std::vector<uint8_t>(r.out.begin(), r.out.end()));
    ASSERT_GT(theirs.size(), 3u * 22050);

    ASSERT_TRUE(doc->play_queue(test::u16(dir), {track(file)}, 0, false, 22050));  // 1 s
    wait_played_out();
    const std::vector<int16_t> ours = samples16(test::wav_data(out_wav));
    ASSERT_EQ(ours.size(), theirs.size() - 22050);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[22050 + i]));
    EXPECT_LE(worst, 1);

    doc.reset();
    play_held(file);
    ASSERT_TRUE(doc->seek_to_fraction(0.5));
    EXPECT_EQ(doc->get_position(), double(theirs.size() / 2) / 22050);
    ASSERT_TRUE(doc->seek_by(1.0));
    EXPECT_EQ(doc->get_position(), double(theirs.size() / 2 + 22050) / 22050);
}

// An odd and an even number of frames; each file in a Document of its own, as the
// speed stage's read position carries on from one file into the next.
TEST_F(DocumentPlayback, DoubleSpeedWithoutPitchLockPlaysEverySecondFrame) {
    const auto file = dir / "frames.wav";
    const int frame = 4;  // 16-bit stereo
    for (size_t frames : {11025u, 11026u}) {
        SCOPED_TRACE(frames);
        doc.reset();
        make_document();
        doc->set_speed(2.0, false);
        const auto data = test::ramp_bytes(frames * frame, uint32_t(frames));
        test::write_pcm_wav(file, 2, 16, 11025, data);
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < frames; i += 2)
            expected.insert(expected.end(), data.begin() + long(i * frame), data.begin() + long(i * frame + frame));
        EXPECT_TRUE(play_through(file) == expected);
    }
}

// One band of +12 dB at 1 kHz: a 1 kHz tone comes out 12 dB louder, a 100 Hz
// tone nearly as it went in.
TEST_F(DocumentPlayback, OneEqualizerBandRaisesItsFrequencyOnly) {
    make_document();
    auto& bands = doc->get_settings().equalizer;
    bands[0] = EqualizerBand(1000, 12, 1, true);
    bands[1].active = bands[2].active = false;
    doc->apply_equalizers();
    EXPECT_EQ(doc->get_tap().get_sink(), &doc->get_equalizer(0));
    struct Case { int hz; double gain_db, within; } cases[] = {{1000, 12.0, 0.5}, {100, 0.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto file = dir / ("tone" + std::to_string(c.hz) + ".wav");
        sox_synth(file, 44100, 1, {"1", "sine", std::to_string(c.hz), "gain", "-24"});
        const double in = rms_of_second_half(samples16(test::wav_data(file)));
        const double out = rms_of_second_half(samples16(play_through(file)));
        EXPECT_NEAR(20 * std::log10(out / in), c.gain_db, c.within);
    }
}

TEST_F(DocumentPlayback, SeekByClampsAtBothEnds) {
    const auto file = dir / "ten.wav";
    test::write_pcm_wav(file, 1, 8, 8000, test::ramp_bytes(80000));
    play_held(file);
    ASSERT_TRUE(doc->seek_to_fraction(0.2));
    EXPECT_EQ(doc->get_position(), 2.0);
    struct Case { double by, at; } cases[] = {{-5.0, 0.0}, {7.0, 7.0}, {5.0, 10.0}, {-2.5, 7.5}, {-1e9, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        EXPECT_TRUE(doc->seek_by(c.by));
        EXPECT_EQ(doc->get_position(), c.at);
    }
}

TEST_F(DocumentPlayback, PauseAndResumeNeitherAddNorDropSamples) {
    auto fake = platform::use_fake_audio();
    make_document();
    const auto file = dir / "paused.wav";
    const auto data = test::ramp_bytes(60000, 5);
    test::write_pcm_wav(file, 1, 16, 11025, data);
    ASSERT_TRUE(play({file}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t before = fake->played().size();
        ASSERT_TRUE(test::wait_until([&] { return fake->play_output(1234) > 0 || fake->played().size() > before; }));
        ASSERT_TRUE(doc->pause());
        ASSERT_TRUE(test::wait_until([&] { return doc->is_paused(); }));
        EXPECT_EQ(fake->play_output(4096), 0u);
        ASSERT_TRUE(doc->resume());
        ASSERT_TRUE(test::wait_until([&] { return !doc->is_paused(); }));
    }
    ASSERT_TRUE(test::wait_until([&] {
        fake->play_output(4096);
        return !doc->get_player().is_active();
    }));
    EXPECT_TRUE(fake->played() == data);
}

TEST_F(DocumentPlayback, StopWhilePausedThenPlayStartsWithTheNextFile) {
    auto fake = platform::use_fake_audio();
    make_document();
    const auto a = dir / "a.wav", b = dir / "b.wav";
    const auto bytes_b = test::ramp_bytes(20000, 7);
    test::write_pcm_wav(a, 1, 16, 11025, test::ramp_bytes(40000, 3));
    test::write_pcm_wav(b, 1, 16, 11025, bytes_b);
    ASSERT_TRUE(play({a}));
    ASSERT_TRUE(doc->pause());
    ASSERT_TRUE(test::wait_until([&] { return doc->get_player().is_paused(); }));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_EQ(doc->get_current_index(), -1);
    ASSERT_TRUE(play({b}));
    ASSERT_TRUE(test::wait_until([&] {
        fake->play_output(4096);
        return fake->played().size() >= bytes_b.size();
    }));
    const auto played = fake->played();
    EXPECT_TRUE(std::equal(bytes_b.begin(), bytes_b.end(), played.begin()));
}

TEST_F(DocumentPlayback, MissingAndUnreadableFilesGivePlayFailed) {
    make_document();
    const auto text = dir / "song.mp3";
    test::write_file(text, std::string("not a sound file at all\n"));
    for (const auto& file : {dir / "missing.wav", text}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(play({file}));
        EXPECT_FALSE(doc->is_ok());
        EXPECT_FALSE(doc->is_playing());
        EXPECT_TRUE(doc->get_title().empty());
        EXPECT_EQ(doc->get_current_path(), test::u16(file));
    }
}

TEST_F(DocumentPlayback, SeekToFractionAndPlayNextPastTheEnd) {
    auto fake = platform::use_fake_audio();
    make_document();
    const auto file = dir / "short.wav";
    test::write_pcm_wav(file, 1, 8, 8000, test::ramp_bytes(1001));
    ASSERT_TRUE(play({file}));
    EXPECT_TRUE(doc->seek_to_fraction(0.5));
    EXPECT_EQ(doc->get_position_bytes(), 500);
    EXPECT_FALSE(doc->play_next());
    EXPECT_TRUE(doc->is_playing());
    EXPECT_TRUE(doc->get_title().empty());
}

// An MP3 file whose picture tag is much of the file (129 KB of 210 KB): the position
// bar is the audio's time, from its first frame to where the ID3v1 tag begins. It
// stands at 0 at 0:00, its places are the clock's times, and a tap on its middle
// plays the second half of the audio, as many samples as the reference decodes.
TEST_F(DocumentPlayback, ThePositionBarOfATaggedMp3IsTheAudiosTime) {
    for (const char* tool : {"sox", "lame", "ffmpeg", "mpg123"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    for (test::TaggedMp3 how : {test::TaggedMp3::lame, test::TaggedMp3::ffmpeg}) {
        SCOPED_TRACE(how == test::TaggedMp3::lame ? "lame" : "ffmpeg");
        const auto file = dir / "tagged.mp3";
        ASSERT_TRUE(test::make_tagged_mp3(file, how, 10.0));
        const test::RunResult r = test::run({"mpg123", "-q", "--no-gapless", "-s", file.string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const double samples = double(r.out.size() / 2);

        play_held(file);
        // At the start, but for the frames of the player's one pull.
        const double duration = doc->get_position() + doc->get_remaining_time();
        EXPECT_NEAR(duration, samples / 22050, 0.1);
        EXPECT_LT(doc->get_position(), 0.2);
        EXPECT_NEAR(doc->get_position_fraction(), doc->get_position() / duration, 1e-9);
        for (double f : {0.25, 0.5, 1.0, 0.0}) {
            SCOPED_TRACE(f);
            ASSERT_TRUE(doc->seek_to_fraction(f));
            EXPECT_NEAR(doc->get_position(), f * duration, 0.01);
            EXPECT_NEAR(doc->get_position_fraction(), f, 0.001);
        }
        ASSERT_TRUE(doc->seek_to_fraction(0.5));
        const int middle = doc->get_position_bytes();

        // What plays from there: the file's second half.
        doc.reset();
        platform::use_file_audio({}, out_wav, platform::Pacing::unpaced);
        make_document();
        ASSERT_TRUE(doc->play_queue(test::u16(dir), {track(file)}, 0, false, middle));
        wait_played_out();
        EXPECT_NEAR(double(test::wav_data(out_wav).size() / 2), samples / 2, 3 * 576);  // 576 samples a frame
        doc.reset();
    }
}

// A bookmark made while playing lands at the reader position in "<path>.bm",
// a file xmllint accepts.
TEST_F(DocumentPlayback, BookmarkWhilePlayingIsSavedAtTheReaderPosition) {
    ASSERT_TRUE(test::has_tool("xmllint"));
    const auto file = dir / "marked.wav";
    test::write_pcm_wav(file, 2, 16, 22050, test::ramp_bytes(88200));
    play_held(file);
    ASSERT_TRUE(doc->seek_to_fraction(0.5));
    ASSERT_EQ(doc->get_position_bytes(), 44100);
    ASSERT_TRUE(doc->add_bookmark());
    const auto bm = dir / "marked.wav.bm";
    const test::RunResult r = test::run({"xmllint", "--noout", bm.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const BookmarkList saved(test::u16(bm));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.item(0).position, 44100);
    EXPECT_EQ(saved.item(0).name, u"Bookmark");
    EXPECT_EQ(doc->get_bookmarks().size(), 1);
}

TEST_F(DocumentPlayback, SpeedSnapsWithPitchLock) {
    make_document();
    struct Case { double in; bool lock; double stored; int factor; double fast; } cases[] = {
        {0.9, true, 1.0, 1, 1.0}, {0.6, true, 0.5, 2, 1.0}, {0.75, true, 1.0, 1, 1.0},
        {1.5, false, 1.5, 1, 1.5}, {9.0, false, 2.0, 1, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        doc->set_speed(c.in, c.lock);
        EXPECT_EQ(doc->get_speed(), c.stored);
        EXPECT_EQ(doc->get_stretch().get_factor(), c.factor);
        EXPECT_EQ(doc->get_fast_play().get_speed(), c.fast);
    }
}

TEST_F(DocumentPlayback, BoosterSetsTheCurveAndWritesTheSettings) {
    make_document();
    const auto xml = app_dir / "Tolvane.xml";
    std::filesystem::remove(xml);
    doc->set_booster(2);
    EXPECT_EQ(doc->get_dynamics_amount(), 32);
    EXPECT_EQ(doc->get_dynamics_gate(), 0);
    EXPECT_EQ(doc->get_dynamics_ceiling(), 0);
    EXPECT_TRUE(std::filesystem::exists(xml));
    EXPECT_EQ(doc->get_tap().get_sink(), &doc->get_fast_play());
}

using DocumentPlaybackConcurrency = DocumentFixture;

TEST_F(DocumentPlaybackConcurrency, DestroyingMidPlaybackIsClean) {
    const auto file = dir / "long.wav";
    test::write_pcm_wav(file, 2, 16, 44100, test::ramp_bytes(44100 * 4 * 3));
    for (int i = 0; i < 5; ++i) {
        make_document();
        ASSERT_TRUE(play({file}));
        doc.reset();
    }
}

}  // namespace
