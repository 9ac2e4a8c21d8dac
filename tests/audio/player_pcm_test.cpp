#include "audio/player_pcm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include "base/fatal_error.h"
#include "pcm_test_util.h"
#include "platform/audio/fake/fake_audio.h"
#include "support/test_support.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;
using Bytes = std::vector<uint8_t>;

struct Segment {
    PCMFormat format;
    int frames;
};

// Serves its segments in turn, at most block_frames frames per pull (as a
// decoder gives one codec block), then empty data. Bytes count up, so what
// the device plays shows what was lost, doubled or reordered.
class SegmentSource : public audio::Provider<PCMData> {
  public:
    SegmentSource(std::vector<Segment> segments, int block_frames) : block_frames(block_frames) {
        uint8_t b = 0;
        for (const Segment& s : segments) {
            Bytes bytes(size_t(s.frames) * size_t(s.format.bytes_per_frame()));
            for (auto& x : bytes)
                x = b += 7;
            parts.push_back({s.format, bytes});
        }
    }
    void get_data(PCMData& out, int count) override {
        std::lock_guard lock(guard);
        counts.push_back(count);
        while (part < parts.size() && offset >= parts[part].second.size()) {
            ++part;
            offset = 0;
        }
        if (part == parts.size()) {
            out = PCMData();
            return;
        }
        const auto& [format, bytes] = parts[part];
        const size_t n =
            std::min(size_t(std::min(count, block_frames) * format.bytes_per_frame()), bytes.size() - offset);
        out = PCMData(SharedBuffer(int(n), bytes.data() + offset), format);
        offset += n;
    }
    Bytes all() const {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.second.begin(), p.second.end());
        return out;
    }
    std::vector<int> asked() {
        std::lock_guard lock(guard);
        return counts;
    }

  private:
    const int block_frames;
    std::vector<std::pair<PCMFormat, Bytes>> parts;
    std::mutex guard;
    size_t part = 0, offset = 0;
    std::vector<int> counts;
};

class Player : public testing::Test {
  protected:
    void TearDown() override { platform::use_default_audio(); }

    std::vector<std::string> calls_starting(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : fake->calls())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    size_t count(const std::string& prefix) { return calls_starting(prefix).size(); }

    // Plays the device out until the player has closed it.
    bool play_to_end(audio::PlayerPCM& player) {
        return test::wait_until([&] {
            fake->play_output(1 << 20);
            return !player.is_active();
        });
    }

    std::shared_ptr<platform::FakeAudio> fake = platform::use_fake_audio();
};

TEST_F(Player, FillsEachBufferWithAFifthOfASecondOrAtLeast2500Frames) {
    const struct {
        PCMFormat format;
        int buffer_bytes;
    } cases[] = {
        {{1, 16, 8000}, 2500 * 2},   // a fifth of a second is less than 2500 frames
        {{2, 16, 44100}, 8820 * 4},  // a fifth of a second
        {{1, 8, 22050}, 4410},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.rate);
        fake->clear_calls();
        const int frames = c.buffer_bytes / c.format.bytes_per_frame();
        SegmentSource source({{c.format, frames * 4 + 77}}, 333);  // decoder-sized pulls
        audio::PlayerPCM player;
        audio::connect(&source, &player);
        ASSERT_TRUE(player.play());
        ASSERT_TRUE(test::wait_until([&] { return count("wave_out_write") == 3; }));
        const std::string full = "wave_out_write " + std::to_string(c.buffer_bytes);
        EXPECT_EQ(calls_starting("wave_out_write"), std::vector<std::string>(3, full));
        EXPECT_EQ(source.asked().front(), 2500);

        ASSERT_TRUE(play_to_end(player));
        EXPECT_TRUE(fake->played() == source.all());
        EXPECT_EQ(count("wave_out_open"), 1u);
        EXPECT_EQ(count("wave_out_close"), 1u);
        EXPECT_EQ(fake->open_outputs(), 0);
        EXPECT_TRUE(player.is_ok());
        // Every write but the last was full.
        auto writes = calls_starting("wave_out_write");
        for (size_t i = 0; i + 1 < writes.size(); ++i)
            EXPECT_EQ(writes[i], full) << i;
        fake = platform::use_fake_audio();
    }
}

