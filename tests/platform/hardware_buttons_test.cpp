// The shell's side of the hardware buttons: the list it keeps in the registry, its
// button release call, and the icons it hands out for paths.
#include "platform/hardware_buttons.h"

#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/icon.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/window.h"

using namespace platform;

namespace {

std::optional<std::u16string> read_string(std::u16string_view sub_key, std::u16string_view name) {
    auto key = registry_open_key(RegistryRoot::local_machine, sub_key);
    if (!key) return {};
    auto value = registry_query_value(*key, name);
    if (!value || value->type != RegistryType::sz) return {};
    return value->text;
}

std::u16string sub_key(std::u16string_view button) {
    return std::u16string(kShellKeysSubKey) + u"\\" + std::u16string(button);
}

class HardwareButtonsTest : public ::testing::Test {
  protected:
    // Each test starts from a reset window system with the button list removed, so every seed
    // begins from a missing key; the delete's result is ignored because the key may not exist yet.
    void SetUp() override {
        reset_window_system();
        (void)registry_delete_key(RegistryRoot::local_machine, kShellKeysSubKey);
    }
    // Switches the release call back on, since the release test turns it off, so that later tests
    // find it available even if an assertion ended that test early.
    void TearDown() override {
        set_unregister_func1_available(true);
        reset_window_system();
    }
};

TEST_F(HardwareButtonsTest, TheShellListsItsEightButtonsOnceAndNeverOverAnExistingList) {
    // Seeding a missing list makes eight subkeys, enumerated here in order from 40C1 to 40C8.
    ASSERT_TRUE(seed_hardware_button_keys());
    auto key = registry_open_key(RegistryRoot::local_machine, kShellKeysSubKey);
    ASSERT_TRUE(key);
    auto names = registry_enum_keys(*key);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::u16string>{u"40C1", u"40C2", u"40C3", u"40C4", u"40C5", u"40C6",
                                                   u"40C7", u"40C8"}));
    EXPECT_EQ(read_string(sub_key(u"40C1"), u"Name"), u"Button 1");
    EXPECT_EQ(read_string(sub_key(u"40C8"), u"Name"), u"Button 8");
    // The Icon value exists but is empty, so read_string gives u"" rather than an empty optional.
    EXPECT_EQ(read_string(sub_key(u"40C3"), u"Icon"), u"");

    // A device's own list, even a changed one, stays as it is; so does an emptied one.
    auto renamed = registry_open_key(RegistryRoot::local_machine, sub_key(u"40C1"));
    ASSERT_TRUE(renamed && registry_set_string(*renamed, u"Name", u"Record"));
    ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, sub_key(u"40C2")));
    // A second seed over an existing list still reports success, yet it neither restores the
    // deleted 40C2 nor undoes the rename.
    ASSERT_TRUE(seed_hardware_button_keys());
    EXPECT_EQ(read_string(sub_key(u"40C1"), u"Name"), u"Record");
    EXPECT_FALSE(registry_open_key(RegistryRoot::local_machine, sub_key(u"40C2")));

    ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, kShellKeysSubKey));
    // An existing list key with no subkeys also counts as existing, so seeding adds nothing to it.
    ASSERT_TRUE(registry_create_key(RegistryRoot::local_machine, kShellKeysSubKey));
    ASSERT_TRUE(seed_hardware_button_keys());
    EXPECT_TRUE(
        registry_enum_keys(*registry_open_key(RegistryRoot::local_machine, kShellKeysSubKey))->empty());

    // The device lists its buttons when its screen opens.
    ASSERT_TRUE(registry_delete_key(RegistryRoot::local_machine, kShellKeysSubKey));
    // With the list removed, opening the headless screen seeds it again.
    ASSERT_TRUE(screen_open(DisplayBackend::Headless));
    EXPECT_EQ(read_string(sub_key(u"40C5"), u"Name"), u"Button 5");
}

TEST_F(HardwareButtonsTest, TheReleaseCallTakesAButtonFromWhicheverWindowHoldsIt) {
    Hwnd holder = create_window(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, {});
    Hwnd taker = create_window(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, {});
    // The holder takes two buttons under MOD_WIN, VK_APP1 and the key after it, so the taker's
    // attempt at the first combination fails while it is held.
    ASSERT_TRUE(register_hot_key(holder, 7, MOD_WIN, VK_APP1));
    ASSERT_TRUE(register_hot_key(holder, 8, MOD_WIN, VK_APP1 + 1));
    EXPECT_FALSE(register_hot_key(taker, 0xC1, MOD_WIN, VK_APP1));

    UnregisterFunc1 release = get_unregister_func1();
    ASSERT_NE(release, nullptr);
    // Release frees a combination whichever window holds it and succeeds only once; the modifiers
    // must match, so releasing with 0 leaves button 2 held, as the later register shows.
    EXPECT_TRUE(release(MOD_WIN, VK_APP1));
    EXPECT_FALSE(release(MOD_WIN, VK_APP1)) << "nobody holds it now";
    EXPECT_FALSE(release(0, VK_APP1 + 1)) << "other modifiers: another combination";
    EXPECT_TRUE(register_hot_key(taker, 0xC1, MOD_WIN, VK_APP1));
    EXPECT_FALSE(register_hot_key(taker, 0xC2, MOD_WIN, VK_APP1 + 1)) << "button 2 is still held";

    set_unregister_func1_available(false);
    EXPECT_EQ(get_unregister_func1(), nullptr);
    set_unregister_func1_available(true);
    EXPECT_NE(get_unregister_func1(), nullptr);
}

