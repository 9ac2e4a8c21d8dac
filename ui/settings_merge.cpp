/*
 * Merges the settings dialog's result field by field. Each field the pages edit is compared
 * between the copy taken at opening and the copy at closing, and copied into the live settings
 * only when the two differ. A field not listed below is never touched, so its dialog edits are
 * lost.
 */
#include "ui/settings_merge.h"

#include "app/settings.h"

namespace {

// T needs only ==. A whole member, such as buttons or schedule, is copied as a unit when any part
// of it changed, replacing whatever the live settings hold there.
template <class T>
void take_if_changed(T AppSettings::*field, const AppSettings& before, const AppSettings& after,
                     AppSettings& target) {
    if (!(after.*field == before.*field)) target.*field = after.*field;
}

}  // namespace

void merge_dialog_settings(const AppSettings& before, const AppSettings& after, AppSettings& target) {
    // The generic lambda deduces each pointer-to-member's type, so one call per field serves every
    // field type.
    auto take = [&](auto field) { take_if_changed(field, before, after, target); };
    // Recording page.
    take(&AppSettings::prefix);
    take(&AppSettings::record_folder);
    take(&AppSettings::use_default_folder);
    take(&AppSettings::date_folder);
    take(&AppSettings::codec);
    take(&AppSettings::channels);
    take(&AppSettings::bits);
    take(&AppSettings::samples);
    take(&AppSettings::bitrate);
    take(&AppSettings::record_turn_off);
    // Playback page.
    take(&AppSettings::play_mode);
    take(&AppSettings::play_turn_off);
    // Language page.
    take(&AppSettings::language);
    // Buttons page.
    take(&AppSettings::buttons);
    take(&AppSettings::unmap_when_inactive);
    take(&AppSettings::joy_left_action);
    take(&AppSettings::joy_right_action);
    // Skin page.
    take(&AppSettings::skin_path);
    take(&AppSettings::skin_path_landscape);
    // Schedule page.
    take(&AppSettings::schedule);
    // Association page: what each type had before the program took it over.
    take(&AppSettings::associate_wav_cmd);
    take(&AppSettings::associate_mp3_cmd);
    take(&AppSettings::associate_m3u_cmd);
    take(&AppSettings::associate_ogg_cmd);
    take(&AppSettings::associate_wma_cmd);
    take(&AppSettings::associate_wav_icon);
    take(&AppSettings::associate_mp3_icon);
    take(&AppSettings::associate_m3u_icon);
    take(&AppSettings::associate_ogg_icon);
    take(&AppSettings::associate_wma_icon);
}
