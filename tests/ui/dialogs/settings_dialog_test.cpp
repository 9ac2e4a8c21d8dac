// The settings dialog on the default skins: every close applies the pages in their
// fixed order and gives an untouched record back; "btnOk" alone reloads the language
// into both stores; the skin page's categories by system version, its main-skin
// selection and the home-screen item's switch-over as the home screen sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../form_answers.h"
#include "app/settings.h"
#include "app/skin_finder.h"
#include "base/path.h"
#include "base/registry.h"
#include "platform/system_version.h"
#include "platform/today.h"
#include "platform/today_host.h"
#include "support/test_support.h"
#include "ui/dialogs/settings_form.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

const std::u16string kTodaySkinKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\APPS\\Brask Tolvane";
const std::u16string kItemKey = u"HKEY_LOCAL_MACHINE\\" + std::u16string(platform::kTodayItemKey);

fs::path app_dir() {
    return fs::path(std::getenv("TOLVANE_APP_DIR"));
}
std::u16string u(const fs::path& p) {
    return liba::from_utf8(p.string());
}

// The dialog with the order of its pages' applies noted.
class SpiedSettingsForm : public SettingsForm {
  public:
    using SettingsForm::SettingsForm;
    std::vector<std::string> applied;

  protected:
    void page_applied(const skinner::ControlTabElement& page) override {
        applied.push_back(fw::narrow(page.get_name()));
    }
};

// A top-level window that notes, at every WM_SETTINGCHANGE, what the home screen
// would read then: the item's "Enabled" and "TodaySkin".
class HomeScreenSpy {
  public:
    HomeScreenSpy() {
        platform::register_class(platform::WndClass{0, &HomeScreenSpy::proc, u"TestHomeScreenSpy"});
        window_ = platform::create_window(0, u"TestHomeScreenSpy", u"", platform::WS_POPUP, 0, 0, 1, 1, {});
        spy() = this;
    }
    ~HomeScreenSpy() {
        spy() = nullptr;
        platform::destroy_window(window_);
    }
    std::vector<std::string> seen;

  private:
    static HomeScreenSpy*& spy() {
        static HomeScreenSpy* current = nullptr;
        return current;
    }
    static platform::LResult proc(platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) {
        if (m == platform::WM_SETTINGCHANGE && spy() && w == platform::kTodayItemsChanged) {
            int enabled = -1;
            std::u16string skin = u"<none>";
            (void)os::read_registry_dword(kItemKey, u"Enabled", enabled);
            (void)os::read_registry_string(kTodaySkinKey, u"TodaySkin", skin);
            spy()->seen.push_back("Enabled " + std::to_string(enabled) + ", " + fw::narrow(skin));
        }
        return platform::default_window_proc(h, m, w, l);
    }
    platform::Hwnd window_;
};

class SettingsDialogTest : public ui_test::FormsTest {
  protected:
    void SetUp() override {
        FormsTest::SetUp();
        fs::create_directories(app_dir());
        for (const char* file : {"Tolvane.skin", "TolvaneLandscape.skin", "English.ln1"})
            program_files.copy(fs::path(TOLVANE_BIN_DIR) / file, app_dir() / file);
        main_store = std::make_unique<skinner::Properties>(u(app_dir() / "Tolvane.skin"), Point{240, 320});
        ASSERT_TRUE(main_store->has_skin());
        main_form = std::make_unique<fw::TestForm>(nullptr, main_store.get(), u"", &journal);
        main_form->set_skin_size({240, 294});
        show(*main_form);
        // The home-screen skin as installed, so that only tests that change it see a switch.
        today_skin = u"%windows%/Today Classic.skin";
        ASSERT_TRUE(os::write_registry_string(kTodaySkinKey, u"TodaySkin", os::expand_path(today_skin)));
        record.skin_path = portrait_skin();
        record.skin_path_landscape = u(app_dir() / "TolvaneLandscape.skin");
    }
    void TearDown() override {
        platform::set_system_version(nullptr);
        dialog.reset();
        main_form.reset();
        main_store.reset();
        program_files.clear();
        FormsTest::TearDown();
    }

