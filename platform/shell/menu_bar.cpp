// The soft-key menu bar: a window across the bottom strip of the screen, owned by its
// form's window, holding toolbar buttons that the form inserts and deletes. Drawn
// with the default font; answered by taps, and by keys after F10 (shell.h).
#include <algorithm>
#include <atomic>
#include <map>
#include <string>

#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/screen/palette.h"
#include "platform/shell.h"
#include "platform/utf.h"
#include "platform/window.h"

namespace platform {

namespace {

using namespace palette;

constexpr char16_t kClass[] = u"TolvaneMenuBar";

struct Strip {
    BitmapPtr bitmap;
    mutable BitmapPtr grayed;  // the same images faded into the face, made when first needed
    int32_t first = 0;
    int32_t count = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};

struct Bar {
    Hwnd owner;
    std::vector<TbButton> buttons;
    std::vector<Strip> strips;
    int32_t image_count = 0;
    int32_t pressed = -1;  // the button the stylus went down on
    bool inside = false;   // ... and is over now
    int32_t open = -1;     // the drop-down whose menu shows
    int32_t lit = -1;      // the button the keys are on
    std::vector<std::string> operations;
};

// The bars by window handle; interface thread.
std::map<uint32_t, Bar>& bars() {
    static auto* b = new std::map<uint32_t, Bar>;
    return *b;
}
std::atomic<bool> creation_fails{false};

Bar* bar_of(Hwnd h) {
    auto it = bars().find(h.id);
    return it == bars().end() ? nullptr : &it->second;
}

int32_t scale() {
    return get_screen_config().dpi >= 192 ? 2 : 1;
}

// The strip's images faded two thirds of the way into the bar's face, as a
// toolbar shows the image of a disabled button; null when it cannot be made.
BitmapPtr make_grayed(Bitmap* strip) {
    BitmapDesc d;
    if (!get_object(strip, &d)) return nullptr;
    const int32_t height = std::abs(d.height);
    BitmapPtr grayed = create_compatible_bitmap(nullptr, d.width, height);
    DcPtr from = create_compatible_dc(nullptr), to = create_compatible_dc(nullptr);
    if (!grayed || !from || !to) return nullptr;
    Bitmap* old_from = select_bitmap(from.get(), strip);
    Bitmap* old_to = select_bitmap(to.get(), grayed.get());
    fill_rect(to.get(), Rect{0, 0, d.width, height}, Brush{kFace});
    auto fade = [](Colour c, int shift) {
        const int face = int((kFace >> shift) & 0xFF), image = int((c >> shift) & 0xFF);
        return Colour(face + (image - face) / 3) << shift;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < d.width; ++x) {
            const Colour c = get_pixel(from.get(), x, y);
            if (c == kFace) continue;
            fill_rect(to.get(), Rect{x, y, x + 1, y + 1}, Brush{fade(c, 16) | fade(c, 8) | fade(c, 0)});
        }
    select_bitmap(from.get(), old_from);
    select_bitmap(to.get(), old_to);
    return grayed;
}

Font* bar_font() {
    LogFont lf;
    lf.height = 15 * scale();
    lf.face_name = u"DejaVu Sans";
    return shared_font(lf);
}

// The strip across the bottom of the screen, as high as the taskbar.
Rect bar_rect() {
    ScreenConfig screen = get_screen_config();
    int32_t t = taskbar_height(screen.width);
    return Rect{0, screen.height - t, screen.width, screen.height};
}

bool is_separator(const TbButton& b) {
    return b.fs_style & TBSTYLE_SEP;
}
bool is_enabled(const TbButton& b) {
    return b.fs_state & TBSTATE_ENABLED;
}

const Strip* strip_of(const Bar& bar, int32_t image) {
    for (const Strip& s : bar.strips)
        if (image >= s.first && image < s.first + s.count) return &s;
    return nullptr;
}

// Where the buttons lie on the bar, and how far in from a button's edge its image and
// label start.
struct BarLayout {
    std::vector<Rect> rects;
    int32_t inset = 0;
};

// Each button's place in the bar's client area, from the left: image and label with a
// margin, at least a fingertip wide; separators a thin gap. A bar that cannot hold
// that takes narrower margins and gaps first, then narrows its widest buttons (which
// then show their image alone, or their label cut) until every button is on it.
BarLayout lay_out(const Bar& bar, const Rect& client) {
    const int32_t s = scale();
    DcPtr measure = create_compatible_dc(nullptr);
    select_font(measure.get(), bar_font());
    std::vector<int32_t> content;  // image and label; -1 for a separator
    for (const TbButton& b : bar.buttons) {
        if (is_separator(b)) {
            content.push_back(-1);
            continue;
        }
        const Strip* strip = strip_of(bar, b.i_bitmap);
        Point text{};
        if (!b.label.empty()) get_text_extent_point32(measure.get(), b.label, &text);
        content.push_back((strip ? strip->cx : 0) + text.x + (strip && text.x ? 4 * s : 0));
    }
    // From roomy to tight: the margin on each side, the least width, a separator's gap.
    struct Spacing {
        int32_t margin, least, gap;
    };
    constexpr Spacing kSpacings[] = {{8, 32, 6}, {6, 28, 4}, {4, 24, 4}, {2, 20, 2}};
    std::vector<int32_t> widths(content.size());
    int32_t total = 0;
    Spacing spacing{};
    for (const Spacing& sp : kSpacings) {
        spacing = sp;
        total = 0;
        for (size_t i = 0; i < content.size(); ++i) {
            widths[i] = content[i] < 0 ? sp.gap * s : std::max(content[i] + 2 * sp.margin * s, sp.least * s);
            total += widths[i];
        }
        if (total <= client.width()) break;
    }
    if (total > client.width()) {
        // The widest buttons give way: the greatest width that lets them all fit.
        const int32_t least = spacing.least * s;
        auto total_at = [&](int32_t cap) {
            int32_t sum = 0;
            for (size_t i = 0; i < content.size(); ++i)
                sum += content[i] < 0 ? widths[i] : std::max(std::min(widths[i], cap), least);
            return sum;
        };
        int32_t low = least, high = *std::max_element(widths.begin(), widths.end());
        while (low < high) {
            const int32_t mid = (low + high + 1) / 2;
            if (total_at(mid) <= client.width())
                low = mid;
            else
                high = mid - 1;
        }
        for (size_t i = 0; i < content.size(); ++i)
            if (content[i] >= 0) widths[i] = std::max(std::min(widths[i], low), least);
    }
    BarLayout layout;
    layout.inset = spacing.margin * s;
    int32_t x = client.left;
    for (int32_t w : widths) {
        layout.rects.push_back(Rect{x, client.top, x + w, client.bottom});
        x += w;
    }
    return layout;
}

Rect client_of(Hwnd h) {
    Rect r;
    get_client_rect(h, &r);
    return r;
}

int32_t button_at(Hwnd h, const Bar& bar, Point client) {
    const std::vector<Rect> rects = lay_out(bar, client_of(h)).rects;
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(client.x, client.y) && !is_separator(bar.buttons[i])) return static_cast<int32_t>(i);
    return -1;
}

void paint(Hwnd h, const Bar& bar) {
    PaintStruct ps;
    Dc* dc = begin_paint(h, &ps);
    if (!dc) return;
    const int32_t s = scale();
    Rect client = client_of(h);
    fill_rect(dc, client, Brush{kFace});
    fill_rect(dc, Rect{0, 0, client.right, s}, Brush{kBorder});
    const BarLayout layout = lay_out(bar, client);
    const std::vector<Rect>& rects = layout.rects;
    Font* previous = select_font(dc, bar_font());
    set_bk_mode(dc, BkMode::Transparent);
    DcPtr images = create_compatible_dc(dc);
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const TbButton& b = bar.buttons[i];
        const Rect& r = rects[i];
        if (is_separator(b)) {
            int32_t x = (r.left + r.right) / 2;
            fill_rect(dc, Rect{x, r.top + 6 * s, x + s, r.bottom - 5 * s}, Brush{kBorder});
            continue;
        }
        const int32_t index = static_cast<int32_t>(i);
        bool down = (bar.pressed == index && bar.inside) || bar.open == index;
        Rect face{r.left + s, r.top + 2 * s, r.right - s, r.bottom - s};
        if (down) {
            fill_rect(dc, face, Brush{kAccent});
        } else if (bar.lit == index) {
            // The keys' button: an accent outline.
            fill_rect(dc, face, Brush{kAccent});
            fill_rect(dc, Rect{face.left + s, face.top + s, face.right - s, face.bottom - s}, Brush{kFace});
        }
        Colour ink = !is_enabled(b) ? kGrayed : down ? kOnAccent : kText;
        int32_t x = r.left + layout.inset;
        const Strip* strip = strip_of(bar, b.i_bitmap);
        Point text_size{};
        if (!b.label.empty()) get_text_extent_point32(dc, b.label, &text_size);
        // A button narrowed below its label shows its image alone, centred.
        const bool label_shown =
            !b.label.empty() && (!strip || strip->cx + 4 * s + text_size.x <= r.width() - 2 * layout.inset);
        if (strip && !label_shown) x = r.left + (r.width() - strip->cx) / 2;
        if (strip) {
            if (!is_enabled(b) && !strip->grayed) strip->grayed = make_grayed(strip->bitmap.get());
            Bitmap* image = is_enabled(b) || !strip->grayed ? strip->bitmap.get() : strip->grayed.get();
            Bitmap* old = select_bitmap(images.get(), image);
            if (old) {
                bit_blt(dc, x, r.top + (r.height() - strip->cy + s) / 2, strip->cx, strip->cy, images.get(),
                        (b.i_bitmap - strip->first) * strip->cx, 0, RasterOp::SrcCopy);
                select_bitmap(images.get(), old);
            }
            x += strip->cx + 4 * s;
        }
        if (label_shown) {
            set_text_color(dc, ink);
            Rect text{x, r.top + s, r.right - layout.inset + 1, r.bottom};
            draw_text(dc, b.label, &text, dt::left | dt::vcenter | dt::singleline);
        }
    }
    select_font(dc, previous);
    end_paint(h, &ps);
}

