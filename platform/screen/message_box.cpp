// The message box as a real window, for a screen with a display: the caption on a
// title strip, the text wrapped at word breaks, and a row of buttons, drawn with the
// default font. A tap on a button or Enter (the first button) / Escape (the last)
// answers it; its owner is disabled while it shows, and every other message of the
// thread goes on being handled meanwhile. Interface thread.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace platform::screen {

namespace {

constexpr char16_t kClass[] = u"TolvaneMessageBox";


// One answer of a box: `id` is what the box returns when it is chosen, and `rect` is filled in by
// run_message_box_window, with the buttons laid out from the right edge.
struct Button {
    int32_t id = 0;
    std::u16string label;
    Rect rect;  // client coordinates
};

// The state of one shown box, kept in boxes() under its window handle and read by box_proc;
// `scale` is 2 at 192 dots per inch and 1 otherwise, and every margin is multiplied by it.
struct Box {
    std::u16string caption;
    std::vector<std::u16string> lines;
    std::vector<Button> buttons;
    int32_t scale = 1;
    int32_t title_height = 0;
    int32_t line_height = 0;
    int32_t pressed = -1;  // index of the button the stylus went down on
    int32_t answer = 0;    // 0 while open
    FontPtr font;
};

// Boxes by window handle; nested boxes each have their own.
std::map<uint32_t, Box>& boxes() {
    // Allocated once and never freed, so the map is still usable while statics are destroyed at
    // exit.
    static auto* b = new std::map<uint32_t, Box>;
    return *b;
}

// Only the low four bits of the type choose the buttons; any value other than MB_OKCANCEL or
// MB_YESNO gets a single OK. Order matters: the first button answers Enter and the last answers
// Escape and WM_CLOSE.
std::vector<Button> buttons_for(uint32_t type) {
    switch (type & 0xF) {
        case MB_OKCANCEL:
            return {{IDOK, u"OK", {}}, {IDCANCEL, u"Cancel", {}}};
        case MB_YESNO:
            return {{IDYES, u"Yes", {}}, {IDNO, u"No", {}}};
        default:
            return {{IDOK, u"OK", {}}};
    }
}

int32_t text_width(Dc* dc, std::u16string_view text) {
    Point size;
    get_text_extent_point32(dc, text, &size);
    return size.x;
}

// The text broken into lines no wider than `width`: at line ends, then between words;
// a word wider than the line stands on a line of its own.
std::vector<std::u16string> wrap(Dc* dc, std::u16string_view text, int32_t width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // `<=` lets an empty text, or one ending in a line break, still yield a final empty line; for
    // example "a\r\nb" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        std::u16string_view paragraph = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        std::u16string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(u' ', at);
            std::u16string_view word = paragraph.substr(at, space == std::u16string_view::npos ? space : space - at);
            std::u16string candidate = line.empty() ? std::u16string(word) : line + u" " + std::u16string(word);
            // A break is made only after something is already on the line, so a word wider than
            // `width` is kept whole on a line of its own.
            if (!line.empty() && text_width(dc, candidate) > width) {
                lines.push_back(line);
                line = std::u16string(word);
            } else {
                line = candidate;
            }
            if (space == std::u16string_view::npos) break;
            at = space + 1;
        }
        lines.push_back(line);
        if (end == std::u16string_view::npos) break;
        // "\r\n" is skipped as one break; a lone '\r' or '\n' also counts as one.
        start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void paint(Hwnd h, Box& box) {
    PaintStruct ps;
    Dc* dc = begin_paint(h, &ps);
    if (!dc) return;
    Rect client;
    get_client_rect(h, &client);
    const int32_t s = box.scale;
    // Drawn in layers: the whole client in the border colour, the inside one scale step in, then
    // the title strip over its top.
    fill_rect(dc, client, Brush{rgb(0x3A, 0x41, 0x50)});  // the border
    fill_rect(dc, Rect{s, s, client.right - s, client.bottom - s}, Brush{rgb(0x26, 0x2B, 0x36)});
    fill_rect(dc, Rect{s, s, client.right - s, box.title_height}, Brush{rgb(0x1B, 0x1F, 0x27)});
    Font* previous = select_font(dc, box.font.get());
    set_bk_mode(dc, BkMode::Transparent);
    set_text_color(dc, rgb(0xE6, 0xE8, 0xEB));
    Rect title{8 * s, 0, client.right - 8 * s, box.title_height};
    draw_text(dc, box.caption, &title, dt::left | dt::vcenter | dt::singleline);
    int32_t y = box.title_height + 8 * s;
    for (const std::u16string& line : box.lines) {
        Rect r{8 * s, y, client.right - 8 * s, y + box.line_height};
        draw_text(dc, line, &r, dt::left | dt::top | dt::singleline);
        y += box.line_height;
    }
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const Button& b = box.buttons[i];
        bool first = i == 0;
        bool down = static_cast<int32_t>(i) == box.pressed;
        // The first button is drawn in the accent colour with dark text, the others in the border
        // colour; the button under a held stylus gets a shade of its own colour.
        Colour face = first ? rgb(0x3F, 0xA7, 0xF5) : rgb(0x3A, 0x41, 0x50);
        if (down) face = first ? rgb(0x2F, 0x8E, 0xD8) : rgb(0x4A, 0x52, 0x63);
        fill_rect(dc, b.rect, Brush{face});
        set_text_color(dc, first ? rgb(0x1B, 0x1F, 0x27) : rgb(0xE6, 0xE8, 0xEB));
        Rect r = b.rect;
        draw_text(dc, b.label, &r, dt::center | dt::vcenter | dt::singleline);
    }
    select_font(dc, previous);
    end_paint(h, &ps);
}

