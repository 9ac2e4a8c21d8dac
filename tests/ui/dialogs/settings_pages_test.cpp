// The settings dialog's recording, playback, buttons, language and association
// pages in the "Settings" form of the default secondary-forms skin: what each page
// shows of a record and what its apply writes back, the normalising of values the
// pages do not offer, and the reviewed picture of each page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../form_answers.h"
#include "app/associations.h"
#include "app/settings.h"
#include "base/registry.h"
#include "platform/hardware_buttons.h"
#include "skinner/controls/tab.h"
#include "ui/dialogs/settings_associate.h"
#include "ui/dialogs/settings_buttons.h"
#include "ui/dialogs/settings_language.h"
#include "ui/dialogs/settings_playback.h"
#include "ui/dialogs/settings_recording.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

const std::u16string kKeys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

// The program folder the language page scans for language files, taken from the TOLVANE_APP_DIR
// environment variable; the language tests and the language picture empty and refill it.
fs::path app_dir() {
    return fs::path(std::getenv("TOLVANE_APP_DIR"));
}

// One page of the kind P in the dialog's tab control, built on a record.
class SettingsPagesTest : public ui_test::FormsTest {
  protected:
    // Frees the page, then the tab control, then the form, the reverse of the order they are built
    // on each other, before the base fixture's own teardown.
    void TearDown() override {
        page.reset();
        tab.reset();
        form.reset();
        FormsTest::TearDown();
    }

    // Builds a new form, tab control and page of kind P on the record and shows the form. The old
    // page and tab are freed first, so neither outlives the form it was built on when the form is
    // replaced. The cast holds because the page was made as a P.
    template <class P>
    P& open(const char16_t* name, const AppSettings& record) {
        page.reset();
        tab.reset();
        form = std::make_unique<fw::TestForm>(owner.get(), settings.get(), u"Settings", &journal);
        tab = std::make_unique<skinner::ControlTabSkinner>(form.get(), u"tabSettings");
        page = std::make_unique<P>(tab.get(), name, skinner::MODE_SKIN_KIND, record);
        show(*form);
        return static_cast<P&>(*page);
    }
    // The point a tap uses to hit a control: its position plus half its size, so a control at (10,
    // 20) sized 100 x 30 is tapped at (60, 35).
    Point centre(skinner::Control& c) { return c.get_position() + c.get_size() / 2; }

    std::unique_ptr<fw::TestForm> form;
    std::unique_ptr<skinner::ControlTabSkinner> tab;
    // Held as the common tab-element type so one member serves every page kind that open builds.
    std::unique_ptr<skinner::ControlTabElement> page;
};

// ---- recording ---------------------------------------------------------------------------

