// Display power while the program plays or records: the display goes off after an
// idle time and comes on again at the first key press or tap.
//
// PowerManagerImplPocket watches its form's window for key presses and taps and
// counts the idle time on a one-second form timer. The time counts only while the
// form is in front with the display on; once the interval has passed, the display
// is switched off through the display driver's power escape. A key press or tap on
// the form switches it on and starts the count again. A driver without the escape
// leaves the display alone and reads as on. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/stopwatch.h"
#include "skinner/pocketpc/control_subclass.h"

namespace skinner {

class Form;

class PowerManagerImpl {
  public:
    virtual ~PowerManagerImpl() = default;
    // Switches the display on or off; the default does nothing.
    virtual void set_display_on(bool) {}
    // Whether the display is on; the default says it is.
    virtual bool is_display_on() { return true; }
};

class PowerManagerImplPocket : public PowerManagerImpl, public ControlSubclass {
  public:
    // Hooks the form's window and starts the one-second timer; interval 0 (never off).
    explicit PowerManagerImplPocket(Form* form);
    // Stops the timer and unhooks.
    ~PowerManagerImplPocket() override;

    // Sends the escape whatever the state; switching on restarts the idle clock.
    void set_display_on(bool on) override;
    bool is_display_on() override;
    platform::LResult window_proc(uint32_t message, platform::WParam w, platform::LParam l,
                                  bool& pass_on) override;

    void set_idle_interval(double seconds) { interval = seconds; }
    void reset_idle_time() { time.restart(); }

  private:
    Form* form;  // not owned
    int32_t timer_id = 0;
    double interval = 0;   // seconds; 0: never switch off
    liba::Stopwatch time;  // since the last input (or since the form was last behind)
};

// The owning handle the application holds.
class PowerManager {
  public:
    explicit PowerManager(Form* form);
    ~PowerManager();
    PowerManager(const PowerManager&) = delete;
    PowerManager& operator=(const PowerManager&) = delete;

    bool is_display_on();
    // Seconds without input before the display goes off; 0 keeps it on.
    void set_idle_interval(double seconds);
    // Starts the idle count again.
    void reset_idle_time();

  private:
    std::unique_ptr<PowerManagerImplPocket> impl_;
};

}  // namespace skinner
