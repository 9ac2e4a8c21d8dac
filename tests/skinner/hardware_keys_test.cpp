// The device's hardware buttons as a form's commands: the shell's list read from the
// registry, the key codes, the grab that follows the form's activation, commands
// assigned and taken away, and a shell without its button release call.
#include "skinner/pocketpc/hardware_keys.h"

#include <gtest/gtest.h>

#include "base/registry.h"
#include "framework_fixture.h"
#include "platform/hardware_buttons.h"
#include "platform/icon.h"

namespace {

using fw::TestForm;

const std::u16string kKeys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

// The commands that reach the form's own listener.
struct CommandLog : skinner::Listener {
    std::vector<std::string> got;
    void on_command(const std::u16string& command) override { got.push_back(fw::narrow(command)); }
};

class HardwareKeysTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The device's own list: eight buttons.
        os::delete_registry_key(kKeys);
        ASSERT_TRUE(platform::seed_hardware_button_keys());
    }
    void TearDown() override {
        platform::set_unregister_func1_available(true);
        other.reset();
        form.reset();
        FrameworkTest::TearDown();
    }

    // Replaces the shell's list with sub-keys of these names, each named after itself.
    static void set_subkeys(const std::vector<std::u16string>& names) {
        os::delete_registry_key(kKeys);
        for (const std::u16string& n : names)
            ASSERT_TRUE(os::write_registry_string(kKeys + u"\\" + n, u"Name", u"key " + n));
    }

    void show_form() {
        form = std::make_unique<TestForm>(nullptr, props.get(), u"Basic", &journal, &commands);
        show(*form);
    }
    // Another form in front of the first (which is deactivated).
    void show_other() {
        other = std::make_unique<TestForm>(nullptr, props.get(), u"Child", &journal);
        show(*other);
        ASSERT_EQ(platform::get_active_window(), other->get_hwnd());
    }
    void activate_form() {
        platform::set_active_window(form->get_hwnd());
        pump();
    }
    // Hardware button n pressed and released; the commands it made.
    std::vector<std::string> press_button(int32_t n) {
        commands.got.clear();
        platform::input_button(n, true);
        platform::input_button(n, false);
        pump();
        return commands.got;
    }

    using Got = std::vector<std::string>;
    CommandLog commands;
    std::unique_ptr<TestForm> form, other;
};

TEST_F(HardwareKeysTest, KeyCodesAreTheSubkeysLastTwoHexDigits) {
    struct Case {
        std::u16string name;
        int32_t code;
    } cases[] = {{u"40C1", 0xC1}, {u"40c3", 0xC3}, {u"40C8", 0xC8}, {u"4", 0},
                 {u"", 0},        {u"C1", 0xC1},   {u"40G1", 0x01}, {u"40z9", 0x09}};
    for (const Case& c : cases) {
        EXPECT_EQ(skinner::key_code_of_subkey(c.name), c.code) << fw::narrow(c.name);
        EXPECT_EQ(skinner::HardwareKey(platform::Hicon{}, u"n", c.name).key_code, c.code)
            << fw::narrow(c.name);
    }
    skinner::HardwareKey blank;
    EXPECT_EQ(blank.key_code, 0);
    EXPECT_TRUE(blank.name.empty() && blank.command.empty() && !blank.icon);
}

TEST_F(HardwareKeysTest, TheShellsListIsReadOnceSortedByKeyCodeWithASmallIconEach) {
    show_form();
    int32_t icons_before = platform::live_icon_count();
    {
        skinner::HardwareKeys keys(form.get());
        ASSERT_EQ(keys.get_keys().size(), 8u);
        EXPECT_EQ(skinner::count_hardware_keys(), 8);
        for (size_t i = 0; i < 8; ++i) {
            const skinner::HardwareKey& k = keys.get_keys()[i];
            EXPECT_EQ(k.key_code, static_cast<int32_t>(0xC1 + i));
            EXPECT_EQ(fw::narrow(k.name), "Button " + std::to_string(i + 1));
            EXPECT_TRUE(k.command.empty());
            ASSERT_TRUE(k.icon);
            EXPECT_EQ(platform::get_icon_size(k.icon), 16);
        }
        EXPECT_EQ(platform::live_icon_count(), icons_before + 8);
    }
    EXPECT_EQ(platform::live_icon_count(), icons_before) << "the grabber destroys its icons";

    // Another device's list, read in registry order and sorted by code.
    set_subkeys({u"40c3", u"40C1", u"4", u"40C2"});
    EXPECT_EQ(skinner::count_hardware_keys(), 4);
    skinner::HardwareKeys keys(form.get());
    std::vector<std::pair<int32_t, std::string>> got;
    for (const skinner::HardwareKey& k : keys.get_keys())
        got.push_back({k.key_code, fw::narrow(k.name)});
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{
                       {0, "key 4"}, {0xC1, "key 40C1"}, {0xC2, "key 40C2"}, {0xC3, "key 40c3"}}));

    // The list was read at construction: a change of the registry does not show.
    set_subkeys({u"40C5"});
    EXPECT_EQ(keys.get_keys().size(), 4u);
    EXPECT_EQ(skinner::count_hardware_keys(), 1);
    os::delete_registry_key(kKeys);
    EXPECT_EQ(skinner::count_hardware_keys(), 0);
}