TEST_F(SettingsPagesTest, RecordingFormatsMatchExactlyOrFallBackToTheDefaultEntry) {
    // A record's codec, bits, sample rate and bit rate, and the combo entry the page is expected
    // to select for them.
    struct Case {
        const char16_t* codec;
        int bits, samples, bitrate;
        int32_t entry;
    } cases[] = {
        {u"mp3", 16, 22050, 32000, 4},   // the defaults
        {u"GSM", 16, 8000, 13000, 0},    // the first entry
        {u"PCM", 16, 44100, 688000, 14}, // the last
        {u"ADPCM", 16, 22050, 88000, 8},
        {u"PCM", 8, 11025, 88000, 10},
        {u"MP3", 16, 22050, 32000, 4},   // the codec's case counts
        {u"mp3", 16, 8000, 64000, 4},    // no entry has this rate and bit rate
        {u"ADPCM", 4, 22050, 88000, 4},  // ADPCM entries carry 16 bits
    };
    // Each case opens a fresh page, checks the selected entry and the frame's text, then applies
    // onto a record seeded with other values, so every stored field shows that apply wrote it.
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.codec) + " " + std::to_string(c.samples) + " " + std::to_string(c.bitrate));
        AppSettings record;
        record.codec = c.codec;
        record.bits = c.bits;
        record.samples = c.samples;
        record.bitrate = c.bitrate;
        auto& p = open<SettingsRecording>(u"tabRecording", record);
        ASSERT_EQ(p.cbFormats.get_selected_index(), c.entry);
        // Every later check compares with this entry, not with the case's record, so a record that
        // matches no entry is stored as the default entry's format.
        const SettingsRecording::Format& f = p.cbFormats.items[size_t(c.entry)];
        EXPECT_EQ(p.cbFormats.get_frame().get_text(), f.name);
        AppSettings out;
        out.codec = u"x";
        // Zeros and a codec no entry has, so each expectation below can only pass if apply
        // overwrote the field.
        out.channels = out.bits = out.samples = out.bitrate = 0;
        p.apply(out);
        EXPECT_EQ(fw::narrow(out.codec), fw::narrow(f.codec));
        // Always 1, whatever the record held: every entry is mono.
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.bits, f.bits);
        EXPECT_EQ(out.samples, f.samples);
        EXPECT_EQ(out.bitrate, f.bitrate);
    }
    // The table itself: fifteen mono entries, entry 4 the record's defaults.
    auto& p = open<SettingsRecording>(u"tabRecording", AppSettings());
    // Fifteen entries: indexes 0 to 14, matching the first and last cases above.
    ASSERT_EQ(p.cbFormats.items.size(), 15u);
    const AppSettings defaults;
    const SettingsRecording::Format& four = p.cbFormats.items[4];
    EXPECT_EQ(four.codec, defaults.codec);
    EXPECT_EQ(four.bits, defaults.bits);
    EXPECT_EQ(four.samples, defaults.samples);
    EXPECT_EQ(four.bitrate, defaults.bitrate);
    // The name is what the frame shows; the codec, bits, sample rate and bit rate are what apply
    // stores.
    EXPECT_EQ(fw::narrow(four.name), "mp3 22kHz; 16bit, mono (32 kbps)");
}

// Opens the drop-down with a real tap on its button, chooses a row in its list and closes it; both
// the frame and apply must follow the list's row.
TEST_F(SettingsPagesTest, AFormatChosenInTheDropDownIsShownAndStored) {
    auto& p = open<SettingsRecording>(u"tabRecording", AppSettings());
    tap(*form, centre(p.cbFormats.get_button()));
    ASSERT_TRUE(p.cbFormats.is_dropped_down());
    ASSERT_NE(p.cbFormats.get_list(), nullptr);
    EXPECT_EQ(p.cbFormats.get_list()->get_row_count(), 15);
    // Row 13 is shown as a wav entry but stores the codec PCM, as the checks below show.
    p.cbFormats.get_list()->set_selected_row(13);
    p.cbFormats.close_dropdown();
    // Lets the events from closing the drop-down be handled before the frame's text is read.
    pump();
    EXPECT_FALSE(p.cbFormats.is_dropped_down());
    EXPECT_EQ(fw::narrow(p.cbFormats.get_frame().get_text()), "wav 22kHz; 16bit, mono (344 kbps)");
    AppSettings out;
    p.apply(out);
    EXPECT_EQ(out.codec, u"PCM");
    EXPECT_EQ(out.bits, 16);
    EXPECT_EQ(out.samples, 22050);
    EXPECT_EQ(out.bitrate, 344000);
}

// Turn-off seconds given and stored, and a prefix given and stored. As the cases show, 7 becomes
// 10 and 3 becomes 5, while 90 becomes 0 and 0 and 60 are kept; the prefix loses slashes,
// backslashes, tabs and the DEL character but keeps dots and spaces, so "../x" becomes "..x".
TEST_F(SettingsPagesTest, RecordingTurnOffAndPrefixAreStoredAsTheListAndOneFileNameAllow) {
    struct Case {
        int turn_off;
        int stored;
        const char16_t* prefix;
        const char16_t* stored_prefix;
    } cases[] = {
        {7, 10, u"", u""},
        {90, 0, u"../x", u"..x"},
        {0, 0, u"Memo ", u"Memo "},
        {3, 5, u"a\\b/c\td\x7F" u"e", u"abcde"},
        {60, 60, u"/", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turn_off) + " " + fw::narrow(c.prefix));
        AppSettings record;
        record.record_turn_off = c.turn_off;
        record.prefix = c.prefix;
        auto& p = open<SettingsRecording>(u"tabRecording", record);
        // The edit shows the record's prefix unchanged; the cleaning happens only in apply.
        EXPECT_EQ(p.editPrefix.get_text(), c.prefix);  // shown as stored
        AppSettings out;
        out.record_turn_off = -1;
        // Seeds that no case stores, so each check proves apply wrote the field.
        out.prefix = u"old";
        p.apply(out);
        EXPECT_EQ(out.record_turn_off, c.stored);
        EXPECT_EQ(fw::narrow(out.prefix), fw::narrow(c.stored_prefix));
    }
}

