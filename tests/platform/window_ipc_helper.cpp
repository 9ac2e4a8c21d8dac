// A second process with one top-level window of class "IpcPeer": prints "ready",
// then answers sent messages until it is closed. WM_COPYDATA prints its tag and
// text and answers 42; WM_USER + 1 answers three times wParam.
#include <cstdio>

#include "base/utf.h"
#include "platform/ipc.h"
#include "platform/window.h"

using namespace platform;

int main() {
    register_class(
        WndClass{0,
                 [](Hwnd h, uint32_t m, WParam w, LParam l) -> LResult {
                     if (m == WM_COPYDATA) {
                         const auto* cds = reinterpret_cast<const CopyDataStruct*>(l);
                         std::u16string text(static_cast<const char16_t*>(cds->lp_data), cds->cb_data / 2);
                         std::printf("copydata tag=%u text=%s\n", cds->dw_data, liba::to_utf8(text).c_str());
                         std::fflush(stdout);
                         return 42;
                     }
                     if (m == WM_USER + 1) return static_cast<LResult>(w * 3);
                     if (m == WM_CLOSE) post_quit_message(7);
                     return default_window_proc(h, m, w, l);
                 },
                 u"IpcPeer"});
    Hwnd h = create_window(0, u"IpcPeer", u"", WS_POPUP, 0, 0, 10, 10, {});
    std::printf("ready\n");
    std::fflush(stdout);
    Msg m;
    while (get_message(&m) > 0)
        dispatch_message(m);
    destroy_window(h);
    return static_cast<int>(m.wparam);
}
