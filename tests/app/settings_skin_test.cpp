// The settings skin store and language loading: one store until it is released, a
// language file of the program's folder reaching both stores, and names that would
// leave the folder or name no file changing nothing.
#include "app/settings_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/settings.h"
#include "base/path.h"
#include "skinner/framework_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

// The program's folder comes from TOLVANE_APP_DIR; the settings store and language loading look
// for their files there, so the fixture places them in it.
fs::path app_dir() {
    return fs::path(std::getenv("TOLVANE_APP_DIR"));
}

class SettingsSkinTest : public fw::FrameworkTest {
  protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Links the built skins and the English language file into the program's folder before
        // each test, so settings_skin() has a Settings.skin to load.
        for (const char* file : {"Settings.skin", "Tolvane.skin", "English.ln1"})
            program_files.link(fs::path(TOLVANE_BIN_DIR) / file, app_dir() / file);
    }
    void TearDown() override {
        // Releases the shared store before the linked files are removed, so the next test builds
        // its own store rather than reusing one from this test.
        release_settings_skin();
        program_files.clear();
        // What the language test writes beside them.
        for (const fs::path& written :
             {app_dir() / "Deutsch.ln1", app_dir() / "lang", app_dir().parent_path() / "English.ln1"})
            fs::remove_all(written);
        FrameworkTest::TearDown();
    }
    test::PlacedFiles program_files;
};

TEST_F(SettingsSkinTest, OneStoreFromSettingsSkinUntilItIsReleased) {
    skinner::Properties* first = settings_skin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(settings_skin(), first);
    EXPECT_TRUE(first->has_skin());
    // The stored skin path may still hold path macros, so it is expanded before it is compared
    // with the real file.
    EXPECT_EQ(fs::path(liba::to_utf8(os::expand_path_macros(first->get_skin_path()))),
              app_dir() / "Settings.skin");
    // A positive count shows the store declares controls of the SaveActiveBuffer form, which the
    // language test's form-scoped line reads back.
    EXPECT_GT(first->get_control_decl_count(u"SaveActiveBuffer"), 0);

    release_settings_skin();
    release_settings_skin();  // nothing left to release
    skinner::Properties* second = settings_skin();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->has_skin());
    EXPECT_EQ(settings_skin(), second);
}

TEST_F(SettingsSkinTest, ALanguageOfTheProgramsFolderReachesBothStoresAndOtherNamesChangeNothing) {
    test::write_file(app_dir() / "Deutsch.ln1",
                     std::string("menuCut Ausschneiden\n"
                                 "form.SaveActiveBuffer.lblCaption.Text Speichern\n"));
    // Where "../English" would lead: beside the program's folder.
    test::write_file(app_dir().parent_path() / "English.ln1", std::string("menuCut Escaped\n"));
    // Both decoy files hold "Escaped", so a load that followed "../English" or "lang/English"
    // would change menuCut and fail the checks below.
    fs::create_directories(app_dir() / "lang");
    test::write_file(app_dir() / "lang" / "English.ln1", std::string("menuCut Escaped\n"));
    skinner::Properties main(liba::from_utf8((app_dir() / "Tolvane.skin").string()), Point{240, 320});
    ASSERT_TRUE(main.has_skin());
    ASSERT_NE(settings_skin(), nullptr);

    AppSettings settings;
    settings.language = u"Deutsch";
    EXPECT_TRUE(load_language(settings, main));
    EXPECT_TRUE(load_language(settings, *settings_skin()));
    for (skinner::Properties* store : {&main, settings_skin()})
        EXPECT_EQ(store->translate(u"menuCut"), u"Ausschneiden");
    // The form.SaveActiveBuffer.lblCaption.Text line of the language file reaches the settings
    // store as that control's Text in that form.
    EXPECT_EQ(settings_skin()->get_string(u"", u"lblCaption", u"SaveActiveBuffer", u"Text", u""),
              u"Speichern");

    // Parent paths with either separator, the bare parent name, a subfolder path and a name with
    // no file must each return false and leave the German text in both stores.
    for (const char16_t* name : {u"../English", u"..\\English", u"..", u"lang/English", u"Nowhere"}) {
        settings.language = name;
        EXPECT_FALSE(load_language(settings, main)) << fw::narrow(name);
        EXPECT_FALSE(load_language(settings, *settings_skin())) << fw::narrow(name);
        for (skinner::Properties* store : {&main, settings_skin()})
            EXPECT_EQ(store->translate(u"menuCut"), u"Ausschneiden") << fw::narrow(name);
    }
}

}  // namespace
