/*
 * Each click stores the new state first and then hands on to ControlButton::click, so the state is
 * already current when the click is reported. Each reload loads the extra looks after the button's
 * own reload. set_checked and set_state only store and repaint. The multistate button keeps one
 * set of looks per state, loaded under "State" followed by the state's index.
 */
#include "skinner/controls/check_box.h"

#include <algorithm>
#include <string>

#include "base/text.h"

namespace skinner {

ControlCheckBox::ControlCheckBox(Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlButton(parent, name_or_kind, mode) {
    checked = get_int(u"Checked", 0) != 0;
}

ControlCheckBox::~ControlCheckBox() = default;

void ControlCheckBox::reload_skin() {
    ControlButton::reload_skin();
    checked_looks.load(*this, u"Checked");
}

void ControlCheckBox::click(const ClickEvent& event) {
    set_checked(!checked);
    ControlButton::click(event);
}

void ControlCheckBox::set_checked(bool c) {
    if (c == checked) return;
    checked = c;
    invalidate();
}

ControlButtonMultistate::ControlButtonMultistate(int32_t state_count, Container* parent,
                                                 std::u16string_view name_or_kind, int32_t mode)
    : ControlButton(parent, name_or_kind, mode), state_looks(size_t(std::max(state_count, 1))) {}

ControlButtonMultistate::~ControlButtonMultistate() = default;

void ControlButtonMultistate::reload_skin() {
    ControlButton::reload_skin();
    for (size_t i = 0; i < state_looks.size(); ++i) {
        std::u16string number;
        liba::format_int(int(i), number);
        state_looks[i].load(*this, u"State" + number);
    }
}

void ControlButtonMultistate::click(const ClickEvent& event) {
    // With three states, 2 wraps to 0 and 0 steps to 1; state_looks always holds at least one
    // entry, so the count is never 0.
    state = state + 1 == get_state_count() ? 0 : state + 1;
    ControlButton::click(event);
}

void ControlButtonMultistate::set_state(int32_t i) {
    if (i < 0 || i >= get_state_count() || i == state) return;
    state = i;
    invalidate();
}

}  // namespace skinner