void repaint(Hwnd h) {
    invalidate_rect(h, nullptr, false);
}

// Shows a drop-down button's menu above it, after telling the owner it opens.
void drop_down(Hwnd h, int32_t index) {
    Bar* bar = bar_of(h);
    const TbButton button = bar->buttons[static_cast<size_t>(index)];
    const Hwnd owner = bar->owner;
    const std::vector<Rect> rects = lay_out(*bar, client_of(h)).rects;
    Point at{rects[static_cast<size_t>(index)].left, 0};
    client_to_screen(h, &at);
    bar->open = index;
    repaint(h);
    const Hmenu menu = static_cast<Hmenu>(button.dw_data);
    send_message(owner, WM_INITMENUPOPUP, menu, make_lparam(button.id_command, 0));
    int32_t chosen = 0;
    // The owner may have rebuilt the bar meanwhile (the menu went with its button).
    if (is_window(h) && is_menu(menu))
        chosen = track_popup_menu(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, at.x, at.y, owner);
    if ((bar = bar_of(h)) != nullptr) {
        bar->open = -1;
        repaint(h);
    }
    if (chosen) post_message(owner, WM_COMMAND, static_cast<WParam>(chosen), to_lparam(h));
}

// What pressing a button does: its command, or its menu.
void press(Hwnd h, int32_t index) {
    Bar* bar = bar_of(h);
    if (!bar || index < 0 || index >= static_cast<int32_t>(bar->buttons.size())) return;
    const TbButton& b = bar->buttons[static_cast<size_t>(index)];
    if (is_separator(b) || !is_enabled(b) || !is_window_enabled(bar->owner)) return;
    if (b.fs_style & TBSTYLE_DROPDOWN)
        drop_down(h, index);
    else
        post_message(bar->owner, WM_COMMAND, static_cast<WParam>(b.id_command), to_lparam(h));
}

