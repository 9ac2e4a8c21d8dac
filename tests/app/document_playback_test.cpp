#include <gtest/gtest.h>

#include <filesystem>

#include "app/document.h"
#include "document_fixture.h"
#include "platform/audio/fake/fake_audio.h"

namespace {

using test::DocumentFixture;
using DocumentPlayback = DocumentFixture;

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
    const auto xml = test::temp_dir() / "app" / "Tolvane.xml";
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
