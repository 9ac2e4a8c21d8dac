#include "skinner/controls/calendar.h"

#include "skinner/container.h"
#include "skinner/form.h"

namespace skinner {

namespace {

constexpr uint32_t kPlacement = platform::SWP_NOZORDER | platform::SWP_NOACTIVATE | platform::SWP_NOOWNERZORDER;

bool is_down(uint32_t vk) {
    return (platform::get_key_state(static_cast<int32_t>(vk)) & 0x8000) != 0;
}

}  // namespace

// ---- the widget -----------------------------------------------------------------------

ControlCalendarImpl::ControlCalendarImpl(ControlCalendar* owner_control) : owner(owner_control) {
    platform::init_common_controls_ex(platform::ICC_DATE_CLASSES);
    const std::u16string& appearance = owner->get_appearance();
    std::u16string_view window_class;
    uint32_t extra = 0;
    if (appearance == u"Calendar") {
        window_class = u"SysMonthCal32";
    } else if (appearance == u"DatePicker") {
        window_class = u"SysDateTimePick32";
    } else if (appearance == u"TimePicker") {
        window_class = u"SysDateTimePick32";
        extra = platform::DTS_TIMEFORMAT;
    }
    // An unknown appearance names no class: creation fails and the control shows nothing.
    window = platform::create_window(0, window_class, u"DateTime", platform::WS_CHILD | platform::WS_BORDER | extra,
                                     0, 0, 0, 0, owner->get_form()->get_hwnd());
    if (!window) return;
    subclass(window);
    // A picker takes the colours for its month calendar, which it draws when it drops
    // down and, on a platform without the drop-down, on its own field.
    if (owner->is_picker() && !owner->has_skin_colours()) return;
    const uint32_t set_colour = owner->is_picker() ? platform::DTM_SETMCCOLOR : platform::MCM_SETCOLOR;
    auto colour = [&](uint32_t index, const Colour& c) {
        platform::send_message(window, set_colour, index, static_cast<platform::LParam>(to_platform_colour(c)));
    };
    colour(platform::MCSC_TEXT, owner->get_text_colour());
    colour(platform::MCSC_TITLETEXT, owner->get_title_text_colour());
    colour(platform::MCSC_MONTHBK, owner->get_background_colour());
    colour(platform::MCSC_TITLEBK, owner->get_title_background_colour());
}

ControlCalendarImpl::~ControlCalendarImpl() {
    unsubclass();
    if (window) platform::destroy_window(window);
}

platform::LResult ControlCalendarImpl::window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                                   bool& pass_on) {
    // The framework hands each typed character to the widget once, as its text
    // message (a key's character never arrives on its own, a typed one comes as
    // both): the widget takes it as the character it is.
    if (message == platform::WM_CHAR && !passing_text) {
        pass_on = false;
        return 0;
    }
    if (message == WM_MY_TEXT && l != 0) {
        passing_text = true;
        platform::send_message(window, platform::WM_CHAR, static_cast<platform::WParam>(l), 0);
        passing_text = false;
        return 0;
    }
    // The framework's focus follows a tap into the widget.
    if (message == platform::WM_SETFOCUS && !owner->is_focused()) owner->take_focus();
    // Tab leaves the widget for the next control (Shift: the previous one); Ctrl+Tab
    // stays with the widget.
    if (message == platform::WM_KEYDOWN && w == platform::VK_TAB && !is_down(platform::VK_CONTROL))
        owner->get_parent()->move_focus(!is_down(platform::VK_SHIFT));
    // The widget has no use for Escape: it goes to the form, which may leave the dialog.
    if (message == platform::WM_KEYDOWN && w == platform::VK_ESCAPE)
        if (Form* form = owner->get_form()) platform::send_message(form->get_hwnd(), WM_MY_TEXT, w, 0);
    return 0;
}

// ---- the control ----------------------------------------------------------------------

ControlCalendar::ControlCalendar(Container* parent_container, std::u16string_view name_or_kind, int32_t m)
    : Control(parent_container, name_or_kind, m) {}

ControlCalendar::~ControlCalendar() = default;

platform::Hwnd ControlCalendar::get_native_window() const {
    return native ? native->get_window() : platform::Hwnd{};
}

void ControlCalendar::on_set_focus() {
    platform::Hwnd window = get_native_window();
    if (window && platform::get_focus() != window) platform::set_focus(window);
    Control::on_set_focus();
}

void ControlCalendar::on_kill_focus() {
    // Only while the widget holds the keyboard: another widget taking it keeps it.
    platform::Hwnd window = get_native_window();
    if (window && platform::get_focus() == window) platform::set_focus(get_form()->get_hwnd());
    Control::on_kill_focus();
}

void ControlCalendar::on_visible_changed(bool v) {
    if (platform::Hwnd window = get_native_window())
        platform::show_window(window, v ? platform::SW_SHOW : platform::SW_HIDE);
}

bool ControlCalendar::set_rect(const Point& new_position, const Point& new_size) {
    platform::Hwnd window = get_native_window();
    if (!window) return false;
    if (!is_picker()) {
        platform::Rect minimum;
        platform::send_message(window, platform::MCM_GETMINREQRECT, 0, reinterpret_cast<platform::LParam>(&minimum));
        bool changed = Control::set_rect(
            new_position, Point{minimum.width() + 2 * border, minimum.height() + 2 * border});
        platform::set_window_pos(window, platform::HWND_TOP, new_position.x + border, new_position.y + border,
                                 minimum.width(), minimum.height(), kPlacement);
        return changed;
    }
    platform::set_window_pos(window, platform::HWND_TOP, new_position.x, new_position.y, new_size.x, new_size.y,
                             kPlacement);
    Control::set_rect(new_position, new_size);
    return true;
}

void ControlCalendar::reload_skin() {
    Control::reload_skin();
    os::DateTime current = get_time();
    appearance = get_string(u"Appearance", u"Calendar");
    background = get_colour(u"Background", Colour{});
    title_background = get_colour(u"TitleBackground", Colour{});
    text = get_colour(u"Text", Colour{});
    title_text = get_colour(u"TitleText", Colour{});
    skin_colours = get_colour(u"Background", Colour{0, 0, 0, 0}).a != 0;
    // Replaced, not kept: each load leaves exactly one widget on the form.
    native.reset();
    native = std::make_unique<ControlCalendarImpl>(this);
    on_visible_changed(is_visible());
    set_time(current);
}

os::DateTime ControlCalendar::get_time() const {
    platform::Hwnd window = get_native_window();
    if (!window) return os::DateTime(value.get_system_time());
    platform::SystemTime st;
    platform::LResult r = platform::send_message(window, platform::MCM_GETCURSEL, 0,
                                                 reinterpret_cast<platform::LParam>(&st));
    bool valid = is_picker() ? r == platform::GDT_VALID : r != 0;
    if (!valid) return {};
    os::DateTime t;
    t.set_system_time(st);
    return t;
}

void ControlCalendar::set_time(const os::DateTime& t) {
    value = t;
    platform::Hwnd window = get_native_window();
    if (!window) return;
    platform::SystemTime st = t.get_system_time();
    platform::send_message(window, platform::MCM_SETCURSEL, 0, reinterpret_cast<platform::LParam>(&st));
}

}  // namespace skinner
