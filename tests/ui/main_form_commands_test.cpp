// The main window's command hub on the real Document, with the microphone and the
// speaker in WAV files: the commands by the Document's state, which of them notify
// and which go on to the explorer, the panels, the play mode, the joystick, the File
// popup, the settings dialog's result, and each way a command comes in (buttons,
// soft keys, the popup, hardware buttons, keys) through the headless screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/notices.h"
#include "audio/mp3_test_util.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "skinner/pocketpc/menu_entry.h"
#include "skinner/properties.h"
#include "support/test_support.h"
#include "ui/dialogs/settings_form.h"
#include "ui/form_answers.h"
#include "ui/main_form.h"
#include "ui/main_form_fixture.h"

namespace {

using ui_test::MainFormTest;
using ui_test::ProbeView;
using ui_test::sox_tone;
using ui_test::u16;
namespace fs = std::filesystem;

enum class State { Idle, Playing, Paused, Recording, RecordingPaused };

// The main form's hand-off to the explorer, watched.
class ExplorerSpy : public MainForm {
  public:
    using MainForm::MainForm;
    bool forward_to_explorer(const std::u16string& command) override {
        forwarded.push_back(command);
        return MainForm::forward_to_explorer(command);
    }
    std::vector<std::u16string> forwarded;
};

// A control of the form that takes every key it gets.
class KeyProbe : public skinner::Control {
  public:
    explicit KeyProbe(skinner::Container* parent) : Control(parent, u"KeyProbe", skinner::MODE_NO_KIND) {}
    bool on_key_down(skinner::Key key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<skinner::Key> keys;
};

class MainFormCommandsTest : public MainFormTest {
  protected:
    void SetUp() override {
        MainFormTest::SetUp();
        if (HasFatalFailure()) return;
        music = test::make_temp_subdir("music");
        first = sox_tone(music / "a.wav", 22050, 1, 30.0);
        sox_tone(music / "b.wav", 22050, 1, 1.0);
        sox_tone(music / "c.wav", 22050, 1, 1.0);
        // Paced, so what plays or records stays running while a test looks; the
        // microphone in the default settings' format (mono, 22050 Hz).
        platform::use_file_audio(sox_tone(test::temp_dir() / "microphone.wav", 22050, 1, 30.0),
                                 test::temp_dir() / "speaker.wav", platform::Pacing::paced);
    }

    // The explorer shows the music folder with its first file selected.
    void select_first() { form->get_explorer().select_path(u16(first)); }

    void enter(State state) {
        select_first();
        switch (state) {
            case State::Idle:
                break;
            case State::Playing:
            case State::Paused:
                ASSERT_TRUE(form->get_explorer().play(false, 0));
                if (state == State::Paused) {
                    ASSERT_TRUE(doc->pause());
                    settle([&] { return doc->is_paused(); });
                }
                break;
            case State::Recording:
            case State::RecordingPaused:
                ASSERT_TRUE(doc->start_new_recording(u16(music)));
                if (state == State::RecordingPaused) {
                    ASSERT_TRUE(doc->pause());
                }
                break;
        }
    }

    void to_idle() {
        while (doc->is_playing() || doc->is_recording())
            ASSERT_TRUE(doc->stop(nullptr));
    }

    // Waits for the player's thread to make `done` true, however busy the machine.
    static void settle(const std::function<bool()>& done) { (void)test::wait_until(done); }

    // "idle", "playing", "paused", "recording", "recording paused", or both joined by "+".
    std::string state() {
        std::string play, record;
        if (doc->is_playing()) play = doc->is_paused() ? "paused" : "playing";
        // While both run, the pause the Document reports is the playback's.
        if (doc->is_recording())
            record = !doc->is_playing() && doc->is_paused() ? "recording paused" : "recording";
        if (play.empty() && record.empty()) return "idle";
        return play.empty() ? record : record.empty() ? play : record + "+" + play;
    }

    PlayMode mode_image() {
        skinner::MenuEntry entry;
        form->get_mode_item().get_menu_entry(entry);
        return PlayMode(entry.image);
    }

