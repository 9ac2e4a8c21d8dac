// The taskbar strip across the top of the screen: the foreground window's title on
// the panel colour, and the OK button at its right while that window shows one,
// unless the window asked for full screen.
#include "platform/font.h"
#include "platform/gdi.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace platform::screen {

void compose_taskbar(Dc* dst, int32_t screen_width) {
    if (!is_taskbar_shown()) return;
    int32_t height = taskbar_height(screen_width);
    Rect strip{0, 0, screen_width, height};
    fill_rect(dst, strip, Brush{rgb(0x26, 0x2B, 0x36)});
    fill_rect(dst, Rect{0, height - 1, screen_width, height}, Brush{rgb(0x3A, 0x41, 0x50)});
    Hwnd foreground = get_foreground_window();
    bool ok = is_done_button_shown(foreground);
    std::u16string title = get_window_text(foreground);
    if (title.empty() && !ok) return;
    LogFont lf;
    lf.height = height * 15 / 26;  // 15 px on the strip of 26, twice that on the double-resolution one
    lf.weight = 700;
    lf.face_name = u"DejaVu Sans";
    Font* previous = select_font(dst, shared_font(lf));
    set_bk_mode(dst, BkMode::Transparent);
    Rect ok_rect = done_button_rect(screen_width);
    if (ok) {
        int32_t inset = height * 4 / 26;
        Rect face{ok_rect.left + inset, ok_rect.top + inset, ok_rect.right - inset, ok_rect.bottom - inset};
        fill_rect(dst, face, Brush{rgb(0x3F, 0xA7, 0xF5)});
        set_text_color(dst, rgb(0x1B, 0x1F, 0x27));
        draw_text(dst, u"OK", &face, dt::center | dt::vcenter | dt::singleline);
    }
    set_text_color(dst, rgb(0xE6, 0xE8, 0xEB));
    Rect text{height / 3, 0, (ok ? ok_rect.left : screen_width) - height / 3, height - 1};
    draw_text(dst, title, &text, dt::left | dt::vcenter | dt::singleline);
    select_font(dst, previous);
}

}  // namespace platform::screen
