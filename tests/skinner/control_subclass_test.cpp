/*
 * Tests skinner::ControlSubclass, which chains hook objects onto one window's procedure. Each test
 * makes a window whose own procedure logs "own" and answers 99 for WM_USER and WM_USER + 1,
 * attaches Hook objects, sends messages and compares the log in g_calls. Every attached hook sees
 * a message, newest first. The answer comes from the earliest-attached hook that clears pass_on,
 * and the own procedure runs only when none does.
 */
#include "skinner/pocketpc/control_subclass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Ordered log of every hook and own-procedure call; SetUp and the tests clear it before each
// check.
std::vector<std::string> g_calls;

// A hook that logs its name, answers `result` and clears the flag when asked to;
// it may detach a hook (itself or another) when it sees WM_USER.
struct Hook final : skinner::ControlSubclass {
    Hook(std::string name, bool handles, LResult result)
        : name(std::move(name)), handles(handles), result(result) {}
    LResult window_proc(uint32_t message, WParam, LParam, bool& pass_on) override {
        // The " destroy" suffix separates the WM_DESTROY walk from ordinary messages in the log.
        g_calls.push_back(name + (message == WM_DESTROY ? " destroy" : ""));
        // Detaching comes before the pass_on decision, so tests can remove a hook in the middle of
        // a walk.
        if (message == WM_USER && detach) detach->unsubclass();
        if (handles) pass_on = false;
        return result;
    }
    std::string name;
    bool handles;
    LResult result;
    ControlSubclass* detach = nullptr;
};

// Filled only by the destroy test, so that own_proc can report whether each hook still had a
// window when WM_DESTROY reached it.
std::vector<Hook*> g_hooks;  // checked by the window's own procedure on WM_DESTROY

LResult own_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    if (message == WM_DESTROY) {
        std::string state = "own destroy";
        for (Hook* hook : g_hooks)
            state += hook->get_hwnd() ? " hooked" : " free";
        g_calls.push_back(state);
    } else if (message == WM_USER || message == WM_USER + 1) {
        g_calls.push_back("own");
        return 99;
    }
    return default_window_proc(h, message, w, l);
}

class ControlSubclassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Resetting the window system keeps classes and windows from earlier tests out of this
        // one.
        reset_window_system();
        register_class(WndClass{0, own_proc, u"Hooked"});
        window = create_window(0, u"Hooked", u"", WS_POPUP, 0, 0, 10, 10, {});
        g_calls.clear();
        g_hooks.clear();
    }
    void TearDown() override { reset_window_system(); }
    Hwnd window;
};

TEST_F(ControlSubclassTest, EveryHookSeesTheMessageNewestFirstAndTheEarliestHandlerAnswers) {
    struct Case {
        bool first_handles, second_handles;
        LResult expect;
        std::vector<std::string> calls;
    } cases[] = {
        {true, true, 1, {"second", "first"}},
        {false, true, 2, {"second", "first"}},
        {false, false, 99, {"second", "first", "own"}},
    };
    for (const Case& c : cases) {
        Hook first("first", c.first_handles, 1), second("second", c.second_handles, 2);
        first.subclass(window);
        second.subclass(window);
        g_calls.clear();
        EXPECT_EQ(send_message(window, WM_USER + 1), c.expect);
        EXPECT_EQ(g_calls, c.calls);
    }
    g_calls.clear();
    EXPECT_EQ(send_message(window, WM_USER + 1), 99) << "hooks gone with their objects";
    EXPECT_EQ(g_calls, std::vector<std::string>{"own"});
}

TEST_F(ControlSubclassTest, OwnProcedureComesBackWithTheLastHook) {
    Hook first("first", true, 1), second("second", true, 2);
    first.subclass(window);
    second.subclass(window);
    first.unsubclass();
    first.unsubclass();  // not attached: nothing
    EXPECT_EQ(send_message(window, WM_USER + 1), 2);
    second.unsubclass();
    g_calls.clear();
    EXPECT_EQ(send_message(window, WM_USER + 1), 99);
    EXPECT_EQ(g_calls, std::vector<std::string>{"own"});
    // With no hook on the window, calling the shared procedure directly answers 0.
    EXPECT_EQ(skinner::ControlSubclass::shared_window_proc(window, WM_USER, 0, 0), 0) << "no hooks: 0";
}

TEST_F(ControlSubclassTest, HooksMayDetachThemselvesOrOthersDuringTheWalk) {
    Hook first("first", false, 1), second("second", false, 2), third("third", false, 3);
    first.subclass(window);
    second.subclass(window);
    third.subclass(window);
    // Trace: third runs and detaches second before second's turn, so second never logs; the walk
    // goes on to first, then own.
    third.detach = &second;  // newest detaches the next one before its turn
    second.detach = &second;
    EXPECT_EQ(send_message(window, WM_USER), 99);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"third", "first", "own"}));
    g_calls.clear();
    third.detach = &third;  // detaching itself
    // first is the last hook left, yet own still runs within the same send_message.
    first.detach = &first;  // and the last hook: the own procedure is back at once
    EXPECT_EQ(send_message(window, WM_USER), 99);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"third", "first", "own"}));
    EXPECT_FALSE(first.get_hwnd());
    g_calls.clear();
    send_message(window, WM_USER);
    EXPECT_EQ(g_calls, std::vector<std::string>{"own"});
}

TEST_F(ControlSubclassTest, DestroyUnhooksEverythingBeforeTheOwnProcedureSeesIt) {
    auto* first = new Hook("first", false, 0);
    auto* second = new Hook("second", false, 0);
    g_hooks = {first, second};
    first->subclass(window);
    second->subclass(window);
    destroy_window(window);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"second destroy", "first destroy", "own destroy free free"}));
    // The hooks are deleted after the window is gone; the log above shows both were already free.
    delete first;  // nothing left to detach
    delete second;
}

}  // namespace
