// A home-screen item for the host's tests. It takes the platform layer from the host
// (it links none of its own), exports both entries, makes a child window that fills
// itself and reports a height of 60, and writes what happens to it, one line each,
// to the file named by TOLVANE_FIXTURE_LOG: load and unload (the library's own
// start and end), attach and detach, each entry call, the colour the home screen
// answered, each watermark drawn (rectangle and the pixel it left) and each refresh
// query with its answer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gdi.h"
#include "platform/screen.h"
#include "platform/today.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr std::u16string_view kClass = u"TodayFixtureItem";
constexpr Colour kFill = rgb(0x3F, 0xA7, 0xF5);

void log_line(const std::string& line) {
    const char* file = std::getenv("TOLVANE_FIXTURE_LOG");
    if (!file) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", v);
    return text;
}

bool reported = false;  // the height went to the host once for this window

LResult item_proc(Hwnd h, uint32_t message, WParam w, LParam l) {
    switch (message) {
        case WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
            auto* item = reinterpret_cast<TodayListItem*>(w);
            bool first = !reported && item;
            if (first) {
                reported = true;
                item->cyp = 60;
            }
            log_line(std::string("query ") + (first ? "1" : "0"));
            return first ? 1 : 0;
        }
        case WM_PAINT: {
            PaintStruct ps;
            Dc* dc = begin_paint(h, &ps);
            if (!dc) return 0;
            TodayDrawWatermarkInfo info;
            info.hdc = dc;
            get_client_rect(h, &info.rc);
            info.hwnd = h;
            send_message(get_parent(h), TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LParam>(&info));
            log_line("watermark " + std::to_string(info.rc.left) + "," + std::to_string(info.rc.top) + "," +
                     std::to_string(info.rc.right) + "," + std::to_string(info.rc.bottom) + " " +
                     hex(get_pixel(dc, info.rc.right - 1, info.rc.bottom - 1)));
            fill_rect(dc, info.rc, Brush{kFill});
            end_paint(h, &ps);
            return 0;
        }
    }
    return default_window_proc(h, message, w, l);
}

__attribute__((constructor)) void on_load() {
    log_line("load");
}

__attribute__((destructor)) void on_unload() {
    log_line("unload");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool DllMain(TodayInstance, uint32_t reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) log_line("attach");
    if (reason == DLL_PROCESS_DETACH) {
        log_line("detach");
        unregister_class(kClass);  // its procedure is code of this library
    }
    return true;
}

extern "C" __attribute__((visibility("default"))) Hwnd InitializeCustomItem(TodayListItem* item,
                                                                            Hwnd parent) {
    log_line("entry");
    if (!item || !item->fEnabled) return {};
    WndClass wc;
    wc.name = std::u16string(kClass);
    wc.proc = item_proc;
    register_class(wc);  // false when a previous build registered it
    reported = false;
    Hwnd window = create_window(0, kClass, u"Fixture", WS_CHILD | WS_VISIBLE, 0, 0, get_screen_config().width,
                                0, parent);
    log_line("colour " +
             hex(static_cast<uint32_t>(send_message(parent, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0))));
    return window;
}