TEST_F(Player, PausesAndResumesTheDevice) {
    SegmentSource source({{{2, 16, 8000}, 20000}}, 1000);
    audio::PlayerPCM player;
    audio::connect(&source, &player);
    player.play();
    ASSERT_TRUE(test::wait_until([&] { return count("wave_out_write") == 3; }));
    const struct {
        bool pause;
        bool paused;
        size_t pauses, restarts;
    } steps[] = {
        {true, true, 1, 0},
        {true, true, 1, 0},  // a second pause changes nothing
        {false, false, 1, 1},
        {true, true, 2, 1},
    };
    for (const auto& s : steps) {
        s.pause ? player.pause() : player.play();
        ASSERT_TRUE(test::wait_until([&] { return count("wave_out_pause") == s.pauses; }));
        ASSERT_TRUE(test::wait_until([&] { return count("wave_out_restart") == s.restarts; }));
        EXPECT_EQ(player.is_paused(), s.paused);
        EXPECT_EQ(fake->play_output(100) > 0, !s.paused);
    }
    // Destroyed while paused with buffers queued: the device is reset and closed.
}

TEST_F(Player, VolumeIsClampedAndReachesTheDeviceWhenItOpens) {
    const struct {
        double set, stored;
        const char* word;
    } cases[] = {
        {1.5, 1.0, "FFFFFFFF"}, {-0.2, 0.0, "00000000"}, {0.5, 0.5, "7FFF7FFF"}, {NAN, 0.5, "7FFF7FFF"}};
    SegmentSource source({{{1, 16, 8000}, 20000}}, 2500);
    audio::PlayerPCM player;
    EXPECT_EQ(player.get_volume(), 1.0);
    for (const auto& c : cases) {
        player.set_volume(c.set);
        EXPECT_EQ(player.get_volume(), c.stored) << c.set;
    }
    EXPECT_EQ(count("wave_out_set_volume"), 0u);  // no device yet
    audio::connect(&source, &player);
    player.play();
    ASSERT_TRUE(test::wait_until([&] { return count("wave_out_write") > 0; }));
    EXPECT_EQ(calls_starting("wave_out_set_volume"),
              std::vector<std::string>{"wave_out_set_volume 7FFF7FFF"});
    for (const auto& c : cases) {
        player.set_volume(c.set);
        EXPECT_EQ(calls_starting("wave_out_set_volume").back(), std::string("wave_out_set_volume ") + c.word);
    }
}

TEST_F(Player, StaysIdleWithoutDataUntilANewChainPlays) {
    SegmentSource empty({}, 100);
    audio::PlayerPCM player;
    audio::connect(&empty, &player);
    player.play();
    ASSERT_TRUE(test::wait_until([&] { return empty.asked().size() == 1; }));
    EXPECT_FALSE(player.is_active());
    EXPECT_EQ(count("wave_out_open"), 0u);

    SegmentSource next({{{1, 16, 8000}, 3000}}, 3000);
    audio::connect(&empty, nullptr);
    audio::connect(&next, &player);
    player.play();
    ASSERT_TRUE(test::wait_until([&] { return count("wave_out_open") == 1; }));
    ASSERT_TRUE(play_to_end(player));
    EXPECT_TRUE(fake->played() == next.all());
}

// The old format plays to its end, the device closes and reopens in the new
// one, and the block that brought the change is not lost. Buffers keep the
// size of their own format after a larger one.
TEST_F(Player, AFormatChangeReopensTheDeviceWithoutLosingAudio) {
    SegmentSource source(
        {{{1, 16, 22050}, 6000}, {{2, 16, 44100}, 1500}, {{2, 16, 44100}, 20000}, {{1, 16, 22050}, 12000}},
        1024);
    audio::PlayerPCM player;
    audio::connect(&source, &player);
    player.play();
    ASSERT_TRUE(play_to_end(player));
    EXPECT_TRUE(fake->played() == source.all());
    std::vector<std::string> device_calls;
    for (const auto& c : fake->calls())
        if (c.rfind("wave_out_open", 0) == 0 || c == "wave_out_close") device_calls.push_back(c);
    const std::string mono = "wave_out_open 1ch 16bit 22050Hz align 2 avg 44100";
    const std::string stereo = "wave_out_open 2ch 16bit 44100Hz align 4 avg 176400";
    EXPECT_EQ(device_calls, (std::vector<std::string>{mono, "wave_out_close", stereo, "wave_out_close", mono,
                                                      "wave_out_close"}));
    std::vector<std::string> last_writes;
    for (const auto& c : fake->calls()) {
        if (c == mono) last_writes.clear();
        if (c.rfind("wave_out_write", 0) == 0) last_writes.push_back(c);
    }
    ASSERT_EQ(last_writes.size(), 3u);  // 12000 frames in buffers of 4410
    EXPECT_EQ(last_writes.front(), "wave_out_write 8820");
}

