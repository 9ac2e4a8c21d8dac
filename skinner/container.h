// The list of controls of one skin form: every form and every panel's embedded
// container is one.
//
// `controls` holds every registered control (not owned), in ascending z-order once
// sorted: painting, timers and reloads walk it first to last, hit tests and the
// layout last to first (top-most first). It is re-sorted only by set_rect, so a new
// z-order takes effect at the next relayout. The container tracks the control under
// the pointer (hover), the one holding the pointer until every channel is released
// (capture) and the focused one; it routes keys, text and timers, lays its controls
// out by their anchors, and creates the controls its skin form declares and the
// program does not (`skin_controls`, owned). Events of its controls go to its
// listener. Interface thread only.
//
// Pointer channels: 0 tap, 1 secondary, 2 context (tap-and-hold).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/nocopy.h"
#include "skinner/control.h"
#include "skinner/key.h"
#include "skinner/listener.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class Canvas;
class Form;
class Properties;
struct ControlDecl;

// Events of its controls go to its listener.
class Container : public ListenerRelay, private liba::Nocopy {
  public:
    // Mode 0: name = the argument, kind = the kind the skin gives the form (empty
    // name: empty kind); mode 1: kind only; mode 2: name only.
    Container(Form* form, Properties* properties, std::u16string_view name_or_kind, int32_t mode,
              Listener* listener);
    // Deletes the controls it created from the skin, the last first.
    ~Container() override;


    // ---- the container's own operations ----
    // Moves the focus (kill to the old, set to the new, while active).
    virtual void set_focus(Control* control);
    virtual bool is_focused(const Control* control) const { return active && control == focused; }
    // Follows the focus of the form or panel; activating focuses a first control.
    virtual void activate(bool a);
    // Stores the rectangle and lays the controls out by their anchors.
    virtual void set_rect(const Point& position, const Point& size);
    // Reads the skin size, creates or drops the declared controls, reloads every control.
    virtual void reload_skin();
    virtual bool on_text(const std::u16string& text);
    // The focused control first; then Tab, Shift+Tab, Up and Down move the focus.
    virtual bool on_key_down(Key key);
    virtual bool on_key_up(Key key);
    virtual void on_timer(int32_t id);

    // ---- registration (called by Control) ----
    // Appends the control; a skin-created control of the same name is deleted first.
    void add_control(Control* control);
    // Drops every reference to the control and stops its timer; the focus does not move.
    void forget_control(Control* control);
    void mark_unsorted() { unsorted = true; }
    // Stable sort by ascending z-order, when marked.
    void sort_controls();

    // The next (previous) focusable control in tab order. False when there is none
    // or when the move wrapped around (the focus moved all the same).
    bool move_focus(bool forward);
    void set_enabled(bool e);
    void set_visible(bool v);
    bool get_visible() const { return visible; }
    bool get_enabled() const { return enabled; }
    bool is_active() const { return active; }

    void paint_controls(Canvas& canvas, const Point& dirty_position, const Point& dirty_size);

    // ---- pointer input ----
    void on_mouse_move(const Point& p);
    void on_mouse_leave();
    void on_button_down(int32_t channel, const Point& p, bool double_tap);
    void on_button_up(int32_t channel, const Point& p, bool double_tap);
    void on_pointer_event(const Point& p, int32_t steps);

    // Some visible control contains the point.
    bool hit_control(const Point& p);
    // What the top-most visible control at the point says; false when none.
    bool wants_gestures_at(const Point& p);
    // The size below which the anchored content no longer fits.
    Point get_min_size();
    // Replaces the hover control; true when a new, non-null one entered.
    bool set_hover_control(Control* control);
    // Stores the rectangle without laying the controls out.
    void store_rect(const Point& p, const Point& s) {
        position = p;
        size = s;
    }
    // The container's own picture property, looked up with (kind, name, name).
    Picture get_picture(std::u16string_view property, const Picture& default_value);

    Form* get_form() const { return form; }
    Properties* get_properties() const { return properties; }
    const std::u16string& get_name() const { return name; }
    const std::u16string& get_kind() const { return kind; }
    Listener* get_listener() const { return listener; }
    const std::vector<Control*>& get_controls() const { return controls; }
    const std::vector<Control*>& get_skin_controls() const { return skin_controls; }
    Control* get_focused() const { return focused; }
    Control* get_hover() const { return hover; }
    Control* get_capture() const { return capture; }
    const Point& get_position() const { return position; }
    const Point& get_size() const { return size; }
    const Point& get_skin_size() const { return skin_size; }

  protected:
    int32_t mode;
    Properties* properties;
    std::u16string name;
    std::u16string kind;
    Point skin_size;
    Point position;
    Point size;
    Point pointer_position;
    bool visible = true;
    bool enabled = true;
    Listener* listener;
    Form* form;
    std::vector<Control*> controls;
    bool unsorted = false;
    std::vector<Control*> skin_controls;
    Control* focused = nullptr;
    bool active = false;
    Control* hover = nullptr;
    Control* capture = nullptr;
    bool pressed[3] = {false, false, false};

    Listener* get_event_target() const override { return listener; }
    // Deletes the controls created from the skin, the last first.
    void delete_skin_controls();

  private:
    // The top-most visible control containing the point, or null.
    Control* top_control_at(const Point& p);
    void send_down(Control* c, int32_t channel, const Point& p, bool double_tap);
    void send_up(Control* c, int32_t channel, const Point& p, bool double_tap);
};

// The controls a skin form can declare, by type. A type registers its maker once
// ("Button", "ButtonSystem", "Frame", ...); a type without maker creates nothing.
using SkinControlMaker = Control* (*)(Container* parent, std::u16string_view name);
void register_skin_control(std::u16string_view type, SkinControlMaker maker);
// A new control of the declared type in the container (it registers itself), or
// null for a type nobody registered. Mode MODE_SKIN_KIND, the declared name.
Control* create_skin_control(Container* parent, const ControlDecl& decl);

}  // namespace skinner