TEST_F(SettingsPagesTest, TheFolderControlsFollowTheFixedFolderBoxAndAreStoredEvenWhenDisabled) {
    AppSettings record;
    record.use_default_folder = false;
    record.date_folder = true;
    record.record_folder = u"/home/me/Recordings";
    auto& p = open<SettingsRecording>(u"tabRecording", record);
    // With use_default_folder false the folder tree and the dated-folder box start disabled.
    EXPECT_FALSE(p.cbDirectory.is_enabled());
    EXPECT_FALSE(p.chkCreateDateFolder.is_enabled());
    // Its label greys with it: disabled, drawn in the skin's disabled colour.
    EXPECT_FALSE(p.lblCreateDateFolder.is_enabled());
    EXPECT_EQ(p.lblCreateDateFolder.get_text(), u"A folder for each day") << "the skin's label";
    // A disabled label is drawn in a colour other than its text colour; once enabled the two match
    // again.
    EXPECT_NE(p.lblCreateDateFolder.get_shown_colour(), p.lblCreateDateFolder.get_text_colour());
    EXPECT_EQ(p.cbDirectory.get_path(), u"/home/me/Recordings");
    EXPECT_EQ(p.cbDirectory.get_root_path(), u"/");  // the tree drops down from the device root

    AppSettings out;
    // Apply stores all three values even though their controls are disabled.
    p.apply(out);
    EXPECT_FALSE(out.use_default_folder);
    EXPECT_TRUE(out.date_folder);
    EXPECT_EQ(out.record_folder, u"/home/me/Recordings");

    // A tap on the box enables both; a tap on the dated-folder box keeps them so.
    tap(*form, centre(p.chkDefaultDir));
    EXPECT_TRUE(p.chkDefaultDir.is_checked());
    EXPECT_TRUE(p.cbDirectory.is_enabled());
    EXPECT_TRUE(p.chkCreateDateFolder.is_enabled());
    EXPECT_TRUE(p.lblCreateDateFolder.is_enabled());
    EXPECT_EQ(p.lblCreateDateFolder.get_shown_colour(), p.lblCreateDateFolder.get_text_colour());
    // The dated-folder box started ticked, so this tap clears it, which changes neither the box
    // above nor the folder tree's state.
    tap(*form, centre(p.chkCreateDateFolder));
    EXPECT_TRUE(p.cbDirectory.is_enabled());
    p.apply(out);
    EXPECT_TRUE(out.use_default_folder);
    EXPECT_FALSE(out.date_folder);
    // A second tap unticks the box and disables both controls again.
    tap(*form, centre(p.chkDefaultDir));
    EXPECT_FALSE(p.cbDirectory.is_enabled());
    EXPECT_FALSE(p.chkCreateDateFolder.is_enabled());
}

// ---- playback ----------------------------------------------------------------------------