    // The portrait skin the skin page lists first.
    static std::u16string portrait_skin() {
        SkinFinder finder(u"%app_path%", u"Tolvane_500", 240, 320, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins");
        return finder.skins.empty() ? std::u16string() : finder.skins[0].path;
    }

    // Opens the dialog on `record`, runs the steps and closes it by its window's
    // close (the last step may close it otherwise).
    void run_dialog(std::vector<std::function<void()>> steps = {}) {
        dialog = std::make_unique<SpiedSettingsForm>(main_form.get(), settings.get(), &record);
        run_modal(*dialog, std::move(steps));
    }

    static void set_version(uint32_t major, uint32_t minor) {
        const platform::SystemVersion v{major, minor};
        platform::set_system_version(&v);
    }

    std::unique_ptr<skinner::Properties> main_store;
    std::unique_ptr<fw::TestForm> main_form;
    std::unique_ptr<SpiedSettingsForm> dialog;
    AppSettings record;
    std::u16string today_skin;
    test::PlacedFiles program_files;
};

TEST_F(SettingsDialogTest, AnUntouchedDialogNormalisesOnlyWhatItsPagesCannotShowAndAppliesThemInOrder) {
    // Values no page can show as they are.
    record.codec = u"MP3";  // entry 4 in capitals is no entry
    record.samples = 44100;
    record.record_turn_off = 7;
    record.play_turn_off = 90;
    record.play_mode = PlayMode::PlaylistRepeat;
    record.joy_left_action = u"play";
    record.buttons = {u"Record", u"play"};
    record.language = u"Klingon";
    record.associate_mp3_cmd = u"player \"%1\"";
    record.schedule.insert({os::DateTime(platform::SystemTime{2007, 3, 1, 4, 8, 0, 0, 0}),
                            os::DateTime(platform::SystemTime{2007, 3, 1, 4, 9, 0, 0, 0})});
    AppSettings expected = record;
    expected.codec = u"mp3";  // entry 4: mono, 16 bits, 22050 Hz, 32 kb/s
    expected.channels = 1;
    expected.bits = 16;
    expected.samples = 22050;
    expected.bitrate = 32000;
    expected.record_turn_off = 10;  // the first time-out at least as long
    expected.play_turn_off = 0;     // longer than any: never
    expected.joy_left_action = u"";
    expected.buttons = {u"Record", u"", u"", u"", u"", u"", u"", u""};  // the device has eight buttons
    expected.language = u"English";

    static std::vector<std::string> associated;
    associated.clear();
    HomeScreenSpy home;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first close" : "second close");
        run_dialog({[&] {
            dialog->get_associate_page().apply_associations = [](AppSettings&, bool wav, bool mp3, bool m3u,
                                                                 bool ogg, bool wma) {
                associated.push_back(std::to_string(wav) + std::to_string(mp3) + std::to_string(m3u) +
                                     std::to_string(ogg) + std::to_string(wma));
            };
        }});
        EXPECT_TRUE(record == expected);
        EXPECT_EQ(record.buttons, expected.buttons);
        EXPECT_EQ(fw::narrow(record.language), "English");
        EXPECT_EQ(dialog->applied, (std::vector<std::string>{"tabRecording", "tabPlayback", "tabLanguage",
                                                             "tabButtons", "tabSkin", "tabSchedule",
                                                             "tabAssociate"}));
    }
    // The associations are applied on every close, changed or not.
    EXPECT_EQ(associated, (std::vector<std::string>{"01000", "01000"}));
    EXPECT_TRUE(home.seen.empty()) << "an unchanged home-screen skin writes nothing";
    EXPECT_EQ(main_store->get_skin_path(), u(app_dir() / "Tolvane.skin"));

    // The pages sit in the tab control in header order.
    std::vector<std::string> pages;
    for (skinner::ControlTabElement* page : dialog->get_tabs().get_pages()) pages.push_back(fw::narrow(page->get_name()));
    EXPECT_EQ(pages, (std::vector<std::string>{"tabRecording", "tabPlayback", "tabButtons", "tabSkin",
                                               "tabSchedule", "tabAssociate", "tabLanguage"}));
}

TEST_F(SettingsDialogTest, OnlyTheOkButtonLoadsTheChosenLanguageIntoBothStores) {
    test::write_file(app_dir() / "Deutsch.ln1", std::string("OrientationPortrait Hochformat\n"
                                                            "form.Bookmarks.btnUp.Text Hoch\n"));
    const std::u16string up_kind = main_store->get_kind_name(u"Bookmarks", u"btnUp");
    auto up_text = [&] { return fw::narrow(main_store->get_string(up_kind, u"btnUp", u"Bookmarks", u"Text", u"")); };
    ASSERT_EQ(up_text(), "Up");
    record.language = u"Deutsch";

    // Closed by its window: the record is applied, the texts stay.
    run_dialog();
    EXPECT_EQ(record.language, u"Deutsch");
    EXPECT_EQ(fw::narrow(settings->translate(u"OrientationPortrait")), "Portrait");
    EXPECT_EQ(up_text(), "Up");

    // The title bar's OK: both stores take the language.
    run_dialog({[] { ASSERT_TRUE(platform::press_done_button()); }});
    EXPECT_FALSE(dialog->is_visible());
    EXPECT_EQ(fw::narrow(settings->translate(u"OrientationPortrait")), "Hochformat");
    EXPECT_EQ(up_text(), "Hoch");
}

