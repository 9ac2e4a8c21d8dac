// Requests of several client processes at once against one server, this test
// process, whose link window is served on its interface thread while the ipc
// layer's threads bring the messages in.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "tests/link/link_server.h"

namespace {

const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/link_helper";

TEST(LinkConcurrency, ClientsAskingAtOnceAllGetIntactStatusReplies) {
    ASSERT_TRUE(comm_start_default());
    int requests = 0;
    {
        test::LinkServer server(true, test::busy_status(), [&](const std::string&) { ++requests; });
        constexpr int kClients = 3, kEach = 30;
        std::vector<std::unique_ptr<test::ChildProcess>> clients;
        for (int i = 0; i < kClients; ++i)
            clients.push_back(std::make_unique<test::ChildProcess>(
                std::vector<std::string>{kHelper, "status-client", std::to_string(kEach)}));

        // The clients are watched on a thread of their own; this one serves.
        const uint32_t ui = platform::get_current_thread_id();
        constexpr uint32_t kDone = platform::WM_USER + 50;
        std::vector<std::string> results(kClients);
        std::thread watcher([&] {
            for (int i = 0; i < kClients; ++i)
                results[static_cast<size_t>(i)] = clients[static_cast<size_t>(i)]->read_line(60000);
            platform::post_thread_message(ui, kDone);
        });
        platform::Msg msg;
        while (platform::get_message(&msg) > 0 && msg.message != kDone)
            platform::dispatch_message(msg);
        watcher.join();
        for (const auto& result : results)
            EXPECT_EQ(result, "ok " + std::to_string(kEach));
        EXPECT_EQ(requests, kClients * kEach);
    }
    unsigned used = 99;
    ASSERT_TRUE(comm_get_clipboard()->get_used(&used));
    EXPECT_EQ(used, 0u);
    comm_stop();
    platform::reset_window_system();
}

}  // namespace