    fs::path music, first;
};

TEST_F(MainFormCommandsTest, PlayRecordAndStopActByTheStateOfTheDocument) {
    struct Case {
        State from;
        const char16_t* command;
        const char* to;
    } cases[] = {
        {State::Idle, u"Play", "playing"},
        {State::Playing, u"Play", "paused"},
        {State::Paused, u"Play", "playing"},
        // Not playing: the explorer's list plays; the recording is not paused.
        {State::Recording, u"Play", "recording+playing"},
        {State::Idle, u"PlayStop", "playing"},
        {State::Playing, u"PlayStop", "idle"},
        {State::Paused, u"PlayStop", "idle"},
        {State::Idle, u"Record", "recording"},
        {State::Recording, u"Record", "recording paused"},
        {State::RecordingPaused, u"Record", "recording"},
        {State::Idle, u"RecordStop", "recording"},
        {State::Recording, u"RecordStop", "idle"},
        {State::RecordingPaused, u"RecordStop", "idle"},
        {State::Playing, u"Stop", "idle"},
        {State::Recording, u"Stop", "idle"},
    };
    MainForm& f = make_form();
    for (const Case& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.command) + " from " + std::to_string(int(c.from)));
        enter(c.from);
        ProbeView probe;
        f.execute_command(c.command);
        // The player takes a pause or a resume on its own thread.
        settle([&] { return state() == c.to; });
        EXPECT_EQ(state(), c.to);
        EXPECT_GE(probe.heard, 1);
        if (c.from == State::Idle && doc->is_recording()) {
            // A new file in the folder the explorer shows, selected there.
            const std::u16string file = doc->get_record_path();
            EXPECT_EQ(os::get_folder_part(file), os::get_folder_part(u16(music / "x")));
            const auto& rows = f.get_explorer().get_file_list().get_selected_rows();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(f.get_explorer().get_file_list().get_entries()[size_t(*rows.begin())].track.path, file);
        }
        to_idle();
    }
}

TEST_F(MainFormCommandsTest, CommandsNotifyTheViewsAndUnknownNamesGoToTheExplorer) {
    struct Case {
        const char16_t* command;
        bool notifies;
        bool forwarded;
    } cases[] = {
        {u"Mode", true, false},
        {u"Next", true, false},
        {u"Prev", true, false},
        {u"Forward", true, false},
        {u"Rewind", true, false},
        {u"Stop", true, false},
        {u"Panel", true, false},
        {u"NewBookmark", true, false},
        {u"About", true, false},
        {u"ClockMode", false, false},
        {u"Help", false, false},
        {u"#ScreenResolution#", false, false},
        // Names are compared whole and with case; the explorer notifies for its own.
        {u"Refresh", true, true},
        {u"play", false, true},
        {u"Play ", false, true},
        {u"", false, true},
    };
    ExplorerSpy& f = make_form<ExplorerSpy>();
    f.show(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.command));
        // Only About shows a form: the About form of the secondary forms' skin.
        const bool about = std::u16string_view(c.command) == u"About";
        ui_test::FormAnswers answers(about ? std::vector<std::u16string>{u"btnOk"}
                                           : std::vector<std::u16string>{});
        ProbeView probe;
        f.forwarded.clear();
        f.execute_command(c.command);
        ASSERT_EQ(answers.shown.size(), about ? 1u : 0u);
        if (about) {
            EXPECT_EQ(answers.shown[0].form, "AboutForm");
        }
        EXPECT_EQ(probe.heard, c.notifies ? 1 : 0);
        EXPECT_EQ(f.forwarded,
                  c.forwarded ? std::vector<std::u16string>{c.command} : std::vector<std::u16string>{});
        to_idle();
    }
    (void)take_log();
    f.execute_command(u"Help");
    EXPECT_NE(take_log().find("Help: there is no help page"), std::string::npos) << "no page is shipped";
    f.execute_command(u"Exit");
    EXPECT_FALSE(f.is_visible());
}

TEST_F(MainFormCommandsTest, ModeGoesRoundTheFourPlayModesWithItsImage) {
    doc->set_play_mode(PlayMode::SingleRepeat);
    MainForm& f = make_form();
    for (int step = 1; step <= 4; ++step) {
        f.execute_command(u"Mode");
        const PlayMode expected = PlayMode((1 + step) % 4);
        EXPECT_EQ(doc->get_play_mode(), expected) << step;
        EXPECT_EQ(mode_image(), expected) << step;
    }
}

