// Popup menus as real windows, for a screen with a display: one window per open level
// (the menu, then each sub-menu beside its item), drawn with the default font. The
// menu's nested loop takes the stylus and the keys itself and hands every other
// message of the thread on, so timers, paints and posted messages keep flowing.
//
// Stylus: a tap on an item chooses it, on a sub-menu item opens it; a press outside
// every level dismisses the menu. A release counts only after a press inside the loop,
// so the release of the tap-and-hold that opened a context menu chooses nothing.
// Keys: Up and Down move the highlight, Right or Enter open a sub-menu, Left closes
// one, Enter chooses, Escape closes a level (the menu itself at the first level).
// Interface thread.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/screen/palette.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace platform::screen {

namespace {

using namespace palette;

constexpr char16_t kClass[] = u"TolvaneMenu";

struct Level {
    Hmenu menu = 0;
    std::vector<MenuItemInfo> items;
    std::vector<Rect> rects;  // client coordinates, one per item
    Hwnd window;
    Rect screen;  // where the window lies
    int32_t highlight = -1;
};

struct Tracking {
    std::vector<Level> levels;
    FontPtr font;
    int32_t scale = 1;
    int32_t answer = 0;
    bool done = false;
    bool pressed = false;  // a press inside this loop: its release may choose
};

// The running menu loops by window, for painting; nested menus each have their own.
std::map<uint32_t, std::pair<Tracking*, size_t>>& windows() {
    static auto* w = new std::map<uint32_t, std::pair<Tracking*, size_t>>;
    return *w;
}
std::vector<Tracking*>& running() {
    static auto* r = new std::vector<Tracking*>;
    return *r;
}

bool is_separator(const MenuItemInfo& item) {
    return item.flags & MF_SEPARATOR;
}
bool is_grayed(const MenuItemInfo& item) {
    return item.flags & MF_GRAYED;
}
bool is_sub_menu(const MenuItemInfo& item) {
    return item.flags & MF_POPUP;
}

std::u16string_view label_part(const MenuItemInfo& item) {
    std::u16string_view label = item.label;
    return label.substr(0, label.find(u'\t'));
}
std::u16string_view shortcut_part(const MenuItemInfo& item) {
    std::u16string_view label = item.label;
    size_t tab = label.find(u'\t');
    return tab == std::u16string_view::npos ? std::u16string_view{} : label.substr(tab + 1);
}

int32_t text_width(Dc* dc, std::u16string_view text) {
    Point size;
    get_text_extent_point32(dc, text, &size);
    return size.x;
}

// Metrics at scale s: a row a finger can tap, a check column, a gap before the
// shortcut and an arrow column for sub-menus.
struct Metrics {
    int32_t s, row, separator, check, gap, arrow, pad;
    explicit Metrics(int32_t scale)
        : s(scale), row(22 * scale), separator(7 * scale), check(18 * scale), gap(16 * scale), arrow(12 * scale),
          pad(8 * scale) {}
};

// Lays the level's items out and returns the menu's size.
Point lay_out(Tracking& t, Level& level) {
    const Metrics m(t.scale);
    DcPtr measure = create_compatible_dc(nullptr);
    select_font(measure.get(), t.font.get());
    TextMetrics tm;
    get_text_metrics(measure.get(), &tm);
    const int32_t row = std::max(m.row, tm.height + 6 * m.s);
    int32_t label_width = 0, shortcut_width = 0;
    bool any_sub = false;
    for (const MenuItemInfo& item : level.items) {
        if (is_separator(item)) continue;
        label_width = std::max(label_width, text_width(measure.get(), label_part(item)));
        shortcut_width = std::max(shortcut_width, text_width(measure.get(), shortcut_part(item)));
        any_sub = any_sub || is_sub_menu(item);
    }
    int32_t width = m.s + m.check + label_width + (shortcut_width ? m.gap + shortcut_width : 0) +
                    (any_sub ? m.arrow : 0) + m.pad + m.s;
    width = std::max(width, 64 * m.s);
    int32_t y = m.s;
    level.rects.clear();
    for (const MenuItemInfo& item : level.items) {
        int32_t h = is_separator(item) ? m.separator : row;
        level.rects.push_back(Rect{m.s, y, width - m.s, y + h});
        y += h;
    }
    return Point{width, y + m.s};
}

// Keeps a rectangle of the size on the screen: moved in, or at the top-left corner
// when larger than the screen.
Rect keep_on_screen(int32_t left, int32_t top, Point size) {
    ScreenConfig screen = get_screen_config();
    left = std::max(0, std::min(left, screen.width - size.x));
    top = std::max(0, std::min(top, screen.height - size.y));
    return Rect{left, top, left + size.x, top + size.y};
}

void draw_arrow(Dc* dc, const Rect& r, int32_t s, Colour colour) {
    // A small triangle pointing right, one column at a time.
    const int32_t half = 3 * s;
    const int32_t x = r.right - 8 * s;
    const int32_t cy = (r.top + r.bottom) / 2;
    for (int32_t k = 0; k <= half; ++k)
        fill_rect(dc, Rect{x + k, cy - (half - k), x + k + 1, cy + (half - k) + 1}, Brush{colour});
}

void draw_check(Dc* dc, const Rect& r, int32_t s, Colour colour) {
    // A tick in the check column, two pixels thick per scale step.
    const int32_t x = r.left + 4 * s;
    const int32_t cy = (r.top + r.bottom) / 2;
    Pen previous = select_pen(dc, Pen{PenStyle::Solid, 1, colour});
    for (int32_t t = 0; t < 2 * s; ++t) {
        Point a{x, cy + t}, b{x + 3 * s, cy + 3 * s + t}, c{x + 9 * s, cy - 3 * s + t};
        Point short_leg[] = {a, b};
        Point long_leg[] = {b, Point{c.x + 1, c.y - 1}};
        polyline(dc, short_leg);
        polyline(dc, long_leg);
    }
    select_pen(dc, previous);
}

void paint(Hwnd h, Tracking& t, Level& level) {
    PaintStruct ps;
    Dc* dc = begin_paint(h, &ps);
    if (!dc) return;
    const Metrics m(t.scale);
    Rect client;
    get_client_rect(h, &client);
    fill_rect(dc, client, Brush{kBorder});
    fill_rect(dc, Rect{m.s, m.s, client.right - m.s, client.bottom - m.s}, Brush{kFace});
    Font* previous = select_font(dc, t.font.get());
    set_bk_mode(dc, BkMode::Transparent);
    for (size_t i = 0; i < level.items.size(); ++i) {
        const MenuItemInfo& item = level.items[i];
        const Rect& r = level.rects[i];
        if (is_separator(item)) {
            int32_t y = (r.top + r.bottom) / 2;
            fill_rect(dc, Rect{r.left + 4 * m.s, y, r.right - 4 * m.s, y + m.s}, Brush{kBorder});
            continue;
        }
        bool lit = static_cast<int32_t>(i) == level.highlight;
        if (lit) fill_rect(dc, r, Brush{is_grayed(item) ? kBorder : kAccent});
        Colour ink = is_grayed(item) ? kGrayed : lit ? kOnAccent : kText;
        set_text_color(dc, ink);
        if (item.flags & MF_CHECKED) draw_check(dc, r, m.s, ink);
        Rect text{r.left + m.check, r.top, r.right - m.pad - (is_sub_menu(item) ? m.arrow : 0), r.bottom};
        draw_text(dc, label_part(item), &text, dt::left | dt::vcenter | dt::singleline);
        draw_text(dc, shortcut_part(item), &text, dt::right | dt::vcenter | dt::singleline);
        if (is_sub_menu(item)) draw_arrow(dc, r, m.s, ink);
    }
    select_font(dc, previous);
    end_paint(h, &ps);
}

LResult menu_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    auto it = windows().find(h.id);
    if (it == windows().end()) return default_window_proc(h, message, w, l);
    Tracking& t = *it->second.first;
    switch (message) {
        case WM_PAINT:
            paint(h, t, t.levels[it->second.second]);
            return 0;
        case WM_CAPTURECHANGED:
            // Someone else took the stylus: the menu gives way.
            if (hwnd_from_lparam(l) != h) t.done = true;
            return 0;
        case WM_CLOSE:
            // The display is closing: out of the way at once, so the other windows are
            // asked next.
            t.done = true;
            for (const Level& level : t.levels)
                show_window(level.window, SW_HIDE);
            return 0;
    }
    return default_window_proc(h, message, w, l);
}

