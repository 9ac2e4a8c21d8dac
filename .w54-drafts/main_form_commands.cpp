// The main form's command hub: every button, soft key, menu entry, hardware button,
// joystick direction and handed-over command line ends here as a command name.
#include <string>

#include "app/document.h"
#include "app/settings_skin.h"
#include "app/skin_finder.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/browser.h"
#include "platform/window.h"
#include "skinner/properties.h"
#include "ui/dialogs/about_form.h"
#include "ui/dialogs/settings_form.h"
#include "ui/main_form.h"
#include "ui/settings_merge.h"

namespace {

// os::expand_path_macros replaces %windows% before the page is looked up.
constexpr std::u16string_view kHelpPage = u"%windows%/BraskTolvane_help.htm";
constexpr std::u16string_view kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";
// Forward passes this step to seek_by and Rewind passes it negated.
constexpr double kSeekStep = 5.0;

// The help page in the desktop's browser; no page is shipped, so a missing page or
// browser is only logged.
void open_help() {
    std::u16string page = os::expand_path_macros(kHelpPage);
    std::string why;
    // Existence is checked first, so a missing page is logged without starting a browser. When the
    // browser fails, open_browser's own reason goes to the log.
    if (!os::FileInfo(page).exists())
        why = "there is no help page " + liba::to_utf8(page);
    else if (platform::open_browser(page, &why))
        return;
    os::get_log() << u"Help: " << liba::from_utf8(why) << u"\n";
}

}  // namespace

void MainForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    // Each button is turned into a command name so that clicks take the same path as menus and
    // keys. A sender not listed here is ignored.
    if (sender == &btnForward)
        execute_command(u"Next");
    else if (sender == &btnRewind)
        execute_command(u"Prev");
    else if (sender == &btnPlay)
        execute_command(u"Play");
    else if (sender == &btnRecord)
        execute_command(u"Record");
    else if (sender == &btnStop)
        execute_command(u"Stop");
    else if (sender == &btnMode)
        execute_command(u"Panel");
    else if (sender == &btnClockMode)
        execute_command(u"ClockMode");
    else if (sender == &btnNewMark)
        execute_command(u"NewBookmark");
}

void MainForm::on_command(const std::u16string& command) {
    execute_command(command);
}

// Most branches fall through to the single notify_views at the end. Exit, ClockMode, Help,
// #ScreenResolution# and unknown names return early without notifying.
void MainForm::execute_command(const std::u16string& command) {
    Document& document = *Document::instance();
    if (command == u"Settings") {
        run_settings();
    } else if (command == u"Mode") {
        int mode = static_cast<int>(document.get_play_mode());
        // The mode cycles 0, 1, 2, 3 and back to 0; for example, 3 becomes (3 + 1) % 4 = 0. A
        // value outside 0..3 is left as it is, but the image is still set from it.
        if (mode >= 0 && mode <= 3) document.set_play_mode(static_cast<PlayMode>((mode + 1) % 4));
        mode_item.set_image(static_cast<int32_t>(document.get_play_mode()));
    } else if (command == u"Exit") {
        // Nothing else is touched once the form is closing.
        close();
        return;
    } else if (command == u"Next") {
        (void)document.play_next();
    } else if (command == u"Prev") {
        (void)document.play_previous();
    } else if (command == u"Play") {
        play_or_pause();
    } else if (command == u"PlayStop") {
        // PlayStop stops any playback that is running; otherwise it behaves like Play.
        if (document.is_playing())
            (void)document.stop(nullptr);
        else
            play_or_pause();
    } else if (command == u"Record") {
        record_or_pause();
    } else if (command == u"RecordStop") {
        if (document.is_recording())
            (void)document.stop(nullptr);
        else
            record_or_pause();
    } else if (command == u"Forward") {
        (void)document.seek_by(kSeekStep);
    } else if (command == u"Rewind") {
        (void)document.seek_by(-kSeekStep);
    } else if (command == u"Stop") {
        (void)document.stop(this);
    } else if (command == u"Panel") {
        // The mode button's state picks the panel that is shown; see show_panel.
        show_panel(btnMode.get_state());
    } else if (command == u"ClockMode") {
        // This changes only the clock's display, so no view is notified.
        Clock.set_elapsed_mode(!Clock.is_elapsed_mode());
        return;
    } else if (command == u"NewBookmark") {
        (void)document.add_bookmark();
    } else if (command == u"About") {
        // Without a settings skin, About shows nothing.
        if (skinner::Properties* skin = settings_skin()) {
            AboutForm about(this, skin, u"AboutForm");
            about.run();
        }
    } else if (command == u"Help") {
        open_help();
        return;
    } else if (command == u"#ScreenResolution#") {
        const AppSettings& settings = document.get_settings();
        (void)select_skin(*get_properties(), u"%app_path%", u"Tolvane_500", kSkinsKey, settings.skin_path,
                          settings.skin_path_landscape);
        return;
    } else {
        // The explorer notifies for the commands it knows.
        (void)explorer.execute_command(command);
        return;
    }
    document.notify_views(ViewUpdate());
}

// When nothing is playing, the explorer starts playback. A paused playback resumes, and a running
// one pauses.
void MainForm::play_or_pause() {
    Document& document = *Document::instance();
    if (!document.is_playing())
        (void)explorer.play(false, 0);
    else if (document.is_paused())
        (void)document.resume();
    else
        (void)document.pause();
}

