/*
 * Gives the home-screen item its link to the main program: each request is handed on unchanged to
 * the matching comm_send_* call or comm module function. The single CommTodayLink is built on the
 * first call to default_today_link and is shared by every caller. is_running does not ask the
 * link; it looks for a window whose class name matches the main program's application class.
 */
#include "today/today_link.h"

#include "link/comm_module.h"
#include "link/comm_requests.h"
#include "platform/window.h"

namespace {

// The main program's application window class ("SkinnerClass_" + its name).
constexpr std::u16string_view kMainProgramClass = u"SkinnerClass_Tolvane";

class CommTodayLink final : public TodayLink {
  public:
    void start() override { (void)comm_start_default(); }
    void stop() override { comm_stop(); }
    bool is_running() override {
        bool found = false;
        // The callback returns false at the first window of the main program's class, which ends
        // the walk with found set.
        platform::enum_windows([&](platform::Hwnd h) {
            found = platform::get_class_name(h) == kMainProgramClass;
            return !found;
        });
        return found;
    }
    bool status(PlayerStatus* s, bool show) override { return comm_send_status(s, show); }
    bool play(std::u16string_view path, bool show) override { return comm_send_play(path, show); }
    bool record(std::u16string_view path, int preset, bool show) override {
        return comm_send_record(path, preset, show);
    }
    bool pause(bool show) override { return comm_send_pause(show); }
    bool stop(bool show) override { return comm_send_stop(show); }
    bool skip(int count, bool show) override { return comm_send_skip(count, show); }
    // The module is looked up by name again on every call rather than kept.
    bool last_request_timed_out() override {
        return comm_find_module(kCommModuleName)->last_send_timed_out();
    }
    void set_send_timeout(uint32_t timeout_ms) override {
        comm_find_module(kCommModuleName)->set_send_timeout(timeout_ms);
    }
};

}  // namespace

// A function-local static: made on first use, and the same object is returned to every caller.
TodayLink& default_today_link() {
    static CommTodayLink link;
    return link;
}
