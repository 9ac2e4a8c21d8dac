// The settings dialog's skin page and the real home screen: with `tolvane-today`
// running the real item, choosing another home-screen skin on the page (one compiled
// here from the default skin's source with another caption) and closing makes the
// home screen rebuild the item with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/settings.h"
#include "skinner/framework_fixture.h"
#include "support/child_process.h"
#include "support/png_image.h"
#include "support/test_support.h"
#include "ui/dialogs/settings_skin_page.h"

namespace fs = std::filesystem;

namespace {

// "Today Classic" with the program button's icon drawn in its dimmed look, compiled
// into `to`.
void make_other_today_skin(const fs::path& to) {
    const fs::path skins = fs::path(TOLVANE_BIN_DIR).parent_path() / "resources" / "skins";
    std::vector<uint8_t> bytes = test::read_file(skins / "Today Classic.xml");
    std::string source(bytes.begin(), bytes.end());
    const std::string icon = "<picture name=\"Normal\" value=\"0 0 0 0 26 26 26 26 stretch today_icon\"/>";
    const size_t at = source.find(icon);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, icon.size(), "<picture name=\"Normal\" value=\"52 0 52 0 78 26 78 26 stretch today_icon\"/>");
    const fs::path xml = to.parent_path() / "Other Today.xml";
    test::write_file(xml, source);
    test::RunResult r = test::run({std::string(TOLVANE_BIN_DIR) + "/tolvane-skinc", xml.string(), "-o", to.string(),
                                   "--pictures", (skins / "pictures").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(file);
}

// The page here and the home screen share the process's folders (the page looks
// them up once) and a registry of the test's own, where the page saves the choice.
class TodaySkinSwitch : public fw::FrameworkTest {
  protected:
    const fs::path dir_ = test::make_temp_subdir("switch");
    test::OwnRegistry registry_{dir_ / "registry.xml"};
    test::PlacedFiles placed_;
};

TEST_F(TodaySkinSwitch, ChoosingAnotherHomeScreenSkinRebuildsTheRunningItemWithIt) {
    const fs::path windows = std::getenv("TOLVANE_WINDOWS_DIR");
    const fs::path app = std::getenv("TOLVANE_APP_DIR");
    placed_.copy(fs::path(TOLVANE_BIN_DIR) / "Today Classic.skin", windows / "Today Classic.skin");
    make_other_today_skin(dir_ / "Other Today.skin");
    if (HasFatalFailure()) return;
    placed_.copy(dir_ / "Other Today.skin", app / "Other Today.skin");

    // The home screen dumps its item as built, and again well after the switch.
    const fs::path before = dir_ / "before.png", after = dir_ / "after.png";
    test::write_file(dir_ / "run.script",
                     "wait 1\ndump " + before.string() + "\nwait 10\ndump " + after.string() + "\nclose\n");
    setenv("TOLVANE_SCRIPT", (dir_ / "run.script").c_str(), 1);
    test::ChildProcess host({TOLVANE_TODAY_HOST, "--plugin", TOLVANE_TODAY_PLUGIN});
    unsetenv("TOLVANE_SCRIPT");
    ASSERT_TRUE(host.is_running());
    ASSERT_TRUE(wait_for_file(before));

    skinner::Properties store(liba::from_utf8((fs::path(TOLVANE_BIN_DIR) / "Settings.skin").string()),
                              skinner::Point{240, 320});
    fw::TestForm form(nullptr, &store, u"Settings", &journal);
    skinner::ControlTabSkinner tab(&form, u"tabSettings");
    AppSettings record;
    SettingsSkin page(&tab, u"tabSkin", skinner::MODE_SKIN_KIND, record);
    show(form);
    ASSERT_EQ(fw::narrow(page.categories.back().path), "%windows%/Today Classic.skin");
    page.cmbCategory.set_selection(int32_t(page.categories.size()) - 1);
    int32_t other = -1;
    for (size_t i = 0; i < page.cmbNames.items.size(); ++i)
        if (page.cmbNames.items[i].name == u"Other Today") other = int32_t(i);
    ASSERT_GE(other, 0);
    page.cmbNames.set_selection(other);
    page.apply(record);

    EXPECT_EQ(host.wait(60000), 0);
    ASSERT_TRUE(fs::exists(after));
    EXPECT_NE(test::read_file(before), test::read_file(after)) << "the item kept its old skin";
}

}  // namespace