TEST_F(MainFormCommandsTest, PanelShowsTheOnePanelOfTheModeButtonsState) {
    MainForm& f = make_form();
    skinner::Control* panels[] = {&f.get_explorer(), &f.get_levels(), &f.get_equalizer(),
                                  &f.get_more_controls()};
    for (int32_t shown : {1, 2, 3, 0, 2}) {
        f.btnMode.set_state(shown);
        f.execute_command(u"Panel");
        for (int32_t p = 0; p < 4; ++p)
            EXPECT_EQ(panels[p]->get_own_visible(), p == shown) << "state " << shown << ", panel " << p;
    }
}

TEST_F(MainFormCommandsTest, TheSlidersSetTheVolumeAndThePlayPosition) {
    MainForm& f = make_form();
    enter(State::Playing);
    struct Case {
        skinner::Control* source;
        double value;
        bool notifies;
    } cases[] = {{&f.pbOutput, 0.25, true}, {&f.pbPosition, 0.5, true}, {&f.btnStop, 0.75, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.source->get_name()));
        ProbeView probe;
        f.on_value_changed(c.source, c.value);
        EXPECT_EQ(probe.heard, c.notifies ? 1 : 0);
    }
    EXPECT_DOUBLE_EQ(doc->get_volume(), 0.25);
    // Half of the 30 s tone, give or take what the player had queued.
    EXPECT_NEAR(doc->get_position(), 15.0, 1.0);
}

TEST_F(MainFormCommandsTest, TheJoystickRunsItsActionsOrLeavesTheKeyAndWalksTheShownList) {
    struct Case {
        skinner::Key key;
        const char16_t* action;  // the settings' action for the key
        bool command;            // the action ran (else the focused control has the key)
    } cases[] = {
        {skinner::KEY_LEFT, u"Mode", true},
        {skinner::KEY_LEFT, u"", false},
        {skinner::KEY_RIGHT, u"Mode", true},
        {skinner::KEY_RIGHT, u"", false},
    };
    MainForm& f = make_form();
    KeyProbe probe(&f);
    f.set_focus(&probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + liba::to_utf8(c.action));
        AppSettings& s = doc->get_settings();
        s.joy_left_action = s.joy_right_action = u"";
        (c.key == skinner::KEY_LEFT ? s.joy_left_action : s.joy_right_action) = c.action;
        probe.keys.clear();
        const PlayMode before = doc->get_play_mode();
        EXPECT_TRUE(f.on_key(c.key));
        EXPECT_EQ(doc->get_play_mode() != before, c.command);
        EXPECT_EQ(probe.keys, c.command ? std::vector<skinner::Key>{} : std::vector<skinner::Key>{c.key});
    }

    // Up and Down move the selection of the list shown, not the focused control's.
    select_first();
    ControlListFiles& files = f.get_explorer().get_file_list();
    probe.keys.clear();
    EXPECT_TRUE(f.on_key(skinner::KEY_DOWN));
    EXPECT_TRUE(f.on_key(skinner::KEY_DOWN));
    EXPECT_EQ(files.get_selected_rows(), (std::set<int32_t>{2}));
    EXPECT_TRUE(f.on_key(skinner::KEY_UP));
    EXPECT_EQ(files.get_selected_rows(), (std::set<int32_t>{1}));
    const fs::path list = music / "list.m3u";
    test::write_file(list, "#EXTM3U\n#EXTINF:-1,\n" + (music / "b.wav").string() + "\n#EXTINF:-1,\n" +
                               (music / "c.wav").string() + "\n");
    f.get_explorer().show_folder(u16(list), true);
    ASSERT_TRUE(f.get_explorer().is_showing_playlist());
    ControlListPlaylist& tracks = f.get_explorer().get_playlist_list();
    ASSERT_EQ(tracks.get_entries().size(), 2u);
    EXPECT_TRUE(f.on_key(skinner::KEY_DOWN));
    EXPECT_EQ(tracks.get_selected_rows(), (std::set<int32_t>{1}));
    EXPECT_EQ(files.get_selected_rows(), (std::set<int32_t>{1})) << "the hidden file list stays";
    EXPECT_TRUE(probe.keys.empty());
}

