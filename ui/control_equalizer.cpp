/*
 * Converts bands between values (hertz, decibels, half-octaves) and pixels, lets the stylus drag
 * them, and draws their summed response. A tap records in the hit band's mode which part it
 * grabbed; moves then rewrite that band's frequency and gain, or its width; the lift clears the
 * mode and raises on_click. Bands keep a pointer to this control for the axis settings, and
 * reload_skin rebuilds each one from the new skin.
 */
#include "ui/control_equalizer.h"

#include <algorithm>
#include <cmath>

#include "skinner/canvas.h"

namespace {

using skinner::Point;

// A double as an int, truncated toward zero; values past what a screen coordinate or
// a frequency in hertz can need saturate, and one that is no number gives 0, so that
// a band stored with extreme values never reaches an undefined conversion.
int32_t to_int(double v) {
    constexpr double kLimit = 1 << 30;
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return int32_t(kLimit);
    if (v <= -kLimit) return -int32_t(kLimit);
    return int32_t(v);
}

// Clamps a ratio to low..1; NaN gives 0, which is the middle line for a gain and the narrowest
// spread for a width.
double clamp_unit(double v, double low) {
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, low, 1.0);
}

// The rectangle of a picture's size centred on c: c - half <= p < c + half.
bool inside(const Point& p, const Point& c, const Point& size) {
    const Point half{to_int(size.x * 0.5), to_int(size.y * 0.5)};
    return c.x - half.x <= p.x && p.x < c.x + half.x && c.y - half.y <= p.y && p.y < c.y + half.y;
}

}  // namespace

// ---- bands -----------------------------------------------------------------------

Point ControlEqualizer::Band::get_center() const {
    const Point& at = owner->get_position();
    const Point& size = owner->get_size();
    const double base = owner->frequency_base;
    int32_t x = at.x;
    // A frequency not above 0 (or no number) sits at the left edge, never through log2.
    if (frequency > 0.0) {
        // Linear over the first cell, then log2 octaves: with base 100, first cell 5 and cell 10,
        // 50 Hz lands 2 px in (2.5 truncated) and 400 Hz lands 2 * 10 + 5 = 25 px in.
        if (frequency < base)
            x += to_int(owner->first_cell_width * frequency / base);
        else
            x += to_int(std::log2(frequency / base) * owner->cell_width + owner->first_cell_width);
    }
    // Example: height 100, gain 10 of range 20 gives 0.5, so y is 50 - 25 = 25 px below the top;
    // gain -40 clamps to -1 and sits on the bottom edge.
    const int32_t y = at.y + size.y / 2 - to_int(size.y * clamp_unit(gain / owner->gain_range, -1.0) * 0.5);
    return Point{x, y};
}

int32_t ControlEqualizer::Band::get_spread() const {
    // Linear from min_spread at width 0 to max_spread at width 1: an 8 px handle gives 8..24, so
    // width 0.5 is 16 px.
    return to_int((max_spread - min_spread) * clamp_unit(width, 0.0) + min_spread);
}

bool ControlEqualizer::Band::test(const Point& p) {
    last_point = p;
    mode = 0;
    const Point c = get_center();
    const int32_t s = get_spread();
    const Point handle_size = handle.get_size();
    // The icon is tested first, so where it overlaps a handle the tap moves the band; with empty
    // pictures the rectangles are empty and the band is never hit.
    if (inside(p, c, icon.get_size()))
        mode = 3;
    else if (inside(p, Point{c.x + s, c.y}, handle_size))
        mode = 2;
    else if (inside(p, Point{c.x - s, c.y}, handle_size))
        mode = 1;
    return mode != 0;
}

// ---- the control -------------------------------------------------------------------

ControlEqualizer::ControlEqualizer(skinner::Container* parent, std::u16string_view name_or_kind, int32_t mode)
    : ControlFrame(parent, name_or_kind, mode) {}

ControlEqualizer::~ControlEqualizer() = default;