// The index of the first button containing the client point, or -1 when it is on none.
int32_t button_at(const Box& box, Point p) {
    for (size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].rect.contains(p.x, p.y)) return static_cast<int32_t>(i);
    return -1;
}

LResult box_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    auto it = boxes().find(h.id);
    // Messages for a handle not in boxes() get default handling; this covers those sent while
    // create_window runs, because the box is stored only afterwards.
    if (it == boxes().end()) return default_window_proc(h, message, w, l);
    Box& box = it->second;
    switch (message) {
        case WM_PAINT:
            paint(h, box);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            box.pressed = button_at(box, point_from_lparam(l));
            // Capture is taken only when the press lands on a button, so the release arrives here
            // even when it is off the window.
            if (box.pressed >= 0) set_capture(h);
            invalidate_rect(h, nullptr, false);
            return 0;
        case WM_LBUTTONUP: {
            int32_t pressed = box.pressed;
            box.pressed = -1;
            release_capture();
            // Answers only when the stylus is released over the same button it went down on;
            // sliding off drops the press.
            if (pressed >= 0 && button_at(box, point_from_lparam(l)) == pressed)
                box.answer = box.buttons[static_cast<size_t>(pressed)].id;
            invalidate_rect(h, nullptr, false);
            return 0;
        }
        case WM_KEYDOWN:
            // With a single button, Enter and Escape both answer OK.
            if (w == VK_RETURN) box.answer = box.buttons.front().id;
            if (w == VK_ESCAPE) box.answer = box.buttons.back().id;
            return 0;
        case WM_CLOSE:
            // Closing does not destroy the window: it answers with the last button, and
            // run_message_box_window destroys the window after its loop.
            box.answer = box.buttons.back().id;
            return 0;
    }
    return default_window_proc(h, message, w, l);
}


}  // namespace