TEST_F(HardwareButtonsTest, EveryPathGetsTheGenericButtonIconDrawnAtItsOwnSize) {
    // The count of live icons taken here lets the end check that every icon this test made was
    // destroyed.
    ASSERT_TRUE(screen_open(DisplayBackend::Headless, 240, 320));
    const int32_t before = live_icon_count();
    struct Case {
        int32_t width, height;
        uint32_t flags;
        // Expected size per case: at 240x320, 16 small and 32 large; at 480x640 the small icon
        // grows to 32; at 640x480 the large one is 64.
        int32_t size;
    } cases[] = {
        {240, 320, SHGFI_ICON | SHGFI_SMALLICON, 16},
        {240, 320, SHGFI_ICON, 32},
        {480, 640, SHGFI_ICON | SHGFI_SMALLICON, 32},
        {640, 480, SHGFI_ICON, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(set_screen_size(c.width, c.height));
        ShFileInfo info;
        // Any path, here shell.dll, returns nonzero and reports the same generic index.
        EXPECT_NE(sh_get_file_info(u"\\Windows\\shell.dll", 0, &info, c.flags | SHGFI_SYSICONINDEX), 0u);
        EXPECT_EQ(info.i_icon, kGenericButtonIconIndex);
        ASSERT_TRUE(info.h_icon);
        EXPECT_EQ(get_icon_size(info.h_icon), c.size);

        // Drawn on grey: the shape's outline and disc, the corners left as they were.
        BitmapPtr target = create_compatible_bitmap(nullptr, 100, 100);
        DcPtr dc = create_compatible_dc(nullptr);
        select_bitmap(dc.get(), target.get());
        Colour grey = rgb(0x50, 0x50, 0x50);
        fill_rect(dc.get(), Rect{0, 0, 100, 100}, Brush{grey});
        ASSERT_TRUE(draw_icon(dc.get(), 10, 20, info.h_icon));
        // The unit u is a sixteenth of the size: for s = 32, u = 2, so the outline is sampled at y
        // = 22 and the point at y = 24 lies inside it, where the grey shows through.
        int32_t s = c.size, u = s / 16;
        // The corners stay grey because the icon leaves them transparent.
        EXPECT_EQ(get_pixel(dc.get(), 10, 20), grey);
        EXPECT_EQ(get_pixel(dc.get(), 10 + s - 1, 20 + s - 1), grey);
        EXPECT_EQ(get_pixel(dc.get(), 10 + s / 2, 20 + s / 2), rgb(0x3F, 0xA7, 0xF5));
        EXPECT_EQ(get_pixel(dc.get(), 10 + s / 2, 20 + u), rgb(0xE6, 0xE8, 0xEB));
        EXPECT_EQ(get_pixel(dc.get(), 10 + s / 2, 20 + 2 * u), grey) << "inside the outline";
        // One pixel past the right edge, at x = 10 + s + 1, the background is untouched.
        EXPECT_EQ(get_pixel(dc.get(), 10 + s + 1, 20 + s / 2), grey) << "nothing beyond its size";

        EXPECT_TRUE(destroy_icon(info.h_icon));
        // A second destroy fails, and a destroyed handle neither draws nor reports a size.
        EXPECT_FALSE(destroy_icon(info.h_icon));
        EXPECT_FALSE(draw_icon(dc.get(), 0, 0, info.h_icon));
        EXPECT_EQ(get_icon_size(info.h_icon), 0);
    }
    // An empty path has the same icon; without SHGFI_ICON no icon is made.
    ShFileInfo info;
    // Without SHGFI_ICON only the index is filled in, and h_icon stays empty.
    EXPECT_NE(sh_get_file_info(u"", 0, &info, SHGFI_SYSICONINDEX), 0u);
    EXPECT_FALSE(info.h_icon);
    EXPECT_EQ(info.i_icon, kGenericButtonIconIndex);
    // A null info pointer makes the call return 0 even with SHGFI_ICON.
    EXPECT_EQ(sh_get_file_info(u"x", 0, nullptr, SHGFI_ICON), 0u);
    // The count returns to its start: every icon from the loop was destroyed, and the later calls
    // made none.
    EXPECT_EQ(live_icon_count(), before);
    // Puts back the screen size the test opened with.
    ASSERT_TRUE(set_screen_size(240, 320));
}

}  // namespace