TEST_F(SettingsPagesTest, EveryPlayModeSurvivesAnOpenAndApply) {
    // Every mode is opened and applied; the selected index equals the mode's value, so the list's
    // order must follow PlayMode's.
    for (PlayMode mode : {PlayMode::SingleOnce, PlayMode::SingleRepeat, PlayMode::PlaylistOnce,
                          PlayMode::PlaylistRepeat}) {
        SCOPED_TRACE(int(mode));
        AppSettings record;
        record.play_mode = mode;
        record.play_turn_off = 3;
        auto& p = open<SettingsPlayback>(u"tabPlayback", record);
        EXPECT_EQ(p.cbMode.get_selected_index(), int32_t(mode));
        AppSettings out;
        // A value outside the four modes, so the check below proves apply wrote the mode.
        out.play_mode = PlayMode(9);
        p.apply(out);
        EXPECT_EQ(out.play_mode, mode);
        EXPECT_EQ(out.play_turn_off, 5);  // 3 s is not offered: the next time up
    }
    // A default record shows the first entry, "Play the file once", in the frame.
    auto& p = open<SettingsPlayback>(u"tabPlayback", AppSettings());
    EXPECT_EQ(p.cbMode.items, (std::vector<std::u16string>{u"Play the file once", u"Repeat the file",
                                                           u"Play the list once", u"Repeat the list"}));
    EXPECT_EQ(p.cbMode.get_frame().get_text(), u"Play the file once");
}

// ---- buttons -----------------------------------------------------------------------------

class SettingsButtonsTest : public SettingsPagesTest {
  protected:
    // Replaces the device's button keys with three subkeys, each with a Name of "Button " plus the
    // key's last character, so "40C3" is named "Button 3". They are written out of order; the page
    // lists them sorted, as the rows in the tests show.
    void SetUp() override {
        SettingsPagesTest::SetUp();
        // A device with three buttons, listed out of order in the registry.
        (void)os::delete_registry_key(kKeys);
        for (const char16_t* key : {u"40C3", u"40C1", u"40C2"})
            ASSERT_TRUE(os::write_registry_string(kKeys + u"\\" + key, u"Name",
                                                  u"Button " + std::u16string(1, key[3])));
    }
    // Removes the three test keys and seeds the device's own button keys again, before the base
    // teardown.
    void TearDown() override {
        // The device's own eight buttons again, as the screen listed them.
        (void)os::delete_registry_key(kKeys);
        (void)platform::seed_hardware_button_keys();
        SettingsPagesTest::TearDown();
    }
    // Each list row as name=action/kind, so "Button 1=2/0" is the first button with action 2 and
    // kind 0.
    static std::vector<std::string> rows(const SettingsButtons& p) {
        std::vector<std::string> out;
        for (const SettingsButtons::Button& b : p.lstButtons.items)
            out.push_back(fw::narrow(b.name) + "=" + std::to_string(b.action) + "/" + std::to_string(b.kind));
        return out;
    }
};

// Two names for three device buttons: "Record" finds action 2, while "play" in the wrong case
// finds none and gets action 0 like the button with no name. The joystick rows follow the device
// rows with kinds 4 and 5; "Rewind" gives action 10 and an unknown command gives 0.
TEST_F(SettingsButtonsTest, ThreeDeviceButtonsAndTheJoystickMakeFiveRowsStoredBack) {
    AppSettings record;
    record.buttons = {u"Record", u"play"};  // one short, and a name in the wrong case
    record.joy_left_action = u"Rewind";
    record.joy_right_action = u"NoSuchCommand";
    record.unmap_when_inactive = false;
    auto& p = open<SettingsButtons>(u"tabButtons", record);
    EXPECT_EQ(rows(p), (std::vector<std::string>{"Button 1=2/0", "Button 2=0/0", "Button 3=0/0",
                                                 "Joystick left=10/4", "Joystick right=0/5"}));
    EXPECT_FALSE(p.chkUnmap.is_checked());
    // Device rows carry an icon; the joystick rows instead point at the page's own JoyLeft and
    // JoyRight pictures.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(p.lstButtons.items[i].icon) << i;
    EXPECT_EQ(p.lstButtons.items[3].picture, &p.JoyLeft);
    EXPECT_EQ(p.lstButtons.items[4].picture, &p.JoyRight);
    EXPECT_FALSE(p.JoyLeft.get_size() == (Point{}));  // read from the page's skin
    // Row 0 is selected and its action shown.
    EXPECT_EQ(p.lstButtons.get_selected_row(), 0);
    EXPECT_EQ(p.cbAssign.get_selected_index(), 2);
    EXPECT_EQ(p.cbAssign.get_frame().get_text(), u"Record");
    // Eleven actions: index 0 is stored as an empty name, 2 is "Record", 3 "Stop", 6 "NewBookmark"
    // and 10 "Rewind", as the tests show.
    EXPECT_EQ(p.cbAssign.items.size(), 11u);

    AppSettings out;
    // Five seeded names, so the result below shows apply replaces the whole list with one name per
    // device button, three here.
    out.buttons = {u"a", u"b", u"c", u"d", u"e"};
    p.apply(out);
    EXPECT_EQ(out.buttons, (std::vector<std::u16string>{u"Record", u"", u""}));
    EXPECT_EQ(out.joy_left_action, u"Rewind");
    // The unknown command was shown as action 0 and is stored as an empty name.
    EXPECT_EQ(out.joy_right_action, u"");
    EXPECT_FALSE(out.unmap_when_inactive);
}

