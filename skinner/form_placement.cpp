// Where a form's window goes: by its start position, the size its anchored controls
// need and the work area the taskbar and the input panel leave free; and the
// window's title-bar style and the shell's full-screen state.
#include <algorithm>

#include "platform/gdi.h"
#include "platform/shell.h"
#include "skinner/form.h"
#include "skinner/form_registry.h"
#include "skinner/properties.h"

namespace skinner {

namespace {

// Half of a difference, each coordinate times 0.5 truncated toward zero.
Point half(const Point& p) {
    return Point{static_cast<int32_t>(p.x * 0.5), static_cast<int32_t>(p.y * 0.5)};
}

// A centred form is kept inside the work area, whatever its locks or its parent say:
// no larger than the area (a long message scrolls in its frame instead), and moved in
// from an edge.
Point inside(const Point& position, const Point& size, const Point& area_position, const Point& area_size) {
    auto axis = [](int32_t at, int32_t length, int32_t area_at, int32_t area_length) {
        return std::max(area_at, std::min(at, area_at + area_length - length));
    };
    return Point{axis(position.x, size.x, area_position.x, area_size.x),
                 axis(position.y, size.y, area_position.y, area_size.y)};
}

// A centred form's size held to the work area (an area with no room leaves it be).
Point within(const Point& size, const Point& area_size) {
    return Point{area_size.x > 0 ? std::min(size.x, area_size.x) : size.x,
                 area_size.y > 0 ? std::min(size.y, area_size.y) : size.y};
}

}  // namespace

Point get_screen_size() {
    platform::DcPtr dc = platform::get_dc();
    return Point{platform::get_device_caps(dc.get(), platform::DeviceCap::HorzRes),
                 platform::get_device_caps(dc.get(), platform::DeviceCap::VertRes)};
}

void get_work_area(Point& position, Point& size) {
    Point screen = get_screen_size();
    platform::SipInfo info;
    info.cb_size = 48;
    if (!platform::sh_sip_info(platform::SPI_GETSIPINFO, &info)) {
        position = Point{0, 20};
        size = Point{screen.x, screen.y - 40};
        return;
    }
    Form* running = running_form();
    int32_t t = running && running->is_full_screen() ? 0 : platform::taskbar_height(screen.x);
    position = Point{0, t};
    if (info.fdw_flags & platform::SIPF_ON)
        size = Point{info.rc_visible_desktop.right, info.rc_visible_desktop.bottom - t};
    else
        size = Point{screen.x, screen.y - 2 * t};
}

bool Form::keeps_size() const {
    if (start_position >= 3 && start_position <= 5) return false;
    return minimize_box + placement_lock != 0;
}

bool Form::keeps_position() const {
    if (start_position >= 3 && start_position <= 5) return false;
    return minimize_box + placement_lock + position_lock != 0;
}

void Form::apply_window_style() {
    platform::Hwnd h = get_hwnd();
    if (!h) return;
    uint32_t style = static_cast<uint32_t>(platform::get_window_long(h, platform::GWL_STYLE));
    uint32_t wanted = style;
    wanted = maximize_box ? wanted | platform::WS_MAXIMIZEBOX : wanted & ~platform::WS_MAXIMIZEBOX;
    wanted = minimize_box ? wanted | platform::WS_MINIMIZEBOX : wanted & ~platform::WS_MINIMIZEBOX;
    if (wanted != style) {
        platform::set_window_long(h, platform::GWL_STYLE, static_cast<int32_t>(wanted));
        platform::set_window_pos(h, platform::Hwnd{}, 0, 0, 0, 0,
                                 platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_NOZORDER |
                                     platform::SWP_NOACTIVATE | platform::SWP_NOOWNERZORDER);
    }
    Form* running = running_form();
    if (running && running->is_full_screen())
        platform::sh_full_screen(h, platform::SHFS_HIDETASKBAR | platform::SHFS_HIDESIPBUTTON);
    else if (main_menu)
        platform::sh_full_screen(h, platform::SHFS_SHOWTASKBAR | platform::SHFS_SHOWSIPBUTTON);
    else
        platform::sh_full_screen(h, platform::SHFS_HIDESIPBUTTON);
}

void Form::place_window() {
    if (!has_window()) return;
    apply_window_style();
    Point need = get_min_size();
    Point position = get_window_position();
    Point size = max_point(get_window_size(), need);
    Point area_position, area_size;
    get_work_area(area_position, area_size);
    bool first = first_placement;
    switch (start_position) {
        case 0:
            if (!keeps_size()) size = need;
            if (!keeps_position())
                position = properties->get_point(kind, name, name, u"Position", Point{});
            break;
        case 1:
            if (!keeps_size() || first) size = need;
            size = within(size, area_size);
            if (!keeps_position() || first) position = area_position + half(area_size - size);
            position = inside(position, size, area_position, area_size);
            break;
        case 2:
            if (!keeps_size() || first) size = need;
            size = within(size, area_size);
            if (!keeps_position() || first) {
                Point ref_position = area_position, ref_size = area_size;
                if (parent_form) {
                    ref_position = parent_form->get_window_position();
                    ref_size = parent_form->get_window_size();
                }
                position = ref_position + half(ref_size - size);
            }
            position = inside(position, size, area_position, area_size);
            break;
        case 3:
        case 4:
        case 5:
            size = max_point(need, area_size);
            position = area_position;
            break;
        default:
            break;
    }
    move_window(position, size);
    set_rect(Point{}, size);
    first_placement = false;
}

}  // namespace skinner
