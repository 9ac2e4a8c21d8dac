// The background side of beaming a file: searching, connecting and sending run on
// this worker thread while the form's timer on the user-interface thread polls the
// state and the transport's progress. The form owns one and drives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread.h"
#include "ui/beam_transport.h"

namespace ui {

class BeamWorker : public liba::Thread {
  public:
    // Worker states; each has one writer at a time (see the setters).
    static constexpr int SEARCHING = 0;       // construction, restart_search: the worker searches
    static constexpr int SEARCH_DONE = 1;     // worker: a search ended; it waits
    static constexpr int DEVICES_SHOWN = 2;   // user interface: the list shows the devices
    static constexpr int BEAM_REQUESTED = 3;  // request_beam: the worker connects and sends
    static constexpr int SENDING = 4;         // worker: connected, sending
    static constexpr int FINISHED = 5;        // worker: the transfer ended, well or not

    BeamWorker(BeamTransport& transport, std::u16string path);
    // Stops and joins the worker.
    ~BeamWorker() override;

    // Starts the thread at below-normal priority; false when it could not start.
    bool start_worker();
    // Stops the worker: cancels the transport (which wakes a blocked search,
    // connect or send), wakes the wait and joins. Returns promptly; twice is harmless.
    void stop();

    int get_state() const { return state_.load(); }
    // The devices found by the last finished search, in search order.
    std::vector<std::u16string> get_devices() const;
    // User interface, after showing the devices of a finished search.
    void set_devices_shown();
    // Starts a new search (the worker goes on at once if it waits).
    void restart_search();
    void set_selected_device(int index);
    int get_selected_device() const;
    // Connects to the selected device and sends the file; when the connect fails the
    // worker goes straight to FINISHED with a failed result, having sent nothing.
    void request_beam();
    // The send's result once FINISHED.
    bool get_result() const { return result_.load(); }

  protected:
    void run() override;

  private:
    void set_state(int state);

    BeamTransport& transport_;
    const std::u16string path_;
    std::atomic<int> state_{SEARCHING};
    std::atomic<bool> result_{false};
    mutable std::mutex lock_;  // guards the devices, the selection and the wait
    std::condition_variable changed_;
    std::vector<std::u16string> devices_;
    int selected_device_ = 0;
};

}  // namespace ui
