/*
 * Shows each file type's association as a check box and hands the five ticks back to the applying
 * call.
 */
#include "ui/dialogs/settings_associate.h"

#include "app/associations.h"
#include "app/settings.h"

SettingsAssociate::SettingsAssociate(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                                     const AppSettings& settings)
    : ControlTabElement(tab, name, mode),
      chkWAV(&panel_container, u"chkWAV"),
      chkMP3(&panel_container, u"chkMP3"),
      chkM3U(&panel_container, u"chkM3U"),
      chkOGG(&panel_container, u"chkOGG"),
      chkWMA(&panel_container, u"chkWMA"),
      apply_associations(&apply_file_associations) {
    // A box is ticked when the type's stored previous command is non-empty.
    chkWAV.set_checked(!settings.associate_wav_cmd.empty());
    chkMP3.set_checked(!settings.associate_mp3_cmd.empty());
    chkM3U.set_checked(!settings.associate_m3u_cmd.empty());
    chkOGG.set_checked(!settings.associate_ogg_cmd.empty());
    chkWMA.set_checked(!settings.associate_wma_cmd.empty());
}

void SettingsAssociate::apply(AppSettings& settings) {
    // The order wav, mp3, m3u, ogg, wma must match the parameter order of ApplyAssociations.
    apply_associations(settings, chkWAV.is_checked(), chkMP3.is_checked(), chkM3U.is_checked(),
                       chkOGG.is_checked(), chkWMA.is_checked());
}