// Returns the chosen button's id, or 0 when the window cannot be created. It blocks in its own
// message loop until box_proc sets an answer.
int32_t run_message_box_window(Hwnd owner, std::u16string_view text, std::u16string_view caption,
                               uint32_t type) {
    register_class(WndClass{CS_DBLCLKS, box_proc, kClass});
    ScreenConfig screen = get_screen_config();
    const int32_t s = screen.dpi >= 192 ? 2 : 1;

    Box box;
    box.caption = caption;
    box.buttons = buttons_for(type);
    box.scale = s;
    LogFont lf;
    lf.height = 16 * s;
    lf.face_name = u"DejaVu Sans";
    box.font = create_font_indirect(lf);
    DcPtr measure = create_compatible_dc(nullptr);
    select_font(measure.get(), box.font.get());
    TextMetrics metrics;
    get_text_metrics(measure.get(), &metrics);
    box.line_height = std::max(metrics.height, 1);
    box.title_height = 24 * s;

    // At 240 wide and scale 1 this gives min(224, 224) = 224, so the text wraps at 208.
    const int32_t width = std::min(screen.width - 16 * s, 224 * s);
    box.lines = wrap(measure.get(), text, width - 16 * s);
    const int32_t button_height = 26 * s, button_width = 64 * s, gap = 8 * s;
    const int32_t text_height = static_cast<int32_t>(box.lines.size()) * box.line_height;
    // With two lines of height 19 at scale 1: 24 + 8 + 38 + 12 + 26 + 8 = 116. The height is
    // capped at the screen's height, and the buttons are anchored to the bottom edge.
    const int32_t height = std::min(box.title_height + 8 * s + text_height + 12 * s + button_height + 8 * s,
                                    screen.height);
    int32_t x = width - 8 * s;
    // Placed from the last button leftwards, ending 8 units from the right edge; at width 224, the
    // last button spans 152 to 216 and the first spans 80 to 144.
    for (size_t i = box.buttons.size(); i-- > 0;) {
        box.buttons[i].rect = Rect{x - button_width, height - 8 * s - button_height, x, height - 8 * s};
        x -= button_width + gap;
    }

    Hwnd window = create_window(0, kClass, caption, WS_POPUP, (screen.width - width) / 2,
                                (screen.height - height) / 2, width, height, owner);
    if (!window) return 0;
    boxes()[window.id] = std::move(box);
    // True only when the owner was enabled and this call disabled it, so a nested box whose owner
    // is already disabled leaves re-enabling to the outer box.
    bool disabled_owner = owner && is_window_enabled(owner) && enable_window(owner, false) == false;
    show_window(window, SW_SHOW);
    set_focus(window);

    int32_t answer = 0;
    while (true) {
        // Looked up anew on every pass, since box_proc sets the answer while messages are
        // dispatched.
        answer = boxes()[window.id].answer;
        if (answer) break;
        Msg msg;
        if (get_message(&msg) == 0) {
            // The program is ending: the box gives way, and the quit goes on to the
            // loop below it.
            post_quit_message(static_cast<int32_t>(msg.wparam));
            answer = boxes()[window.id].buttons.back().id;
            break;
        }
        translate_message(msg);
        dispatch_message(msg);
    }
    if (disabled_owner) enable_window(owner, true);
    destroy_window(window);
    // Erased only after destroy_window, so messages sent during destruction still find the box.
    boxes().erase(window.id);
    return answer;
}

}  // namespace platform::screen

namespace platform {

// The button's client rectangle moved to screen coordinates through its top-left corner. It
// returns false for an unknown box, a null `rect`, an id the box lacks, or a failed conversion.
bool get_message_box_button(Hwnd box, int32_t id, Rect* rect) {
    auto it = screen::boxes().find(box.id);
    if (it == screen::boxes().end() || !rect) return false;
    for (const screen::Button& b : it->second.buttons) {
        if (b.id != id) continue;
        Point top_left{b.rect.left, b.rect.top};
        if (!client_to_screen(box, &top_left)) return false;
        *rect = Rect{top_left.x, top_left.y, top_left.x + b.rect.width(), top_left.y + b.rect.height()};
        return true;
    }
    return false;
}

}  // namespace platform
