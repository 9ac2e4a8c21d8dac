// Popup menus as real windows, for a screen with a display: one window per open level
// (the menu, then each sub-menu beside its item), drawn with the default font. The
// menu's nested loop takes the stylus and the keys itself and hands every other
// message of the thread on, so timers, paints and posted messages keep flowing.
//
// Stylus: a tap on an item chooses it, on a sub-menu item opens it; a press outside
// every level dismisses the menu. A release counts only after a press inside the loop,
// so the release of the tap-and-hold that opened a context menu chooses nothing.
// Keys: Up and Down move the highlight, Home and End light the first and the last
// item, Right or Enter open a sub-menu, Left closes one, Enter chooses, Escape closes
// a level (the menu itself at the first level).
//
// Every level stays inside the work area (below the taskbar strip while it shows).
// A level taller than that fills its height and scrolls: arrows at its top and
// bottom move it one item per tap, and on while the pen stays on them; the item the
// keys light up is always scrolled into view.
// Interface thread.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/screen/palette.h"
#include "platform/screen/script.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace platform::screen {

namespace {

using namespace palette;

constexpr char16_t kClass[] = u"TolvaneMenu";

constexpr uintptr_t kScrollTimer = 1;
constexpr uint32_t kScrollFirstDelayMs = 300, kScrollRepeatMs = 80;
// What `hit` says for the scroll arrows of a level.
constexpr int32_t kUpArrow = -2, kDownArrow = -3;

struct Level {
    Hmenu menu = 0;
    std::vector<MenuItemInfo> items;
    std::vector<int32_t> heights;  // each item's row
    std::vector<Rect> rects;       // client coordinates, one per item; empty while scrolled out of view
    Hwnd window;
    Rect screen;  // where the window lies
    int32_t highlight = -1;
    bool scrolls = false;  // taller than the work area: shown from `first`, with arrows
    size_t first = 0;
};

struct Tracking {
    std::vector<Level> levels;
    FontPtr font;
    int32_t scale = 1;
    int32_t answer = 0;
    bool done = false;
    bool pressed = false;  // a press inside this loop: its release may choose
    Point pen;             // where the stylus was last
    Hwnd owner;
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
    int32_t s, row, separator, check, gap, arrow, pad, scroll;
    explicit Metrics(int32_t scale)
        : s(scale), row(22 * scale), separator(7 * scale), check(18 * scale), gap(16 * scale), arrow(12 * scale),
          pad(8 * scale), scroll(16 * scale) {}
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
    int32_t height = 2 * m.s;
    level.heights.clear();
    for (const MenuItemInfo& item : level.items) {
        level.heights.push_back(is_separator(item) ? m.separator : row);
        height += level.heights.back();
    }
    return Point{width, height};
}

// The items' rows within the level's window, from the first shown item down as far
// as they fit whole; the others get no rectangle.
Rect items_area(const Metrics& m, const Level& level) {
    const int32_t arrows = level.scrolls ? m.scroll : 0;
    return Rect{m.s, m.s + arrows, level.screen.width() - m.s, level.screen.height() - m.s - arrows};
}
Rect scroll_arrow(const Metrics& m, const Level& level, bool up) {
    const int32_t w = level.screen.width(), h = level.screen.height();
    return up ? Rect{m.s, m.s, w - m.s, m.s + m.scroll} : Rect{m.s, h - m.s - m.scroll, w - m.s, h - m.s};
}
void place_items(const Metrics& m, Level& level) {
    const Rect area = items_area(m, level);
    level.rects.assign(level.items.size(), Rect{});
    int32_t y = area.top;
    for (size_t i = level.first; i < level.items.size() && y + level.heights[i] <= area.bottom; ++i) {
        level.rects[i] = Rect{area.left, y, area.right, y + level.heights[i]};
        y += level.heights[i];
    }
}
bool is_shown(const Level& level, size_t index) {
    return !level.rects[index].is_empty();
}
// The first item shown when the level is scrolled to its end.
size_t last_first(const Metrics& m, const Level& level) {
    const int32_t room = items_area(m, level).height();
    size_t first = level.items.size();
    for (int32_t used = 0; first > 0 && used + level.heights[first - 1] <= room; --first)
        used += level.heights[first - 1];
    return first;
}

// The part of the screen a menu may cover: below the taskbar strip while it shows.
Rect work_area() {
    ScreenConfig screen = get_screen_config();
    return Rect{0, is_taskbar_shown() ? taskbar_height(screen.width) : 0, screen.width, screen.height};
}

// Keeps a rectangle of the size in the work area: moved in, or at its top-left
// corner when larger.
Rect keep_on_screen(int32_t left, int32_t top, Point size) {
    const Rect area = work_area();
    left = std::max(area.left, std::min(left, area.right - size.x));
    top = std::max(area.top, std::min(top, area.bottom - size.y));
    return Rect{left, top, left + size.x, top + size.y};
}

// The level's items laid out and its size: no taller than the work area, scrolling
// when its items need more.
Point fitted_size(Tracking& t, Level& level) {
    Point size = lay_out(t, level);
    const int32_t room = work_area().height();
    level.scrolls = size.y > room;
    if (level.scrolls) size.y = room;
    return size;
}

// The screen turned: each open level is fitted into the new work area where it was,
// scrolled if it no longer fits whole.
void refit_levels(Tracking& t) {
    const Metrics m(t.scale);
    for (Level& level : t.levels) {
        const Point size = fitted_size(t, level);
        level.screen = keep_on_screen(level.screen.left, level.screen.top, size);
        level.first = level.scrolls ? std::min(level.first, last_first(m, level)) : 0;
        place_items(m, level);
        move_window(level.window, level.screen.left, level.screen.top, size.x, size.y, true);
    }
}

void draw_arrow(Dc* dc, const Rect& r, int32_t s, Colour colour) {
    // A small triangle pointing right, one column at a time.
    const int32_t half = 3 * s;
    const int32_t x = r.right - 8 * s;
    const int32_t cy = (r.top + r.bottom) / 2;
    for (int32_t k = 0; k <= half; ++k)
        fill_rect(dc, Rect{x + k, cy - (half - k), x + k + 1, cy + (half - k) + 1}, Brush{colour});
}

void draw_scroll_arrow(Dc* dc, const Rect& r, int32_t s, bool up, Colour colour) {
    // A small triangle pointing up or down, centred in its strip, one row at a time.
    const int32_t half = 4 * s;
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t top = (r.top + r.bottom) / 2 - half / 2;
    for (int32_t k = 0; k <= half; ++k) {
        const int32_t w = up ? k : half - k;
        fill_rect(dc, Rect{cx - w, top + k, cx + w + 1, top + k + 1}, Brush{colour});
    }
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
        if (r.is_empty()) continue;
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
    if (level.scrolls) {
        draw_scroll_arrow(dc, scroll_arrow(m, level, true), m.s, true, level.first > 0 ? kText : kGrayed);
        draw_scroll_arrow(dc, scroll_arrow(m, level, false), m.s, false,
                          level.first < last_first(m, level) ? kText : kGrayed);
    }
    select_font(dc, previous);
    end_paint(h, &ps);
}

void on_scroll_timer(Tracking& t, size_t level);

LResult menu_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    auto it = windows().find(h.id);
    if (it == windows().end()) return default_window_proc(h, message, w, l);
    Tracking& t = *it->second.first;
    switch (message) {
        case WM_PAINT:
            paint(h, t, t.levels[it->second.second]);
            return 0;
        case WM_TIMER:
            if (w == kScrollTimer) on_scroll_timer(t, it->second.second);
            return 0;
        case WM_SETTINGCHANGE:
            if (it->second.second == 0) refit_levels(t);  // once for all levels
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

// Shows the level from item `first` (kept between the top and the end); deeper
// levels, placed beside items that moved, close.
void scroll_to(Tracking& t, size_t level, size_t first) {
    const Metrics m(t.scale);
    Level& lv = t.levels[level];
    first = std::min(first, last_first(m, lv));
    if (!lv.scrolls || first == lv.first) return;
    lv.first = first;
    place_items(m, lv);
    close_levels_above(t, level + 1);
    invalidate_rect(lv.window, nullptr, false);
}

// Lights an item up (-1: none), scrolling it into view.
void set_highlight(Tracking& t, size_t level, int32_t index) {
    Level& lv = t.levels[level];
    if (index >= 0) {
        const size_t i = static_cast<size_t>(index);
        if (i < lv.first) scroll_to(t, level, i);
        for (size_t before = lv.first; !is_shown(lv, i); before = lv.first) {
            scroll_to(t, level, lv.first + 1);
            if (lv.first == before) break;
        }
    }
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
    const Point size = fitted_size(t, level);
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
    place_items(Metrics(t.scale), level);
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
// every level (the item is -1 on the level's border, kUpArrow or kDownArrow on its
// scroll arrows).
bool hit(const Tracking& t, Point p, size_t* level, int32_t* index) {
    const Metrics m(t.scale);
    for (size_t k = t.levels.size(); k-- > 0;) {
        const Level& lv = t.levels[k];
        if (!lv.screen.contains(p.x, p.y)) continue;
        *level = k;
        *index = -1;
        Point local{p.x - lv.screen.left, p.y - lv.screen.top};
        if (lv.scrolls && scroll_arrow(m, lv, true).contains(local.x, local.y)) *index = kUpArrow;
        if (lv.scrolls && scroll_arrow(m, lv, false).contains(local.x, local.y)) *index = kDownArrow;
        for (size_t i = 0; i < lv.rects.size(); ++i)
            if (lv.rects[i].contains(local.x, local.y)) *index = static_cast<int32_t>(i);
        return true;
    }
    return false;
}

// One step of a scroll arrow under the stylus; false when it is on none.
bool scroll_by_arrow(Tracking& t, Point p) {
    size_t level;
    int32_t index;
    if (!hit(t, p, &level, &index) || (index != kUpArrow && index != kDownArrow)) return false;
    const size_t first = t.levels[level].first;
    if (index == kUpArrow && first > 0) scroll_to(t, level, first - 1);
    if (index == kDownArrow) scroll_to(t, level, first + 1);
    return true;
}

// While the pen stays down on an arrow, the level goes on scrolling.
void on_scroll_timer(Tracking& t, size_t level) {
    const Hwnd window = t.levels[level].window;
    if (t.pressed && scroll_by_arrow(t, t.pen))
        set_timer(window, kScrollTimer, kScrollRepeatMs);
    else
        kill_timer(window, kScrollTimer);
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
    if (index < 0 || is_separator(t.levels[level].items[static_cast<size_t>(index)])) index = -1;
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
    t.pen = msg.pt;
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
            if (index == kUpArrow || index == kDownArrow) {
                scroll_by_arrow(t, msg.pt);
                set_timer(t.levels[level].window, kScrollTimer, kScrollFirstDelayMs);
            }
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
        case VK_HOME:
        case VK_END:
            set_highlight(t, last, next_item(lv, -1, vk == VK_HOME ? 1 : -1));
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

// The path of item indexes (sub-menus, then the item) to the first item of `menu` or
// of its sub-menus, depth first, whose label (up to its tab) is `label`.
bool find_label(Hmenu menu, std::u16string_view label, std::vector<size_t>* path, int32_t depth = 0) {
    if (depth > 8) return false;  // a menu nested inside itself
    const std::vector<MenuItemInfo> items = get_menu_items(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        path->push_back(i);
        if (!is_separator(items[i]) && label_part(items[i]) == label) return true;
        if (is_sub_menu(items[i]) && find_label(static_cast<Hmenu>(items[i].id), label, path, depth + 1))
            return true;
        path->pop_back();
    }
    return false;
}

}  // namespace

MenuPick choose_popup_menu_item(std::u16string_view label) {
    if (running().empty()) return MenuPick::NoMenu;
    Tracking& t = *running().back();
    if (t.levels.empty() || t.done) return MenuPick::NoMenu;
    std::vector<size_t> path;
    if (!find_label(t.levels.front().menu, label, &path)) return MenuPick::NotFound;
    Hmenu menu = t.levels.front().menu;
    std::vector<MenuItemInfo> chain;
    for (size_t index : path) {
        chain.push_back(get_menu_items(menu)[index]);
        if (is_grayed(chain.back())) return MenuPick::Disabled;
        menu = static_cast<Hmenu>(chain.back().id);
    }
    // As the user's taps would: each sub-menu on the way lit and opened.
    for (size_t k = 0; k < path.size(); ++k) {
        const int32_t index = static_cast<int32_t>(path[k]);
        set_highlight(t, k, index);
        if (!is_sub_menu(chain[k])) break;
        if (t.levels.size() <= k + 1 || t.levels[k + 1].menu != static_cast<Hmenu>(chain[k].id))
            open_sub_menu(t, k, index, t.owner);
        if (t.levels.size() <= k + 1) return MenuPick::Disabled;  // an empty sub-menu
    }
    if (is_sub_menu(chain.back())) return MenuPick::Opened;
    t.answer = static_cast<int32_t>(chain.back().id);
    t.done = true;
    post_message(t.levels.front().window, WM_NULL);  // the menu's loop sees it is done
    return MenuPick::Chosen;
}

int32_t run_popup_menu_window(Hmenu menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner) {
    register_class(WndClass{0, menu_proc, kClass});
    Tracking t;
    t.scale = get_screen_config().dpi >= 192 ? 2 : 1;
    LogFont lf;
    lf.height = 15 * t.scale;
    lf.face_name = u"DejaVu Sans";
    t.font = create_font_indirect(lf);
    t.owner = owner;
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
    if (r.is_empty()) return false;  // scrolled out of view
    *rect = Rect{lv.screen.left + r.left, lv.screen.top + r.top, lv.screen.left + r.right, lv.screen.top + r.bottom};
    return true;
}

}  // namespace platform
