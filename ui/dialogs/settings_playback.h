// The settings dialog's playback page ("tabPlayback"): the play mode (what
// happens at the end of a track) and the display's idle time-out while playing.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/combo_box.h"
#include "skinner/controls/tab.h"
#include "ui/control_combo_box_turn_off.h"

struct AppSettings;

class SettingsPlayback : public skinner::ControlTabElement {
  public:
    // The four modes' texts, translated, in the order of their values; the
    // record's `play_mode` and `play_turn_off` selected.
    SettingsPlayback(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                     const AppSettings& settings);

    // `play_mode` := the selected index; `play_turn_off` := the selected seconds.
    void apply(AppSettings& settings);

    skinner::ControlComboBoxStringReadonly cbMode;
    ControlComboBoxTurnOff cbTurnOff;
};
