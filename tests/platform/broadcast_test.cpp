// A broadcast reaches every top-level window even when one of them belongs to a
// thread that serves no messages: that send gives up after the layer's time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc.h"
#include "platform/window.h"

using namespace platform;

namespace {

std::atomic<int> g_heard{0};

LResult hearing_proc(Hwnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_SETTINGCHANGE && w == 0xF2) ++g_heard;
    return default_window_proc(h, m, w, l);
}

class BroadcastConcurrency : public testing::Test {
  protected:
    void SetUp() override {
        reset_window_system();
        register_class(WndClass{0, hearing_proc, u"Hearing"});
        set_ipc_send_timeout(200);
    }
    void TearDown() override {
        set_ipc_send_timeout(old_timeout_);
        reset_window_system();
        unregister_class(u"Hearing");
    }

  private:
    const uint32_t old_timeout_ = ipc_send_timeout();
};

TEST_F(BroadcastConcurrency, AStuckWindowCostsOneTimeOutAndTheOthersStillHear) {
    Hwnd first = create_window(0, u"Hearing", u"", WS_POPUP, 0, 0, 10, 10, {});
    // A window whose thread blocks without ever taking a message.
    std::mutex m;
    std::condition_variable cv;
    bool made = false, release = false;
    std::thread stuck([&] {
        Hwnd h = create_window(0, u"Hearing", u"", WS_POPUP, 0, 0, 10, 10, {});
        std::unique_lock lock(m);
        made = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        destroy_window(h);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return made; });
    }
    Hwnd last = create_window(0, u"Hearing", u"", WS_POPUP, 0, 0, 10, 10, {});

    g_heard = 0;
    broadcast_message(WM_SETTINGCHANGE, 0xF2, 0);
    EXPECT_EQ(g_heard.load(), 2) << "both windows that serve their messages heard it";

    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    stuck.join();
    destroy_window(first);
    destroy_window(last);
}

}  // namespace