TEST_F(SettingsDialogTest, EscapeClosesTheDialogAsTheTitleBarOkDoes) {
    test::write_file(app_dir() / "Deutsch.ln1", std::string("OrientationPortrait Hochformat\n"));
    record.language = u"Deutsch";
    run_dialog({[] {
        platform::input_key(platform::VK_ESCAPE, true);
        platform::input_key(platform::VK_ESCAPE, false);
    }});
    EXPECT_FALSE(dialog->is_visible());
    EXPECT_EQ(fw::narrow(settings->translate(u"OrientationPortrait")), "Hochformat");
}

TEST_F(SettingsDialogTest, TheFocusedPageHeadersShowTheFocusAndRightShowsTheNextPage) {
    run_dialog({[&] {
        skinner::ControlTabSkinner::Grid& headers = dialog->get_tabs().get_header_grid();
        // The ring runs along the row's edge, away from every caption.
        const Point edge = headers.get_position() + Point{headers.get_size().x / 2, 0};
        pump();
        const platform::Colour unfocused = pixel(*dialog, edge);
        headers.take_focus();
        pump();
        EXPECT_NE(pixel(*dialog, edge), unfocused);
        type(platform::VK_RIGHT);
        EXPECT_EQ(dialog->get_tabs().get_shown_page(), 1);
    }});
}

TEST_F(SettingsDialogTest, SkinCategoriesFollowTheSystemVersion) {
    struct Case {
        uint32_t major, minor;
        std::vector<std::string> categories;
    };
    const Case cases[] = {
        {4, 20, {"Portrait", "Home screen"}},
        {4, 21, {"Portrait", "Landscape", "Home screen"}},
        {5, 0, {"Portrait", "Landscape", "Home screen"}},
        {3, 99, {"Portrait", "Home screen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        set_version(c.major, c.minor);
        std::vector<std::string> names;
        run_dialog({[&] {
            for (const auto& category : dialog->get_skin_page().categories) names.push_back(fw::narrow(category.name));
        }});
        EXPECT_EQ(names, c.categories);
    }
}

TEST_F(SettingsDialogTest, WithoutLandscapeSkinsAStoredLandscapePathIsEmptiedAndTheSkinSelected) {
    set_version(4, 20);
    // The main window shows the landscape skin on this portrait screen: a selection
    // loads the portrait one, which shows that the close ran it.
    main_store->load_skin(u(app_dir() / "TolvaneLandscape.skin"), Point{240, 320});
    run_dialog();
    EXPECT_EQ(record.skin_path_landscape, u"");
    EXPECT_EQ(record.skin_path, portrait_skin());
    EXPECT_EQ(main_store->get_skin_path(), portrait_skin());

    // The next close finds nothing changed and leaves the store alone.
    main_store->load_skin(u(app_dir() / "TolvaneLandscape.skin"), Point{240, 320});
    run_dialog();
    EXPECT_EQ(main_store->get_skin_path(), u(app_dir() / "TolvaneLandscape.skin"));
}

TEST_F(SettingsDialogTest, ANewHomeScreenSkinSwitchesTheItemOffAndOnAroundItsWrite) {
    ASSERT_TRUE(os::delete_registry_key(kTodaySkinKey));
    const std::string expanded = fw::narrow(os::expand_path(today_skin));
    {
        // No "TodaySkin": the category starts at the installed skin, and the first
        // close writes it while the item is off.
        HomeScreenSpy home;
        std::string shown;
        run_dialog({[&] { shown = fw::narrow(dialog->get_skin_page().categories.back().path); }});
        EXPECT_EQ(shown, fw::narrow(today_skin));
        EXPECT_EQ(home.seen, (std::vector<std::string>{"Enabled 0, <none>", "Enabled 1, " + expanded}));
    }
    {
        // Written expanded, the next dialog starts from it and changes nothing.
        HomeScreenSpy home;
        run_dialog();
        EXPECT_TRUE(home.seen.empty());
    }
    {
        // A path with a macro never equals the stored one: every close switches again.
        for (int i = 0; i < 2; ++i) {
            HomeScreenSpy home;
            run_dialog({[&] { dialog->get_skin_page().categories.back().path = today_skin; }});
            EXPECT_EQ(home.seen, (std::vector<std::string>{"Enabled 0, " + expanded, "Enabled 1, " + expanded}));
        }
    }
}

}  // namespace
