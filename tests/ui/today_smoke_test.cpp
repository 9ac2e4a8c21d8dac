// The home-screen item's form in the application smoke test: built in a child window
// of a home window, as the home screen hosts it, and refreshed with no program running.
#include "platform/gdi.h"
#include "platform/shell.h"
#include "platform/today.h"
#include "platform/window.h"
#include "skinner/form_impl.h"
#include "today/main_form.h"
#include "today/today_item.h"
#include "today/today_link.h"
#include "ui/app_smoke.h"

namespace {

// No program runs: the form asks nothing else.
class NoProgram : public TodayLink {
  public:
    void start() override {}
    void stop() override {}
    bool is_running() override { return false; }
    bool status(PlayerStatus*, bool) override { return false; }
    bool play(std::u16string_view, bool) override { return false; }
    bool record(std::u16string_view, int, bool) override { return false; }
    bool pause(bool) override { return false; }
    bool stop(bool) override { return false; }
    bool skip(int, bool) override { return false; }
    bool last_request_timed_out() override { return false; }
};

void open_today_item(smoke::AppSmokeTest& bench, const smoke::Check& check) {
    platform::WndClass wc;
    wc.name = u"SmokeHome";
    wc.proc = [](platform::Hwnd h, uint32_t m, platform::WParam w, platform::LParam l) -> platform::LResult {
        if (m == platform::TODAYM_GETCOLOR) return 0x00EBE8E6;
        if (m == platform::TODAYM_DRAWWATERMARK) {
            const auto* info = reinterpret_cast<const platform::TodayDrawWatermarkInfo*>(l);
            platform::fill_rect(info->hdc, info->rc, platform::Brush{platform::rgb(0x1B, 0x1F, 0x27)});
            return 1;
        }
        return platform::default_window_proc(h, m, w, l);
    };
    platform::register_class(wc);
    const smoke::Point screen = bench.get_screen();
    platform::Hwnd home =
        platform::create_window(0, u"SmokeHome", u"Today", platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, screen.x, screen.y, {});
    platform::Hwnd window = platform::create_window(0, u"STATIC", u"Tolvane", platform::WS_CHILD | platform::WS_VISIBLE,
                                                    0, 0, screen.x, 0, home);
    NoProgram link;
    auto* form = new today::MainForm(new skinner::FormImpl(window, false), &bench.store(smoke::Skin::Today), link);
    form->reload_skin();
    // Below the taskbar, as the home screen places its item strip.
    platform::move_window(window, 0, platform::taskbar_height(screen.x), screen.x, form->get_window_size().y, true);
    form->refresh_status();
    bench.pump();
    check(*form);
    platform::destroy_window(home);  // the item window with it; its form waits in the list
    flush_pending_form_deletions();
    platform::unregister_class(u"SmokeHome");
}

const smoke::RegisterRows kTodayRows({{smoke::Skin::Today, u"Main", open_today_item}});

}  // namespace
