// What the home-screen item asks of the main program: whether it runs, and the
// link's requests (link/comm_requests.h). Behind an interface so that the item form
// can run against a recording stand-in. Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/tolvane_status.h"

class TodayLink {
  public:
    virtual ~TodayLink() = default;

    // Sets the link up for this process (comm_start_default).
    virtual void start() = 0;
    // Takes the link down again (comm_stop), before the library goes.
    virtual void stop() = 0;
    // True while a top-level window of the main program's application class exists
    // among the user's windows.
    virtual bool is_running() = 0;
    virtual bool status(PlayerStatus* status, bool show) = 0;
    virtual bool play(std::u16string_view path, bool show) = 0;
    virtual bool record(std::u16string_view path, int preset, bool show) = 0;
    virtual bool pause(bool show) = 0;
    virtual bool stop(bool show) = 0;
    virtual bool skip(int count, bool show) = 0;
    // True when the last request failed because the program did not answer in time:
    // it runs but is stuck, and may still be working on the request.
    virtual bool last_request_timed_out() = 0;
    // The longest wait for the program's answer to each later request; a stand-in
    // that answers at once may ignore it.
    virtual void set_send_timeout(uint32_t /*timeout_ms*/) {}
};

// The link of this process: the requests go to the main program.
TodayLink& default_today_link();
