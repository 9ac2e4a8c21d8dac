/*
 * Fills a read-only combo with translated time-out choices and maps between an item and its
 * seconds. select_seconds picks the item for a stored value, get_selected_seconds reads it back,
 * and the selection hook copies the chosen item's text into the combo's frame before the generic
 * handling.
 */
#include "ui/control_combo_box_turn_off.h"

#include "skinner/properties.h"

namespace {

struct TurnOffChoice {
    const char16_t* key;
    int32_t seconds;
};
// Kept in ascending seconds, because select_seconds takes the first item at or above the wanted
// value and relies on this order.
constexpr TurnOffChoice kChoices[] = {
    {u"TurnOffTimeNever", 0},  {u"TurnOffTime2sec", 2},   {u"TurnOffTime5sec", 5},
    {u"TurnOffTime10sec", 10}, {u"TurnOffTime30sec", 30}, {u"TurnOffTime1min", 60},
};

}  // namespace

ControlComboBoxTurnOff::ControlComboBoxTurnOff(skinner::Container* parent, std::u16string_view name_or_kind,
                                               int32_t mode)
    : ControlComboBoxGenericReadonly(parent, name_or_kind, mode) {
    for (const TurnOffChoice& c : kChoices)
        items.push_back(TurnOffTime{get_properties()->translate(c.key), c.seconds});
}

ControlComboBoxTurnOff::~ControlComboBoxTurnOff() = default;

// Example: s = 7 selects the 10-second item (index 3); s = 0 or below selects "never"; s = 120,
// past every choice, falls back to index 0.
void ControlComboBoxTurnOff::select_seconds(int32_t s) {
    int32_t index = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].seconds >= s) {
            index = int32_t(i);
            break;
        }
    set_selection(index);
}

int32_t ControlComboBoxTurnOff::get_selected_seconds() const {
    if (selected_index < 0 || selected_index >= int32_t(items.size())) return 0;
    return items[size_t(selected_index)].seconds;
}

void ControlComboBoxTurnOff::on_selection_changed(skinner::Control* sender) {
    const bool shown = selected_index >= 0 && selected_index < int32_t(items.size());
    if (shown)
        frame.set_text(items[size_t(selected_index)].text);
    else if (!items.empty())
        frame.set_text(items[0].text);
    ControlComboBoxGenericReadonly::on_selection_changed(sender);
}

void ControlComboBoxTurnOff::paint_item(int32_t, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                                        const skinner::Point& size, bool selected, bool highlighted) {
    // The column is ignored, since every item is a single text cell.
    if (!list || row < 0 || row >= int32_t(items.size())) return;
    skinner::paint_list_text(*list, list->get_indent(), canvas, position, size, selected, highlighted,
                             items[size_t(row)].text);
}
