/*
 * Maps the more-controls panel's speed slider, pitch-lock box and three level lists to the
 * Document. The slider's 0..1 value maps linearly to speeds 0.5..2.0, and on_document_changed
 * applies the inverse. Speed changes and pitch-lock taps go through set_speed and notify the
 * views, but a closed list sets its level without a notification. Only state notifications refresh
 * the controls.
 */
#include "ui/panel_more_controls.h"

#include <algorithm>

#include "skinner/properties.h"

namespace {

// The smaller of the list's last index and the level.
int32_t level_index(const skinner::ControlComboBoxStringReadonly& list, int level) {
    // With the four entries the constructor adds, level 7 gives 3 and level 2 gives 2. An empty
    // list gives -1.
    return std::min(int32_t(list.items.size()) - 1, int32_t(level));
}

}  // namespace

PanelMoreControls::PanelMoreControls(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlPanel(parent, name_or_kind, mode),
      pbPlaybackSpeed(&panel_container, u"pbPlaybackSpeed"),
      cmbNoise(&panel_container, u"cmbNoise"),
      cmbLimiter(&panel_container, u"cmbLimiter"),
      cmbBooster(&panel_container, u"cmbBooster"),
      chkTone(&panel_container, u"chkTone") {
    // Every list gets the same four entries in the same order, so an item's index is its level.
    for (skinner::ControlComboBoxStringReadonly* list : {&cmbNoise, &cmbLimiter, &cmbBooster})
        for (const char16_t* key :
             {u"DynamicProcessorOff", u"DynamicProcessorLow", u"DynamicProcessorMedium", u"DynamicProcessorHigh"})
            list->items.push_back(get_properties()->translate(key));
}

PanelMoreControls::~PanelMoreControls() = default;

void PanelMoreControls::on_value_changed(skinner::Control*, double value) {
    // For example, value 0 gives 0.5, value 1 gives 2.0, and value 0.34 gives 1.01, which the next
    // line snaps to 1.0.
    double speed = value * 1.5 + 0.5;
    if (speed > 0.95 && speed < 1.05) speed = 1.0;  // normal speed is easy to hit
    Document* doc = Document::instance();
    doc->set_speed(speed, chkTone.is_checked());
    doc->notify_views(ViewUpdate());
}

void PanelMoreControls::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    if (sender != &chkTone) return;
    Document* doc = Document::instance();
    // The stored speed is reused, so a tap changes only the pitch lock.
    doc->set_speed(doc->get_speed(), chkTone.is_checked());
    doc->notify_views(ViewUpdate());
}

void PanelMoreControls::on_dropdown_closed(skinner::Control* sender) {
    Document* doc = Document::instance();
    // Unlike the slider and the pitch lock, this handler does not call notify_views.
    if (sender == &cmbNoise)
        doc->set_noise(cmbNoise.get_selected_index());
    else if (sender == &cmbLimiter)
        doc->set_limiter(cmbLimiter.get_selected_index());
    else if (sender == &cmbBooster)
        doc->set_booster(cmbBooster.get_selected_index());
}

void PanelMoreControls::on_document_changed(const ViewUpdate& update) {
    if (!update.state) return;
    Document* doc = Document::instance();
    // Inverse of the slider mapping: a speed of 1.0 gives (1.0 - 0.5) × 2/3 ≈ 0.333. The slider is
    // disabled while recording.
    pbPlaybackSpeed.set_value((doc->get_speed() - 0.5) * 0.6666666666666666);
    pbPlaybackSpeed.set_enabled(!doc->is_recording());
    const AppSettings& s = doc->get_settings();
    // Clamped, so a stored level above the list's last index selects the last entry.
    cmbNoise.set_selection(level_index(cmbNoise, s.noise));
    cmbLimiter.set_selection(level_index(cmbLimiter, s.limiter));
    cmbBooster.set_selection(level_index(cmbBooster, s.booster));
    chkTone.set_checked(s.pitch_lock);
}
