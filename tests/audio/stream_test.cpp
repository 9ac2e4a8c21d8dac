#include "audio/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/record_level_control.h"
#include "audio/time_meter.h"
#include "pcm_test_util.h"

namespace {

using audio::PCMData;
using audio::PCMFormat;
using Source = test::BlockSource;
using Sink = test::BlockSink;

const PCMFormat kMono16(1, 16, 8000);

TEST(Stream, ConnectMovesAndCutsLinks) {
    Source p1, p2;
    Sink a, b;

    audio::connect(&p1, &a);
    EXPECT_EQ(p1.get_sink(), &a);
    EXPECT_EQ(a.get_source(), &p1);

    // Re-linking a provider cuts its old link: A pulls empty data from now on.
    p1.blocks = {test::constant(kMono16, 4, 1)};
    audio::connect(&p1, &b);
    EXPECT_EQ(a.get_source(), nullptr);
    EXPECT_EQ(b.get_source(), &p1);
    PCMData out = test::constant(kMono16, 2, 7);
    a.pull(out, 10);
    EXPECT_EQ(out.data.size(), 0);
    EXPECT_EQ(out.format, PCMFormat());
    b.pull(out, 10);
    EXPECT_EQ(out.get_frames(), 4);

    // A second provider takes the consumer over; the first one is not told.
    audio::connect(&p2, &b);
    EXPECT_EQ(b.get_source(), &p2);
    EXPECT_EQ(p1.get_sink(), &b);
    // Unlinking the stale provider leaves the new link whole.
    audio::connect(&p1, nullptr);
    EXPECT_EQ(p1.get_sink(), nullptr);
    EXPECT_EQ(b.get_source(), &p2);

    // Connecting to null unlinks; a push from an unlinked provider is dropped.
    audio::connect(&p2, nullptr);
    EXPECT_EQ(b.get_source(), nullptr);
    p2.push(test::constant(kMono16, 3, 1));
    EXPECT_TRUE(b.blocks.empty());
}

TEST(Stream, PushChainPassesBlocksDownstream) {
    Source head;
    audio::NullProcessor<PCMData> null;
    audio::RecordLevelControl gain;
    audio::TimeMeter time;
    Sink tail;
    audio::connect(&head, &null);
    audio::connect(&null, &gain);
    audio::connect(&gain, &time);
    audio::connect(&time, &tail);

    const PCMData block = test::pcm(kMono16, {100, -200, 300});
    head.push(block);
    gain.set_level(1.0);
    head.push(block);
    ASSERT_EQ(tail.blocks.size(), 2u);
    // At unity the block passes every stage without a copy.
    EXPECT_EQ(tail.blocks[0].data.data(), block.data.data());
    EXPECT_EQ(tail.blocks[0].format, kMono16);
    EXPECT_EQ(test::samples_of(tail.blocks[1]), (std::vector<int>{1000, -2000, 3000}));
    EXPECT_DOUBLE_EQ(time.get_seconds(), 6.0 / 8000);
}

TEST(Stream, PullChainServesRequestsFromItsSource) {
    Source source({test::pcm(kMono16, {1, 2}), test::pcm(kMono16, {3})});
    audio::NullProcessor<PCMData> first;
    audio::RecordLevelControl second;
    Sink player;
    audio::connect(&source, &first);
    audio::connect(&first, &second);
    audio::connect(&second, &player);

    PCMData out;
    player.pull(out, 5000);
    EXPECT_EQ(test::samples_of(out), (std::vector<int>{1, 2}));
    player.pull(out, 17);
    EXPECT_EQ(test::samples_of(out), (std::vector<int>{3}));
    player.pull(out, 5000);
    EXPECT_EQ(out.data.size(), 0);  // the end of the stream reaches the player
    EXPECT_EQ(source.counts, (std::vector<int>{5000, 17, 5000}));

    // A processor whose source is cut serves empty data.
    audio::connect(&source, nullptr);
    player.pull(out, 5000);
    EXPECT_EQ(out.data.size(), 0);
    EXPECT_EQ(source.counts.size(), 3u);
}

// Push blocks down recorder -> gain -> time meter -> sink while the UI thread
// changes the gain and cuts and restores the meter's link.
TEST(StreamConcurrency, PushChainWithConcurrentSetterAndRelinking) {
    Source recorder;
    audio::RecordLevelControl gain;
    audio::TimeMeter time;
    Sink writer;
    audio::connect(&recorder, &gain);
    audio::connect(&gain, &time);
    audio::connect(&time, &writer);

    const PCMData block = test::constant(kMono16, 64, 1000);
    std::atomic<bool> done{false};
    std::thread pusher([&] {
        for (int i = 0; i < 2000; ++i)
            recorder.push(block);
        done = true;
    });
    int turns = 0;
    while (!done) {
        gain.set_level(turns % 2 ? 0.5 : 1.0);
        (void)time.get_seconds();
        if (turns % 3 == 0) audio::connect(&gain, nullptr);
        if (turns % 3 == 1) audio::connect(&gain, &time);
        ++turns;
    }
    pusher.join();
    audio::connect(&gain, &time);
    recorder.push(block);
    // Every block that reached the sink went through the meter, whole.
    {
        liba::MutexLock lock(writer.get_mutex());
        for (const PCMData& b : writer.blocks) {
            ASSERT_EQ(b.get_frames(), 64);
            const int s = test::samples_of(b)[0];
            EXPECT_TRUE(s == 1000 || s == 10000) << s;
        }
        EXPECT_NEAR(time.get_seconds(), writer.blocks.size() * 64 / 8000.0, 1e-6);
    }
}

// The player's thread pulls through two stages while the UI thread changes the
// gain; every block comes out gained by one level, never a mix.
TEST(StreamConcurrency, PullChainWithConcurrentSetter) {
    struct Endless : audio::Provider<PCMData> {
        PCMData block = test::constant(kMono16, 256, 100);
        void get_data(PCMData& out, int) override { out = block; }
    } source;
    audio::NullProcessor<PCMData> head;
    audio::RecordLevelControl gain;
    Sink player;
    audio::connect(&source, &head);
    audio::connect(&head, &gain);
    audio::connect(&gain, &player);

    std::atomic<bool> done{false};
    std::thread puller([&] {
        PCMData out;
        for (int i = 0; i < 2000; ++i) {
            player.pull(out, 256);
            const std::vector<int> s = test::samples_of(out);
            ASSERT_EQ(s.size(), 256u);
            for (int v : s)
                ASSERT_EQ(v, s[0]);
            ASSERT_TRUE(s[0] == 100 || s[0] == 1000) << s[0];
        }
        done = true;
    });
    for (int turn = 0; !done; ++turn)
        gain.set_level(turn % 2 ? 0.5 : 1.0);
    puller.join();
}

}  // namespace
