// A month calendar or a date or time picker: the one control drawn by a platform
// widget, a child window of the form, rather than by the framework. The skin picks
// which ("Appearance") and the calendar's colours. The control keeps a value of its
// own so that the date survives skin reloads, which replace the widget. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "skinner/control.h"
#include "skinner/pocketpc/control_subclass.h"

namespace skinner {

class ControlCalendar;

// Owns the widget window and hooks it, so that a tap into it moves the framework's
// focus and Tab leaves it for the next control.
class ControlCalendarImpl : public ControlSubclass {
  public:
    // Creates the widget (hidden, size 0) for the control's appearance; get_window()
    // is null when the appearance names no widget.
    explicit ControlCalendarImpl(ControlCalendar* owner);
    ~ControlCalendarImpl();

    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;
    platform::Hwnd get_window() const { return window; }

  private:
    platform::Hwnd window;
    ControlCalendar* owner;
    bool passing_text = false;  // the framework's text goes to the widget as its character
};

class ControlCalendar : public Control {
  public:
    ControlCalendar(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlCalendar() override;

    void on_set_focus() override;
    void on_kill_focus() override;
    void on_visible_changed(bool visible) override;
    // Without a widget: false, nothing stored. The calendar takes its minimum size
    // plus the border on each side; a picker's widget takes the given rectangle,
    // which the control stores too so that hit testing and focus match it.
    bool set_rect(const Point& position, const Point& size) override;
    // Replaces the widget, carrying the value over.
    void reload_skin() override;

    // The widget's value (milliseconds included), else the stored one; a widget that
    // reports no date gives 1 January 1601.
    os::DateTime get_time() const;
    // Stores the value and hands it to the widget, which refuses dates before 1753.
    void set_time(const os::DateTime& t);

    const std::u16string& get_appearance() const { return appearance; }
    platform::Hwnd get_native_window() const;
    bool is_picker() const { return appearance == u"DatePicker" || appearance == u"TimePicker"; }

    const Colour& get_background_colour() const { return background; }
    const Colour& get_title_background_colour() const { return title_background; }
    const Colour& get_text_colour() const { return text; }
    const Colour& get_title_text_colour() const { return title_text; }
    // The skin names the colours; a picker whose skin does not keeps the platform's.
    bool has_skin_colours() const { return skin_colours; }

  private:
    Colour background;
    Colour title_background;
    Colour text;
    Colour title_text;
    bool skin_colours = false;
    std::u16string appearance;
    std::unique_ptr<ControlCalendarImpl> native;
    int32_t border = 2;
    os::DateTime value;
};

}  // namespace skinner
