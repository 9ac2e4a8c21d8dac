// The main window's more-controls panel: the playback speed slider (half to double
// speed), the pitch lock, and the dynamics processor's noise, limiter and booster
// levels (Off, Low, Medium, High). Its controls come from the template form named by
// "FormTemplate". A view of the Document that follows state notifications.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/document.h"
#include "skinner/controls/check_box.h"
#include "skinner/controls/combo_box.h"
#include "skinner/controls/panel.h"
#include "skinner/controls/progress.h"

class PanelMoreControls : public skinner::ControlPanel, public Document::View {
  public:
    // Registers with the Document, which must exist; fills the three lists.
    PanelMoreControls(skinner::Container* parent, std::u16string_view name_or_kind,
                      int32_t mode = skinner::MODE_SKIN_KIND);
    ~PanelMoreControls() override;

    // The speed slider: speed 0.5 + 1.5 x value, exactly 1.0 within 0.05 of it.
    void on_value_changed(skinner::Control* sender, double value) override;
    // The pitch lock applies the current speed again with its new state.
    void on_click(skinner::Control* sender, const skinner::ClickEvent& event) override;
    // A closed list hands its level to the Document (which saves it).
    void on_dropdown_closed(skinner::Control* sender) override;
    void on_document_changed(const ViewUpdate& update) override;

  private:
    skinner::ControlProgress pbPlaybackSpeed;
    skinner::ControlComboBoxStringReadonly cmbNoise;
    skinner::ControlComboBoxStringReadonly cmbLimiter;
    skinner::ControlComboBoxStringReadonly cmbBooster;
    skinner::ControlCheckBox chkTone;
};
