// The main window's levels panel: sliders for the voice-activation threshold, the
// recording input gain and the playback volume, a pair of level meters for each,
// and check boxes that switch voice activation and the input off (checked = off).
// Its controls come from the template form named by "FormTemplate". A view of the
// Document: sliders and meters follow every position or state notification, the
// switches and the meters' visibility every state notification. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/document.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/panel.h"
#include "skinner/controls/progress.h"
#include "ui/control_progress_2scale.h"

class PanelLevels : public skinner::ControlPanel, public Document::View {
  public:
    // Registers with the Document, which must exist.
    PanelLevels(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode = skinner::MODE_SKIN_KIND);
    ~PanelLevels() override;

    // A switch's tap hands its new state to the Document and notifies the views.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // A slider's drag sets the threshold, the input gain (within 0.05 of unity it
    // snaps to 0.5) or the volume, and notifies the views.
    void on_value_changed(skinner::Control* sender, double value) override;
    void on_document_changed(const ViewUpdate& update) override;

  private:
    skinner::ControlProgress pbVAS;
    skinner::ControlProgress pbInput;
    skinner::ControlProgress pbOutput;
    ControlProgress2Scale pbVASLeft;
    ControlProgress2Scale pbVASRight;
    skinner::ControlProgress pbInputLeft;
    skinner::ControlProgress pbOutputLeft;
    skinner::ControlProgress pbInputRight;
    skinner::ControlProgress pbOutputRight;
    skinner::ControlCheckBox chkVAS;
    skinner::ControlCheckBox chkInput;
    skinner::ControlCheckBox chkOutput;
    skinner::ControlCheckBox chkVASInd;
    skinner::ControlCheckBox chkInputInd;
    skinner::ControlCheckBox chkOutputInd;
};
