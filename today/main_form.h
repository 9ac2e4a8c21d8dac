// The home-screen item's form: the form "Main" of the home-screen skin, shown in the
// item window. Every half second, while the main program runs, it asks for the
// program's status and shows the file name and the elapsed time, enabling and
// switching its buttons by the program's state; its buttons send the link's
// commands. It paints the home screen's background behind itself, takes the home
// screen's text colour for the file name, and answers the home screen's item
// messages through a hook on its window. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "skinner/control.h"
#include "skinner/controls/button.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/frame.h"
#include "skinner/controls/lcd.h"
#include "skinner/form.h"
#include "skinner/pocketpc/control_subclass.h"
#include "today/today_link.h"

// The plug-in's form has a namespace of its own: the program's main window is a
// MainForm too, and the tests link both.
namespace today {
class MainForm;
}

// Fixed texts of the form (not translated).
inline constexpr std::u16string_view kTodayStartHint = u"Tap icon to start Tolvane";
inline constexpr std::u16string_view kTodayActivateHint = u"Tap icon to activate Tolvane";
inline constexpr std::u16string_view kTodayNoTime = u"00:00";
inline constexpr std::u16string_view kTodayNotAnsweringHint = u"Tolvane is not answering";
// How often the form asks for the status.
inline constexpr double kTodayRefreshSeconds = 0.5;
// After a request that timed out, the refresh ticks that pass before the next
// status request (5 s): a stuck program costs the home screen one time-out now and
// then, not one per tick.
inline constexpr int kTodayBackOffTicks = 10;
// The longest wait for an answer while the program is marked as not answering (its
// last request timed out), until it answers again: a stopped program holds up the
// home screen for the link's whole time-out once, and for half a second after that.
inline constexpr uint32_t kTodayNotAnsweringTimeoutMs = 500;

// Paints the home screen's background (its watermark) under the form.
class TodayPainter : public skinner::Control {
  public:
    TodayPainter(skinner::Container* parent, std::u16string_view name) : Control(parent, name) {}
    ~TodayPainter() override;
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
};

// The hook on the item window.
class TodayPluginControl : public skinner::ControlSubclass {
  public:
    explicit TodayPluginControl(today::MainForm* form);
    ~TodayPluginControl();
    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;

  private:
    today::MainForm* form;
    bool reported = false;  // the item height went to the home screen
};

namespace today {

class MainForm : public skinner::Form {
  public:
    // Builds the form on the given window implementation (adopted) with the skin
    // form "Main", hooks the window, reads the home screen's text colour, starts the
    // link and the refresh timer. No refresh runs before the first tick.
    MainForm(skinner::FormImpl* impl, skinner::Properties* properties, TodayLink& link);
    ~MainForm() override;

    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    void on_timer(int32_t id) override;
    // Texts and buttons from the main program's status.
    void refresh_status();

    skinner::ControlButtonMultistate& get_play_button() { return play_button; }
    skinner::ControlButtonMultistate& get_record_button() { return record_button; }
    skinner::ControlButton& get_activate_button() { return activate_button; }
    skinner::ControlButton& get_stop_button() { return stop_button; }
    skinner::ControlButton& get_next_button() { return next_button; }
    skinner::ControlButton& get_previous_button() { return previous_button; }
    skinner::ControlFrame& get_file_name_frame() { return file_name_frame; }
    skinner::ControlLCD& get_elapsed_time() { return elapsed_time; }
    const skinner::Colour& get_home_text_colour() const { return text_colour; }

  private:
    // Makes one request through the link (a callable that returns whether it was
    // answered), with the short time-out while the program is marked as not
    // answering; marks or clears it by how the request went.
    template <class Request>
    bool ask(Request request);
    bool ask_status(PlayerStatus* status, bool show);
    // The status with show false; state 0 when the request failed.
    int32_t request_state();
    // After a request: when it timed out, says so and backs off; true then.
    bool backed_off_after_timeout();

    TodayPainter painter;
    skinner::ControlButton activate_button;
    skinner::ControlButtonMultistate play_button;
    skinner::ControlButton stop_button;
    skinner::ControlButtonMultistate record_button;
    skinner::ControlButton next_button;
    skinner::ControlButton previous_button;
    skinner::ControlFrame file_name_frame;
    skinner::Colour text_colour{0, 0, 0, 255};
    skinner::ControlLCD elapsed_time;
    TodayPluginControl hook;
    int32_t refresh_timer = 0;
    int ticks_to_skip = 0;  // refresh ticks left before the next status request
    bool not_answering = false;  // the last request timed out
    TodayLink& link;
};

}  // namespace today

// "mm:ss" below an hour, else "hh:mm"; each field the last two digits.
std::u16string format_elapsed_time(double seconds);
// The decimal text of n: "0" before one digit, the last two of longer ones.
std::u16string today_format_two_digits(int n);
