// The module list and the link window's dispatch of command ids to the handler maps.
#include "link/comm_module.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/comm_clipboard.h"
#include "platform/window.h"

namespace {

using platform::Hwnd;

// Each test ends with every module removed, the clipboard deleted and the window system reset, so
// the next test starts with an empty list.
class LinkModules : public testing::Test {
  protected:
    void TearDown() override {
        for (const auto& name : comm_module_names())
            comm_remove_module(name.c_str());
        comm_delete_clipboard();
        platform::reset_window_system();
    }
};

TEST_F(LinkModules, ListKeepsItsHeadAndOneModulePerName) {
    EXPECT_TRUE(comm_module_names().empty());
    // Looking up an unknown name returns the head, "default". The head is made on demand, and only
    // then does it appear in the list.
    CCommModule* head = comm_find_module(u"nobody");
    EXPECT_EQ(head->get_name(), u"default");
    EXPECT_FALSE(head->send(7)) << "the head sends nothing";
    EXPECT_EQ(comm_module_names(), std::vector<std::u16string>{u"default"});

    comm_add_module(u"plain", kCommAppKey, kCommExeName, false);
    EXPECT_EQ(comm_find_module(u"plain")->get_name(), u"plain");
    // Lookup is case sensitive: "PLAIN" misses and falls back to the head.
    EXPECT_EQ(comm_find_module(u"PLAIN"), comm_find_module(u"nobody")) << "names are exact";

    auto* first = new CWindowCommModule(u"Cls", nullptr, nullptr, false);
    const Hwnd first_window = first->get_window();
    comm_register_module(first);
    ASSERT_TRUE(platform::is_window(first_window));
    // A module's window is made hidden, disabled and without a parent.
    EXPECT_FALSE(platform::is_window_visible(first_window));
    EXPECT_FALSE(platform::is_window_enabled(first_window));
    EXPECT_FALSE(platform::get_parent(first_window));
    auto* second = new CWindowCommModule(u"Cls", nullptr, nullptr, false);
    comm_register_module(second);
    // A second module with the same class name replaces the first one, and the first one's window
    // is destroyed with it.
    EXPECT_FALSE(platform::is_window(first_window)) << "the replaced module went with its window";
    EXPECT_EQ(comm_find_module(u"Cls"), second);
    EXPECT_EQ(comm_module_names(), (std::vector<std::u16string>{u"default", u"plain", u"Cls"}));

    comm_remove_module(u"default");
    // Removing "default" by name does nothing, so the list keeps three names.
    EXPECT_EQ(comm_module_names().size(), 3u) << "the head is never removed by name";
    comm_remove_module(u"plain");
    comm_remove_module(u"Cls");
    // Removing the last other module also removes the head. A later lookup makes a new head.
    EXPECT_TRUE(comm_module_names().empty()) << "the last module took the head with it";
    EXPECT_EQ(comm_find_module(u"Cls")->get_name(), u"default");
    EXPECT_EQ(comm_module_names(), std::vector<std::u16string>{u"default"});
}

TEST_F(LinkModules, ClassNamesCompareWithoutCase) {
    auto* module = new CWindowCommModule(kCommModuleName, nullptr, nullptr, false);
    comm_register_module(module);
    // The class name matches regardless of case, but it must match in full: the same text one
    // character short fails.
    EXPECT_TRUE(comm_window_has_class(u"0929554d-5f9a-4033-8e28-ecb53b3cafcb", module->get_window()));
    EXPECT_FALSE(comm_window_has_class(u"0929554D-5F9A-4033-8E28-ECB53B3CAFC", module->get_window()));
    // A handle that is no window never matches.
    EXPECT_FALSE(comm_window_has_class(kCommModuleName, Hwnd{12345}));
}

// Handlers that answer what they were made with, and say that they ran.
int g_calls = 0;
bool function_yes() {
    ++g_calls;
    return true;
}
struct Answer : CCommandDelegate {
    explicit Answer(bool value) : value(value) {}
    bool execute() override {
        ++g_calls;
        return value;
    }
    bool value;
};

TEST_F(LinkModules, CommandsGoToTheFirstMapThatHoldsTheirId) {
    ASSERT_TRUE(comm_start_default());
    const Hwnd link = static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window();

    platform::WndClass target_class;
    target_class.name = u"Target";
    target_class.proc = [](Hwnd, uint32_t message, platform::WParam w, platform::LParam l) -> platform::LResult {
        // The target answers its message with w + l, so the registration (40, 2) yields 42.
        return message == platform::WM_USER + 9 ? static_cast<platform::LResult>(w + l) : 0;
    };
    platform::register_class(target_class);
    const Hwnd target = platform::create_window(0, u"Target", u"", 0, 0, 0, 1, 1, {});
    Answer no(false), yes(true);
    CCommEvent event;

    // Ids far above the command set, so no other test's registration meets them.
    comm_register_function(1001, function_yes);
    comm_register_object(1001, &no);
    comm_register_object(1002, &yes);
    comm_register_message(1002, target, platform::WM_USER + 9, 40, 2);
    comm_register_message(1003, target, platform::WM_USER + 9, 40, 2);
    comm_register_event(1003, &event);
    comm_register_event(1004, &event);
    comm_register_object(1005, &no);
    comm_register_object(1005, &yes);  // replaces

    struct Case {
        int id;
        platform::LResult result;
        int calls;
    };
    // Lookup order is function, then object, then message, then event. Id 1001 returns 1 from
    // function_yes, not the refusing object. Id 1002 returns 1 from the object, not 42. Id 1003
    // returns 42 from the message ahead of the event. Id 1006 is registered nowhere and returns 0.
    const Case cases[] = {{1001, 1, 1}, {1002, 1, 1}, {1003, 42, 0}, {1004, 1, 0}, {1005, 1, 1}, {1006, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_calls = 0;
        EXPECT_EQ(platform::send_message(link, kCommMessage, static_cast<platform::WParam>(c.id)), c.result);
        EXPECT_EQ(g_calls, c.calls);
    }
    EXPECT_TRUE(event.is_set());
    // Any message other than kCommMessage returns 0, even for a registered id.
    EXPECT_EQ(platform::send_message(link, platform::WM_USER + 2, 1001), 0) << "only the command message";

    // Unregistering needs the delegate now in the entry, so the replaced one is refused.
    EXPECT_FALSE(comm_unregister_object(1005, &no)) << "another delegate's entry stays";
    EXPECT_TRUE(comm_unregister_object(1005, &yes));
    EXPECT_EQ(platform::send_message(link, kCommMessage, 1005), 0);
}

// Pops two bytes and pushes others, then answers as told.
struct Scribbler : CCommandDelegate {
    explicit Scribbler(bool answer) : answer(answer) {}
    bool execute() override {
        uint8_t bytes[10] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        CCommClipboard* c = comm_get_clipboard();
        // Pops 2 bytes and pushes 8, so a 4-byte stack grows to 4 - 2 + 8 = 10.
        return c->pop(bytes, 2) && c->push(bytes + 2, 8) && answer;
    }
    bool answer;
};

TEST_F(LinkModules, UnansweredCommandLeavesTheStackAsItFoundIt) {
    ASSERT_TRUE(comm_start_default());
    const Hwnd link = static_cast<CWindowCommModule*>(comm_find_module(kCommModuleName))->get_window();
    CCommClipboard* clipboard = comm_get_clipboard();
    const uint8_t request[4] = {1, 2, 3, 4};
    ASSERT_TRUE(clipboard->push(request, 4));

    Scribbler refuses(false), answers(true);
    comm_register_object(1010, &refuses);
    comm_register_object(1011, &answers);
    // The handler refused, so the stack is restored to the 4 request bytes in their order.
    EXPECT_EQ(platform::send_message(link, kCommMessage, 1010), 0);
    uint8_t top[4] = {};
    unsigned used = 0;
    ASSERT_TRUE(clipboard->get_used(&used));
    ASSERT_EQ(used, 4u);
    ASSERT_TRUE(clipboard->pop(top, 4));
    EXPECT_EQ(std::vector<uint8_t>(top, top + 4), std::vector<uint8_t>(request, request + 4));

    ASSERT_TRUE(clipboard->push(request, 4));
    // The answered command returns 1 and keeps the handler's changes to the stack.
    EXPECT_EQ(platform::send_message(link, kCommMessage, 1011), 1);
    ASSERT_TRUE(clipboard->get_used(&used));
    EXPECT_EQ(used, 10u) << "an answered command keeps what its handler did";
    comm_unregister_object(1010, &refuses);
    comm_unregister_object(1011, &answers);
}

}  // namespace
