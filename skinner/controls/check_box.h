// Buttons that keep a state between clicks and draw a separate set of looks for it:
// the check box toggles a check mark, the multistate button steps through a fixed
// number of states and wraps. Both change their state before the click event, so a
// listener reading the state in on_click sees the new one. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skinner/controls/button.h"

namespace skinner {

class ControlCheckBox : public ControlButton {
  public:
    // The skin's "Checked" is the state at construction; reloads do not read it again.
    ControlCheckBox(Container* parent, std::u16string_view name_or_kind, int32_t mode = MODE_SKIN_KIND);
    ~ControlCheckBox() override;

    void reload_skin() override;
    // Toggles, then clicks.
    void click(const ClickEvent& event) override;
    // The "Checked..." looks while checked, the button's own otherwise.
    const ButtonLooks& get_looks() const override { return checked ? checked_looks : looks; }
    // Nothing when unchanged; else stores it and repaints, raising no event.
    virtual void set_checked(bool c);

    bool is_checked() const { return checked; }

  protected:
    bool checked = false;
    ButtonLooks checked_looks;
};

class ControlButtonMultistate : public ControlButton {
  public:
    // At least one state: a button without states would have no looks to draw.
    ControlButtonMultistate(int32_t state_count, Container* parent, std::u16string_view name_or_kind,
                            int32_t mode = MODE_SKIN_KIND);
    ~ControlButtonMultistate() override;

    void reload_skin() override;
    // Steps to the next state (0 after the last), then clicks.
    void click(const ClickEvent& event) override;
    // The looks of the current state ("State0Normal", ...).
    const ButtonLooks& get_looks() const override { return state_looks[size_t(state)]; }

    int32_t get_state() const { return state; }
    int32_t get_state_count() const { return int32_t(state_looks.size()); }
    // Ignored outside 0 .. count - 1 and when unchanged; else repaints, raising no event.
    void set_state(int32_t i);

  protected:
    int32_t state = 0;
    std::vector<ButtonLooks> state_looks;
};

}  // namespace skinner