// The next button the keys can reach from `from` in direction `step` (wrapping); -1
// when none.
int32_t next_button(const Bar& bar, int32_t from, int32_t step) {
    const int32_t n = static_cast<int32_t>(bar.buttons.size());
    int32_t i = from;
    for (int32_t tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        const TbButton& b = bar.buttons[static_cast<size_t>(i)];
        if (!is_separator(b) && is_enabled(b)) return i;
    }
    return -1;
}

// The keys' own loop: the bar takes the keys until a button is pressed or it is left;
// a tap leaves it and goes where it was aimed.
void key_mode(Hwnd h) {
    Bar* bar = bar_of(h);
    if (!bar || !is_window_enabled(bar->owner) || bar->lit >= 0) return;
    bar->lit = next_button(*bar, -1, 1);
    if (bar->lit < 0) return;
    repaint(h);
    int32_t chosen = -1;
    while (true) {
        bar = bar_of(h);
        if (!bar || !is_window_visible(h) || !is_window_enabled(bar->owner)) break;
        Msg msg;
        if (get_message(&msg) == 0) {
            post_quit_message(static_cast<int32_t>(msg.wparam));  // for the loop below this one
            break;
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            if ((bar = bar_of(h)) != nullptr) bar->lit = -1;
            repaint(h);
            dispatch_message(msg);
            return;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            if (!(bar = bar_of(h))) break;
            uint32_t vk = static_cast<uint32_t>(msg.wparam);
            if (vk == VK_LEFT || vk == VK_RIGHT) {
                int32_t next = next_button(*bar, bar->lit, vk == VK_RIGHT ? 1 : -1);
                if (next >= 0) bar->lit = next;
                repaint(h);
                continue;
            }
            if (vk == VK_RETURN || vk == VK_SPACE || vk == VK_DOWN || vk == VK_UP) chosen = bar->lit;
            break;  // any other key leaves the bar
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR ||
            msg.message == WM_SYSCHAR)
            continue;  // the keys belong to the bar meanwhile
        dispatch_message(msg);
    }
    if ((bar = bar_of(h)) != nullptr) {
        bar->lit = -1;
        repaint(h);
    }
    if (chosen >= 0) press(h, chosen);
}

