/*
 * Tests for AppSettings loading from and saving to an XML settings file: defaults with no file,
 * how attribute text becomes values and is bounded, recording formats that fall back to the
 * default, buttons sized by the device's hardware keys, round trips, element order, failed saves,
 * and the mode name tables. The Settings fixture writes four hardware keys to the registry and
 * gives each test its own temporary folder, so the button count and the file start the same in
 * every test. Helpers wrap a body in a Settings root, load it, and read back the saved bytes for
 * text searches.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <functional>
#include <string>

#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "skinner/pocketpc/hardware_keys.h"
#include "support/test_support.h"

namespace {

// The registry key where the shell lists hardware buttons; AppSettings sizes its buttons from the
// number of sub-keys found here.
const std::u16string kKeys = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";

// The device's hardware buttons as the shell lists them: n sub-keys.
void set_hardware_keys(int n) {
    // Deleting the key first makes the count exactly n even after an earlier call made more
    // sub-keys; for example, going from 6 back to 4 leaves no 40C5 or 40C6.
    os::delete_registry_key(kKeys);
    for (int i = 0; i < n; ++i) {
        std::u16string key = kKeys + u"\\40C";
        // The index becomes the last character of the name: i = 0 gives "40C1" and i = 3 gives
        // "40C4".
        key += static_cast<char16_t>(u'1' + i);
        ASSERT_TRUE(os::write_registry_string(key, u"Name", u"Button"));
    }
    // Checks that the reader sees exactly n keys before any test relies on that count for the size
    // of buttons.
    ASSERT_EQ(skinner::count_hardware_keys(), n);
}

class Settings : public testing::Test {
  protected:
    void SetUp() override {
        // Four keys give the default record four buttons, which DefaultsWhenThereIsNoFile expects.
        set_hardware_keys(4);
        folder_ = test::make_temp_subdir("settings");
        file_ = folder_ / "Tolvane.xml";
    }

    std::u16string path() const { return liba::from_utf8(file_.string()); }

    // A settings file whose body (below the root) is the text.
    void write_body(const std::string& body) const {
        test::write_file(file_, "<?xml version=\"1.0\"?>\n<Settings>" + body + "</Settings>\n");
    }

    AppSettings load_body(const std::string& body) const {
        write_body(body);
        AppSettings s;
        // Every load through this helper is expected to succeed, so each value case also checks
        // that load returns true.
        EXPECT_TRUE(s.load(path()));
        return s;
    }

    std::string saved_text() const {
        // The raw bytes are returned as a std::string so tests can search the saved XML for
        // attribute text.
        auto bytes = test::read_file(file_);
        return {bytes.begin(), bytes.end()};
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

// Every field changed from its default.
AppSettings changed_record() {
    // The values include quotes, an ampersand and angle brackets in a folder, a non-ASCII prefix,
    // a command with quotes and backslashes, and an empty button between named ones, so saving
    // must escape them and loading must restore them.
    AppSettings s;
    s.channels = 2;
    s.bits = 8;
    s.samples = 44100;
    s.bitrate = 128000;
    s.codec = u"PCM";
    s.use_default_folder = true;
    s.record_folder = u"/data/rec \"quoted\" & <angled>";
    s.date_folder = true;
    s.prefix = u"Rec\u00E9-";
    s.record_turn_off = 30;
    s.play_mode = PlayMode::PlaylistRepeat;
    s.play_turn_off = 60;
    s.associate_mp3_cmd = u"\"\\Windows\\player.exe\" /x /play \"%1\"";
    s.associate_wav_cmd = u"w";
    s.associate_m3u_cmd = u"m";
    s.associate_ogg_cmd = u"o";
    s.associate_wma_cmd = u"a";
    s.associate_mp3_icon = u"\\Windows\\player.exe,-3";
    s.associate_wav_icon = u"wi";
    s.associate_m3u_icon = u"mi";
    s.associate_ogg_icon = u"oi";
    s.associate_wma_icon = u"ai";
    s.vas_on = true;
    s.input_on = false;
    s.vas_threshold = 0.25;
    s.input_level = 0.75;
    s.buttons = {u"Record", u"", u"Play", u"Stop"};
    s.unmap_when_inactive = false;
    s.joy_left_action = u"Previous";
    s.joy_right_action = u"Next";
    s.equalizer = {EqualizerBand(100.0, -6.0, 1.5, true), EqualizerBand(1000.0, 3.0, 0.5, false),
                   EqualizerBand(8000.0, 12.0, 2.0, true)};
    s.show_folders = true;
    s.explorer_folder = u"/data/music";
    s.sort = SortMode::NAME_DESC;
    s.skin_path = u"/skins/Dark.skin";
    s.skin_path_landscape = u"/skins/DarkWide.skin";
    s.speed = 1.5;
    s.pitch_lock = true;
    os::DateTime begin, end;
    begin.set_date(2006, 3, 7);
    begin.set_time(8, 0, 0);
    end.set_date(2006, 3, 7);
    end.set_time(9, 30, 0);
    // insert returns the new entry's index: the March entry goes in at 0 and the December entry at
    // 1.
    EXPECT_EQ(s.schedule.insert({begin, end}), 0);
    begin.set_date(2006, 12, 24);
    end.set_date(2006, 12, 24);
    EXPECT_EQ(s.schedule.insert({begin, end}), 1);
    s.booster = 1;
    s.noise = 2;
    s.limiter = 3;
    s.language = u"Svenska";
    return s;
}

}  // namespace

TEST_F(Settings, DefaultsWhenThereIsNoFile) {
    AppSettings s;
    // With no file at all, load still reports success and leaves every field at its default.
    EXPECT_TRUE(s.load(path()));  // no file yet
    EXPECT_EQ(s, AppSettings());
    EXPECT_EQ(s.codec, u"mp3");
    EXPECT_EQ(s.samples, 22050);
    EXPECT_FALSE(s.use_default_folder);
    EXPECT_EQ(s.record_folder, os::expand_path_macros(u"%my_documents%"));
    EXPECT_EQ(s.explorer_folder, s.record_folder);
    // The default folder is the expanded %my_documents%, so no macro sign is left in it.
    EXPECT_EQ(s.record_folder.find(u'%'), std::u16string::npos);
    EXPECT_EQ(s.play_mode, PlayMode::SingleOnce);
    EXPECT_EQ(s.sort, SortMode::NAME);
    EXPECT_EQ(s.buttons, std::vector<std::u16string>(4));
    EXPECT_EQ(s.equalizer[2], EqualizerBand(800.0, 0.0, 0.0, false));
    EXPECT_EQ(s.skin_path_landscape, u"TolvaneLandcape");
    EXPECT_TRUE(s.schedule.empty());
}

// The value forms of the file, and the bounds put on what later code indexes
// or divides with.
TEST_F(Settings, ValueForms) {
    using Get = std::function<double(const AppSettings&)>;
    // Each getter returns a double, so ints, bools and enums are compared as numbers. The cases
    // show these rules: text that starts with a number gives that number despite trailing text
    // ("0.75xyz" gives 0.75). Text with no number gives 0 ("abc" gives 0.0). Empty, blank or a
    // lone "-" text, or a number that is not finite, leaves the default. Mode and sort names must
    // match exactly.
    const Get vas = [](const AppSettings& s) { return s.vas_threshold; };
    const Get channels = [](const AppSettings& s) { return s.channels; };
    const Get mode = [](const AppSettings& s) { return static_cast<int>(s.play_mode); };
    const Get sort = [](const AppSettings& s) { return static_cast<int>(s.sort); };
    const Get pitch = [](const AppSettings& s) { return s.pitch_lock; };
    const Get booster = [](const AppSettings& s) { return s.booster; };
    // The cases clamp booster to at most 3, limiter to at least 0, speed to 0.5 through 2.0, and
    // Vas and Input to 0 through 1.
    const Get limiter = [](const AppSettings& s) { return s.limiter; };
    const Get speed = [](const AppSettings& s) { return s.speed; };
    const Get input = [](const AppSettings& s) { return s.input_level; };
    // The first band's default frequency is 200, which the "1e999" case keeps.
    const Get frequency = [](const AppSettings& s) { return s.equalizer[0].frequency; };
    struct Case {
        const char* element;
        const char* attribute;
        const char* text;
        Get get;
        double expected;
    } cases[] = {
        {"Play", "Mode", "PlaylistRepeat", mode, 3},
        {"Play", "Mode", "playlistrepeat", mode, 0},  // case counts: unchanged
        {"Play", "Mode", "PlaylistRepeat ", mode, 0},
        {"Record", "Vas", "0.75xyz", vas, 0.75},
        {"Record", "Vas", "abc", vas, 0.0},
        {"Record", "Vas", "", vas, 0.5},
        {"Record", "Vas", "  ", vas, 0.5},
        {"Record", "Vas", "-", vas, 0.5},
        {"Record", "Vas", "2.5e-1", vas, 1.0},  // "e" after a fraction ends the number: 2.5, clamped
        {"Record", "Vas", "25e-2", vas, 0.25},
        {"Record", "Vas", "1e999", vas, 0.5},  // not finite: unchanged
        {"Record", "Vas", "-1e999", vas, 0.5},
        {"Record", "Channels", " 2", channels, 2},
        {"Record", "Channels", "2a", channels, 2},
        {"Record", "Channels", "", channels, 1},
        {"Record", "Channels", "x", channels, 1},  // 0 channels: the default format instead
        {"Play", "PitchLock", "yes", pitch, 0},
        {"Play", "PitchLock", "1", pitch, 1},
        {"Play", "PitchLock", "TRUE", pitch, 1},
        {"Play", "Booster", "7", booster, 3},
        {"Play", "Limiter", "-2", limiter, 0},
        {"Play", "Speed", "0", speed, 0.5},
        {"Play", "Speed", "9", speed, 2.0},
        {"Play", "Speed", "0.75", speed, 0.75},
        {"Record", "Input", "1.5", input, 1.0},
        {"Record", "Input", "-0.5", input, 0.0},
        {"FileExplorer", "Sort", "NAME_DESC", sort, 4},
        {"FileExplorer", "Sort", "SIZE_DESC", sort, 6},
        {"FileExplorer", "Sort", "name", sort, 1},
        {"Equalizer1", "Frequency", "1e999", frequency, 200.0},
        {"Equalizer1", "Frequency", "50", frequency, 50.0},
    };
    for (const Case& c : cases) {
        // For the first case this builds <Play Mode="PlaylistRepeat"/>, and the body is printed
        // when the check fails.
        const std::string body = std::string("<") + c.element + " " + c.attribute + "=\"" + c.text + "\"/>";
        EXPECT_EQ(c.get(load_body(body)), c.expected) << body;
    }
}

// Integers outside int's range are invalid (never wrapped), and a recording
// format nothing can record gives way to the default one, whole, which is what
// is saved back.
TEST_F(Settings, OutOfRangeNumbersAndFormatsThatCannotRecord) {
    // A default record gives the format fields that a rejected format must fall back to, all five
    // together.
    const AppSettings defaults;
    struct Case {
        const char* record;
        int samples;  // the rate loaded; 0: the default format stands, whole
    } cases[] = {
        {R"(Codec="PCM" Channels="2" Bits="8" Samples="11025" Bitrate="0")", 11025},
        {R"(Codec="GSM" Channels="1" Bits="16" Samples="8000" Bitrate="13000")", 8000},
        // Out of range: the field keeps its value, here the default's.
        {R"(Codec="PCM" Channels="1" Bits="16" Samples="2147483648" Bitrate="0")", 22050},
        {R"(Codec="PCM" Channels="1" Bits="16" Samples="-2147483649" Bitrate="0")", 22050},
        {R"(Codec="PCM" Channels="0" Bits="16" Samples="22050" Bitrate="0")", 0},
        {R"(Codec="PCM" Channels="7" Bits="16" Samples="22050" Bitrate="0")", 0},
        {R"(Codec="PCM" Channels="1" Bits="24" Samples="22050" Bitrate="0")", 0},
        {R"(Codec="flac" Channels="1" Bits="16" Samples="22050" Bitrate="0")", 0},
        {R"(Codec="mp3" Channels="1" Bits="16" Samples="22050" Bitrate="0")", 0},
        {R"(Codec="GSM" Channels="1" Bits="16" Samples="44100" Bitrate="13000")", 0},
        {R"(Codec="PCM" Channels="1" Bits="16" Samples="2000000" Bitrate="0")", 0},
        // Below every MPEG bit rate: 1 kbit/s to the encoder.
        {R"(Codec="mp3" Channels="2" Bits="16" Samples="44100" Bitrate="1280")", 0},
        {R"(Codec="mp3" Channels="1" Bits="16" Samples="44100" Bitrate="1000")", 0},
    };
    for (const Case& c : cases) {
        // Every case also carries TurnOff="99999999999", which is above INT_MAX (2147483647), so
        // the field keeps its default of 0.
        const AppSettings s = load_body(std::string("<Record ") + c.record + R"( TurnOff="99999999999"/>)");
        SCOPED_TRACE(c.record);
        EXPECT_EQ(s.record_turn_off, 0);
        // A nonzero rate means the format was taken, so the codec is PCM or GSM rather than the
        // default. The rate is the file's, or 22050 when only Samples was out of range; for
        // example, "2147483648" is INT_MAX + 1, so it is rejected while PCM stays.
        if (c.samples != 0) {
            EXPECT_NE(s.codec, defaults.codec);
            EXPECT_EQ(s.samples, c.samples);
            continue;
        }
        // A rejected format replaces all five fields with the default's, not just the field that
        // was wrong.
        EXPECT_EQ(s.codec, defaults.codec);
        EXPECT_EQ(s.channels, defaults.channels);
        EXPECT_EQ(s.bits, defaults.bits);
        EXPECT_EQ(s.samples, defaults.samples);
        EXPECT_EQ(s.bitrate, defaults.bitrate);
        // Saving and reloading the fallback record must give the same record, so the default
        // format is what ends up in the file.
        ASSERT_TRUE(s.save(path()));
        AppSettings again;
        again.load(path());
        EXPECT_EQ(again, s);
    }
    // 2^64 + 32384: wrapped, a bit rate the encoder would take.
    const AppSettings wide = load_body(R"(<Record Codec="mp3" Bitrate="18446744073709584000"/>)");
    EXPECT_EQ(wide.bitrate, defaults.bitrate);
    // The bounds themselves load exactly, so rejection starts one past INT_MIN and INT_MAX.
    EXPECT_EQ(load_body(R"(<Record TurnOff="-2147483648"/>)").record_turn_off, INT_MIN);
    EXPECT_EQ(load_body(R"(<Record TurnOff="2147483647"/>)").record_turn_off, INT_MAX);
}

TEST_F(Settings, TheFileDoesNotChangeTheNumberOfButtons) {
    std::string body = "<Buttons";
    for (int i = 0; i < 10; ++i)
        body += " Button" + std::to_string(i) + "=\"Cmd" + std::to_string(i) + "\"";
    // The file lists ten buttons, but only as many are read as the device has keys: four here.
    AppSettings four = load_body(body + "/>");
    EXPECT_EQ(four.buttons, (std::vector<std::u16string>{u"Cmd0", u"Cmd1", u"Cmd2", u"Cmd3"}));

    ASSERT_TRUE(four.save(path()));  // written by the four-key device
    // Only Button0 to Button3 are written, because the record holds four.
    EXPECT_EQ(saved_text().find("Button4"), std::string::npos);
    set_hardware_keys(6);
    AppSettings six;
    six.load(path());
    // On a six-key device, the four saved commands load and the two extra buttons stay empty.
    EXPECT_EQ(six.buttons, (std::vector<std::u16string>{u"Cmd0", u"Cmd1", u"Cmd2", u"Cmd3", u"", u""}));
}

TEST_F(Settings, OnlyTheFirstElementOfANameIsRead) {
    // The second Record (Channels 3, Bits 8) and the second Schedule (two empty tasks) are
    // ignored, so channels is 2, bits keeps its default 16, and the schedule has one entry.
    AppSettings s = load_body(
        "<Record Channels=\"2\"/><Record Channels=\"3\" Bits=\"8\"/>"
        "<Schedule><Task Begin=\"2006 03 07 08 00 00\" End=\"2006 03 07 09 00 00\"/></Schedule>"
        "<Schedule><Task/><Task/></Schedule>");
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.schedule.size(), 1);
}

TEST_F(Settings, RoundTripGivesTheSameRecord) {
    AppSettings s = changed_record();
    ASSERT_NE(s, AppSettings());
    AppSettings& alias = s;  // Document::save_settings hands the record to itself
    // Assigning a record to itself must leave every field as it was.
    s = alias;
    ASSERT_EQ(s, changed_record());

    ASSERT_TRUE(s.save(path()));
    AppSettings loaded;
    EXPECT_TRUE(loaded.load(path()));
    EXPECT_EQ(loaded, s);

    ASSERT_TRUE(test::has_tool("xmllint"));
    // xmllint checks that the escaped quotes, ampersands and angle brackets still make a
    // well-formed file.
    EXPECT_EQ(test::run({"xmllint", "--noout", file_.string()}).exit_code, 0);
    const std::string text = saved_text();
    EXPECT_NE(text.find("Sort=\"NAME_DESC\""), std::string::npos);
    // Times are written as six space-separated fields, year to second; this one is the second
    // schedule entry.
    EXPECT_NE(text.find("Begin=\"2006 12 24 08 00 00\""), std::string::npos);
}

TEST_F(Settings, ElementsAndAttributesInTheWrittenOrder) {
    AppSettings s;
    ASSERT_TRUE(s.save(path()));
    const std::string text = saved_text();
    size_t at = 0;
    for (const char* item : {"<Record Codec=", "Channels=", "Bits=", "Samples=", "Bitrate=", "DefaultFolder=",
                             "Folder=", "DateFolder=", "Prefix=", "TurnOff=", "VASOn=", "InputOn=", "Vas=",
                             "Input=", "<Play Mode=", "TurnOff=", "AssociateMP3Cmd=", "AssociateWMAIcon=",
                             "Booster=", "Noise=", "Limiter=", "Speed=", "PitchLock=", "<Language Language=",
                             "<Buttons Button0=", "Button3=", "UnmapWhenInactive=", "JoyLeftAction=",
                             "JoyRightAction=", "<FileExplorer ShowFolders=", "Folder=", "Sort=\"NAME\"",
                             "<Skin Path=", "PathLandscape=", "<Equalizer1 Frequency=\"200.000000\"",
                             "Amplitude=", "Width=", "Active=\"false\"", "<Equalizer2", "<Equalizer3",
                             "<Schedule"}) {
        // Each item is searched from the last match onward, so the items must appear in this
        // order. This also places repeated names such as TurnOff= and Folder= in the right
        // element.
        size_t found = text.find(item, at);
        ASSERT_NE(found, std::string::npos) << item << " after " << at << " in\n" << text;
        at = found;
    }
}

TEST_F(Settings, SavingDropsWhatTheLayoutDoesNotList) {
    // An unknown attribute, an unknown element with a child, and an XML comment go in alongside
    // one known value.
    AppSettings s = load_body(
        "<Record Channels=\"2\" Gain=\"9\"/><Extra Value=\"1\"><Child/></Extra><!-- a note -->");
    EXPECT_EQ(s.channels, 2);
    ASSERT_TRUE(s.save(path()));
    const std::string text = saved_text();
    EXPECT_EQ(text.find("Gain"), std::string::npos);
    EXPECT_EQ(text.find("Extra"), std::string::npos);
    EXPECT_EQ(text.find("a note"), std::string::npos);
    EXPECT_NE(text.find("Channels=\"2\""), std::string::npos);
}

TEST_F(Settings, AnUnreadableFileChangesNothing) {
    const AppSettings before = changed_record();
    for (const std::string& text : {std::string(), std::string("<Settings><Record"),
                                    std::string("<Other><Record Channels=\"5\"/></Other>")}) {
        // An empty file, a truncated element and a file with another root all load without failing
        // and change nothing; Channels="5" under the wrong root is not read.
        test::write_file(file_, text);
        AppSettings s = before;
        EXPECT_TRUE(s.load(path()));
        EXPECT_EQ(s, before) << text;
    }
    // A readable file without a Schedule element has no timed recordings.
    AppSettings s = before;
    // Once the file parses, a missing Schedule clears the schedule while Record still applies.
    write_body("<Record Channels=\"1\"/>");
    s.load(path());
    EXPECT_TRUE(s.schedule.empty());
    EXPECT_EQ(s.channels, 1);
}

TEST_F(Settings, NumbersAreWrittenWithADotUnderAnyLocale) {
    // A locale whose decimal point is a comma, built for this test (the machine
    // may have none installed).
    ASSERT_TRUE(test::has_tool("localedef"));
    const std::filesystem::path locales = test::make_temp_subdir("locales");
    test::write_file(locales / "comma.src",
                     "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                     "END LC_NUMERIC\n");
    // localedef builds the comma locale into the temporary folder, and LOCPATH points setlocale
    // there.
    test::run({"localedef", "-c", "-i", (locales / "comma.src").string(), "-f", "ANSI_X3.4-1968",
               "--no-archive", (locales / "xx_XX").string()});
    setenv("LOCPATH", locales.c_str(), 1);
    // The old locale name is copied into a std::string, because setlocale may overwrite the buffer
    // its pointer refers to on the next call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "xx_XX"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    AppSettings s;
    s.speed = 1.5;
    const bool saved = s.save(path());
    AppSettings loaded;
    loaded.load(path());
    // The locale and LOCPATH are restored before any assertion, so a failing ASSERT, which returns
    // early, cannot leave the comma locale set for later tests.
    std::setlocale(LC_ALL, old.c_str());
    unsetenv("LOCPATH");

    ASSERT_TRUE(saved);
    EXPECT_NE(saved_text().find("Speed=\"1.500000\""), std::string::npos);
    EXPECT_EQ(loaded.speed, 1.5);
}

TEST_F(Settings, AFailedSaveLeavesThePreviousFileWhole) {
    const AppSettings first = changed_record();
    ASSERT_TRUE(first.save(path()));
    const std::string before = saved_text();

    // The disk fills up after 200 bytes of the new file.
    struct rlimit old_limit;
    // RLIMIT_FSIZE is set to 200 bytes, so writes past that size fail. SIGXFSZ is ignored because
    // its default action would end the test process.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 200;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = AppSettings().save(path());
    // The limit and handler are restored before the checks, so a failed check cannot leave them in
    // place.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    // The earlier file is unchanged byte for byte, and it still loads as the first record.
    EXPECT_EQ(saved_text(), before);
    AppSettings loaded;
    loaded.load(path());
    EXPECT_EQ(loaded, first);
    // No half-written file is left beside it.
    int files = 0;
    // Only Tolvane.xml remains in the test's folder, so nothing else written while saving is left
    // behind.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_))
        ++files;
    EXPECT_EQ(files, 1);
}

template <typename Mode>
void expect_names_read_back(int last, bool (*to_text)(Mode, std::u16string&),
                            bool (*parse)(std::u16string_view, Mode&)) {
    // For each value from 0 to last, the name must convert and parse back to the same value.
    for (int v = 0; v <= last; ++v) {
        std::u16string name;
        ASSERT_TRUE(to_text(static_cast<Mode>(v), name)) << v;
        // back starts at -1, so a parse that reports success without writing fails the comparison.
        Mode back = static_cast<Mode>(-1);
        EXPECT_TRUE(parse(name, back));
        EXPECT_EQ(static_cast<int>(back), v);
    }
}

TEST(SettingsNames, ModeTablesBothWays) {
    // PlayMode is checked for values 0 to 3 and SortMode for values 0 to 6.
    expect_names_read_back<PlayMode>(3, play_mode_to_text, parse_play_mode);
    expect_names_read_back<SortMode>(6, sort_mode_to_text, parse_sort_mode);
    // A value without a row writes no attribute.
    XmlNode doc = XmlNode::create_document();
    XmlNode e = doc.append_child(u"E");
    // Values outside the tables make the setters return false, and the element gets no Sort
    // attribute.
    EXPECT_FALSE(set_attribute_sort_mode(e, u"Sort", static_cast<SortMode>(9)));
    EXPECT_FALSE(set_attribute_play_mode(e, u"Mode", static_cast<PlayMode>(-1)));
    std::u16string text;
    EXPECT_FALSE(e.get_attribute_string(u"Sort", text));
}