ControlEqualizer::Band ControlEqualizer::make_band(std::u16string_view name, double frequency, double gain,
                                                   double width) const {
    Band b;
    b.owner = this;
    b.frequency = frequency;
    b.gain = gain;
    b.width = width;
    b.name = name;
    b.icon = get_picture(b.name + u"Icon", skinner::Picture());
    b.handle = get_picture(b.name + u"Handle", skinner::Picture());
    b.colour = get_colour(b.name + u"Color", skinner::Colour{0, 0, 0, 255});
    b.min_spread = b.handle.get_size().x;
    b.max_spread = b.min_spread * 3;
    return b;
}

const ControlEqualizer::Band* ControlEqualizer::find(std::u16string_view name) const {
    for (const Band& b : bands)
        if (b.name == name) return &b;
    return nullptr;
}

void ControlEqualizer::add_band(std::u16string_view name, double frequency, double gain, double width_octaves) {
    (void)remove_band(name);
    // Stored as half the octaves, so 0..2 octaves fill the 0..1 handle travel; get_band_width
    // doubles it back.
    bands.push_back(make_band(name, frequency, gain, width_octaves * 0.5));
}

bool ControlEqualizer::remove_band(std::u16string_view name) {
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].name == name) {
            bands.erase(bands.begin() + ptrdiff_t(i));
            // The selection names an index; keep it on the band it chose, or drop it.
            if (selected == int32_t(i))
                selected = -1;
            else if (selected > int32_t(i))
                --selected;
            return true;
        }
    return false;
}

double ControlEqualizer::get_band_frequency(std::u16string_view name) const {
    const Band* b = find(name);
    return b ? b->frequency : 0.0;
}

double ControlEqualizer::get_band_gain(std::u16string_view name) const {
    const Band* b = find(name);
    return b ? b->gain : 0.0;
}

double ControlEqualizer::get_band_width(std::u16string_view name) const {
    const Band* b = find(name);
    return b ? b->width * 2.0 : 0.0;
}

void ControlEqualizer::reload_skin() {
    line_colour = get_colour(u"Line", line_colour);
    // At least 1, because frequency_from_x divides by both cell widths and get_center divides by
    // the base.
    cell_width = std::max(1, get_scaled_int(u"CellWidth", cell_width));
    first_cell_width = std::max(1, get_scaled_int(u"FirstCellWidth", first_cell_width));
    frequency_base = std::max(1, get_int(u"FrequencyBase", frequency_base));
    for (Band& b : bands)
        b = make_band(b.name, b.frequency, b.gain, b.width);
    ControlFrame::reload_skin();
}

double ControlEqualizer::frequency_from_x(int32_t x) const {
    // Example with base 100, first cell 5, cell 10: x 2 gives 40 Hz, and x 25 gives 100 * 2^2 =
    // 400 Hz; above the first cell the result is truncated to whole hertz.
    x = std::clamp(x, 0, std::max(0, size.x));
    if (x < first_cell_width) return double(x) / first_cell_width * frequency_base;
    return to_int(frequency_base * std::exp2(double(x - first_cell_width) / cell_width));
}

double ControlEqualizer::gain_from_y(int32_t y) const {
    if (size.y <= 0) return 0.0;
    y = std::clamp(y, 0, size.y);
    // Inverse of the centre's y: height 100 and y 25 give (25 - 50) * 20 / 100 * -2 = +10 dB; the
    // top edge gives +20 and the bottom -20.
    return (y - size.y / 2) * gain_range / size.y * -2.0;
}

void ControlEqualizer::on_tap_down(const Point& p, bool double_tap) {
    if (double_tap) return;
    // Cleared first, so a tap on empty space deselects; the first band hit wins, even where a
    // later band paints over it.
    selected = -1;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].test(p)) {
            selected = int32_t(i);
            break;
        }
}

