// The framework's event interface, and the records its events carry.
//
// Events travel upward: a control raises an event by calling one of these
// operations on itself; Control passes it to its parent container, the container to
// its own listener, until it reaches a form or the handler a panel installed.
// Input travels downward (form window -> container -> control). Every operation
// here runs on the interface thread.
//
// The order of the operations is fixed: it begins the table of every Control and
// every Container, and the reserved slots keep the places of the ones after them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skinner/point.h"

namespace skinner {

class Control;
class MenuEntry;

// A tap or a key that "clicked" a control. For clicks made by a key, a command or
// the title-bar OK button: the control's centre and double_tap false.
struct ClickEvent {
    bool double_tap = false;
    Point point;  // form coordinates
};

struct GridCellEvent {
    int32_t column = 0;
    int32_t row = 0;
    Point offset;  // pointer position inside the cell
    Point point;   // pointer position
    bool double_tap = false;
};

struct GridHeaderEvent {
    int32_t column = 0;
    Point offset;  // inside the header cell
    Point point;
    bool double_tap = false;
};

struct GridEditEvent {
    int32_t column = 0;
    int32_t row = 0;
    bool accepted = false;
};

// Every operation does nothing by default; the reserved ones answer false.
class Listener {
  public:
    virtual ~Listener() = default;

    virtual void on_click(Control* sender, const ClickEvent& event);
    virtual bool reserved_event_1() { return false; }
    virtual void on_cell_click(Control* sender, const GridCellEvent& event);
    virtual bool reserved_event_2() { return false; }
    virtual void on_cell_context(Control* sender, const GridCellEvent& event);
    virtual bool reserved_event_3() { return false; }
    virtual bool reserved_event_4() { return false; }
    virtual bool reserved_event_5() { return false; }
    virtual bool reserved_event_6() { return false; }
    virtual void on_inplace_edit_end(Control* sender, const GridEditEvent& event);
    virtual bool reserved_event_7() { return false; }
    // Passed on by controls and containers like the events below it.
    virtual bool reserved_event_8() { return false; }
    virtual void on_scroll(Control* sender);
    // A command by name, without sender: soft keys, hardware keys, the form's
    // "#ScreenResolution#".
    virtual void on_command(const std::u16string& command);
    virtual void on_value_changed(Control* sender, double value);
    virtual void on_position_changed(Control* sender);
    virtual void on_text_changed(Control* sender);
    virtual void on_header_click(Control* sender, const GridHeaderEvent& event);
    virtual void on_header_context(Control* sender, const GridHeaderEvent& event);
    virtual void on_selection_changed(Control* sender);
    // Raised by take_focus, so that enclosing panels follow a focus change.
    virtual void on_child_focused();
    virtual void on_menu_popup(MenuEntry& popup);
    // Sender null when a bare drop-down form closed.
    virtual void on_dropdown_closed(Control* sender);
};

// A listener that hands every event on, unchanged, to another one: controls to their
// parent container, containers to their own listener. The reserved events 1 to 7
// stay unanswered (false); the target may be null (the event then goes nowhere).
class ListenerRelay : public Listener {
  public:
    void on_click(Control* sender, const ClickEvent& event) override;
    void on_cell_click(Control* sender, const GridCellEvent& event) override;
    void on_cell_context(Control* sender, const GridCellEvent& event) override;
    void on_inplace_edit_end(Control* sender, const GridEditEvent& event) override;
    bool reserved_event_8() override;
    void on_scroll(Control* sender) override;
    void on_command(const std::u16string& command) override;
    void on_value_changed(Control* sender, double value) override;
    void on_position_changed(Control* sender) override;
    void on_text_changed(Control* sender) override;
    void on_header_click(Control* sender, const GridHeaderEvent& event) override;
    void on_header_context(Control* sender, const GridHeaderEvent& event) override;
    void on_selection_changed(Control* sender) override;
    void on_child_focused() override;
    void on_menu_popup(MenuEntry& popup) override;
    void on_dropdown_closed(Control* sender) override;

  protected:
    virtual Listener* get_event_target() const = 0;
};

}  // namespace skinner
