// A beam transport with scripted devices and results for the worker and form
// tests; a step named in `block_in` blocks until cancelled or released, as the
// real client can block in a search, a connect or a send.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/beam_transport.h"

namespace test {

class FakeTransport : public ui::BeamTransport {
  public:
    std::vector<std::u16string> devices;  // change only while the worker waits
    std::string block_in;  // set before the worker starts; then release()
    bool send_result = true;
    std::atomic<bool> ok{true};
    std::atomic<double> progress{0};
    std::atomic<int> searches{0};
    std::atomic<int> connected_index{-1};

    bool discover() override {
        ++searches;
        return step("discover");
    }
    std::vector<std::u16string> get_device_names() const override { return devices; }
    bool connect(int index) override {
        connected_index = index;
        return step("connect");
    }
    bool send_file(const std::u16string&) override { return step("send") && send_result; }
    // Lets a blocked step go on as if nothing had blocked it.
    void release() {
        std::lock_guard<std::mutex> hold(lock_);
        block_in.clear();
        changed_.notify_all();
    }
    void cancel() override {
        std::lock_guard<std::mutex> hold(lock_);
        cancelled_ = true;
        changed_.notify_all();
    }
    double get_progress() const override { return progress; }
    bool is_ok() const override { return ok; }

  private:
    bool step(const std::string& name) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return cancelled_ || name != block_in; });
        return !cancelled_;
    }
    std::mutex lock_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

}  // namespace test