void ControlEqualizer::on_mouse_move(const Point& p) {
    if (selected < 0 || selected >= int32_t(bands.size())) return;
    Band& b = bands[size_t(selected)];
    if (b.mode == 3) {
        b.frequency = frequency_from_x(p.x - position.x);
        b.gain = gain_from_y(p.y - position.y);
    } else if (b.mode == 1 || b.mode == 2) {
        // The right handle widens as it moves right and the left one as it moves left: spread 16
        // between limits 8 and 24, dragged 4 px outward, becomes 20, so width is (20 - 8) / 16 =
        // 0.75.
        const int32_t moved = b.mode == 2 ? p.x - b.last_point.x : b.last_point.x - p.x;
        const int32_t spread = std::clamp(b.get_spread() + moved, b.min_spread, std::max(b.min_spread, b.max_spread));
        // Equal limits (a band without a handle picture) leave no travel: width 0.
        const int32_t travel = b.max_spread - b.min_spread;
        b.width = travel > 0 ? double(spread - b.min_spread) / travel : 0.0;
        b.last_point = p;
    }
    invalidate();
}

void ControlEqualizer::on_tap_up(const Point& p, bool) {
    if (selected < 0 || selected >= int32_t(bands.size())) return;
    // Ends the drag but keeps the band selected; a lift with no band selected raises no click.
    bands[size_t(selected)].mode = 0;
    skinner::ClickEvent event;
    event.point = p;
    on_click(this, event);
}

std::vector<Point> ControlEqualizer::get_curve() const {
    struct Bump {
        int32_t cx, reach;
        double offset;  // -1 at the top edge, +1 at the bottom
    };
    std::vector<Bump> bumps;
    const double half = size.y * 0.5;
    for (const Band& b : bands) {
        const Point c = b.get_center();
        // The offset is the centre's place relative to the middle, -1 at the top edge and +1 at
        // the bottom, and 0 for a control with no height.
        bumps.push_back(Bump{c.x, b.get_reach(), half > 0 ? ((c.y - position.y) - half) / half : 0.0});
    }
    std::vector<Point> points;
    points.reserve(size_t(std::max(0, size.x)));
    for (int32_t x = position.x; x < position.x + size.x; ++x) {
        double sum = 0.0;
        for (const Bump& k : bumps) {
            const int32_t d = x - k.cx;
            // A raised cosine: at d = 0 it adds offset * half, the band centre's own height, and
            // it falls to 0 at d = ±reach, with overlapping bumps adding up. Example: half 50 and
            // offset -0.5 give -25 px at the centre and -12.5 at reach / 2.
            if (std::abs(d) < k.reach) sum += (std::cos(3.1415 * d / k.reach) + 1) * k.offset * half * 0.5;
        }
        // Rounds half away from zero: -12.5 becomes -13 and 12.5 becomes 13.
        const int32_t rounded = sum < 0 ? to_int(sum - 0.5) : to_int(sum + 0.5);
        points.push_back(Point{x, position.y + size.y / 2 + rounded});
    }
    return points;
}

void ControlEqualizer::paint(skinner::Canvas& canvas, const Point& dirty_position, const Point& dirty_size) {
    ControlFrame::paint(canvas, dirty_position, dirty_size);

    const std::vector<Point> curve = get_curve();
    if (!curve.empty()) {
        std::vector<platform::Point> line;
        line.reserve(curve.size());
        for (const Point& p : curve)
            line.push_back(platform::Point{p.x, p.y});
        platform::Dc* dc = canvas.get_dc();
        const platform::Pen old =
            platform::select_pen(dc, {platform::PenStyle::Solid, 1, skinner::to_platform_colour(line_colour)});
        platform::polyline(dc, line);
        platform::select_pen(dc, old);
    }

    for (const Band& b : bands) {
        const Point c = b.get_center();
        const int32_t s = b.get_spread();
        const Point handle_size = b.handle.get_size();
        const Point half_handle = handle_size / 2;
        const Point icon_size = b.icon.get_size();
        canvas.draw_line(Point{c.x - s - half_handle.x, c.y}, Point{c.x + s - half_handle.x, c.y}, b.colour);
        b.icon.draw(canvas, c - icon_size / 2, icon_size);
        // The handles are drawn centred on c.x - s and c.x + s, the same points Band::test checks.
        b.handle.draw(canvas, Point{c.x - s - half_handle.x, c.y - half_handle.y}, handle_size);
        b.handle.draw(canvas, Point{c.x + s - half_handle.x, c.y - half_handle.y}, handle_size);
    }
}