void close_levels_above(Tracking& t, size_t keep) {
    while (t.levels.size() > keep) {
        Hwnd window = t.levels.back().window;
        windows().erase(window.id);
        t.levels.pop_back();
        destroy_window(window);
    }
}

void set_highlight(Tracking& t, size_t level, int32_t index) {
    Level& lv = t.levels[level];
    if (lv.highlight == index) return;
    lv.highlight = index;
    invalidate_rect(lv.window, nullptr, false);
}

// Opens a level for the menu with its top-left near (x, y), or beside `beside`
// (a sub-menu: right of it, else left of it when it does not fit).
bool open_level(Tracking& t, Hmenu menu, uint32_t flags, int32_t x, int32_t y, const Rect* beside, Hwnd owner) {
    Level level;
    level.menu = menu;
    level.items = get_menu_items(menu);
    if (level.items.empty()) return false;
    Point size = lay_out(t, level);
    Rect place;
    if (beside) {
        // Right of the menu when it fits there, else left of it when it fits there,
        // else against the screen's right edge: it then covers the right end of the
        // menu (arrows and shortcuts) and leaves the labels readable.
        ScreenConfig screen = get_screen_config();
        int32_t right = beside->right - t.scale, left = beside->left - size.x + t.scale;
        bool use_right = right + size.x <= screen.width || left < 0;
        place = keep_on_screen(use_right ? right : left, y, size);
    } else {
        int32_t left = (flags & TPM_RIGHTALIGN) ? x - size.x : (flags & TPM_CENTERALIGN) ? x - size.x / 2 : x;
        int32_t top = (flags & TPM_BOTTOMALIGN) ? y - size.y : (flags & TPM_VCENTERALIGN) ? y - size.y / 2 : y;
        place = keep_on_screen(left, top, size);
    }
    level.screen = place;
    level.window = create_window(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, u"", WS_POPUP, place.left, place.top,
                                 size.x, size.y, owner);
    if (!level.window) return false;
    t.levels.push_back(std::move(level));
    windows()[t.levels.back().window.id] = {&t, t.levels.size() - 1};
    show_window(t.levels.back().window, SW_SHOWNOACTIVATE);
    return true;
}

