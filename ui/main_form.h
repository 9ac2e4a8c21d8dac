// The program's main window: the skinned form "Main" with its four panels (file
// explorer, levels, equalizer, more controls; one shown at a time), the transport
// buttons, the output and position bars, the state indicators, the clock, the
// soft-key bar with the "File" menu and the "Mode" item, the hardware-key grabber and
// the display power manager.
//
// It is a view of the Document (registered before its panels, so it hears each
// notification first) and the server of the link's commands 0 to 8 (registered at
// construction, withdrawn first thing in the destructor). One 50 ms form timer drives
// the application: main_form_tick.cpp. The link handlers: main_form_link.cpp.
// Commands by name, keys, the File popup and a handed-over command line belong to the
// command hub, which is built on this class in main_form_commands.cpp.
//
// Created once by the start-up routine and deleted after its modal loop. Interface
// thread only; link handlers run inside the link window's message, possibly inside
// any modal loop of the program.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "app/document.h"
#include "skinner/controls/button.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/progress.h"
#include "skinner/form.h"
#include "skinner/pocketpc/hardware_keys.h"
#include "skinner/pocketpc/menu_main.h"
#include "skinner/pocketpc/power_manager.h"
#include "ui/control_click_rect.h"
#include "ui/control_clock.h"
#include "ui/control_flash.h"
#include "ui/control_progress_bookmarks.h"
#include "ui/control_speed.h"
#include "ui/display_time_out.h"
#include "ui/panel_equalizer.h"
#include "ui/panel_file_explorer.h"
#include "ui/panel_levels.h"
#include "ui/panel_more_controls.h"

class CCommandDelegate;

class MainForm : public skinner::Form, public Document::View {
  public:
    // Builds the hidden window of the skin form `form_name` ("Main") in the store and
    // everything the window holds, starts the timer and the link and registers the
    // link's handlers. A control the skin form lacks ends the program.
    MainForm(skinner::Properties* properties, std::u16string_view form_name);
    // Withdraws the link's handlers first, so a later link message finds none.
    ~MainForm() override;

    // The skin's layout, and its "Caption" (which a language file may translate) as
    // the window's title.
    void reload_skin() override;

    // Shows or hides the window and brings a shown one to the front (or the modal
    // form above it). Becoming visible notifies every view; both log the window's
    // size and position.
    void show(bool visible);

    // ---- the timer and the view (main_form_tick.cpp) ----
    // The form's timer slot: every timer of the form arrives here.
    void on_timer(int32_t id) override { on_timer_broadcast(id); }
    void on_timer_broadcast(int32_t id);
    void on_document_changed(const ViewUpdate& update) override;

    // ---- the link's handlers (main_form_link.cpp); each answers the link message ----
    bool on_comm_play();
    bool on_comm_record();
    bool on_comm_record_overwrite();
    bool on_comm_record_append();
    bool on_comm_record_insert();
    bool on_comm_pause();
    bool on_comm_stop();
    bool on_comm_status();
    bool on_comm_skip();

    // ---- the command hub (main_form_commands.cpp) ----
    // A transport button's tap as its command; other sources are ignored.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // Soft keys, File popup entries, hardware buttons and the framework's
    // "#ScreenResolution#" arrive here by name.
    void on_command(const std::u16string& command) override { execute_command(command); }
    // Runs the command of the name (whole, case-sensitive); a name the form does not
    // know goes to the explorer.
    void execute_command(const std::u16string& command);
    // The output volume and the play position sliders.
    void on_value_changed(skinner::Control* sender, double value) override;
    // The joystick: left and right run the settings' actions (an empty action leaves
    // the key to the focused control), up and down move in the explorer's list.
    bool on_key_down(skinner::Key key) override { return on_key(key); }
    bool on_key(skinner::Key key);
    // Fills the "File" popup: Settings, Help, About, Exit.
    void on_menu_popup(skinner::MenuEntry& popup) override;
    // A later launch's command line, or the run-at-time start's "AppRunAtTime".
    void on_command_line(const std::u16string& command_line) override;

    // Gives each hardware button its command from the settings' `buttons` (an index
    // past the list: none, the button is not grabbed).
    void apply_button_bindings(const AppSettings& settings);

