// The graphic editor of the parametric equalizer. Each band shows as an icon at
// (frequency, gain) with a width handle left and right of it; the summed response
// curve is drawn across the control.
//
// The frequency axis is linear from 0 Hz to the frequency base over the first cell,
// then one cell per octave; the gain axis runs from +20 dB at the top edge to -20 dB
// at the bottom. A band's width is a fraction 0..1 of the handle travel, which spans
// one to three handle widths from the centre (0..2 octaves as the settings keep it).
//
// A tap selects the first band whose icon, right handle or left handle is under the
// stylus (in that order, bands in the order they were added); a drag moves it or its
// handle; the lift raises the listener's on_click with this control, and the listener
// reads the bands back through the getters. Later bands paint over earlier ones.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/colour.h"
#include "skinner/controls/frame.h"
#include "skinner/picture.h"

class ControlEqualizer : public skinner::ControlFrame {
  public:
    // A band's place on the control and its skin looks.
    struct Band {
        const ControlEqualizer* owner = nullptr;
        double frequency = 0.0;  // Hz
        double gain = 0.0;       // dB
        double width = 0.0;      // 0..1 of the handle travel; octaves x 0.5
        std::u16string name;
        skinner::Picture icon;
        skinner::Picture handle;
        skinner::Colour colour{0, 0, 0, 255};
        int32_t mode = 0;  // 0 none, 1 left handle, 2 right handle, 3 icon
        skinner::Point last_point;
        int32_t min_spread = 0;  // the handle's width
        int32_t max_spread = 0;  // three handle widths

        // The centre in form coordinates.
        skinner::Point get_center() const;
        // Pixels from the centre to a handle's centre.
        int32_t get_spread() const;
        // Half-width of the band's bump in the curve.
        int32_t get_reach() const { return get_spread() + handle.get_size().x; }
        // Stores the point; sets the mode by the icon, right and left handle under it.
        bool test(const skinner::Point& p);
    };

    ControlEqualizer(skinner::Container* parent, std::u16string_view name_or_kind,
                     int32_t mode = skinner::MODE_SKIN_KIND);
    ~ControlEqualizer() override;

    // The frame, the response curve, then each band's line, icon and handles.
    void paint(skinner::Canvas& canvas, const skinner::Point& dirty_position,
               const skinner::Point& dirty_size) override;
    void on_mouse_move(const skinner::Point& p) override;
    void on_tap_down(const skinner::Point& p, bool double_tap) override;
    void on_tap_up(const skinner::Point& p, bool double_tap) override;
    // "Line", "CellWidth", "FirstCellWidth", "FrequencyBase" (each at least 1), the
    // bands' looks from the new skin, then the frame's properties.
    void reload_skin() override;

    // Replaces any band of the name by a new one at the end of the list; its looks
    // are the skin's name + "Icon", "Handle" and "Color".
    void add_band(std::u16string_view name, double frequency, double gain, double width_octaves);
    // False when no band has the name.
    bool remove_band(std::u16string_view name);
    // 0.0 for a name no band has.
    double get_band_frequency(std::u16string_view name) const;
    double get_band_gain(std::u16string_view name) const;
    double get_band_width(std::u16string_view name) const;  // octaves

    // The curve's points, one per pixel column, in form coordinates.
    std::vector<skinner::Point> get_curve() const;
    // Frequency (Hz) and gain (dB) at a point relative to the control, clamped to it.
    double frequency_from_x(int32_t x) const;
    double gain_from_y(int32_t y) const;

    const std::vector<Band>& get_bands() const { return bands; }
    int32_t get_selected() const { return selected; }

  private:
    Band make_band(std::u16string_view name, double frequency, double gain, double width) const;
    const Band* find(std::u16string_view name) const;

    std::vector<Band> bands;
    int32_t selected = -1;
    skinner::Colour line_colour{0, 0, 0, 255};
    int32_t cell_width = 10;
    int32_t first_cell_width = 5;
    int32_t frequency_base = 100;
    double gain_range = 20.0;
};
