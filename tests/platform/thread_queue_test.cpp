/*
 * Four threads post to one ThreadQueue while the test thread drains it, checking that each
 * poster's messages come out in posting order; then checks that get stops at WM_QUIT and that peek
 * removes what it returns.
 */
#include "platform/thread_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::ThreadMessage;
using platform::ThreadQueue;

TEST(ThreadQueueConcurrency, KeepsEachPostersOrderAndEndsOnQuit) {
    ThreadQueue queue;
    constexpr int kPosters = 4, kEach = 2000;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i)
                queue.post(1024, uintptr_t(p), uintptr_t(i));
        });
    std::vector<int> next(kPosters, 0);
    int received = 0;
    ThreadMessage m;
    while (received < kPosters * kEach && queue.get(m)) {
        ASSERT_EQ(m.message, 1024u);
        // wparam names the poster and lparam its sequence number; posters interleave freely, so
        // next holds each one's expected number.
        ASSERT_EQ(m.lparam, uintptr_t(next[m.wparam]));  // FIFO per poster
        ++next[m.wparam];
        ++received;
    }
    for (std::thread& t : posters)
        t.join();
    EXPECT_EQ(received, kPosters * kEach);

    queue.post(7);
    queue.post(platform::WM_QUIT);
    queue.post(8);
    EXPECT_TRUE(queue.get(m));
    EXPECT_EQ(m.message, 7u);
    EXPECT_FALSE(queue.get(m));  // the quit message
    EXPECT_TRUE(queue.peek(m));
    EXPECT_EQ(m.message, 8u);
    // The second peek fails and size is 0, so the first peek took message 8 out.
    EXPECT_FALSE(queue.peek(m));
    EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
