/*
 * Lets each hardware key and the two joystick directions be assigned an action. The actions table
 * feeds both the combo box texts and a parallel commands list, so one index selects an action in
 * both. Each list row keeps that index and shows the combo's texts through labels. Selecting a row
 * shows its action in the combo, choosing in the combo changes the row, and apply writes the
 * commands back in row order.
 */
#include "ui/dialogs/settings_buttons.h"

#include "app/settings.h"
#include "skinner/canvas.h"

using skinner::Point;

namespace {

// The action table: the stored command name and the language key of its text.
struct Action {
    const char16_t* command;
    const char16_t* key;
};
// Entry 0 is the empty command, shown as none; find_action falls back to it for any unknown name.
constexpr Action kActions[] = {
    {u"", u"SettingsButtonsNone"},
    {u"Play", u"SettingsButtonsPlay"},
    {u"Record", u"SettingsButtonsRecord"},
    {u"Stop", u"SettingsButtonsStop"},
    {u"Prev", u"SettingsButtonsPrevious"},
    {u"Next", u"SettingsButtonsNext"},
    {u"NewBookmark", u"SettingsButtonsNewBookmark"},
    {u"PlayStop", u"SettingsButtonsPlayStop"},
    {u"RecordStop", u"SettingsButtonsRecordStop"},
    {u"Forward", u"SettingsButtonsForward"},
    {u"Rewind", u"SettingsButtonsRewind"},
};

}  // namespace

// ---- the list ----------------------------------------------------------------------------

int32_t SettingsButtons::ListButtons::get_column_width(int32_t column) {
    if (column == 0) return IconWidth;
    if (column == 1) return NameWidth;
    return -1;
}

void SettingsButtons::ListButtons::reload_skin() {
    ControlListGeneric::reload_skin();
    IconWidth = get_scaled_int(u"IconWidth", 0);
    IconResolution = get_scaled_int(u"IconResolution", 0);
    NameWidth = get_scaled_int(u"NameWidth", 0);
}

void SettingsButtons::ListButtons::paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas,
                                              const Point& at, const Point& cell, bool selected,
                                              bool highlighted) {
    const skinner::Look& look = get_item_look(selected, highlighted);
    look.picture.draw(canvas, at, cell);
    // The background is drawn first, so a cell past the last row still shows the look.
    if (row < 0 || row >= get_row_count()) return;
    const Button& button = items[size_t(row)];
    if (column == 0) {
        // Centres the icon: in a 40-wide cell with IconResolution 32, the icon starts at at.x + 4.
        const int32_t left = at.x + (cell.x - IconResolution) / 2;
        if (button.icon) {
            platform::draw_icon(canvas.get_dc(), left, at.y, button.icon);
        } else if (button.picture) {
            // The joystick rows draw their pictures where a button's icon stands.
            button.picture->draw(canvas, Point{left, at.y}, button.picture->get_size());
        }
        return;
    }
    std::u16string text;
    if (column == 1) {
        text = button.name;
    } else if (labels && button.action >= 0 && size_t(button.action) < labels->size()) {
        text = (*labels)[size_t(button.action)];
    }
    look.font.draw_text(canvas, look.colour, text, at + BorderMin, cell - BorderMin - BorderMax,
                        skinner::HAlignment::LEFT, skinner::VAlignment::VCENTER);
}

// ---- the page ----------------------------------------------------------------------------

SettingsButtons::SettingsButtons(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                                 const AppSettings& settings)
    : ControlTabElement(tab, name, mode),
      chkUnmap(&panel_container, u"chkUnmap"),
      cbAssign(&panel_container, u"cbAssign"),
      lstButtons(&panel_container, u"lstButtons"),
      hardware_keys(get_form()) {
    chkUnmap.set_checked(settings.unmap_when_inactive);
    for (const Action& action : kActions) {
        cbAssign.items.push_back(translate_or(action.key, action.key));
        // commands grows alongside cbAssign.items, so a combo index is also a commands index.
        commands.push_back(action.command);
    }
    // The list reads the combo's own texts, so its action column matches the combo.
    lstButtons.labels = &cbAssign.items;
    cbAssign.set_selection(0);

    const std::vector<skinner::HardwareKey>& keys = hardware_keys.get_keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        // Stored commands follow key order; a key beyond them gets the empty command, which maps
        // to action 0.
        std::u16string stored = i < settings.buttons.size() ? settings.buttons[i] : std::u16string();
        lstButtons.items.push_back(Button{keys[i].name, find_action(stored), keys[i].icon, nullptr, kDeviceButton});
    }
    // The joystick rows follow the keys and point at the page's JoyLeft and JoyRight pictures, so
    // a reloaded skin shows there without changing the rows.
    lstButtons.items.push_back(Button{translate_or(u"SettingsButtonsJoyLeft", u"SettingsButtonsJoyLeft"),
                                      find_action(settings.joy_left_action), platform::Hicon{}, &JoyLeft, kJoyLeft});
    lstButtons.items.push_back(Button{translate_or(u"SettingsButtonsJoyRight", u"SettingsButtonsJoyRight"),
                                      find_action(settings.joy_right_action), platform::Hicon{}, &JoyRight,
                                      kJoyRight});
    lstButtons.set_selected_row(0);
}

int SettingsButtons::find_action(std::u16string_view name) const {
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == name) return int(i);
    return 0;
}

void SettingsButtons::on_selection_changed(skinner::Control* sender) {
    const int32_t row = lstButtons.get_selected_row();
    // With no selected row, there is nothing to change or show.
    const bool has_row = row >= 0 && row < int32_t(lstButtons.items.size());
    if (sender == &cbAssign) {
        if (!has_row) return;
        lstButtons.items[size_t(row)].action = cbAssign.get_selected_index();
        lstButtons.invalidate();
    } else if (sender == &lstButtons) {
        if (has_row) cbAssign.set_selection(lstButtons.items[size_t(row)].action);
    }
}

void SettingsButtons::reload_skin() {
    ControlTabElement::reload_skin();
    JoyLeft = get_picture(u"JoyLeft", skinner::Picture());
    JoyRight = get_picture(u"JoyRight", skinner::Picture());
}

void SettingsButtons::apply(AppSettings& settings) {
    settings.unmap_when_inactive = chkUnmap.is_checked();
    settings.buttons.clear();
    settings.buttons.reserve(lstButtons.items.size());
    for (const Button& button : lstButtons.items) {
        const bool known = button.action >= 0 && size_t(button.action) < commands.size();
        // An action outside the table is stored as the empty command.
        const std::u16string& command = known ? commands[size_t(button.action)] : commands[0];
        // Joystick rows go to their own fields. Only key rows enter buttons, in list order, which
        // is the key order the constructor read them in.
        if (button.kind == kJoyLeft)
            settings.joy_left_action = command;
        else if (button.kind == kJoyRight)
            settings.joy_right_action = command;
        else
            settings.buttons.push_back(command);
    }
}