TEST_F(HardwareKeysTest, AButtonWithACommandReachesTheFormsListenerUntilTheCommandIsTakenAway) {
    show_form();
    auto keys = std::make_unique<skinner::HardwareKeys>(form.get());
    EXPECT_EQ(press_button(2), Got{}) << "nothing is grabbed before a command is given";

    keys->set_key_command(0, u"Play");
    keys->set_key_command(1, u"Record");
    EXPECT_EQ(press_button(2), Got{"Record"});
    EXPECT_EQ(press_button(1), Got{"Play"});
    EXPECT_EQ(press_button(3), Got{}) << "a button without a command stays the shell's";
    EXPECT_EQ(lines("Basic:command"),
              (std::vector<std::string>{"Basic:command Record", "Basic:command Play"}));

    // An index outside the list changes nothing.
    keys->set_key_command(-1, u"Stop");
    keys->set_key_command(8, u"Stop");
    EXPECT_EQ(press_button(2), Got{"Record"});

    // An empty command lets that button go at once; the others stay grabbed.
    keys->set_key_command(1, u"");
    EXPECT_EQ(press_button(2), Got{});
    EXPECT_EQ(press_button(1), Got{"Play"});

    // The grabber goes without releasing: the window keeps the button (its presses
    // make no command now) until the window itself goes.
    keys.reset();
    EXPECT_EQ(press_button(1), Got{});
    show_other();
    EXPECT_FALSE(platform::register_hot_key(other->get_hwnd(), 1, platform::MOD_WIN, platform::VK_APP1));
    form.reset();
    EXPECT_TRUE(platform::register_hot_key(other->get_hwnd(), 1, platform::MOD_WIN, platform::VK_APP1))
        << "released with the destroyed window";
}

TEST_F(HardwareKeysTest, ButtonsWithOneKeyCodeGiveTheFirstRecordsCommand) {
    // Sorted by code, keys of equal code keep the registry's order: "A0C2" before "C0C2".
    set_subkeys({u"A0C2", u"B0C1", u"C0C2"});
    show_form();
    skinner::HardwareKeys keys(form.get());
    ASSERT_EQ(keys.get_keys().size(), 3u);
    EXPECT_EQ(fw::narrow(keys.get_keys()[1].name), "key A0C2");
    EXPECT_EQ(fw::narrow(keys.get_keys()[2].name), "key C0C2");
    keys.set_key_command(1, u"First");
    keys.set_key_command(2, u"Second");
    EXPECT_EQ(press_button(2), Got{"First"});
}

TEST_F(HardwareKeysTest, TheGrabFollowsTheFormsActivation) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released when inactive" : "kept when inactive");
        show_form();
        skinner::HardwareKeys keys(form.get());
        keys.set_release_when_inactive(release);
        keys.set_key_command(0, u"Play");
        show_other();
        EXPECT_EQ(press_button(1), release ? Got{} : Got{"Play"});
        activate_form();
        EXPECT_EQ(press_button(1), Got{"Play"}) << "grabbed again on activation";
        other.reset();
        form.reset();
        pump();
    }
}

TEST_F(HardwareKeysTest, WithoutTheShellsReleaseCallNoKeysAreListedAndNothingIsGrabbed) {
    platform::set_unregister_func1_available(false);
    show_form();
    int32_t icons_before = platform::live_icon_count();
    skinner::HardwareKeys keys(form.get());
    EXPECT_TRUE(keys.get_keys().empty());
    EXPECT_EQ(platform::live_icon_count(), icons_before);
    keys.set_key_command(0, u"Play");
    show_other();
    activate_form();
    EXPECT_EQ(press_button(1), Got{});
    EXPECT_EQ(skinner::count_hardware_keys(), 8) << "the shell still lists its buttons";
}

}  // namespace
