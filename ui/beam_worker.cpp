/*
 * Runs the beam steps on a thread of their own. run waits on a condition variable until the user
 * interface sets a state it must act on, searches each time SEARCHING is set, and on a beam
 * request connects once and sends, ending in FINISHED. The state is atomic so the form can poll
 * it; the mutex guards the device list, the selection and the wait, and each change made through
 * set_state notifies the waiting thread.
 */
#include "ui/beam_worker.h"

#include <utility>

namespace ui {

BeamWorker::BeamWorker(BeamTransport& transport, std::u16string path)
    : transport_(transport), path_(std::move(path)) {}

BeamWorker::~BeamWorker() { stop(); }

bool BeamWorker::start_worker() {
    if (!start()) return false;
    set_priority(-1);
    return true;
}

void BeamWorker::stop() {
    {
        // The stop request is made under the lock, so the wait's predicate cannot miss it between
        // its test and its sleep.
        std::lock_guard<std::mutex> hold(lock_);
        request_stop();
    }
    transport_.cancel();
    changed_.notify_all();
    resume();
    join();
}

void BeamWorker::set_state(int state) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        state_ = state;
    }
    changed_.notify_all();
}

std::vector<std::u16string> BeamWorker::get_devices() const {
    std::lock_guard<std::mutex> hold(lock_);
    return devices_;
}

void BeamWorker::set_devices_shown() {
    // Only SEARCH_DONE moves to DEVICES_SHOWN; if a refresh has already set SEARCHING, the
    // exchange fails and the state stays.
    int expected = SEARCH_DONE;
    state_.compare_exchange_strong(expected, DEVICES_SHOWN);
}

void BeamWorker::restart_search() { set_state(SEARCHING); }

void BeamWorker::set_selected_device(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    selected_device_ = index;
}

int BeamWorker::get_selected_device() const {
    std::lock_guard<std::mutex> hold(lock_);
    return selected_device_;
}

void BeamWorker::request_beam() { set_state(BEAM_REQUESTED); }

void BeamWorker::run() {
    if (is_stop_requested()) return;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The wait tests the state, not a wake-up: a resume that came before the
            // worker got here is not lost.
            changed_.wait(hold, [this] {
                int s = state_.load();
                return is_stop_requested() || (s != SEARCH_DONE && s != DEVICES_SHOWN);
            });
            if (is_stop_requested()) return;
            // Any other state that ends the wait leaves the loop for the connect and send.
            if (state_.load() != SEARCHING) break;
        }
        // The search's result is not checked: the names are taken either way, possibly none.
        transport_.discover();
        std::vector<std::u16string> names = transport_.get_device_names();
        std::lock_guard<std::mutex> hold(lock_);
        devices_ = std::move(names);
        state_ = SEARCH_DONE;
    }
    if (is_stop_requested()) return;
    // A peer that refused or never answered the CONNECT gets nothing of the file.
    if (!transport_.connect(get_selected_device())) {
        result_ = false;
        set_state(FINISHED);
        return;
    }
    set_state(SENDING);
    result_ = transport_.send_file(path_);
    set_state(FINISHED);
}

}  // namespace ui