void MainForm::record_or_pause() {
    Document& document = *Document::instance();
    if (document.is_recording()) {
        (void)(document.is_paused() ? document.resume() : document.pause());
    } else if (document.start_new_recording(explorer.get_folder())) {
        explorer.select_path(document.get_record_path());
    }
}

void MainForm::show_panel(int32_t state) {
    // States 0 to 3 each show exactly one panel; any other state hides all four.
    explorer.set_visible(state == 0);
    levels.set_visible(state == 1);
    equalizer.set_visible(state == 2);
    more_controls.set_visible(state == 3);
}

void MainForm::run_settings() {
    skinner::Properties* skin = settings_skin();
    if (!skin) return;
    Document& document = *Document::instance();
    // The dialog edits a copy. The untouched copy kept here lets the merge tell what the dialog
    // itself changed.
    const AppSettings before = document.get_settings();
    AppSettings edited = before;
    {
        SettingsForm form(this, skin, &edited);
        form.run();
    }
    // Commands run inside the dialog's loop too; what they changed stays.
    AppSettings saved = document.get_settings();
    // Settings are read again after the dialog, so changes from commands run inside it survive
    // beside the dialog's own edits.
    merge_dialog_settings(before, edited, saved);
    (void)document.save_settings(saved);
    apply_button_bindings(saved);
    hardware_keys.set_release_when_inactive(saved.unmap_when_inactive);
    // While record_timeout is set, the recording turn-off interval applies instead of the playing
    // one.
    power_manager.set_idle_interval(record_timeout ? saved.record_turn_off : saved.play_turn_off);
}

void MainForm::on_value_changed(skinner::Control* sender, double value) {
    Document& document = *Document::instance();
    // The output slider sets the volume, and the position slider seeks to a fraction of the track.
    // Other senders return before any view is notified.
    if (sender == &pbOutput) {
        document.set_volume(value);
    } else if (sender == &pbPosition) {
        (void)document.seek_to_fraction(value);
    } else {
        return;
    }
    document.notify_views(ViewUpdate());
}

bool MainForm::on_key_down(skinner::Key key) {
    const AppSettings& settings = Document::instance()->get_settings();
    switch (key) {
        case skinner::KEY_LEFT:
        case skinner::KEY_RIGHT: {
            // Left and right run whatever command the settings bind to them. An empty binding
            // falls back to the base form.
            const std::u16string action = key == skinner::KEY_LEFT ? settings.joy_left_action : settings.joy_right_action;
            if (action.empty()) return skinner::Form::on_key_down(key);
            execute_command(action);
            return true;
        }
        case skinner::KEY_UP:
        case skinner::KEY_DOWN:
            // Up and down always go to the list that is visible and are reported as handled,
            // whatever the list did with them.
            if (explorer.is_showing_playlist())
                (void)explorer.get_playlist_list().on_key_down(key);
            else
                (void)explorer.get_file_list().on_key_down(key);
            return true;
        default:
            return skinner::Form::on_key_down(key);
    }
}

void MainForm::on_menu_popup(skinner::MenuEntry& popup) {
    // Only the File popup gets entries.
    if (popup.name != u"File") return;
    for (std::u16string_view name : {u"Settings", u"Help", u"About", u"Exit"}) {
        skinner::MenuEntry entry(name, get_properties()->translate(name));
        // The builder draws no separator after the last entry.
        entry.separator_after = name == u"Settings" || name == u"Exit";
        popup.children.add(std::move(entry));
    }
}

void MainForm::apply_button_bindings(const AppSettings& settings) {
    // Key i gets settings.buttons[i], or an empty command when the list is shorter. With six keys
    // and four bindings, keys 4 and 5 are cleared. Extra bindings are ignored.
    const int32_t count = static_cast<int32_t>(hardware_keys.get_keys().size());
    for (int32_t i = 0; i < count; ++i) {
        const size_t index = static_cast<size_t>(i);
        hardware_keys.set_key_command(i, index < settings.buttons.size() ? settings.buttons[index] : std::u16string());
    }
}

void MainForm::on_command_line(const std::u16string& command_line) {
    Document& document = *Document::instance();
    // A scheduled launch starts the recording; its file is selected only when a path came back.
    if (command_line == u"AppRunAtTime") {
        const std::u16string path = document.start_scheduled_recording();
        if (!path.empty()) explorer.select_path(path);
    } else if (command_line == u"-hide") {
        // A -hide launch returns before show, so the window stays hidden and no view is notified.
        return;
    } else if (!command_line.empty()) {
        // Any other non-empty command line is taken as a file to select and play.
        explorer.select_path(command_line);
        (void)explorer.play(false, 0);
    } else if (platform::get_foreground_window() == get_hwnd()) {
        // A launch with nothing to do while the program is in front toggles recording.
        if (document.is_recording())
            (void)document.stop(nullptr);
        else if (power_manager.is_display_on())
            execute_command(u"Record");
    }
    // Every case except -hide ends here: the window is shown and all three parts of the views are
    // updated.
    show(true);
    skinner::Form::on_command_line(command_line);
    document.notify_views(ViewUpdate(true, true, true));
}