// The action combo always shows the selected row's action, and a new action changes only that
// row's stored name.
TEST_F(SettingsButtonsTest, TheActionListFollowsTheSelectedRowAndChangesOnlyThatRow) {
    AppSettings record;
    record.buttons = {u"Play", u"Stop", u"Next"};
    auto& p = open<SettingsButtons>(u"tabButtons", record);
    AppSettings before;
    // What apply stores before any change, the baseline for the rows that must stay the same.
    p.apply(before);

    // A tap on the joystick-left row shows its action; another action changes only it.
    const int32_t item = p.lstButtons.get_item_height();
    // A tap at three and a half item heights down the unscrolled list lands in the fourth row,
    // index 3, the joystick-left row.
    tap(*form, p.lstButtons.get_position() + Point{p.lstButtons.get_size().x / 2, item * 3 + item / 2});
    ASSERT_EQ(p.lstButtons.get_selected_row(), 3);
    EXPECT_EQ(p.cbAssign.get_selected_index(), 10);
    EXPECT_EQ(p.cbAssign.get_frame().get_text(), u"Rewind");
    p.cbAssign.set_selection(6);
    // Lets the combo's change be handled, so the selected row takes the new action before apply.
    pump();
    AppSettings out;
    p.apply(out);
    EXPECT_EQ(out.joy_left_action, u"NewBookmark");
    EXPECT_EQ(out.joy_right_action, before.joy_right_action);
    EXPECT_EQ(out.buttons, before.buttons);

    // Selecting a row from code also updates the combo, here to "Stop" at index 3.
    p.lstButtons.set_selected_row(1);
    EXPECT_EQ(p.cbAssign.get_selected_index(), 3);
    // Action 0 stores an empty name for the second button only; the joystick-left change above is
    // kept.
    p.cbAssign.set_selection(0);
    p.apply(out);
    EXPECT_EQ(out.buttons, (std::vector<std::u16string>{u"Play", u"", u"Next"}));
    EXPECT_EQ(out.joy_left_action, u"NewBookmark");
}

// ---- language ----------------------------------------------------------------------------

class SettingsLanguageTest : public SettingsPagesTest {
  protected:
    // Each test starts with an empty program folder holding only a sub-folder named old.
    void SetUp() override {
        SettingsPagesTest::SetUp();
        fs::remove_all(app_dir());
        fs::create_directories(app_dir() / "old");
    }
    // Writes a file at a path relative to the program folder, with a single "k v" line.
    static void make(const fs::path& relative) { test::write_file(app_dir() / relative, std::string("k v\n")); }
    // A set, so the checks ignore the order in which the page lists the languages.
    static std::set<std::u16string> offered(const SettingsLanguage& p) {
        return {p.cbLanguage.items.begin(), p.cbLanguage.items.end()};
    }
};