void note(Bar& bar, std::string operation) {
    bar.operations.push_back(std::move(operation));
}

LResult bar_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    Bar* bar = bar_of(h);
    if (!bar) return default_window_proc(h, message, w, l);
    switch (message) {
        case WM_PAINT:
            paint(h, *bar);
            return 0;
        case TB_BUTTONCOUNT:
            note(*bar, "count");
            return static_cast<LResult>(bar->buttons.size());
        case TB_DELETEBUTTON: {
            if (w >= bar->buttons.size()) return 0;
            note(*bar, "delete " + std::to_string(w));
            const TbButton b = bar->buttons[w];
            bar->buttons.erase(bar->buttons.begin() + static_cast<std::ptrdiff_t>(w));
            if (b.fs_style & TBSTYLE_DROPDOWN) destroy_menu(static_cast<Hmenu>(b.dw_data));
            repaint(h);
            return 1;
        }
        case TB_INSERTBUTTON: {
            const auto* b = reinterpret_cast<const TbButton*>(l);
            if (!b || w > bar->buttons.size()) return 0;
            note(*bar, "insert " + std::to_string(w) + " " + (is_separator(*b) ? "|" : to_utf8(b->label)));
            bar->buttons.insert(bar->buttons.begin() + static_cast<std::ptrdiff_t>(w), *b);
            repaint(h);
            return 1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (!is_window_enabled(bar->owner)) return 0;  // a modal form runs above it
            int32_t i = button_at(h, *bar, point_from_lparam(l));
            if (i < 0 || !is_enabled(bar->buttons[static_cast<size_t>(i)])) return 0;
            bar->pressed = i;
            bar->inside = true;
            set_capture(h);
            repaint(h);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (bar->pressed >= 0) {
                bool inside = button_at(h, *bar, point_from_lparam(l)) == bar->pressed;
                if (inside != bar->inside) repaint(h);
                bar->inside = inside;
            }
            return 0;
        case WM_LBUTTONUP: {
            int32_t i = bar->pressed;
            if (i < 0) return 0;
            bool inside = button_at(h, *bar, point_from_lparam(l)) == i;
            bar->pressed = -1;
            release_capture();
            repaint(h);
            if (inside) press(h, i);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (hwnd_from_lparam(l) != h && bar->pressed >= 0) {
                bar->pressed = -1;
                repaint(h);
            }
            return 0;
        case WM_SYSCOMMAND:
            if (w == SC_KEYMENU) key_mode(h);
            return 0;
        case WM_SETTINGCHANGE: {
            Rect r = bar_rect();
            move_window(h, r.left, r.top, r.width(), r.height(), true);
            return 0;
        }
        case WM_CLOSE:
            // The display closes: the form decides, and the bar goes with it.
            send_message(bar->owner, WM_CLOSE);
            if (!is_window_visible(bar->owner)) show_window(h, SW_HIDE);
            return 0;
        case WM_DESTROY: {
            std::vector<Hmenu> menus;
            for (const TbButton& b : bar->buttons)
                if (b.fs_style & TBSTYLE_DROPDOWN) menus.push_back(static_cast<Hmenu>(b.dw_data));
            bars().erase(h.id);
            for (Hmenu m : menus)
                destroy_menu(m);
            return 0;
        }
    }
    return default_window_proc(h, message, w, l);
}

}  // namespace

