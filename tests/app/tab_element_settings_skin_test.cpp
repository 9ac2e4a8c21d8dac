// The skin page with the default skins: the categories and their skins listed,
// the chosen skin previewed, the delete button only for installed skins, deleting
// a skin with its registry keys, captions listed once however often the page
// reloads, and a preview scaled into its control at the top-left corner.
#include "app/tab_element_settings_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/registry.h"
#include "skinner/framework_fixture.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

const std::u16string kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";
const std::u16string kAppPrefix = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane ";

fs::path app_dir() {
    return fs::path(std::getenv("TOLVANE_APP_DIR"));
}
std::u16string u(const fs::path& p) {
    return liba::from_utf8(p.string());
}
fs::path bin(const char* file) {
    return fs::path(TOLVANE_BIN_DIR) / file;
}

class SkinPageTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // One process runs many tests: the program folder starts with the two main
        // skins and is left empty; the skins a test registers go with its registry.
        fs::remove_all(app_dir());
        fs::create_directories(app_dir());
        for (const char* file : {"Tolvane.skin", "TolvaneLandscape.skin"})
            fs::copy_file(bin(file), app_dir() / file);
        settings = std::make_unique<skinner::Properties>(u(bin("Settings.skin")), Point{240, 320});
        ASSERT_TRUE(settings->has_skin());
    }
    void TearDown() override {
        page.reset();
        tab.reset();
        form.reset();
        settings.reset();
        FrameworkTest::TearDown();
        fs::remove_all(app_dir());
        fs::create_directories(app_dir());
    }

    // The dialog's three categories; the home-screen one chooses the given path.
    void open(const std::u16string& today_path = u"") {
        form = std::make_unique<fw::TestForm>(nullptr, settings.get(), u"Settings", &journal);
        tab = std::make_unique<skinner::ControlTabSkinner>(form.get(), u"tabSettings");
        page = std::make_unique<TabElementSettingsSkin>(tab.get(), u"tabSkin", skinner::MODE_SKIN_KIND,
                                                        u"%app_path%", kSkinsKey, kAppPrefix);
        page->categories = {{u"Portrait", u"%app_path%/Tolvane.skin", u"Tolvane_500", 240, 320},
                            {u"Landscape", u"TolvaneLandcape", u"Tolvane_500", 320, 240},
                            {u"Today", today_path, u"TolvaneToday_500", 0, 0}};
        show(*form);
    }
    void choose_category(int index) {
        page->cmbCategory.set_selection(index);
        pump();
    }
    std::vector<std::string> skin_names() const {
        std::vector<std::string> out;
        for (const auto& skin : page->cmbNames.items) out.push_back(fw::narrow(skin.name));
        return out;
    }
    // The archive entry the preview shows; empty for an empty picture.
    std::string preview_name() const {
        const skinner::PictureDesc* desc = page->frmPreview.get_picture_shown().get_desc();
        return desc ? fw::narrow(desc->name) : std::string();
    }
    // A copy of the home-screen skin installed in a registered folder.
    void install(const fs::path& folder, const std::string& name) {
        fs::create_directories(folder);
        fs::copy_file(bin("Today Classic.skin"), folder / (name + ".skin"));
        ASSERT_TRUE(os::write_registry_string(kAppPrefix + liba::from_utf8(name) + u" Skin", u"InstallDir",
                                              u(folder)));
    }
    Point centre(skinner::Control& c) { return c.get_position() + Point{c.get_size().x / 2, c.get_size().y / 2}; }

    fw::Journal journal;
    test::OwnRegistry registry_{test::make_temp_subdir("skin_page") / "registry.xml"};
    std::unique_ptr<skinner::Properties> settings;
    std::unique_ptr<fw::TestForm> form;
    std::unique_ptr<skinner::ControlTabSkinner> tab;
    std::unique_ptr<TabElementSettingsSkin> page;
};

TEST_F(SkinPageTest, FirstDisplayListsTheCategoriesAndPreviewsTheFirstCategorysSkin) {
    open();
    EXPECT_EQ(page->cmbCategory.items, (std::vector<std::u16string>{u"Portrait", u"Landscape", u"Today"}));
    EXPECT_EQ(page->cmbCategory.get_selected_index(), 0);
    EXPECT_EQ(page->cmbCategory.get_frame().get_text(), u"Portrait");
    EXPECT_EQ(skin_names(), (std::vector<std::string>{"Tolvane"}));
    EXPECT_EQ(page->cmbNames.get_selected_index(), 0);
    EXPECT_EQ(page->cmbNames.get_frame().get_text(), u"Tolvane");
    EXPECT_EQ(preview_name(), "Tolvane_preview");
    EXPECT_EQ(page->frmPreview.get_picture_shown().get_size(), (Point{120, 160}));
    EXPECT_FALSE(page->btnDelete.is_enabled());  // a skin of the program's folder, not installed

    // A stored path that names no found skin: the first one is chosen and becomes the path.
    choose_category(1);
    EXPECT_EQ(skin_names(), (std::vector<std::string>{"TolvaneLandscape"}));
    EXPECT_EQ(preview_name(), "TolvaneLandscape_preview");
    EXPECT_EQ(page->categories[1].path, u"%app_path%/TolvaneLandscape.skin");
    EXPECT_EQ(page->categories[0].path, u"%app_path%/Tolvane.skin");
}

