/*
 * Switches the display off after a stretch of idle time and back on at input, through the display
 * driver's power escape. The constructor hooks the form's window and starts a one-second form
 * timer. window_proc sees key presses and taps, which switch the display on and restart the
 * stopwatch, and each timer tick compares the stopwatch with the interval. PowerManager only owns
 * the implementation and forwards to it.
 */
#include "skinner/pocketpc/power_manager.h"

#include "base/log.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "skinner/form.h"

namespace skinner {

namespace {

// The display driver's power record (VIDEO_POWER_MANAGEMENT).
struct PowerRecord {
    uint32_t length = 12;
    uint32_t dpms_version = 1;
    uint32_t power_state = 0;  // 1 on, 4 off
};
static_assert(sizeof(PowerRecord) == 12);

constexpr uint32_t kPowerOn = 1;
constexpr uint32_t kPowerOff = 4;

bool has_power_escape(platform::Dc* dc) {
    int32_t escape = platform::SETPOWERMANAGEMENT;
    // The driver is asked whether it supports SETPOWERMANAGEMENT; a positive answer means it does.
    return platform::ext_escape(dc, platform::QUERYESCSUPPORT, &escape, sizeof escape, nullptr, 0) > 0;
}

}  // namespace

PowerManagerImplPocket::PowerManagerImplPocket(Form* form) : form(form) {
    time.restart();
    subclass(form->get_hwnd());
    timer_id = form->start_timer(1.0);
}

PowerManagerImplPocket::~PowerManagerImplPocket() {
    // A destroyed window took the timer with it, and unhooked this object.
    if (platform::Hwnd window = get_hwnd()) platform::kill_timer(window, static_cast<uint32_t>(timer_id));
    unsubclass();
}

void PowerManagerImplPocket::set_display_on(bool on) {
    platform::DcPtr dc = platform::get_dc();
    if (!has_power_escape(dc.get())) return;
    PowerRecord record;
    record.power_state = on ? kPowerOn : kPowerOff;
    platform::ext_escape(dc.get(), platform::SETPOWERMANAGEMENT, &record, sizeof record, nullptr, 0);
    if (on) time.restart();
}

bool PowerManagerImplPocket::is_display_on() {
    platform::DcPtr dc = platform::get_dc();
    if (!has_power_escape(dc.get())) return true;
    PowerRecord record;
    platform::ext_escape(dc.get(), platform::GETPOWERMANAGEMENT, nullptr, 0, &record, sizeof record);
    return record.power_state == kPowerOn;
}

platform::LResult PowerManagerImplPocket::window_proc(uint32_t message, platform::WParam w, platform::LParam,
                                                      bool&) {
    switch (message) {
        case platform::WM_KEYDOWN:
        case platform::WM_LBUTTONDOWN:
            os::get_log() << "PowerManagerImpl interesting message\n";
            set_display_on(true);
            // Restarted here as well, since set_display_on returns before its own restart when the
            // driver lacks the escape.
            time.restart();
            break;
        case platform::WM_TIMER:
            // Ticks of other timers on the form are not counted.
            if (static_cast<int32_t>(w) != timer_id) break;
            // The idle time counts only while the form is in front with the display on.
            if (platform::get_foreground_window() != form->get_hwnd() || !is_display_on()) {
                // Once the display is off this branch runs on every tick, so the off escape is
                // sent once and not repeated.
                time.restart();
                break;
            }
            if (interval == 0) break;
            // With an interval of 30 seconds the check runs each second, so the display goes off
            // at the first tick after 30 idle seconds.
            if (time.elapsed() > interval) {
                os::get_log() << "PowerManagerImpl time.elapsed() > interval\n";
                set_display_on(false);
            }
            break;
    }
    return 0;
}

// ---- PowerManager ------------------------------------------------------------------------

PowerManager::PowerManager(Form* form) : impl_(std::make_unique<PowerManagerImplPocket>(form)) {}

PowerManager::~PowerManager() = default;

bool PowerManager::is_display_on() {
    return impl_->is_display_on();
}

void PowerManager::set_idle_interval(double seconds) {
    impl_->set_idle_interval(seconds);
}

void PowerManager::reset_idle_time() {
    impl_->reset_idle_time();
}

}  // namespace skinner
