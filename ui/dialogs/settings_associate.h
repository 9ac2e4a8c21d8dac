// The settings dialog's association page ("tabAssociate"): one check box per file
// type (wav, mp3, m3u, ogg, wma) that the program opens. A box starts ticked when
// the record holds the command the type had before the program took it over; on
// every close of the dialog, changed or not, apply registers the ticked types and
// gives the others back (in the program's own registry file). Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "skinner/controls/check_box.h"
#include "skinner/controls/tab.h"

struct AppSettings;

class SettingsAssociate : public skinner::ControlTabElement {
  public:
    // The call that applies the five flags (wav, mp3, m3u, ogg, wma) to the record.
    using ApplyAssociations = void (*)(AppSettings&, bool, bool, bool, bool, bool);

    SettingsAssociate(skinner::ControlTabBase* tab, std::u16string_view name, int32_t mode,
                      const AppSettings& settings);

    // Calls `apply_associations` with the record and the five ticks.
    void apply(AppSettings& settings);

    skinner::ControlCheckBox chkWAV;
    skinner::ControlCheckBox chkMP3;
    skinner::ControlCheckBox chkM3U;
    skinner::ControlCheckBox chkOGG;
    skinner::ControlCheckBox chkWMA;

    // apply_file_associations; tests put a spy here.
    ApplyAssociations apply_associations;
};