bool sh_create_menu_bar(MenuBarInfo* info) {
    if (!info || info->cb_size != 36) return false;
    info->hwnd_mb = Hwnd{};
    if (creation_fails.load() || !is_window(info->hwnd_parent) || !is_window_visible(info->hwnd_parent))
        return false;
    register_class(WndClass{0, bar_proc, kClass});
    Rect r = bar_rect();
    Hwnd h = create_window(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, u"", WS_POPUP, r.left, r.top, r.width(),
                           r.height(), info->hwnd_parent);
    if (!h) return false;
    Bar& bar = bars()[h.id];
    bar.owner = info->hwnd_parent;
    // Every template of the program holds this one button.
    TbButton empty;
    empty.id_command = kMenuBarTemplateCommand;
    empty.fs_state = TBSTATE_ENABLED;
    empty.fs_style = TBSTYLE_AUTOSIZE;
    empty.label = u"Empty";
    bar.buttons.push_back(empty);
    show_window(h, SW_SHOWNOACTIVATE);
    info->hwnd_mb = h;
    return true;
}

int32_t command_bar_add_bitmap(Hwnd bar_window, std::u16string_view resources, int32_t bitmap_id, int32_t count,
                               int32_t cx, int32_t cy) {
    Bar* bar = bar_of(bar_window);
    if (!bar || count <= 0 || cx <= 0 || cy <= 0) return -1;
    BitmapPtr bitmap = load_bitmap(resources, bitmap_id);
    BitmapDesc d;
    if (!bitmap || !get_object(bitmap.get(), &d) || d.width < count * cx || std::abs(d.height) < cy) return -1;
    Strip strip;
    strip.bitmap = std::move(bitmap);
    strip.first = bar->image_count;
    strip.count = count;
    strip.cx = cx;
    strip.cy = cy;
    bar->strips.push_back(std::move(strip));
    bar->image_count += count;
    repaint(bar_window);
    return bar->strips.back().first;
}

bool get_menu_bar_state(Hwnd h, MenuBarState* state) {
    Bar* bar = bar_of(h);
    if (!bar || !state) return false;
    state->buttons = bar->buttons;
    state->rects = lay_out(*bar, client_of(h)).rects;
    for (Rect& r : state->rects) {
        Point top_left{r.left, r.top};
        client_to_screen(h, &top_left);
        r = Rect{top_left.x, top_left.y, top_left.x + r.width(), top_left.y + r.height()};
    }
    state->image_count = bar->image_count;
    state->image_size = bar->strips.empty() ? 0 : bar->strips.back().cy;
    state->operations = bar->operations;
    return true;
}

void set_menu_bar_fails(bool fails) {
    creation_fails.store(fails);
}

}  // namespace platform
