// The skinned push button, the look records every button draws from, and the
// behaviour objects a button's "Action" selects.
//
// A button has four looks (picture, font, text colour) for its normal, pressed,
// highlighted and disabled states and a text drawn aligned over the picture. It
// clicks (the Listener event on_click) when a tap is released over it, when Enter is
// released while it has the focus, or when a command with its name arrives. What it
// does beyond drawing and clicking belongs to its behaviour object: a plain button, a
// caption whose text becomes the window title, a close button, the title-bar OK
// button, or an invisible border area. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "skinner/colour.h"
#include "skinner/control.h"
#include "skinner/font.h"
#include "skinner/picture.h"
#include "skinner/pocketpc/control_subclass.h"

namespace skinner {

class ControlButton;

// One visual state of a skinned item. One skin key names its picture, font and
// colour at once (they live in separate trees).
struct Look {
    Picture picture;
    Font font;
    Colour colour;

    // Reads the key's picture, font and colour; what the skin leaves out comes from
    // the fallback, or is empty / unbound / black without one.
    void load(const Control& control, std::u16string_view key, const Look* fallback);
};

// The four state looks under a key prefix ("", "Checked", "State0", ...): prefix +
// "Normal", "Pressed", "Highlighted", "Disabled". A state the skin leaves out looks
// like the normal one.
struct ButtonLooks {
    Look normal_look;
    Look pressed_look;
    Look highlighted_look;
    Look disabled_look;

    void load(const Control& control, std::u16string_view prefix);
};

// "Action": what a button is besides a button.
enum ButtonAction : int32_t {
    ACTION_NOTHING = 0,
    ACTION_CAPTION = 1,
    ACTION_BORDER_LEFT = 2,
    ACTION_BORDER_RIGHT = 3,
    ACTION_BORDER_BOTTOM = 4,
    ACTION_BORDER_TOP = 5,
    ACTION_CORNER_BOTTOM_LEFT = 6,
    ACTION_CORNER_BOTTOM_RIGHT = 7,
    ACTION_CORNER_TOP_LEFT = 8,
    ACTION_CORNER_TOP_RIGHT = 9,
    ACTION_BUTTON_CLOSE = 10,
    ACTION_BUTTON_MINIMIZE = 11,
    ACTION_BUTTON_MAXIMIZE = 12,
    ACTION_BUTTON_SYSMENU = 13,
    ACTION_BUTTON_OK = 14,
    ACTION_BUTTON_CANCEL = 15,
};
// The action of a skin text ("NOTHING" ... "BUTTON_CANCEL", exact case); nothing for
// any other text.
std::optional<ButtonAction> button_action_from_text(std::u16string_view text);

// What a button delegates: the plain behaviour does nothing in every operation.
class ControlButtonImpl {
  public:
    ControlButtonImpl(ControlButton* owner, bool draws_looks, bool can_focus)
        : owner(owner), draws_looks(draws_looks), can_focus(can_focus) {}
    ControlButtonImpl(const ControlButtonImpl&) = delete;
    ControlButtonImpl& operator=(const ControlButtonImpl&) = delete;
    virtual ~ControlButtonImpl() = default;

    virtual void on_text_changed() {}
    virtual void on_visible_changed(bool) {}
    virtual void on_click(const ClickEvent&) {}
    virtual void on_tap_down(const Point&, bool) {}
    virtual void on_mouse_move(const Point&) {}
    virtual void on_tap_up(const Point&, bool) {}
    virtual bool reserved_behaviour_op() { return false; }

    // The behaviour of the button's action.
    static std::unique_ptr<ControlButtonImpl> create(ControlButton* button);

    ControlButton* owner;
    bool draws_looks;
    bool can_focus;
};

// "CAPTION": shows nothing itself; its text is the form window's title.
class ControlButtonImplCaptionPocket : public ControlButtonImpl {
  public:
    explicit ControlButtonImplCaptionPocket(ControlButton* owner);
    void on_text_changed() override;
};

// "BUTTON_CLOSE": a click posts WM_CLOSE to the form's window.
class ControlButtonImplClosePocket : public ControlButtonImpl {
  public:
    explicit ControlButtonImplClosePocket(ControlButton* owner) : ControlButtonImpl(owner, true, true) {}
    void on_click(const ClickEvent& event) override;
};

// "BUTTON_OK": invisible; shows the title-bar OK of the form's window while it lives
// and clicks the button when that OK sends WM_COMMAND(IDOK). The message still goes
// on to the window's other hooks and procedure.
class ControlButtonImplOKPocket : public ControlButtonImpl, public ControlSubclass {
  public:
    explicit ControlButtonImplOKPocket(ControlButton* owner);
    ~ControlButtonImplOKPocket() override;
    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;
};

class ControlButton : public Control {
  public:
    enum class State { Normal, Pressed, Highlighted, Disabled };

    ControlButton(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    // Frees the text and looks, then the behaviour object (the title-bar OK hides).
    ~ControlButton() override;

    // A command equal to the name clicks the button at its centre; any other stops here.
    void on_command(const std::u16string& command) override;
    // Losing the focus cancels a pending Enter.
    void on_kill_focus() override;
    void on_visible_changed(bool visible) override;
    void paint(Canvas& canvas, const Point& dirty_position, const Point& dirty_size) override;
    // Never for a button that does not draw; else its rectangle minus the clear
    // pixels of the current state's picture.
    bool hit_test(const Point& p) override;
    void on_mouse_move(const Point& p) override;
    void on_tap_down(const Point& p, bool double_tap) override;
    // Clicks when released over the enabled button.
    void on_tap_up(const Point& p, bool double_tap) override;
    bool on_key_down(Key key) override;
    bool on_key_up(Key key) override;
    // The text measured in the current state's font (not the skin size).
    Point get_skin_size() override;
    void reload_skin() override;

    virtual void set_text(const std::u16string& text);
    // The behaviour's on_click, then the Listener event.
    virtual void click(const ClickEvent& event);
    virtual bool reserved_button_op(int32_t) { return false; }
    // The looks drawn now; state-keeping buttons swap the whole set.
    virtual const ButtonLooks& get_looks() const { return looks; }

    // A click at the centre with double_tap false (keys, commands, the title-bar OK).
    void click_centre();

    State get_state() const;
    const Look& get_current_look() const;
    const std::u16string& get_text() const { return text; }
    int32_t get_action() const { return action; }
    ControlButtonImpl* get_impl() const { return impl.get(); }

  protected:
    std::unique_ptr<ControlButtonImpl> impl;
    int32_t action = ACTION_NOTHING;
    ButtonLooks looks;
    int32_t h_alignment = int32_t(HAlignment::CENTER);
    int32_t v_alignment = int32_t(VAlignment::VCENTER);
    bool tap_pressed = false;
    bool key_pressed = false;
    std::u16string text;
};

// The skin's makers for the declared types "Button" and "ButtonSystem".
Control* make_skin_button(Container* parent, std::u16string_view name);

}  // namespace skinner