// Opens the sub-menu of item `index` of a level (closing deeper ones first).
void open_sub_menu(Tracking& t, size_t level, int32_t index, Hwnd owner) {
    close_levels_above(t, level + 1);
    const Level& lv = t.levels[level];
    const MenuItemInfo& item = lv.items[static_cast<size_t>(index)];
    const Rect& r = lv.rects[static_cast<size_t>(index)];
    Rect beside = lv.screen;
    open_level(t, static_cast<Hmenu>(item.id), 0, 0, lv.screen.top + r.top - t.scale, &beside, owner);
}

// The level and item under a screen point, the top-most level first; false outside
// every level (the item is -1 on the level's border).
bool hit(const Tracking& t, Point p, size_t* level, int32_t* index) {
    for (size_t k = t.levels.size(); k-- > 0;) {
        const Level& lv = t.levels[k];
        if (!lv.screen.contains(p.x, p.y)) continue;
        *level = k;
        *index = -1;
        Point local{p.x - lv.screen.left, p.y - lv.screen.top};
        for (size_t i = 0; i < lv.rects.size(); ++i)
            if (lv.rects[i].contains(local.x, local.y)) *index = static_cast<int32_t>(i);
        return true;
    }
    return false;
}

bool can_choose(const MenuItemInfo& item) {
    return !is_separator(item) && !is_grayed(item) && !is_sub_menu(item);
}

// Follows the stylus over the levels: the item under it lights up, an open-able
// sub-menu item opens its sub-menu.
void track_point(Tracking& t, Point p, Hwnd owner) {
    size_t level;
    int32_t index;
    if (!hit(t, p, &level, &index)) {
        set_highlight(t, t.levels.size() - 1, -1);
        return;
    }
    if (index >= 0 && is_separator(t.levels[level].items[static_cast<size_t>(index)])) index = -1;
    set_highlight(t, level, index);
    if (index < 0) {
        close_levels_above(t, level + 1);
        return;
    }
    const MenuItemInfo& item = t.levels[level].items[static_cast<size_t>(index)];
    bool already_open = t.levels.size() > level + 1 && t.levels[level + 1].menu == static_cast<Hmenu>(item.id);
    if (is_sub_menu(item) && !is_grayed(item)) {
        if (!already_open) open_sub_menu(t, level, index, owner);
    } else {
        close_levels_above(t, level + 1);
    }
}

