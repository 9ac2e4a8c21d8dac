// The read-only list of display time-outs (never, 2, 5, 10, 30 seconds, one minute)
// of the recording and playback settings pages. The texts come from the language
// table of the parent's skin store ("TurnOffTimeNever" ... "TurnOffTime1min"); the
// selected item's seconds are read through the combo's selection. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/controls/combo_box.h"

struct TurnOffTime {
    std::u16string text;
    int32_t seconds = 0;
};

class ControlComboBoxTurnOff : public skinner::ControlComboBoxGenericReadonly<std::vector<TurnOffTime>> {
  public:
    // Appends the six time-outs in order; nothing is selected.
    ControlComboBoxTurnOff(skinner::Container* parent, std::u16string_view name_or_kind,
                           int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlComboBoxTurnOff() override;

    // Selects the first item whose seconds are at least s, or item 0 ("never") when
    // none is; nothing when that item is selected already.
    void select_seconds(int32_t s);
    // The selected item's seconds; 0 when nothing is selected.
    int32_t get_selected_seconds() const;

    // Shows the selected item's text (item 0's while nothing is selected), then the
    // generic protocol.
    void on_selection_changed(skinner::Control* sender) override;
    void paint_item(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                    const skinner::Point& size, bool selected, bool highlighted) override;
};
