/*
 * FakeAudio keeps the open devices in a list, oldest first. open() adds a device, and each
 * FakeDriver's destructor removes it through forget(), so the test calls always reach the newest
 * device of a direction. One mutex guards the call log, the format filter, the device list and the
 * played bytes. play_output holds that mutex across the device call, as feed_input does. Played
 * bytes only accumulate, and nothing here empties them.
 */
#include "platform/audio/fake/fake_audio.h"

#include <algorithm>

namespace platform {

using audio_core::Device;
using audio_core::Direction;

class FakeDriver : public audio_core::Driver {
  public:
    // The device keeps its back end alive, and the device outlives its driver.
    FakeDriver(FakeAudio& fake, Device& device) : fake_(fake), device_(device) {}
    // Runs while the core ends the driver, so a closed device leaves devices_ before the core
    // deletes it.
    ~FakeDriver() override { fake_.forget(&device_); }
    // Bytes move only when the test calls feed_input or play_output, so there is nothing to start
    // or stop here.
    void set_running(bool) override {}

  private:
    FakeAudio& fake_;
    Device& device_;
};

namespace {

// The newest open device of a direction, or null.
Device* newest(const std::vector<Device*>& devices, Direction direction) {
    // Walks from the back because devices_ is oldest first: with inputs A then B open, B is
    // returned.
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        if ((*it)->direction() == direction) return *it;
    return nullptr;
}

}  // namespace

std::vector<std::string> FakeAudio::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeAudio::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void FakeAudio::set_format_filter(std::function<bool(const WaveFormat&)> filter) {
    std::lock_guard lock(mutex_);
    filter_ = std::move(filter);
}

size_t FakeAudio::feed_input(const uint8_t* bytes, size_t n) {
    // Held during the capture, so the device cannot be closed under it.
    std::lock_guard lock(mutex_);
    Device* device = newest(devices_, Direction::input);
    return device ? device->capture(bytes, n) : 0;
}

size_t FakeAudio::input_room() const {
    std::lock_guard lock(mutex_);
    Device* device = newest(devices_, Direction::input);
    return device ? device->capture_room() : 0;
}

size_t FakeAudio::play_output(size_t n) {
    std::lock_guard lock(mutex_);
    Device* device = newest(devices_, Direction::output);
    if (!device) return 0;
    // Grows played_ by n so render can write in place, then trims to what it copied: n = 100 with
    // 40 rendered leaves played_ 40 bytes longer.
    const size_t old = played_.size();
    played_.resize(old + n);
    const size_t got = device->render(played_.data() + old, n);
    played_.resize(old + got);
    return got;
}

std::vector<uint8_t> FakeAudio::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

int FakeAudio::open_inputs() const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(devices_.begin(), devices_.end(),
                             [](Device* d) { return d->direction() == Direction::input; }));
}

int FakeAudio::open_outputs() const {
    std::lock_guard lock(mutex_);
    // Outputs are counted as every device that is not an input.
    return int(devices_.size()) - int(std::count_if(devices_.begin(), devices_.end(), [](Device* d) {
               return d->direction() == Direction::input;
           }));
}

bool FakeAudio::accepts(Direction, const WaveFormat& format) {
    std::lock_guard lock(mutex_);
    return !filter_ || filter_(format);
}

std::unique_ptr<audio_core::Driver> FakeAudio::open(Direction, const WaveFormat&, Device& device) {
    std::lock_guard lock(mutex_);
    // The pointer stays valid until FakeDriver's destructor calls forget().
    devices_.push_back(&device);
    return std::make_unique<FakeDriver>(*this, device);
}

void FakeAudio::trace(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

void FakeAudio::forget(Device* device) {
    std::lock_guard lock(mutex_);
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

std::shared_ptr<FakeAudio> use_fake_audio() {
    auto fake = std::make_shared<FakeAudio>();
    audio_core::set_backend(fake);
    return fake;
}

}  // namespace platform