TEST_F(SettingsLanguageTest, TheProgramFoldersLanguageFilesAreOfferedAndTheRecordsOneChosen) {
    // Of these, the page offers only English, Deutsch, German (its extension in capitals) and
    // en.GB: not English_old, the file in the sub-folder, notes.txt or the bare ".ln1".
    for (const char* file : {"English.ln1", "Deutsch.ln1", "English_old.ln1", "German.LN1", "en.GB.ln1",
                             "old/Svenska.ln1", "notes.txt", ".ln1"})
        make(file);
    struct Case {
        const char16_t* language;
        const char16_t* chosen;  // null: the first listed
    } cases[] = {
        {u"English", u"English"},
        {u"english", u"English"},  // the case is ignored, the listed title stored
        {u"GERMAN", u"German"},
        {u"en.gb", u"en.GB"},      // a title with a dot is compared whole
        {u"Svenska", nullptr},     // in a sub-folder: not offered
        {u"English_old", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fw::narrow(c.language));
        AppSettings record;
        record.language = c.language;
        auto& p = open<SettingsLanguage>(u"tabLanguage", record);
        // Every case offers the same four titles, whatever the record names.
        EXPECT_EQ(offered(p), (std::set<std::u16string>{u"English", u"Deutsch", u"German", u"en.GB"}));
        // A null expectation means the first title the page lists, whatever its order.
        const std::u16string chosen = c.chosen ? c.chosen : p.cbLanguage.items[0];
        EXPECT_EQ(p.cbLanguage.items[size_t(p.cbLanguage.get_selected_index())], chosen);
        AppSettings out;
        p.apply(out);
        // Apply stores the listed title's spelling, not the record's, so "english" is stored as
        // "English".
        EXPECT_EQ(fw::narrow(out.language), fw::narrow(chosen));
    }
}

TEST_F(SettingsLanguageTest, WithoutLanguageFilesTheListIsEmptyAndTheLanguageBecomesEmpty) {
    // The only language file is in a sub-folder, which is not scanned, so nothing is offered.
    make("old/English.ln1");
    AppSettings record;
    auto& p = open<SettingsLanguage>(u"tabLanguage", record);
    EXPECT_TRUE(p.cbLanguage.items.empty());
    EXPECT_EQ(p.cbLanguage.get_frame().get_text(), u"");
    AppSettings out;
    p.apply(out);
    EXPECT_EQ(out.language, u"");
}

// ---- associations ------------------------------------------------------------------------

struct AssociationSpy {
    // One string per call. It is static so the plain function pointer the page calls can reach it.
    static inline std::vector<std::string> calls;
    static void apply(AppSettings&, bool wav, bool mp3, bool m3u, bool ogg, bool wma) {
        std::string flags;
        // One character per type in the order wav, mp3, m3u, ogg, wma, so only wav and wma ticked
        // gives "10001".
        for (bool f : {wav, mp3, m3u, ogg, wma}) flags += f ? '1' : '0';
        calls.push_back(flags);
    }
};

// Only a non-empty command ticks a type, so wav and ogg start ticked and mp3, with just an icon,
// does not: "10010". After the taps mp3 is ticked and wav is not: "01010".
TEST_F(SettingsPagesTest, TheAssociationsAreAppliedWithTheFiveTicksOnEveryApply) {
    AppSettings record;
    record.associate_wav_cmd = u"\"/usr/bin/other\" \"%1\"";
    record.associate_ogg_cmd = u"x";
    record.associate_mp3_icon = u"an icon alone does not count";
    auto& p = open<SettingsAssociate>(u"tabAssociate", record);
    AssociationSpy::calls.clear();
    // Set after open, so every apply below calls the spy instead of the real association call.
    p.apply_associations = &AssociationSpy::apply;

    AppSettings out;
    p.apply(out);
    p.apply(out);  // unchanged, applied all the same
    tap(*form, centre(p.chkMP3));
    tap(*form, centre(p.chkWAV));
    p.apply(out);
    EXPECT_EQ(AssociationSpy::calls, (std::vector<std::string>{"10010", "10010", "01010"}));
}

TEST_F(SettingsPagesTest, TheAssociationPageRegistersTheTickedTypesInTheRegistryFile) {
    // The real call: a ticked type with no association becomes the program's.
    AppSettings record;
    auto& p = open<SettingsAssociate>(u"tabAssociate", record);
    // The default record ticks no type, so this tap ticks m3u alone.
    tap(*form, centre(p.chkM3U));
    // Applied onto the record itself, so its stored command can be compared with the association
    // read back.
    p.apply(record);
    std::u16string command, icon;
    ASSERT_TRUE(read_file_association(u"m3u", command, icon));
    EXPECT_EQ(record.associate_m3u_cmd, command);
    // The stored command ends with a closing quote, a space and %1.
    EXPECT_TRUE(command.ends_with(u"\" %1")) << fw::narrow(command);
    // The unticked wav type gets no command.
    EXPECT_TRUE(record.associate_wav_cmd.empty());
}

