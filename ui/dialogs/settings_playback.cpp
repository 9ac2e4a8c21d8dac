/*
 * Fills the playback page's mode list with four texts, each key shown as itself when it has no
 * translation. It then selects the record's mode and turn-off time; apply reads both back.
 */
#include "ui/dialogs/settings_playback.h"

#include "app/settings.h"

SettingsPlayback::SettingsPlayback(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                                   const AppSettings& settings)
    : ControlTabElement(tab, name, mode), cbMode(&panel_container, u"cbMode"), cbTurnOff(&panel_container, u"cbTurnOff") {
    // Index i is PlayMode value i.
    for (const char16_t* key : {u"PlaybackModeSingleFile", u"PlaybackModeSingleFileRepeat",
                                u"PlaybackModeAllFilesByOrder", u"PlaybackModeAllFilesRepeating"}) {
        cbMode.items.push_back(translate_or(key, key));
    }
    cbMode.set_selection(static_cast<int32_t>(settings.play_mode));
    cbTurnOff.select_seconds(settings.play_turn_off);
}

void SettingsPlayback::apply(AppSettings& settings) {
    // The list index is cast straight back to PlayMode, which holds only while the list keeps the
    // enum's value order.
    settings.play_mode = static_cast<PlayMode>(cbMode.get_selected_index());
    settings.play_turn_off = cbTurnOff.get_selected_seconds();
}
