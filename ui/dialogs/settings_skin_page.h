// The settings dialog's page "tabSkin": the main skin for portrait screens, the
// main skin for landscape screens (offered only on system versions above 4.20)
// and the home-screen item's skin, chosen with the skin tab's lists. On close a
// changed main skin is loaded at once into the main window's store and kept in the
// record; a changed home-screen skin is written to the registry while the item is
// switched off and on, so the home screen rebuilds it. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/tab_element_settings_skin.h"

struct AppSettings;

class SettingsSkin : public TabElementSettingsSkin {
  public:
    // Fills the categories: portrait (the record's skin_path), landscape
    // (skin_path_landscape) when the system's version is above 4.20, and the home
    // screen (the registry's skin, else the default one).
    SettingsSkin(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode, const AppSettings& settings);
    ~SettingsSkin() override;

    // The chosen paths into the record (the landscape one empty without its
    // category); a changed main skin is selected into the dialog's parent form's
    // store; a changed home-screen skin switches the home-screen item over.
    void apply(AppSettings& settings);
};
