// The display's idle time-out as the main form's tick keeps it: while recording the
// settings' record_turn_off, while playing their play_turn_off, while idle never.
// The interval is applied, and the idle clock restarted, when the tick first finds
// the recording or the playback; an idle tick applies "never" every time. Interface
// thread only.
#pragma once

#include "app/settings.h"

class DisplayTimeOut {
  public:
    // One tick's step. `Power` is the power manager (anything with
    // set_idle_interval(seconds) and reset_idle_time()).
    template <typename Power>
    void on_tick(Power& power, bool playing, bool recording, const AppSettings& settings) {
        if (recording) {
            if (record_time_out) return;
            power.set_idle_interval(settings.record_turn_off);
            record_time_out = true;
            play_time_out = false;
        } else if (playing) {
            if (play_time_out) return;
            power.set_idle_interval(settings.play_turn_off);
            play_time_out = true;
            record_time_out = false;
        } else {
            power.set_idle_interval(0);
            play_time_out = false;
            record_time_out = false;
        }
        power.reset_idle_time();
    }

    // The interval the settings give for the time-out in force (a new settings
    // record is applied with it): the recording's when that is in force, else the
    // playback's.
    int idle_interval(const AppSettings& settings) const {
        return record_time_out ? settings.record_turn_off : settings.play_turn_off;
    }

    bool is_play_time_out() const { return play_time_out; }
    bool is_record_time_out() const { return record_time_out; }

  private:
    bool play_time_out = false;
    bool record_time_out = false;
};