TEST_F(SkinPageTest, ACategoryWithoutSkinsEmptiesTheListAndOnlyInstalledSkinsCanBeDeleted) {
    open();
    choose_category(2);
    EXPECT_TRUE(page->cmbNames.items.empty());
    EXPECT_EQ(page->cmbNames.get_frame().get_text(), u"");
    EXPECT_FALSE(page->btnDelete.is_enabled());
    EXPECT_EQ(preview_name(), "Tolvane_preview");  // the last preview stays

    // Installed: in a registered folder, with "InstallDir" under its application key.
    fs::path installed = test::make_temp_subdir("installed");
    install(installed, "Today Classic");
    ASSERT_TRUE(os::write_registry_string(kSkinsKey + u"\\Today Classic", u"", u(installed)));
    choose_category(0);
    choose_category(2);
    EXPECT_EQ(skin_names(), (std::vector<std::string>{"Today Classic"}));
    EXPECT_TRUE(page->btnDelete.is_enabled());
    EXPECT_EQ(preview_name(), "Today Classic_preview");
    EXPECT_EQ(page->categories[2].path, u(installed / "Today Classic.skin"));
}

TEST_F(SkinPageTest, DeletingRemovesTheFileAndBothKeysThenSelectsTheFirstRemainingSkin) {
    fs::path installed = test::make_temp_subdir("installed");
    install(installed, "Alpha");
    install(installed, "Beta");
    ASSERT_TRUE(os::write_registry_string(kSkinsKey + u"\\Alpha", u"", u(installed)));
    ASSERT_TRUE(os::write_registry_string(kSkinsKey + u"\\Beta", u"Note", u"no folder"));  // lists nothing
    open(u(installed / "Beta.skin"));
    choose_category(2);
    ASSERT_EQ(page->cmbNames.items.size(), 2u);
    ASSERT_EQ(page->cmbNames.get_frame().get_text(), u"Beta");
    ASSERT_TRUE(page->btnDelete.is_enabled());

    tap(*form, centre(page->btnDelete));
    std::u16string value;
    EXPECT_FALSE(fs::exists(installed / "Beta.skin"));
    EXPECT_FALSE(os::read_registry_string(kAppPrefix + u"Beta Skin", u"InstallDir", value));
    EXPECT_FALSE(os::read_registry_string(kSkinsKey + u"\\Beta", u"Note", value));
    EXPECT_EQ(skin_names(), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(page->cmbNames.get_selected_index(), 0);
    EXPECT_EQ(page->cmbNames.get_frame().get_text(), u"Alpha");
    EXPECT_EQ(preview_name(), "");  // "Alpha_preview" is not in the archive: the preview is empty
    EXPECT_TRUE(page->btnDelete.is_enabled());
    EXPECT_EQ(page->categories[2].path, u(installed / "Alpha.skin"));

    tap(*form, centre(page->btnDelete));
    EXPECT_FALSE(fs::exists(installed / "Alpha.skin"));
    EXPECT_FALSE(os::read_registry_string(kSkinsKey + u"\\Alpha", u"", value));
    EXPECT_TRUE(page->cmbNames.items.empty());
    EXPECT_EQ(page->cmbNames.get_frame().get_text(), u"");
    EXPECT_FALSE(page->btnDelete.is_enabled());
}

TEST_F(SkinPageTest, ReloadsListEachCaptionOnceAndKeepTheSelectedCategory) {
    open();
    choose_category(1);
    page->reload_skin();
    page->reload_skin();
    EXPECT_EQ(page->cmbCategory.items, (std::vector<std::u16string>{u"Portrait", u"Landscape", u"Today"}));
    EXPECT_EQ(page->cmbCategory.get_selected_index(), 1);
    EXPECT_EQ(page->cmbCategory.get_frame().get_text(), u"Landscape");
    EXPECT_EQ(skin_names(), (std::vector<std::string>{"TolvaneLandscape"}));
}

TEST_F(SkinPageTest, APreviewWiderThanItsControlIsScaledToTheWidthAtTheTopLeft) {
    // A home-screen skin whose preview is 300 x 60: an accent field with a red right end.
    fs::path dir = test::make_temp_subdir("wide");
    test::write_file(dir / "Wide_preview.svg",
                     std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="60">)"
                                 R"(<rect width="300" height="60" fill="#3FA7F5"/>)"
                                 R"(<rect x="270" width="30" height="60" fill="#E5484D"/></svg>)"));
    ASSERT_TRUE(test::has_tool("rsvg-convert"));
    auto png = test::run({"rsvg-convert", (dir / "Wide_preview.svg").string(), "-o", (dir / "Wide_preview.png").string()});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    test::write_file(dir / "Wide.xml", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<skin kind="TolvaneToday_500">
  <kind name="SkinPreview"><picture name="Normal" value="0 0 0 0 300 60 300 60 stretch Wide_preview"/></kind>
  <form name="Main"><point name="Size" value="10 10"/></form>
</skin>
)"));
    auto compiled = test::run({std::string(TOLVANE_BIN_DIR) + "/tolvane-skinc", (dir / "Wide.xml").string(), "-o",
                               (app_dir() / "Wide.skin").string()});
    ASSERT_EQ(compiled.exit_code, 0) << compiled.err;

    open();
    choose_category(2);
    ASSERT_EQ(preview_name(), "Wide_preview");
    // 300 x 60 into 224 x 132: scaled by 224 / 300 to 224 x 44, from the control's corner.
    expect_screen_matches("skin_page_wide_preview.png");
}

}  // namespace
