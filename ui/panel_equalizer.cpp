/*
 * Keeps the equalizer editor, the three check boxes and the settings in step: band i goes with the
 * name kBandNames[i], the box chkEq(i+1) and settings.equalizer[i], so the three must keep one
 * order. The constructor shows the active stored bands, on_click adds or removes a band, and
 * apply_bands writes the editor back into the settings, saves them and applies them.
 */
#include "ui/panel_equalizer.h"

#include <array>

namespace {

constexpr std::array<const char16_t*, 3> kBandNames = {u"Eq1", u"Eq2", u"Eq3"};

}  // namespace

PanelEqualizer::PanelEqualizer(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlPanel(parent, name_or_kind, mode),
      equalizer(&panel_container, u"Equalizer"),
      chkEq1(&panel_container, u"chkEq1"),
      chkEq2(&panel_container, u"chkEq2"),
      chkEq3(&panel_container, u"chkEq3") {
    const AppSettings& s = Document::instance()->get_settings();
    for (size_t i = 0; i < kBandNames.size(); ++i) {
        const EqualizerBand& b = s.equalizer[i];
        // Inactive bands stay out of the editor, but their stored values are kept.
        if (b.active) equalizer.add_band(kBandNames[i], b.frequency, b.amplitude, b.width);
    }
    chkEq1.set_checked(s.equalizer[0].active);
    chkEq2.set_checked(s.equalizer[1].active);
    chkEq3.set_checked(s.equalizer[2].active);
}

PanelEqualizer::~PanelEqualizer() = default;

void PanelEqualizer::on_click(skinner::Control* sender, const skinner::ClickEvent&) {
    const std::array<skinner::ControlCheckBox*, 3> boxes = {&chkEq1, &chkEq2, &chkEq3};
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (sender != boxes[i]) continue;
        if (boxes[i]->is_checked()) {
            // A re-ticked band comes back with the values it had when it was switched off, because
            // apply_bands only clears its active flag.
            const EqualizerBand& b = Document::instance()->get_settings().equalizer[i];
            equalizer.add_band(kBandNames[i], b.frequency, b.amplitude, b.width);
        } else {
            (void)equalizer.remove_band(kBandNames[i]);
        }
        apply_bands();
        equalizer.invalidate();
        return;
    }
    // A click from the editor itself reports a moved band, so it is saved and applied without
    // changing any box.
    if (sender == &equalizer) apply_bands();
}

EqualizerBand PanelEqualizer::band_from_control(std::u16string_view name) const {
    return EqualizerBand(equalizer.get_band_frequency(name), equalizer.get_band_gain(name),
                         equalizer.get_band_width(name), true);
}

void PanelEqualizer::apply_bands() {
    Document* doc = Document::instance();
    AppSettings copy = doc->get_settings();
    const std::array<const skinner::ControlCheckBox*, 3> boxes = {&chkEq1, &chkEq2, &chkEq3};
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->is_checked())
            copy.equalizer[i] = band_from_control(kBandNames[i]);
        else
            copy.equalizer[i].active = false;
    }
    (void)doc->save_settings(copy);
    // The bands are applied whether or not the save succeeded.
    doc->apply_equalizers();
}