TEST_F(MainFormCommandsTest, TheFilePopupHoldsSettingsHelpAboutAndExit) {
    MainForm& f = make_form();
    skinner::MenuEntry popup(u"File");
    f.get_menu_manager().fill_popup(popup);
    const char16_t* names[] = {u"Settings", u"Help", u"About", u"Exit"};
    const bool separated[] = {true, false, false, true};
    ASSERT_EQ(popup.children.count(), 4);
    for (int i = 0; i < 4; ++i) {
        const skinner::MenuEntry& entry = popup.children[i];
        EXPECT_EQ(entry.name, names[i]);
        EXPECT_EQ(entry.text, store(smoke::Skin::Main).translate(names[i]));
        EXPECT_EQ(entry.separator_after, separated[i]) << i;
    }
    // No other popup gets entries.
    skinner::MenuEntry other(u"Mode");
    f.on_menu_popup(other);
    EXPECT_TRUE(other.has_no_children());
}

TEST_F(MainFormCommandsTest, SettingsSavesTheDialogsEditsOverWhatCommandsChangedMeanwhile) {
    MainForm& f = make_form();
    ASSERT_FALSE(f.get_hardware_keys().get_keys().empty()) << "the device lists its buttons";
    const PlayMode start = doc->get_play_mode();
    ProbeView probe;
    ui_test::FormAnswers answers({u""}, [&](skinner::Form& shown) {
        auto* dialog = dynamic_cast<SettingsForm*>(&shown);
        ASSERT_NE(dialog, nullptr);
        // A hardware button pressed while the dialog is open.
        f.execute_command(u"Mode");
        // The user's edits on the buttons page.
        SettingsButtons& page = dialog->get_buttons_page();
        page.chkUnmap.set_checked(true);
        ASSERT_FALSE(page.lstButtons.items.empty());
        page.lstButtons.items[0].action = page.find_action(u"Record");
        // Closed by the title bar's OK, as the user closes it.
        EXPECT_TRUE(platform::press_done_button());
    });
    f.execute_command(u"Settings");
    ASSERT_EQ(answers.shown.size(), 1u);
    const PlayMode moved = PlayMode((int(start) + 1) % 4);
    AppSettings saved;
    ASSERT_TRUE(saved.load(os::expand_path(u"%app_path%/Tolvane.xml")));
    for (const AppSettings* s : {&doc->get_settings(), &saved}) {
        EXPECT_EQ(s->play_mode, moved) << "what the command changed stays";
        EXPECT_TRUE(s->unmap_when_inactive);
        ASSERT_FALSE(s->buttons.empty());
        EXPECT_EQ(s->buttons[0], u"Record");
    }
    EXPECT_EQ(f.get_hardware_keys().get_keys()[0].command, u"Record");
    EXPECT_GE(probe.heard, 1);
}

// A message of the tick (a schedule notice) that opens over the settings dialog and
// is closed leaves the dialog in front, titled, with its title-bar OK working.
TEST_F(MainFormCommandsTest, TheSettingsDialogIsInFrontWithItsOkAfterATickMessageOverIt) {
    MainForm& f = make_form();
    f.show(true);
    bool closed_by_ok = false;
    ui_test::FormAnswers answers({u""}, [&](skinner::Form& shown) {
        ASSERT_EQ(shown.get_name(), u"Settings");
        add_notice(u"on_schedule_missed", u" earlier");
        {
            ui_test::FormAnswers notice({u"btnClose"});
            f.on_timer_broadcast(f.get_timer_id());
            ASSERT_EQ(notice.shown.size(), 1u);
            EXPECT_EQ(notice.shown[0].form, "Error");
        }
        EXPECT_EQ(platform::get_foreground_window(), shown.get_hwnd());
        EXPECT_EQ(platform::get_window_text(platform::get_foreground_window()),
                  platform::get_window_text(shown.get_hwnd()));
        EXPECT_TRUE(platform::is_done_button_shown(platform::get_foreground_window()));
        // The user's tap on the title bar's OK.
        const platform::Rect ok = platform::done_button_rect(240);
        platform::input_stylus(platform::StylusAction::Down, platform::Point{ok.left + 4, ok.top + 4});
        platform::input_stylus(platform::StylusAction::Up, platform::Point{ok.left + 4, ok.top + 4});
        pump();
        closed_by_ok = !shown.is_visible();
    });
    f.execute_command(u"Settings");
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(closed_by_ok);
}