void on_stylus(Tracking& t, const Msg& msg, Hwnd owner) {
    switch (msg.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            size_t level;
            int32_t index;
            if (!hit(t, msg.pt, &level, &index)) {
                t.done = true;  // a tap outside: dismissed
                return;
            }
            t.pressed = true;
            track_point(t, msg.pt, owner);
            return;
        }
        case WM_MOUSEMOVE:
            if (t.pressed) track_point(t, msg.pt, owner);
            return;
        case WM_LBUTTONUP: {
            if (!t.pressed) return;
            t.pressed = false;
            size_t level;
            int32_t index;
            if (!hit(t, msg.pt, &level, &index) || index < 0) return;
            const MenuItemInfo& item = t.levels[level].items[static_cast<size_t>(index)];
            if (can_choose(item)) {
                t.answer = static_cast<int32_t>(item.id);
                t.done = true;
            }
            return;
        }
    }
}

// The next item of the level a key can light up (not a separator), from `from` in
// direction `step`, wrapping; -1 when there is none.
int32_t next_item(const Level& lv, int32_t from, int32_t step) {
    const int32_t n = static_cast<int32_t>(lv.items.size());
    int32_t i = from;
    for (int32_t tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (!is_separator(lv.items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

void on_key(Tracking& t, uint32_t vk, Hwnd owner) {
    const size_t last = t.levels.size() - 1;
    Level& lv = t.levels[last];
    const MenuItemInfo* lit =
        lv.highlight >= 0 ? &lv.items[static_cast<size_t>(lv.highlight)] : nullptr;
    auto open_lit = [&] {
        open_sub_menu(t, last, lv.highlight, owner);
        if (t.levels.size() > last + 1) set_highlight(t, last + 1, next_item(t.levels[last + 1], -1, 1));
    };
    switch (vk) {
        case VK_DOWN:
        case VK_UP:
            set_highlight(t, last, next_item(lv, lv.highlight, vk == VK_DOWN ? 1 : -1));
            return;
        case VK_RIGHT:
            if (lit && is_sub_menu(*lit) && !is_grayed(*lit)) open_lit();
            return;
        case VK_LEFT:
            if (last > 0) close_levels_above(t, last);
            return;
        case VK_RETURN:
            if (!lit || is_grayed(*lit)) return;
            if (is_sub_menu(*lit)) {
                open_lit();
            } else {
                t.answer = static_cast<int32_t>(lit->id);
                t.done = true;
            }
            return;
        case VK_ESCAPE:
            if (last > 0)
                close_levels_above(t, last);
            else
                t.done = true;
            return;
    }
}

bool is_input(uint32_t message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

int32_t run_popup_menu_window(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner) {
    register_class(WndClass{0, menu_proc, kClass});
    Tracking t;
    t.scale = get_screen_config().dpi >= 192 ? 2 : 1;
    LogFont lf;
    lf.height = 15 * t.scale;
    lf.face_name = u"DejaVu Sans";
    t.font = create_font_indirect(lf);
    running().push_back(&t);
    if (open_level(t, menu, flags, x, y, nullptr, owner)) {
        Hwnd first = t.levels.front().window;
        set_capture(first);
        while (!t.done) {
            if (owner && !is_window(owner)) break;
            Msg msg;
            if (get_message(&msg) == 0) {
                // The program is ending: the menu gives way, and the quit goes on to
                // the loop below it.
                post_quit_message(static_cast<int32_t>(msg.wparam));
                break;
            }
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
                on_stylus(t, msg, owner);
            else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
                on_key(t, static_cast<uint32_t>(msg.wparam), owner);
            else if (!is_input(msg.message))
                dispatch_message(msg);
            if (!t.done && get_capture() != first) t.done = true;
        }
        if (get_capture() == first) release_capture();
    }
    close_levels_above(t, 0);
    std::erase(running(), &t);
    return t.answer;
}

}  // namespace platform::screen

namespace platform {

bool get_popup_menu_item(size_t level, size_t index, Rect* rect) {
    if (screen::running().empty() || !rect) return false;
    const screen::Tracking& t = *screen::running().back();
    if (level >= t.levels.size() || index >= t.levels[level].rects.size()) return false;
    const screen::Level& lv = t.levels[level];
    const Rect& r = lv.rects[index];
    *rect = Rect{lv.screen.left + r.left, lv.screen.top + r.top, lv.screen.left + r.right, lv.screen.top + r.bottom};
    return true;
}

}  // namespace platform
