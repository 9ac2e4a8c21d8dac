// The settings dialog's buttons page ("tabButtons"): the device's hardware buttons,
// then the joystick's left and right directions, each given one of eleven actions,
// and whether the program lets the buttons go while it is not in front. Actions are
// stored as command names (empty: no action), which the main form binds to the
// buttons; the record's `buttons` holds one per device button in the device's order.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/icon.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/grid_selection.h"
#include "skinner/controls/list.h"
#include "skinner/controls/tab.h"
#include "skinner/picture.h"
#include "skinner/pocketpc/hardware_keys.h"

struct AppSettings;

class SettingsButtons : public skinner::ControlTabElement {
  public:
    // Row kinds: a device button, and the joystick's directions (their key codes).
    static constexpr int kDeviceButton = 0;
    static constexpr int kJoyLeft = 4;
    static constexpr int kJoyRight = 5;

    // One row of the list.
    struct Button {
        std::u16string name;                        // the button's name, or the joystick row's text
        int action = 0;                             // index into the action table
        platform::Hicon icon;                       // the device button's icon (owned by the page's key object)
        const skinner::Picture* picture = nullptr;  // the joystick rows' page picture
        int kind = kDeviceButton;
    };

    // Three columns: the icon (or joystick picture), the name and the action's text.
    class ListButtons : public skinner::ControlListGeneric<std::vector<Button>>,
                        public skinner::GridSelectionStrategySingleRow {
      public:
        ListButtons(skinner::Container* parent, std::u16string_view name_or_kind,
                    int32_t mode = skinner::MODE_SKIN_KIND)
            : ControlListGeneric(parent, name_or_kind, mode) {}

        int32_t get_column_count() override { return 3; }
        // 0: "IconWidth"; 1: "NameWidth"; 2: the rest.
        int32_t get_column_width(int32_t column) override;
        // The item look over the cell; column 0 the icon (or picture) at the cell's
        // top, centred as an icon "IconResolution" wide; columns 1 and 2 one line of
        // text, left and centred vertically.
        void paint_cell(int32_t column, int32_t row, skinner::Canvas& canvas, const skinner::Point& position,
                        const skinner::Point& size, bool selected, bool highlighted) override;
        // The grid's properties, then the three skin-scaled widths (0 when absent).
        void reload_skin() override;

        int32_t IconWidth = 0;
        int32_t IconResolution = 0;
        int32_t NameWidth = 0;
        const std::vector<std::u16string>* labels = nullptr;  // the actions' shown texts
    };

    // Reads the device's buttons and the record's actions; selects row 0.
    SettingsButtons(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                    const AppSettings& settings);

    // The index of the action whose command name equals `name` exactly; 0 (no
    // action) when none does.
    int find_action(std::u16string_view name) const;

    // From "cbAssign": the selected row takes the chosen action. From
    // "lstButtons": "cbAssign" shows the selected row's action.
    void on_selection_changed(skinner::Control* sender) override;
    // The page's skin, then the pictures "JoyLeft" and "JoyRight".
    void reload_skin() override;

    // `unmap_when_inactive`, one `buttons` entry per device button in order, and
    // both joystick actions.
    void apply(AppSettings& settings);

    skinner::ControlCheckBox chkUnmap;
    skinner::ControlComboBoxStringReadonly cbAssign;
    std::vector<std::u16string> commands;  // the actions' command names
    ListButtons lstButtons;
    skinner::HardwareKeys hardware_keys;  // only lists the device's buttons
    skinner::Picture JoyLeft;
    skinner::Picture JoyRight;
};