// ---- pictures ----------------------------------------------------------------------------

// Each page as users see it, in both orientations of each scale: portrait at
// 240 x 320 and landscape at 640 x 480, where the page area is at its smallest.
class SettingsPagePictures : public fw::DefaultSkinFixture {
  protected:
    // For each screen size: opens the screen, sets test font 0, loads Settings.skin for that size
    // and the English language file, then builds form, tab control and page as open does. After
    // the caption is set, the optional arrange step runs and the screen is compared with a picture
    // named from the file and the size, e.g. settings_recording_240x320.png.
    template <class P>
    void pictures(const char16_t* name, const AppSettings& record, const std::string& file,
                  const std::function<void(P&)>& arrange = {}) {
        for (Point screen : {Point{240, 320}, Point{640, 480}}) {
            SCOPED_TRACE(fw::str(screen));
            open_screen(screen.x, screen.y);
            platform::set_test_font(0);
            // The skin is read for this screen size, so each size gets its own layout.
            skinner::Properties skin(fw::default_skin("Settings.skin"), screen);
            ASSERT_TRUE(skin.has_skin());
            ASSERT_TRUE(skin.load_language(liba::from_utf8((fs::path(TOLVANE_BIN_DIR) / "English.ln1").string())));
            fw::TestForm form(nullptr, &skin, u"Settings", &journal);
            skinner::ControlTabSkinner tab(&form, u"tabSettings");
            P page(&tab, name, skinner::MODE_SKIN_KIND, record);
            show(form);
            platform::set_window_text(form.get_hwnd(), u"Settings");
            // Runs before pump, so the picture shows the page after the arranged selection or
            // scroll has been handled.
            if (arrange) arrange(page);
            pump();
            expect_screen_matches("settings_" + file + "_" + std::to_string(screen.x) + "x" +
                                  std::to_string(screen.y) + ".png");
            EXPECT_TRUE(platform::modal_history().empty());  // no picture failed to load
        }
    }
};

TEST_F(SettingsPagePictures, EachPageInTheDefaultSkin) {
    // One record for every page, so each picture shows the same settings.
    AppSettings record;
    record.prefix = u"Memo";
    record.record_folder = u"/home/me/Recordings";
    record.use_default_folder = true;
    record.date_folder = true;
    record.record_turn_off = 30;
    record.play_mode = PlayMode::PlaylistRepeat;
    record.play_turn_off = 60;
    record.associate_mp3_cmd = u"x";
    // Non-empty commands tick mp3 and m3u in the association picture.
    record.associate_m3u_cmd = u"x";
    pictures<SettingsRecording>(u"tabRecording", record, "recording");
    pictures<SettingsPlayback>(u"tabPlayback", record, "playback");
    // The device's eight buttons (the first two with actions), scrolled to the
    // joystick's rows with their pictures.
    record.buttons = {u"Record", u"PlayStop"};
    pictures<SettingsButtons>(u"tabButtons", record, "buttons", [](SettingsButtons& p) {
        // Row 8 is the first joystick row, after the eight device rows 0 to 7; the scroll position
        // of 6 brings the joystick rows into view.
        p.lstButtons.set_selected_row(8);
        p.lstButtons.set_vertical_position(6);
    });
    // The language picture needs a known program folder: just English and Deutsch, with Deutsch
    // chosen.
    fs::remove_all(app_dir());
    fs::create_directories(app_dir());
    for (const char* file : {"English.ln1", "Deutsch.ln1"}) test::write_file(app_dir() / file, std::string("k v\n"));
    record.language = u"Deutsch";
    pictures<SettingsLanguage>(u"tabLanguage", record, "language");
    pictures<SettingsAssociate>(u"tabAssociate", record, "associate");
}

}  // namespace
