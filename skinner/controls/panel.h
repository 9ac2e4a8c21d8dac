// A control that carries a whole skinned container inside it.
//
// The panel's controls are laid out from a skin form (named by the panel's
// "FormTemplate" property) exactly as a form lays out its own, and the panel behaves
// towards its parent like one control: focus, visibility, enabled state, pointer,
// keys, text and timers are handed to the embedded container, which hands every event
// of its controls back to the panel; the panel, as a Control, passes them on to its
// own parent with the original sender. A panel is hit only through its children, so a
// tap on its bare background falls through to whatever lies below it. It is the base
// of every composite control (scroll bar, grid, tabs, combo boxes) and of the
// application's panels. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/container.h"
#include "skinner/control.h"
#include "skinner/picture.h"
#include "skinner/point.h"

namespace skinner {

class ControlPanel : public Control {
  public:
    // The embedded container is named by "FormTemplate" (read once here), built on
    // the parent's form and property store, and reports to the panel.
    ControlPanel(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlPanel() override;

    // A focus change inside makes the panel the focused control of its own parent.
    void on_child_focused() override { take_focus(); }

    void on_set_focus() override;
    void on_kill_focus() override;
    void on_visible_changed(bool v) override;
    bool wants_gestures(const Point& p) override;
    void on_enabled_changed(bool e) override;
    // The background, then the controls meeting the dirty rectangle, then the focus picture.
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // True only over a visible control of the panel.
    bool hit_test(const Point& p) override;
    void on_mouse_move(const Point& p) override;
    void on_mouse_leave() override;
    void on_tap_down(const Point& p, bool double_tap) override;
    void on_tap_up(const Point& p, bool double_tap) override;
    void on_context_down(const Point& p, bool double_tap) override;
    void on_context_up(const Point& p, bool double_tap) override;
    void on_secondary_down(const Point& p, bool double_tap) override;
    void on_secondary_up(const Point& p, bool double_tap) override;
    void on_pointer_event(const Point& p, int32_t steps) override;
    bool on_text(const std::u16string& text) override;
    // True exactly when the embedded container handled the key, so that the parent
    // moves the focus on for a key nobody inside wanted.
    bool on_key_down(Key key) override;
    bool on_key_up(Key key) override;
    void on_timer(int32_t) override {}
    // The panel's own timer, then the timers of its controls.
    void dispatch_timer(int32_t id) override;
    // Stores the rectangle and lays the embedded controls out by their anchors; false
    // when the panel's own rectangle did not change.
    bool set_rect(const Point& position, const Point& size) override;
    // The larger of the skin size and what the embedded controls need.
    Point get_skin_size() override;
    // Reloads the embedded container from the template form; a "Background" on the
    // template form wins over one on the panel.
    void reload_skin() override;
    Container* get_panel_container() override { return &panel_container; }

    // Stores the rectangle without laying the embedded controls out, for composite
    // controls that place their children themselves; false when unchanged.
    bool store_rect(const Point& position, const Point& size);

    const Picture& get_background() const { return Background; }

  protected:
    // The embedded container, renamed when the skin names another template form.
    class PanelContainer : public Container {
      public:
        using Container::Container;
        void set_name(std::u16string_view n) { name = n; }
    };

    PanelContainer panel_container;
    Picture Background;
};

}  // namespace skinner
