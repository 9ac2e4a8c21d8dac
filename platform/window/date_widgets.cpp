// The month calendar and the date-time picker, drawn with the stock font. Each
// window's state lives here by handle and goes with WM_DESTROY.
#include "platform/window/date_widgets.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>

#include "platform/date_format.h"
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/system_time.h"

namespace platform {

bool init_common_controls_ex(uint32_t) {
    return true;
}

namespace win {

namespace {

enum class Kind { Calendar, Picker };

struct Widget {
    SystemTime value = get_local_time();
    int32_t field = 0;  // pickers: the selected field
    // Pickers: the digits typed in a row into the selected field, and their number;
    // navigation, a tap, a new value or the focus starts the next digit afresh.
    int32_t typed = 0;
    int32_t typed_digits = 0;
    // Date pickers: the day as typed, which the shown date holds to its month's last
    // day until the month and year typed after it let it stand; 0: none. Up, Down, a
    // new value or the focus forgets it.
    int32_t typed_day = 0;
    std::array<Colour, 5> colours{rgb(255, 255, 255), rgb(0, 0, 0), rgb(0, 0, 128), rgb(255, 255, 255),
                                  rgb(255, 255, 255)};
};

std::mutex widgets_mutex;
std::map<uint32_t, Widget>& widgets() {
    static auto* all = new std::map<uint32_t, Widget>;  // never destroyed, as the window state
    return *all;
}

Widget& widget(Hwnd h) {
    std::lock_guard lock(widgets_mutex);
    return widgets()[h.id];
}

bool is_leap(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t days_in_month(int32_t year, int32_t month) {
    static constexpr std::array<int32_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[static_cast<size_t>(month - 1)];
}

// 0 = Sunday.
int32_t day_of_week(int32_t year, int32_t month, int32_t day) {
    static constexpr std::array<int32_t, 12> t{0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + t[static_cast<size_t>(month - 1)] + day) % 7;
}

constexpr int32_t kFirstYear = 1753;
constexpr int32_t kLastYear = 9999;

bool acceptable(const SystemTime& t) {
    return t.year >= kFirstYear && t.year <= kLastYear && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= days_in_month(t.year, t.month) && t.hour < 24 && t.minute < 60 && t.second < 60 &&
           t.milliseconds < 1000;
}

void finish(SystemTime& t) {
    t.day = static_cast<uint16_t>(std::min<int32_t>(t.day, days_in_month(t.year, t.month)));
    t.day_of_week = static_cast<uint16_t>(day_of_week(t.year, t.month, t.day));
}

// ---- layout (stock font) --------------------------------------------------------

struct CalendarLayout {
    int32_t cell_w = 0;
    int32_t cell_h = 0;
    int32_t title_h = 0;
    int32_t arrow_w = 0;
    Rect total() const { return {0, 0, 7 * cell_w, title_h + 7 * cell_h}; }
};

// The widgets' font: the stock font, at twice its size on the double-resolution
// screens, where the handheld's system font is twice as large too. Selected into `dc`.
void select_widget_font(Dc* dc) {
    select_font(dc, nullptr);
    if (get_screen_config().dpi < 192) return;
    TextMetrics stock;
    if (!get_text_metrics(dc, &stock)) return;
    LogFont doubled;
    doubled.height = 2 * stock.height;
    if (Font* font = shared_font(doubled)) select_font(dc, font);
}

// Pixels at the screen's scale: doubled on the double-resolution screens.
int32_t scaled(int32_t pixels) {
    return get_screen_config().dpi >= 192 ? 2 * pixels : pixels;
}

Point text_size(Hwnd h, std::u16string_view text) {
    Point size;
    Dc* dc = get_dc(h);
    if (!dc) return size;
    select_widget_font(dc);
    get_text_extent_point32(dc, text, &size);
    release_dc(h, dc);
    return size;
}

CalendarLayout calendar_layout(Hwnd h) {
    Point digits = text_size(h, u"00");
    CalendarLayout l;
    l.cell_w = digits.x + scaled(8);
    l.cell_h = digits.y + scaled(4);
    l.title_h = digits.y + scaled(8);
    l.arrow_w = l.cell_w;
    return l;
}

const std::array<std::u16string_view, 12> kMonths{u"January", u"February", u"March",     u"April",
                                                 u"May",     u"June",     u"July",      u"August",
                                                 u"September", u"October", u"November", u"December"};

std::u16string two_digits(int32_t v) {
    std::u16string s;
    s += static_cast<char16_t>(u'0' + v / 10 % 10);
    s += static_cast<char16_t>(u'0' + v % 10);
    return s;
}

std::u16string number(int32_t v) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v > 0);
    return s;
}

// A date picker's fields stand in the order of the locale's short date.
const DateOrder& picker_order() {
    static const DateOrder order = date_order(short_date_pattern());
    return order;
}

std::u16string picker_separator(bool time) {
    return std::u16string(1, time ? u':' : picker_order().separator);
}

// The picker's fields as texts with their separators: hh:mm:ss, or the day, month
// and year of the short date with its separator.
std::array<std::u16string, 3> picker_fields(const SystemTime& t, bool time) {
    if (time) return {two_digits(t.hour), two_digits(t.minute), two_digits(t.second)};
    std::array<std::u16string, 3> fields;
    for (size_t i = 0; i < 3; ++i) {
        const char f = picker_order().fields[i];
        fields[i] = f == 'd' ? two_digits(t.day) : f == 'm' ? two_digits(t.month) : number(t.year);
    }
    return fields;
}

constexpr int32_t kPickerMargin = 4;

// Where each field starts and ends; its separator follows it.
struct PickerSpans {
    std::array<int32_t, 3> start{};
    std::array<int32_t, 3> end{};
};

PickerSpans picker_spans(Hwnd h, const SystemTime& t, bool time) {
    auto fields = picker_fields(t, time);
    int32_t sep = text_size(h, picker_separator(time)).x;
    PickerSpans spans;
    int32_t x = scaled(kPickerMargin);
    for (size_t i = 0; i < 3; ++i) {
        spans.start[i] = x;
        x += text_size(h, fields[i]).x;
        spans.end[i] = x;
        x += sep;
    }
    return spans;
}

bool is_time_picker(Hwnd h) {
    return (static_cast<uint32_t>(get_window_long(h, GWL_STYLE)) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

// ---- painting -------------------------------------------------------------------

void frame(Dc* dc, const Rect& r, Colour colour) {
    Pen pen{PenStyle::Solid, 1, colour};
    Pen old = select_pen(dc, pen);
    std::array<Point, 5> pts{Point{r.left, r.top}, Point{r.right - 1, r.top}, Point{r.right - 1, r.bottom - 1},
                             Point{r.left, r.bottom - 1}, Point{r.left, r.top}};
    polyline(dc, pts);
    select_pen(dc, old);
}

void paint_calendar(Hwnd h, Dc* dc, const Widget& w) {
    CalendarLayout l = calendar_layout(h);
    Rect client;
    get_client_rect(h, &client);
    fill_rect(dc, client, Brush{w.colours[MCSC_MONTHBK]});
    set_bk_mode(dc, BkMode::Transparent);
    Rect title{0, 0, client.right, l.title_h};
    fill_rect(dc, title, Brush{w.colours[MCSC_TITLEBK]});
    set_text_color(dc, w.colours[MCSC_TITLETEXT]);
    std::u16string caption = std::u16string(kMonths[static_cast<size_t>(w.value.month - 1)]) + u" " +
                             number(w.value.year);
    draw_text(dc, caption, &title, dt::center | dt::vcenter | dt::singleline);
    Rect prev{0, 0, l.arrow_w, l.title_h};
    Rect next{client.right - l.arrow_w, 0, client.right, l.title_h};
    draw_text(dc, u"<", &prev, dt::center | dt::vcenter | dt::singleline);
    draw_text(dc, u">", &next, dt::center | dt::vcenter | dt::singleline);

    set_text_color(dc, w.colours[MCSC_TEXT]);
    static constexpr std::array<std::u16string_view, 7> kDays{u"S", u"M", u"T", u"W", u"T", u"F", u"S"};
    for (int32_t c = 0; c < 7; ++c) {
        Rect cell{c * l.cell_w, l.title_h, (c + 1) * l.cell_w, l.title_h + l.cell_h};
        draw_text(dc, kDays[static_cast<size_t>(c)], &cell, dt::center | dt::vcenter | dt::singleline);
    }
    int32_t first = day_of_week(w.value.year, w.value.month, 1);
    int32_t count = days_in_month(w.value.year, w.value.month);
    for (int32_t d = 1; d <= count; ++d) {
        int32_t i = first + d - 1;
        int32_t x = i % 7 * l.cell_w;
        int32_t y = l.title_h + (1 + i / 7) * l.cell_h;
        Rect cell{x, y, x + l.cell_w, y + l.cell_h};
        if (d == w.value.day) {
            fill_rect(dc, cell, Brush{w.colours[MCSC_TITLEBK]});
            set_text_color(dc, w.colours[MCSC_TITLETEXT]);
        }
        draw_text(dc, number(d), &cell, dt::center | dt::vcenter | dt::singleline);
        if (d == w.value.day) set_text_color(dc, w.colours[MCSC_TEXT]);
    }
    if (get_window_long(h, GWL_STYLE) & static_cast<int32_t>(WS_BORDER)) frame(dc, client, w.colours[MCSC_TEXT]);
}

void paint_picker(Hwnd h, Dc* dc, const Widget& w) {
    bool time = is_time_picker(h);
    Rect client;
    get_client_rect(h, &client);
    // The field takes the month calendar's colours: the days' background and text,
    // the title's for the selected field.
    fill_rect(dc, client, Brush{w.colours[MCSC_MONTHBK]});
    set_bk_mode(dc, BkMode::Transparent);
    auto fields = picker_fields(w.value, time);
    PickerSpans spans = picker_spans(h, w.value, time);
    bool focused = get_focus() == h;
    for (size_t i = 0; i < 3; ++i) {
        Rect r{spans.start[i], 0, spans.end[i], client.bottom};
        bool selected = focused && static_cast<int32_t>(i) == w.field;
        if (selected) fill_rect(dc, r, Brush{w.colours[MCSC_TITLEBK]});
        set_text_color(dc, selected ? w.colours[MCSC_TITLETEXT] : w.colours[MCSC_TEXT]);
        draw_text(dc, fields[i], &r, dt::left | dt::vcenter | dt::singleline | dt::noclip);
        if (i < 2) {
            Rect s{spans.end[i], 0, spans.start[i + 1], client.bottom};
            set_text_color(dc, w.colours[MCSC_TEXT]);
            draw_text(dc, picker_separator(time), &s, dt::left | dt::vcenter | dt::singleline | dt::noclip);
        }
    }
    if (get_window_long(h, GWL_STYLE) & static_cast<int32_t>(WS_BORDER)) frame(dc, client, w.colours[MCSC_TEXT]);
}

// ---- input ----------------------------------------------------------------------

void step_month(SystemTime& t, int32_t delta) {
    int32_t months = t.year * 12 + (t.month - 1) + delta;
    int32_t year = months / 12;
    if (year < kFirstYear || year > kLastYear) return;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(months % 12 + 1);
    finish(t);
}

// Wraps v + delta into [low, high].
int32_t wrap(int32_t v, int32_t delta, int32_t low, int32_t high) {
    int32_t span = high - low + 1;
    return low + ((v - low + delta) % span + span) % span;
}

void step_field(SystemTime& t, bool time, int32_t field, int32_t delta) {
    if (time) {
        if (field == 0) t.hour = static_cast<uint16_t>(wrap(t.hour, delta, 0, 23));
        if (field == 1) t.minute = static_cast<uint16_t>(wrap(t.minute, delta, 0, 59));
        if (field == 2) t.second = static_cast<uint16_t>(wrap(t.second, delta, 0, 59));
        return;
    }
    const char f = picker_order().fields[static_cast<size_t>(field)];
    if (f == 'm') t.month = static_cast<uint16_t>(wrap(t.month, delta, 1, 12));
    if (f == 'd') t.day = static_cast<uint16_t>(wrap(t.day, delta, 1, days_in_month(t.year, t.month)));
    if (f == 'y') t.year = static_cast<uint16_t>(wrap(t.year, delta, kFirstYear, kLastYear));
    finish(t);
}

// A picker field's range and how many digits it shows.
struct FieldRange {
    int32_t low;
    int32_t high;
    int32_t width;
};

// A typed day may be up to 31 whatever the month shown: the month and year may
// still come, and the day is held to its month only once they are known.
FieldRange field_range(bool time, int32_t field) {
    if (time) return field == 0 ? FieldRange{0, 23, 2} : FieldRange{0, 59, 2};
    const char f = picker_order().fields[static_cast<size_t>(field)];
    if (f == 'm') return {1, 12, 2};
    if (f == 'd') return {1, 31, 2};
    return {kFirstYear, kLastYear, 4};
}

void set_field(Widget& w, bool time, int32_t v) {
    SystemTime& t = w.value;
    const auto value = static_cast<uint16_t>(v);
    if (time) {
        (w.field == 0 ? t.hour : w.field == 1 ? t.minute : t.second) = value;
        return;
    }
    const char f = picker_order().fields[static_cast<size_t>(w.field)];
    if (f == 'd') w.typed_day = v;
    (f == 'm' ? t.month : f == 'd' ? t.day : t.year) = value;
    if (w.typed_day) t.day = static_cast<uint16_t>(w.typed_day);
    finish(t);
}

// A digit typed into the selected field, as the handheld's picker takes it: the
// first replaces the value, the next ones append. A number above the range is held
// at its top; one still below it (the start of a year) leaves the value until more
// digits come, or is raised to the bottom once no digit may follow. The field is
// done when it has all its digits or no further digit could stay in range, and the
// selection moves on to the next field. A day past the month shown (31 in April,
// 29 in February of a common year) is held to the month's last day, and comes back
// when a month or year typed after it has the day.
void type_digit(Widget& w, bool time, int32_t digit) {
    w.typed = w.typed_digits == 0 ? digit : w.typed * 10 + digit;
    ++w.typed_digits;
    const FieldRange range = field_range(time, w.field);
    const bool done = w.typed_digits >= range.width || w.typed * 10 > range.high;
    if (w.typed > range.high)
        set_field(w, time, range.high);
    else if (w.typed >= range.low)
        set_field(w, time, w.typed);
    else if (done)
        set_field(w, time, range.low);
    if (done) {
        w.typed_digits = 0;
        w.field = std::min(2, w.field + 1);
    }
}

void calendar_tap(Hwnd h, Widget& w, Point p) {
    CalendarLayout l = calendar_layout(h);
    Rect client;
    get_client_rect(h, &client);
    if (p.y < l.title_h) {
        if (p.x < l.arrow_w) step_month(w.value, -1);
        if (p.x >= client.right - l.arrow_w) step_month(w.value, 1);
        return;
    }
    int32_t row = (p.y - l.title_h) / l.cell_h - 1;
    int32_t column = p.x / l.cell_w;
    if (row < 0 || column > 6) return;
    int32_t day = row * 7 + column - day_of_week(w.value.year, w.value.month, 1) + 1;
    if (day < 1 || day > days_in_month(w.value.year, w.value.month)) return;
    w.value.day = static_cast<uint16_t>(day);
    finish(w.value);
}

LResult date_proc(Kind kind, Hwnd h, uint32_t message, WParam wp, LParam lp) {
    switch (message) {
        case WM_CREATE:
            widget(h);
            return 0;
        case WM_DESTROY: {
            std::lock_guard lock(widgets_mutex);
            widgets().erase(h.id);
            return 0;
        }
        case MCM_GETCURSEL: {  // = DTM_GETSYSTEMTIME
            auto* out = reinterpret_cast<SystemTime*>(lp);
            if (!out) return kind == Kind::Calendar ? 0 : GDT_ERROR;
            *out = widget(h).value;
            return kind == Kind::Calendar ? 1 : GDT_VALID;
        }
        case MCM_SETCURSEL: {  // = DTM_SETSYSTEMTIME
            const auto* in = reinterpret_cast<const SystemTime*>(lp);
            if (!in || !acceptable(*in)) return 0;
            Widget& w = widget(h);
            w.value = *in;
            w.typed_digits = 0;
            w.typed_day = 0;
            finish(w.value);
            invalidate_rect(h, nullptr, true);
            return 1;
        }
        case MCM_GETMINREQRECT: {
            auto* out = reinterpret_cast<Rect*>(lp);
            if (kind != Kind::Calendar || !out) return 0;
            *out = calendar_layout(h).total();
            return 1;
        }
        case MCM_SETCOLOR:
        case DTM_SETMCCOLOR: {
            // A picker has no drop-down: the colours meant for it paint its own field.
            const bool ours = message == (kind == Kind::Calendar ? MCM_SETCOLOR : DTM_SETMCCOLOR);
            if (!ours || wp > MCSC_MONTHBK) return static_cast<LResult>(invalid_colour);
            Widget& w = widget(h);
            Colour old = w.colours[wp];
            w.colours[wp] = static_cast<Colour>(lp);
            invalidate_rect(h, nullptr, true);
            return static_cast<LResult>(old);
        }
        case DTM_GETMONTHCAL:
            return 0;
        case WM_LBUTTONDOWN: {
            set_focus(h);
            Widget& w = widget(h);
            Point p = point_from_lparam(lp);
            if (kind == Kind::Calendar) {
                calendar_tap(h, w, p);
            } else {
                // The field under the tap, or the one before the separator tapped.
                PickerSpans spans = picker_spans(h, w.value, is_time_picker(h));
                for (size_t i = 0; i < 3; ++i)
                    if (p.x >= spans.start[i]) w.field = static_cast<int32_t>(i);
                w.typed_digits = 0;
            }
            invalidate_rect(h, nullptr, true);
            return 0;
        }
        case WM_KEYDOWN: {
            Widget& w = widget(h);
            int32_t delta = wp == VK_UP ? 1 : wp == VK_DOWN ? -1 : 0;
            if (kind == Kind::Picker) {
                if (delta) {
                    step_field(w.value, is_time_picker(h), w.field, delta);
                    w.typed_day = 0;
                }
                if (wp == VK_LEFT) w.field = std::max(0, w.field - 1);
                if (wp == VK_RIGHT) w.field = std::min(2, w.field + 1);
                // A digit's own key comes before its character and keeps the row going.
                if (delta || wp == VK_LEFT || wp == VK_RIGHT) w.typed_digits = 0;
            } else if (wp == VK_LEFT || wp == VK_RIGHT) {
                step_month(w.value, wp == VK_LEFT ? -1 : 1);
            }
            invalidate_rect(h, nullptr, true);
            return 0;
        }
        case WM_CHAR: {
            if (kind != Kind::Picker || wp < u'0' || wp > u'9') return 0;
            type_digit(widget(h), is_time_picker(h), static_cast<int32_t>(wp - u'0'));
            invalidate_rect(h, nullptr, true);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            Widget& w = widget(h);
            w.typed_digits = 0;
            w.typed_day = 0;
            invalidate_rect(h, nullptr, true);
            return 0;
        }
        case WM_PAINT: {
            PaintStruct ps;
            Dc* dc = begin_paint(h, &ps);
            if (dc) {
                Widget w = widget(h);
                select_widget_font(dc);
                if (kind == Kind::Calendar)
                    paint_calendar(h, dc, w);
                else
                    paint_picker(h, dc, w);
                end_paint(h, &ps);
            }
            return 0;
        }
        default:
            return default_window_proc(h, message, wp, lp);
    }
}

}  // namespace

DateWidgetClass date_widget_class(std::u16string_view class_key) {
    if (class_key == u"sysmonthcal32")
        return {u"SysMonthCal32",
                [](Hwnd h, uint32_t m, WParam w, LParam l) { return date_proc(Kind::Calendar, h, m, w, l); }};
    if (class_key == u"sysdatetimepick32")
        return {u"SysDateTimePick32",
                [](Hwnd h, uint32_t m, WParam w, LParam l) { return date_proc(Kind::Picker, h, m, w, l); }};
    return {};
}

}  // namespace win

}  // namespace platform
