// The window layer over the ipc layer: other processes' windows in enumeration,
// class and parent queries and sends, and their messages delivered on our window's
// own thread, also inside a nested loop.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ipc.h"
#include "platform/window.h"
#include "support/child_process.h"

namespace {

using namespace platform;

const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/ipc_helper";

class IpcWindows : public testing::Test {
  protected:
    void TearDown() override {
        reset_window_system();
        // Receiver's procedure captures the test's locals; a later test must register its own.
        for (const char16_t* name : {u"Own", u"Receiver"})
            unregister_class(name);
    }

    static Hwnd make(const std::u16string& cls, WndProc proc = {}) {
        WndClass wc;
        wc.name = cls;
        wc.proc = std::move(proc);
        register_class(wc);
        return create_window(0, cls, u"", 0, 0, 0, 10, 10, {});
    }
};

TEST_F(IpcWindows, OtherProcessesWindowsAreEnumeratedQueriedAndSentTo) {
    const Hwnd own = make(u"Own");
    test::ChildProcess peer({kHelper, "serve", "Peer", "77"});
    ASSERT_EQ(peer.read_line(), "ready");

    std::vector<Hwnd> seen;
    enum_windows([&](Hwnd h) {
        seen.push_back(h);
        return true;
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], own) << "this process's windows come first";
    const Hwnd main = seen[1], owned = seen[2];
    EXPECT_EQ(get_class_name(main), u"Peer");
    EXPECT_EQ(get_class_name(owned), u"Peer");
    EXPECT_EQ(get_parent(main), Hwnd{});
    EXPECT_EQ(get_parent(owned), main);
    EXPECT_TRUE(is_window(main));

    const std::u16string text(u"a\0b", 3);
    CopyDataStruct data{9, static_cast<uint32_t>(text.size() * 2), text.data()};
    EXPECT_EQ(send_message(main, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data)), 77);
    EXPECT_EQ(peer.read_line(), "got 7 74 0 0 1 9 [610000006200]");
    LResult result = 0;
    EXPECT_TRUE(send_message_timeout(main, WM_USER + 1, 7, 0, 1000, &result));
    EXPECT_EQ(result, 77);
    EXPECT_EQ(peer.read_line(), "got 7 1025 7 0 0 0 []");

    // A stuck peer: the send gives up after its time-out; a dead one: the window is gone.
    peer.signal(SIGSTOP);
    EXPECT_FALSE(send_message_timeout(main, WM_USER + 1, 7, 0, 150, &result));
    peer.signal(SIGKILL);
    peer.wait();
    EXPECT_EQ(send_message(main, WM_USER + 1, 7, 0), 0);
    EXPECT_FALSE(is_window(main));
    EXPECT_EQ(get_class_name(main), u"");
}

TEST_F(IpcWindows, IncomingMessagesRunOnTheWindowThreadInsideNestedLoops) {
    const uint32_t thread = get_current_thread_id();
    int depth = 0;
    struct Seen {
        uint32_t message;
        int depth;
        bool on_thread;
        std::string data;
    };
    std::vector<Seen> seen;
    bool done = false;
    bool gave_up = false;
    std::unique_ptr<test::ChildProcess> copy;
    const Hwnd target = make(u"Receiver", [&](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
        if (m == WM_TIMER) {  // the message never came: fail instead of waiting for ever
            gave_up = done = true;
            return 0;
        }
        if (m == WM_USER + 7) {
            // A nested loop, as a modal form runs one, until the other process's message came.
            ++depth;
            copy = std::make_unique<test::ChildProcess>(std::vector<std::string>{
                kHelper, "window-send", "Receiver", std::to_string(WM_COPYDATA), "hello"});
            Msg msg;
            while (!done && get_message(&msg) > 0)
                dispatch_message(msg);
            --depth;
            return 0;
        }
        if (m == WM_COPYDATA || m == WM_SETTEXT || m == WM_USER + 9) {
            std::string data;
            if (m == WM_COPYDATA) {
                const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
                data.assign(static_cast<const char*>(cds->lp_data), cds->cb_data);
                done = true;
                post_message(h, WM_NULL);  // ends the loop, as a modal form's end message does
            }
            seen.push_back({m, depth, get_current_thread_id() == thread, data});
            return m == WM_COPYDATA ? 5 : 6;
        }
        return default_window_proc(h, m, w, l);
    });
    ASSERT_TRUE(target);

    // System messages that carry pointers are not taken from another process.
    test::ChildProcess pointer({kHelper, "window-send", "Receiver", std::to_string(WM_SETTEXT), ""});
    EXPECT_EQ(pointer.read_line(), "result 0");
    test::ChildProcess plain({kHelper, "window-send", "Receiver", std::to_string(WM_USER + 9), ""});
    post_message(target, WM_USER + 7);
    set_timer(target, 1, 10000);
    Msg msg;
    while (!done && get_message(&msg) > 0)
        dispatch_message(msg);
    kill_timer(target, 1);
    EXPECT_FALSE(gave_up) << "the other process's message never reached the nested loop";
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->read_line(), "result 5");
    EXPECT_EQ(copy->wait(), 0);
    for (int i = 0; i < 400 && plain.is_running(); ++i) {
        pump_until_idle();
        plain.wait(5);
    }
    EXPECT_EQ(plain.read_line(), "result 6");
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& s : seen) {
        EXPECT_TRUE(s.on_thread);
        if (s.message == WM_COPYDATA) {
            EXPECT_EQ(s.depth, 1) << "delivered inside the nested loop";
            EXPECT_EQ(s.data, "hello");
        }
    }
}

}  // namespace
