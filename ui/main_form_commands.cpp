// The main form's command hub: every transport button, soft key, File popup entry,
// hardware button, joystick direction and handed-over command line ends here as a
// command name. A command that changes the Document notifies the views with an empty
// update, which the Document merges with what it has pending; the names the form
// does not know are the explorer's.
#include <string>
#include <string_view>
#include <utility>

#include "app/document.h"
#include "app/settings_skin.h"
#include "app/skin_finder.h"
#include "base/file_info.h"
#include "base/log.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/browser.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/pocketpc/menu_entry.h"
#include "skinner/properties.h"
#include "ui/dialogs/about_form.h"
#include "ui/dialogs/settings_form.h"
#include "ui/main_form.h"
#include "ui/record_error.h"
#include "ui/settings_merge.h"

namespace {

constexpr std::u16string_view kHelpPage = u"%windows%/BraskTolvane_help.htm";
constexpr std::u16string_view kSkinsKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";
constexpr double kSeekSeconds = 5.0;
constexpr int kPlayModes = 4;

Document& document() {
    return *Document::instance();
}

// The help page in the desktop's browser. No page is shipped and a desktop may have
// no browser: either is only logged.
void open_help() {
    const std::u16string page = os::expand_path_macros(kHelpPage);
    std::string why;
    if (!os::FileInfo(page).exists())
        why = "there is no help page " + liba::to_utf8(page);
    else if (platform::open_browser(page, &why))
        return;
    os::get_log() << u"Help: " << liba::from_utf8(why) << u"\n";
}

}  // namespace

void MainForm::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    // The multistate buttons have advanced their state before they report the tap;
    // "Panel" reads btnMode's new one.
    const std::pair<const skinner::Control*, const char16_t*> commands[] = {
        {&btnForward, u"Next"},        {&btnRewind, u"Prev"},         {&btnPlay, u"Play"},
        {&btnRecord, u"Record"},       {&btnStop, u"Stop"},           {&btnMode, u"Panel"},
        {&btnClockMode, u"ClockMode"}, {&btnNewMark, u"NewBookmark"},
    };
    for (const auto& [button, command] : commands) {
        if (sender == button) {
            execute_command(command);
            return;
        }
    }
}

void MainForm::execute_command(const std::u16string& command) {
    Document& d = document();
    if (command == u"Settings") {
        run_settings();
    } else if (command == u"Mode") {
        const int mode = int(d.get_play_mode());
        if (mode >= 0 && mode < kPlayModes) d.set_play_mode(PlayMode((mode + 1) % kPlayModes));
        mode_item.set_image(int32_t(d.get_play_mode()));
    } else if (command == u"Exit") {
        close();
        return;
    } else if (command == u"Next") {
        (void)d.play_next();
    } else if (command == u"Prev") {
        (void)d.play_previous();
    } else if (command == u"Play") {
        play_or_pause();
    } else if (command == u"PlayStop") {
        if (d.is_playing())
            (void)d.stop(nullptr);
        else
            play_or_pause();
    } else if (command == u"Record") {
        record_or_pause();
    } else if (command == u"RecordStop") {
        if (d.is_recording())
            (void)d.stop(nullptr);
        else
            record_or_pause();
    } else if (command == u"Forward") {
        (void)d.seek_by(kSeekSeconds);
    } else if (command == u"Rewind") {
        (void)d.seek_by(-kSeekSeconds);
    } else if (command == u"Stop") {
        (void)d.stop(this);
    } else if (command == u"Panel") {
        show_panel(btnMode.get_state());
    } else if (command == u"ClockMode") {
        Clock.set_elapsed_mode(!Clock.is_elapsed_mode());
        return;
    } else if (command == u"NewBookmark") {
        // The bookmark is drawn all the same; the user learns that it is not kept,
        // as the tick tells of a pause bookmark.
        if (!d.add_bookmark()) show_messages();
    } else if (command == u"About") {
        if (skinner::Properties* skin = settings_skin()) {
            AboutForm about(this, skin, u"AboutForm");
            about.exec();
        }
    } else if (command == u"Help") {
        open_help();
        return;
    } else if (command == u"#ScreenResolution#") {
        // The screen turned: the skin of the new orientation, when the store lacks it.
        const AppSettings& s = d.get_settings();
        (void)select_skin(*properties, u"%app_path%", u"Tolvane_500", kSkinsKey, s.skin_path,
                          s.skin_path_landscape);
        return;
    } else {
        // The explorer notifies for the commands it knows and ignores other names.
        (void)forward_to_explorer(command);
        return;
    }
    d.notify_views(ViewUpdate());
}