// Every way in, as the user meets it on the screen: the transport buttons tapped, the
// soft keys, the File popup, a hardware button and the joystick.
TEST_F(MainFormCommandsTest, TapsSoftKeysHardwareButtonsAndKeysReachTheHub) {
    MainForm& f = make_form();
    f.show(true);
    pump();
    select_first();
    auto tap = [&](std::u16string_view name) {
        ASSERT_TRUE(ui_test::tap_control(f, name)) << liba::to_utf8(name);
        pump();
    };
    tap(u"btnRecord");
    EXPECT_EQ(state(), "recording");
    // The input runs on a thread of its own: stopped before any audio had passed
    // the recorder, the recording would leave no file for Play to take. A busy
    // machine only waits longer.
    ASSERT_TRUE(test::wait_until([&] { return doc->get_position() > 0; }));
    tap(u"btnStop");
    EXPECT_EQ(state(), "idle");
    tap(u"btnPlay");
    EXPECT_EQ(state(), "playing");
    // Forward and Rewind step through the list; they do not seek.
    EXPECT_EQ(doc->get_current_index(), 0);
    tap(u"btnForward");
    EXPECT_EQ(doc->get_current_index(), 1);
    tap(u"btnRewind");
    EXPECT_EQ(doc->get_current_index(), 0);
    tap(u"btnNewMark");
    EXPECT_EQ(doc->get_bookmarks().size(), 1);
    const bool elapsed = f.Clock.is_elapsed_mode();
    tap(u"btnClockMode");
    EXPECT_NE(f.Clock.is_elapsed_mode(), elapsed);
    tap(u"btnStop");
    tap(u"btnMode");
    EXPECT_TRUE(f.get_levels().get_own_visible());
    EXPECT_FALSE(f.get_explorer().get_own_visible());

    // The soft keys: the bar button whose command is the name.
    auto soft_key = [&](std::u16string_view command) {
        platform::MenuBarState bar;
        ASSERT_TRUE(platform::get_menu_bar_state(f.get_impl().menu_impl.get_bar(), &bar));
        const auto& names = f.get_impl().menu_impl.get_command_names();
        for (size_t i = 0; i < bar.buttons.size(); ++i) {
            const size_t id = size_t(bar.buttons[i].id_command);
            if (id < names.size() && names[id] == command) {
                const platform::Rect r = bar.rects[i];
                platform::screen_tap(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                pump();
                return;
            }
        }
        ADD_FAILURE() << "no soft key " << liba::to_utf8(command);
    };
    PlayMode mode = doc->get_play_mode();
    auto expect_mode_moved = [&](const char* by) {
        mode = PlayMode((int(mode) + 1) % 4);
        EXPECT_EQ(doc->get_play_mode(), mode) << by;
    };
    soft_key(u"Mode");
    expect_mode_moved("the Mode soft key");
    doc->get_settings().buttons = {u"Mode"};
    f.apply_button_bindings(doc->get_settings());
    platform::input_button(1, true);
    platform::input_button(1, false);
    pump();
    expect_mode_moved("hardware button 1");
    doc->get_settings().joy_left_action = u"Mode";
    platform::input_key(platform::VK_LEFT, true);
    platform::input_key(platform::VK_LEFT, false);
    pump();
    expect_mode_moved("the joystick's left");

    // The File popup opens with its four entries, and its Exit closes the window.
    platform::clear_modal_history();
    platform::script_menu_answers(
        {platform::MenuAnswer::path({store(smoke::Skin::Main).translate(u"Exit")})});
    platform::MenuBarState bar;
    ASSERT_TRUE(platform::get_menu_bar_state(f.get_impl().menu_impl.get_bar(), &bar));
    ASSERT_FALSE(bar.buttons.empty());
    const platform::Rect file = bar.rects[0];  // "File" comes first
    platform::screen_tap(platform::Point{(file.left + file.right) / 2, (file.top + file.bottom) / 2});
    pump();
    const auto shown = platform::modal_history();
    ASSERT_EQ(shown.size(), 1u);
    std::vector<std::u16string> texts;
    for (const char16_t* key : {u"Settings", u"Help", u"About", u"Exit"})
        texts.push_back(store(smoke::Skin::Main).translate(key));
    EXPECT_EQ(shown[0].items, texts);
    EXPECT_FALSE(f.is_visible());
}

}  // namespace

