// The base of every skinned control: a rectangle inside a container whose look and
// placement come from the skin.
//
// A control registers with its parent container when it is constructed and
// unregisters when destroyed; the container never owns it (except the controls it
// creates itself from the skin's declarations). Every Listener event a control
// raises goes to its parent container, which passes it on to its listener.
// Properties are looked up with (kind, name, the container's name): the control's
// own node in the container's skin form first, then its kind and the kind's bases.
// Everything here runs on the interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/cursor.h"
#include "base/nocopy.h"
#include "skinner/colour.h"
#include "skinner/font.h"
#include "skinner/key.h"
#include "skinner/listener.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class Canvas;
class Container;
class Form;
class Properties;

// How a container re-places a control in one direction ("AnchorX", "AnchorY").
enum Anchor : int32_t {
    MIN_SIDE = 0,   // keeps its distance to the left (top) side and its skin size
    BOTH_SIDE = 1,  // keeps both distances: stretches with the container
    MAX_SIDE = 2,   // keeps its distance to the right (bottom) side and its skin size
    RATIO = 3,      // position and size scale with the container
};
// The anchor of a skin text ("MIN_SIDE" ... "RATIO", exact case); MIN_SIDE for any other.
Anchor anchor_from_text(std::u16string_view text);

// How a constructor's string argument is used.
enum ConstructionMode : int32_t {
    MODE_SKIN_KIND = 0,  // the name; the kind is the one the skin gives the control
    MODE_KIND_ONLY = 1,  // the kind; no name of its own
    MODE_NO_KIND = 2,    // the name; no kind
};

class Control : public ListenerRelay, private liba::Nocopy {
  public:
    // Fills name and kind by the mode and registers with the parent.
    Control(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    // Unregisters from the parent (which stops the control's timer).
    ~Control() override;

    // Events go to the parent container; on_child_focused stops here.
    void on_child_focused() override {}

    // ---- the control's own operations (nothing calls the first three) ----
    virtual Colour query_colour() { return Colour{0, 0, 0, 255}; }
    virtual std::u16string query_text() { return {}; }
    virtual Point query_point() { return {}; }
    virtual void reserved_control_1() {}
    virtual void reserved_control_2() {}
    virtual void reserved_control_3() {}

    // Stores the z-order; the parent re-sorts at its next relayout.
    virtual void set_z_order(int32_t z);
    // Clearing it on the focused control moves the container's focus on.
    virtual void set_want_focus(bool want);
    virtual void on_set_focus() { invalidate(); }
    virtual void on_kill_focus() { invalidate(); }
    // The new effective visibility / enabled state.
    virtual void on_visible_changed(bool) {}
    virtual bool wants_gestures(const Point&) { return gestures; }
    virtual void on_enabled_changed(bool) {}
    // Draws the focus picture over the control while it has the focus.
    virtual void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size);
    virtual const os::Cursor& get_cursor() { return cursor; }
    // Left and top edges inside, right and bottom edges outside.
    virtual bool hit_test(const Point& p);
    virtual void on_mouse_move(const Point&) {}
    virtual void on_mouse_leave() {}
    virtual void on_tap_down(const Point&, bool) {}  // channel 0
    virtual void on_tap_up(const Point&, bool) {}
    virtual void on_context_down(const Point&, bool) {}  // channel 2, tap-and-hold
    virtual void on_context_up(const Point&, bool) {}
    virtual void on_secondary_down(const Point&, bool) {}  // channel 1
    virtual void on_secondary_up(const Point&, bool) {}
    virtual void on_pointer_event(const Point&, int32_t) {}
    virtual bool on_text(const std::u16string&) { return false; }
    virtual bool on_key_down(Key) { return false; }
    virtual bool on_key_up(Key) { return false; }
    virtual void on_timer(int32_t) {}
    // Calls on_timer when the id is this control's timer.
    virtual void dispatch_timer(int32_t id);
    // Stores a new rectangle and repaints it; false (nothing done) when unchanged.
    virtual bool set_rect(const Point& position, const Point& size);
    // The size the control needs; larger than the skin size for content that needs more.
    virtual Point get_skin_size() { return skin_size; }
    // Re-reads the common skin properties; subclasses extend it and call it first.
    virtual void reload_skin();
    // A panel's embedded container; null for other controls.
    virtual Container* get_panel_container() { return nullptr; }
    virtual std::u16string get_tooltip_text() { return tooltip_text; }

    // ---- surroundings and skin properties ----
    Container* get_parent() const { return parent; }
    Form* get_form() const;
    Properties* get_properties() const;
    const std::u16string& get_name() const { return name; }
    const std::u16string& get_kind() const { return kind; }

    std::u16string get_string(std::u16string_view property, std::u16string_view default_value) const;
    int32_t get_int(std::u16string_view property, int32_t default_value) const;
    int32_t get_scaled_int(std::u16string_view property, int32_t default_value) const;
    Point get_point(std::u16string_view property, const Point& default_value) const;
    Colour get_colour(std::u16string_view property, const Colour& default_value) const;
    os::Cursor get_cursor_property(std::u16string_view property, const os::Cursor& default_value) const;
    Font get_font(std::u16string_view property, const Font& default_value) const;
    // A picture naming an image that failed to load is reported to the form first.
    Picture get_picture(std::u16string_view property, const Picture& default_value) const;
    std::u16string translate_or(std::u16string_view key, std::u16string_view default_text) const;

    // ---- state ----
    // Own flag and the container's.
    bool is_visible() const;
    bool is_enabled() const;
    bool is_hover() const;
    bool is_focused() const;
    static bool is_modifier_down(Key key) { return skinner::is_modifier_down(key); }
    // Asks the form to repaint the control's rectangle while it is visible.
    void invalidate();
    // Repaint on a focus change (the focus picture comes and goes).
    void repaint_on_focus() { invalidate(); }
    void set_visible(bool v);
    void set_enabled(bool e);
    // The container's visibility / enabled state changed.
    void refresh_visible();
    void refresh_enabled();
    // Makes this the container's focused control and tells the container.
    void take_focus();

    // A form timer of this control (the running one is replaced), and stopping it.
    void start_timer(double seconds);
    void stop_timer();

    const Point& get_position() const { return position; }
    const Point& get_size() const { return size; }
    const Point& get_skin_position() const { return skin_position; }
    int32_t get_z_order() const { return z_order; }
    int32_t get_tab_order() const { return tab_order; }
    bool get_want_focus() const { return want_focus; }
    bool get_own_visible() const { return visible; }
    bool get_own_enabled() const { return enabled; }
    int32_t get_anchor_x() const { return anchor_x; }
    int32_t get_anchor_y() const { return anchor_y; }
    int32_t get_timer_id() const { return timer_id; }

  protected:
    int32_t mode;
    Container* parent;
    std::u16string name;
    std::u16string kind;
    os::Cursor cursor;
    int32_t z_order = 0;
    bool visible = true;
    bool enabled = true;
    bool want_focus = true;
    int32_t anchor_x = MIN_SIDE;
    int32_t anchor_y = MIN_SIDE;
    Point position;
    Point size;
    Point skin_position;
    Point skin_size;
    std::u16string tooltip_text;
    Picture focus_picture;
    int32_t timer_id = 0;
    int32_t tab_order = 0;
    bool gestures = false;

  protected:
    Listener* get_event_target() const override;

    friend class Container;
};

}  // namespace skinner