    // ---- for the command hub and the tests ----
    PanelFileExplorer& get_explorer() { return explorer; }
    PanelLevels& get_levels() { return levels; }
    PanelEqualizer& get_equalizer() { return equalizer; }
    PanelMoreControls& get_more_controls() { return more_controls; }
    skinner::MenuMainButton& get_mode_item() { return mode_item; }
    skinner::HardwareKeys& get_hardware_keys() { return hardware_keys; }
    skinner::PowerManager& get_power_manager() { return power_manager; }
    const DisplayTimeOut& get_display_time_out() const { return display_time_out; }
    int32_t get_timer_id() const { return timer_id; }

  protected:
    // Members in the order of construction.
    PanelFileExplorer explorer;
    PanelLevels levels;
    PanelEqualizer equalizer;
    PanelMoreControls more_controls;
    int32_t timer_id = 0;  // the 50 ms timer; 0 while a tick runs
  public:
    skinner::ControlButton btnNewMark;
    skinner::ControlButton btnRewind;
    skinner::ControlButton btnForward;
    skinner::ControlButtonMultistate btnPlay;
    skinner::ControlButtonMultistate btnRecord;
    skinner::ControlButton btnStop;
    skinner::ControlProgress pbOutput;
    ControlProgressBookmarks pbPosition;
    skinner::ControlButtonMultistate btnMode;
    ControlFlash checkRec;
    ControlFlash checkPlay;
    skinner::ControlCheckBox checkStereo;
    ControlSpeed frmSpeed;
    skinner::ControlCheckBox checkVAS;
    skinner::ControlFrame frmInfo;
    skinner::ControlFrame frmTitle;
    ControlClock Clock;
    ControlClickRect btnClockMode;
    skinner::ControlMenuMain MainMenu;

  protected:
    skinner::MenuMainSubMenu file_item;
    skinner::MenuMainButton mode_item;
    skinner::HardwareKeys hardware_keys;
    skinner::PowerManager power_manager;
    DisplayTimeOut display_time_out;  // the play and record time-out flags

    // The names the form does not know: the explorer's commands. Virtual so that a
    // test can see what reaches the explorer.
    virtual bool forward_to_explorer(const std::u16string& command) {
        return explorer.execute_command(command);
    }

  private:
    // The hub's shared steps.
    void play_or_pause();
    void record_or_pause();
    void show_panel(int32_t mode_state);
    void run_settings();

    // Pops the request text of a string command; false when there is none.
    static bool pop_request(std::u16string& text);
    // The requests that record into a named file (over it, after it, into it at a
    // position): the path, the position when `with_position`, the show flag; then the
    // operation, the file selected in the explorer and the reply.
    using FileRecording = bool (*)(Document& document, const std::u16string& path, int position);
    bool record_into_file(bool with_position, FileRecording record);
    // The requests that carry only the show flag: the action on the Document, then the reply.
    using DocumentAction = bool (*)(Document& document);
    bool run_plain_request(DocumentAction action);
    // Notifies the views of the action's result and pushes it; whether the link
    // message is answered.
    bool answer(bool result);
    // False while a file operation runs or the Document drains a recording: the
    // commands are refused then, not queued.
    bool accepts_commands();
    // A queue entry that could not be played: the "NO_WMA" message for a "wma"
    // file; the Document's tick moves on past it by the play mode.
    void on_play_failed();
    // A message the tick found to tell: its texts by key from `texts` (`detail`
    // after the message), kept until show_messages.
    void queue_message(const skinner::Properties& texts, std::u16string_view message_key,
                       std::u16string_view caption_key, const std::u16string& detail = {});
    // Shows the kept messages, the schedule's notices and the bookmarks that could
    // not be saved (those two once the window is shown) in the error form, one at a
    // time, oldest first; called again from a tick inside that form it does nothing,
    // the open call goes on with what was added.
    void show_messages();
    struct Message {
        std::u16string caption, text;
    };
    std::deque<Message> messages;
    bool showing_message = false;
    // The system asked the program to end (platform/close_signals.h): each tick
    // closes the modal forms still running, then this window, as their close boxes do.
    void close_on_signal();
    bool closing_on_signal = false;
    uint32_t schedule_ticks = 0;  // counts ticks between looks for a due timed start

    std::array<std::unique_ptr<CCommandDelegate>, 9> link_handlers;
};