void MainForm::play_or_pause() {
    Document& d = document();
    if (!d.is_playing())
        (void)explorer.play(false, 0);
    else if (d.is_paused())
        (void)d.resume();
    else
        (void)d.pause();
}

void MainForm::record_or_pause() {
    Document& d = document();
    if (d.is_recording())
        (void)(d.is_paused() ? d.resume() : d.pause());
    else if (d.start_new_recording(explorer.get_folder()))
        explorer.select_path(d.get_record_path());
    else
        (void)show_record_start_error(this, *properties);
}

void MainForm::show_panel(int32_t mode_state) {
    explorer.set_visible(mode_state == 0);
    levels.set_visible(mode_state == 1);
    equalizer.set_visible(mode_state == 2);
    more_controls.set_visible(mode_state == 3);
}

void MainForm::run_settings() {
    skinner::Properties* skin = settings_skin();
    if (!skin) return;
    Document& d = document();
    const AppSettings before = d.get_settings();
    AppSettings edited = before;
    {
        SettingsForm form(this, skin, &edited);
        form.run();
    }
    // Commands keep running inside the dialog's loop (a link command showing a
    // folder, a scheduled start): what they changed stays, the dialog's edits go over it.
    AppSettings saved = d.get_settings();
    merge_dialog_settings(before, edited, saved);
    (void)d.save_settings(saved);
    apply_button_bindings(saved);
    hardware_keys.set_release_when_inactive(saved.unmap_when_inactive);
    power_manager.set_idle_interval(display_time_out.idle_interval(saved));
}

void MainForm::on_value_changed(skinner::Control* sender, double value) {
    Document& d = document();
    if (sender == &pbOutput)
        d.set_volume(value);
    else if (sender == &pbPosition)
        (void)d.seek_to_fraction(value);
    else
        return;
    d.notify_views(ViewUpdate());
}

bool MainForm::on_key(skinner::Key key) {
    switch (key) {
        case skinner::KEY_LEFT:
        case skinner::KEY_RIGHT: {
            const AppSettings& s = document().get_settings();
            const std::u16string action = key == skinner::KEY_LEFT ? s.joy_left_action : s.joy_right_action;
            if (action.empty()) return Container::on_key_down(key);
            execute_command(action);
            return true;
        }
        case skinner::KEY_UP:
        case skinner::KEY_DOWN:
            // Whatever has the focus, the joystick walks the list the explorer shows.
            if (explorer.is_showing_playlist())
                (void)explorer.get_playlist_list().on_key_down(key);
            else
                (void)explorer.get_file_list().on_key_down(key);
            return true;
        default:
            return Container::on_key_down(key);
    }
}

void MainForm::on_menu_popup(skinner::MenuEntry& popup) {
    if (popup.name != u"File") return;
    for (std::u16string_view name : {u"Settings", u"Help", u"About", u"Exit"}) {
        skinner::MenuEntry entry(name, properties->translate(name));
        // The builder draws no separator after the last entry, so Exit's mark is harmless.
        entry.separator_after = name == u"Settings" || name == u"Exit";
        popup.children.add(entry);
    }
}

void MainForm::on_command_line(const std::u16string& command_line) {
    Document& d = document();
    if (command_line == u"AppRunAtTime") {
        const std::u16string path = d.start_scheduled_recording();
        if (!path.empty()) explorer.select_path(path);
    } else if (command_line == u"-hide") {
        return;
    } else if (!command_line.empty()) {
        (void)explorer.open_and_play(command_line);
    } else if (platform::get_foreground_window() == get_hwnd() && platform::is_screen_in_front()) {
        // Launching the program again while it is in front toggles recording. In
        // front is what the user sees: on a desktop, its window there has the focus.
        if (d.is_recording())
            (void)d.stop(nullptr);
        else if (power_manager.is_display_on())
            execute_command(u"Record");
    }
    show(true);
    Form::on_command_line(command_line);
    d.notify_views(ViewUpdate(true, true, true));
}