// At 240 x 320 the explorer shows some rows whole and the next in part. A tap on
// that part selects its file; Record After on it, started and stopped, and the
// player moving on to a file below the view leave every row where it was, so the
// next tap lands on the file the user sees there.
TEST_F(MainFormCommandsTest, TheFileListStaysUnderTheFingerThroughARecordingAndPlayback) {
    MainForm& f = make_form();
    f.show(true);
    pump();
    select_first();
    pump();
    ControlListFiles& list = f.get_explorer().get_file_list();
    const int32_t height = list.get_item_height(), shown = list.get_painter().get_size().y;
    ASSERT_GT(height, 0);
    const int32_t whole = shown / height;
    ASSERT_NE(shown % height, 0) << "the list shows a row in part";
    // a.wav, b.wav, c.wav, then files up to one row past the one shown in part.
    for (int32_t row = 3; row <= whole + 1; ++row)
        sox_tone(music / ("d" + std::to_string(row) + ".wav"), 22050, 1, 1.0);
    select_first();
    pump();
    ASSERT_EQ(list.get_entries().size(), size_t(whole + 2));
    const skinner::Point top = list.get_painter().get_position();
    auto tap_row = [&](int32_t row) {
        const int32_t visible = std::min(height, shown - row * height);
        tap(f, top + skinner::Point{40, row * height + visible / 2});
    };
    auto selected_name = [&] {
        const std::set<int32_t>& rows = list.get_selected_rows();
        return rows.size() == 1 ? liba::to_utf8(list.get_entries()[size_t(*rows.begin())].name) : std::string("?");
    };

    tap_row(whole);
    EXPECT_EQ(selected_name(), "d" + std::to_string(whole) + ".wav");
    f.execute_command(u"Append");
    ASSERT_EQ(state(), "recording");
    ASSERT_TRUE(test::wait_until([&] { return doc->get_position() > 0; }));
    f.execute_command(u"Stop");
    tick();
    pump();
    EXPECT_EQ(state(), "idle");
    EXPECT_EQ(selected_name(), "d" + std::to_string(whole) + ".wav");
    EXPECT_EQ(list.get_first_row(), 0);

    select_first();
    ASSERT_TRUE(f.get_explorer().play(false, 0));
    ASSERT_TRUE(doc->play_item(whole + 1, 0));
    tick();
    pump();  // a scroll asked for comes with the layout before the next paint
    EXPECT_EQ(list.get_current_index(), whole + 1);
    EXPECT_EQ(list.get_first_row(), 0);
    to_idle();

    tap_row(1);
    EXPECT_EQ(selected_name(), "b.wav");
}

// The recorder writes MPEG Layer III only: Record After and Record Into on an .mp3 of
// Layer II frames (an .mp2 renamed, a broadcast capture) or Layer I frames are
// refused before anything is written, with the format message, and the file stays
// as it was, without bookmarks or a recording beside it.
TEST_F(MainFormCommandsTest, RecordingAfterOrIntoAnMP3OfLayerIOrIIIsRefusedFirst) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    MainForm& f = make_form();
    f.show(true);
    const fs::path layer2 = music / "broadcast.mp3", layer1 = music / "layer1.mp3";
    const auto encoded = test::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", first.string(), "-c:a", "mp2",
                                    "-f", "mp2", layer2.string()});
    ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
    // MPEG-1 Layer I, 128 kbit/s, 32000 Hz, one channel: 300 frames of silence.
    test::write_file(layer1, test::mp3_frames({0xFF, 0xFF, 0x48, 0xC0}, 300));
    const std::string refusal = fw::narrow(store(smoke::Skin::Main).translate(u"on_record_format_error"));
    for (const fs::path& file : {layer2, layer1})
        for (const char16_t* command : {u"Append", u"Insert"}) {
            SCOPED_TRACE(file.filename().string() + " " + fw::narrow(command));
            const auto bytes = test::read_file(file);
            ASSERT_TRUE(f.get_explorer().select_path(u16(file)));
            if (std::u16string_view(command) == u"Insert") {
                ASSERT_TRUE(f.get_explorer().play(false, 0));
            }
            {
                ui_test::FormAnswers answers({u"btnClose"});
                f.execute_command(command);
                ASSERT_EQ(answers.shown.size(), 1u);
                EXPECT_EQ(answers.shown[0].form, "Error");
                EXPECT_NE(answers.shown[0].message.find(refusal.substr(0, 40)), std::string::npos)
                    << answers.shown[0].message;
            }
            EXPECT_FALSE(doc->is_recording());
            to_idle();
            EXPECT_TRUE(test::read_file(file) == bytes);
            EXPECT_FALSE(fs::exists(file.string() + ".bm"));
            for (const auto& e : fs::directory_iterator(music))
                EXPECT_EQ(e.path().filename().string().rfind("insert", 0), std::string::npos) << e.path();
        }
}