TEST_F(Player, ARefusedFormatEndsInAnErrorStateNotInPlaying) {
    fake->set_format_filter([](const platform::WaveFormat& f) { return f.samples_per_sec != 44100; });
    SegmentSource source({{{1, 16, 22050}, 5000}, {{2, 16, 44100}, 5000}}, 1000);
    audio::PlayerPCM player;
    audio::connect(&source, &player);
    player.play();
    ASSERT_TRUE(play_to_end(player));
    EXPECT_FALSE(player.is_ok());
    EXPECT_EQ(fake->played().size(), 5000u * 2);  // the part the device took played whole
    EXPECT_EQ(fake->open_outputs(), 0);

    // The next file plays, and the error clears.
    SegmentSource next({{{1, 16, 22050}, 3000}}, 1000);
    audio::connect(&source, nullptr);
    audio::connect(&next, &player);
    player.play();
    ASSERT_TRUE(test::wait_until([&] { return player.is_ok(); }));
    ASSERT_TRUE(play_to_end(player));
    EXPECT_EQ(fake->played().size(), 5000u * 2 + 3000 * 2);
}

// A stage that hands on a stray byte must not shift later samples, and a block
// without one whole frame ends the data instead of opening the device for it
// again and again.
TEST_F(Player, BytesOfAPartialFrameAreDropped) {
    const PCMFormat mono(1, 16, 8000), stereo(2, 16, 8000);
    Bytes first(2001), last(1000);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i * 3);
    for (size_t i = 0; i < last.size(); ++i)
        last[i] = uint8_t(i * 5 + 1);
    test::BlockSource source({PCMData(SharedBuffer(int(first.size()), first.data()), mono),
                              PCMData(SharedBuffer(1, first.data()), stereo),
                              PCMData(SharedBuffer(int(last.size()), last.data()), mono)});
    audio::PlayerPCM player;
    audio::connect(&source, &player);
    player.play();
    ASSERT_TRUE(play_to_end(player));
    Bytes expected(first.begin(), first.end() - 1);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_TRUE(fake->played() == expected);
    EXPECT_EQ(count("wave_out_open"), 2u);  // closed at the stray block, opened again for the last
}

TEST(PlayerDeathTest, PushingIntoThePlayerIsFatal) {
    EXPECT_EXIT(
        {
            audio::PlayerPCM player;
            player.on_data(PCMData());
        },
        testing::ExitedWithCode(liba::kFatalExitCode),
        "Varir: on_data unexpected - player is active object @ PlayerPCM::on_data");
}

// The user-interface thread changes volume and pause while the player's thread
// fills buffers and the device plays them on a third thread.
TEST(PlayerConcurrency, VolumeAndPauseWhilePlaying) {
    auto fake = platform::use_fake_audio();
    SegmentSource source({{{2, 16, 44100}, 60000}}, 700);
    {
        audio::PlayerPCM player;
        audio::connect(&source, &player);
        player.play();
        std::atomic<bool> done{false};
        std::thread device([&] {
            while (!done) {
                fake->play_output(4096);
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < 200; ++i) {
            player.set_volume((i % 10) / 10.0);
            i % 7 == 3 ? player.pause() : player.play();
        }
        player.set_volume(1.0);
        player.play();
        EXPECT_TRUE(test::wait_until([&] { return !player.is_active(); }));
        done = true;
        device.join();
        EXPECT_EQ(fake->played().size(), source.all().size());
    }
    platform::use_default_audio();
}

}  // namespace
