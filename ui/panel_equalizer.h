// The main window's equalizer panel: the equalizer editor with the bands "Eq1" to
// "Eq3" that are on, and one check box per band. Every change is written at once into
// the settings (saved to the settings file) and applied to the playback path; a band
// switched off keeps its last values in the settings. The panel ignores document
// notifications: it changes only through its own controls. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/document.h"
#include "app/settings.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/panel.h"
#include "ui/control_equalizer.h"

class PanelEqualizer : public skinner::ControlPanel, public Document::View {
  public:
    // Registers with the Document, which must exist; shows the active bands.
    PanelEqualizer(skinner::Container* parent, std::u16string_view name_or_kind,
                   int32_t mode = skinner::MODE_SKIN_KIND);
    ~PanelEqualizer() override;

    // A band's check box adds or removes its band; the editor reports a changed band.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    void on_document_changed(const ViewUpdate&) override {}

    // Writes the bands into a copy of the settings, saves it and applies the bands.
    void apply_bands();
    // The editor's values of the band (0.0 for one it lacks), active.
    EqualizerBand band_from_control(std::u16string_view name) const;

    const ControlEqualizer& get_equalizer() const { return equalizer; }

  private:
    ControlEqualizer equalizer;
    skinner::ControlCheckBox chkEq1;
    skinner::ControlCheckBox chkEq2;
    skinner::ControlCheckBox chkEq3;
};
