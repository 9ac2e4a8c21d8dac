/*
 * FileBackend gives each device a StreamDriver, with a WavReader for input or a WavWriter for
 * output, and returns null when the path is empty or the file won't open. Each StreamDriver runs
 * one thread in run(). While running, that thread moves one chunk per turn between the device and
 * the file. When nothing moves, it sleeps until wake(), set_running() or the destructor. With
 * paced pacing it also waits until the bytes moved since the last gap are due at
 * avg_bytes_per_sec. The flags live under mutex_, which run() releases around each capture or
 * render.
 */
#include "platform/audio/file/file_audio.h"

#include <algorithm>
#include <chrono>

namespace platform::audio_core {

namespace {

class FileBackend : public Backend {
  public:
    FileBackend(std::filesystem::path in, std::filesystem::path out, Pacing pacing)
        : in_(std::move(in)), out_(std::move(out)), pacing_(pacing) {}

    std::unique_ptr<Driver> open(Direction direction, const WaveFormat& format, Device& device) override {
        if (direction == Direction::input) {
            if (in_.empty()) return nullptr;
            auto reader = std::make_unique<WavReader>();
            if (!reader->open(in_)) return nullptr;
            // The file is the microphone: like a sound card's driver, it delivers
            // whatever format is asked of it.
            const WaveFormat& f = reader->format();
            // Only channels, bit depth and rate are compared; if convert_to refuses the wanted
            // format, for example 24 bits, the open fails.
            if (f.channels != format.channels || f.bits_per_sample != format.bits_per_sample ||
                f.samples_per_sec != format.samples_per_sec) {
                if (!reader->convert_to(format)) return nullptr;
            }
            return std::make_unique<StreamDriver>(device, pacing_, std::move(reader), nullptr);
        }
        if (out_.empty()) return nullptr;
        auto writer = std::make_unique<WavWriter>();
        if (!writer->open(out_, format)) return nullptr;
        return std::make_unique<StreamDriver>(device, pacing_, nullptr, std::move(writer));
    }

  private:
    const std::filesystem::path in_, out_;
    const Pacing pacing_;
};

}  // namespace

std::shared_ptr<Backend> make_file_backend(const std::filesystem::path& in, const std::filesystem::path& out,
                                           Pacing pacing) {
    return std::make_shared<FileBackend>(in, out, pacing);
}

StreamDriver::StreamDriver(Device& device, Pacing pacing, std::unique_ptr<WavReader> reader,
                           std::unique_ptr<WavWriter> writer)
    : device_(device), pacing_(pacing), reader_(std::move(reader)), writer_(std::move(writer)) {
    // A fiftieth of a second per step.
    const WaveFormat& f = device.format();
    // At 44100 Hz with block_align 4 this gives 882 frames of 4 bytes, 3528 bytes; the max keeps
    // at least one frame below 50 Hz.
    chunk_.resize(size_t(std::max(1, f.samples_per_sec / 50)) * size_t(f.block_align));
    // An output runs from the moment it is opened; an input waits for set_running(true).
    running_ = device.direction() == Direction::output;
    // Started last, once every member that run() reads is set.
    thread_ = std::thread([this] { run(); });
}

StreamDriver::~StreamDriver() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so run() cannot miss it between checking the flag and waiting.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StreamDriver::set_running(bool running) {
    {
        std::lock_guard lock(mutex_);
        running_ = running;
        // Also sets woken_, so a thread sleeping after an empty turn returns to the top of its
        // loop and sees the new state.
        woken_ = true;
    }
    changed_.notify_all();
}

void StreamDriver::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void StreamDriver::wait(std::unique_lock<std::mutex>& lock, int milliseconds) {
    auto ready = [this] { return woken_ || quit_; };
    if (milliseconds > 0)
        changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    else
        changed_.wait(lock, ready);
}

void StreamDriver::run() {
    using Clock = std::chrono::steady_clock;
    const WaveFormat& f = device_.format();
    const bool input = device_.direction() == Direction::input;
    Clock::time_point epoch;
    int64_t paced_bytes = 0;
    bool fresh = true;  // the pace starts again after every gap

    std::unique_lock lock(mutex_);
    while (!quit_) {
        // While stopped, the thread waits only for running_ or quit_; wake() alone does not rouse
        // it.
        if (!running_) {
            fresh = true;
            changed_.wait(lock, [this] { return quit_ || running_; });
            continue;
        }
        // Cleared before unlocking, so a wake() during the device call leaves it true and the
        // later wait returns at once.
        woken_ = false;
        lock.unlock();
        size_t moved = 0;
        if (input) {
            // The file is read only once the last chunk is used up; at the end of the file read
            // returns 0, nothing moves and the thread sleeps.
            if (chunk_used_ == chunk_fill_ && reader_) {
                chunk_fill_ = reader_->read(chunk_.data(), chunk_.size());
                chunk_used_ = 0;
                // A paced device runs on whether or not buffers wait: time passes
                // for every byte of the file, taken or lost.
                if (pacing_ == Pacing::paced) moved = chunk_fill_;
            }
            const size_t taken = device_.capture(chunk_.data() + chunk_used_, chunk_fill_ - chunk_used_);
            // Paced, what the device did not take is dropped. Unpaced, it is offered again: if
            // 1000 of 3528 bytes are taken, the next turn offers the other 2528 without reading.
            chunk_used_ = pacing_ == Pacing::paced ? chunk_fill_ : chunk_used_ + taken;
            if (pacing_ == Pacing::unpaced) moved = taken;
        } else {
            moved = device_.render(chunk_.data(), chunk_.size());
            if (moved > 0 && writer_) writer_->append(chunk_.data(), moved);
        }
        lock.lock();
        // A waiting thread with no time-out leaves pacing fresh, so time spent idle is not counted
        // against later bytes.
        if (moved == 0) {
            fresh = true;
            wait(lock, 0);
            continue;
        }
        if (pacing_ == Pacing::paced) {
            if (fresh) {
                epoch = Clock::now();
                paced_bytes = 0;
                fresh = false;
            }
            paced_bytes += int64_t(moved);
            // The due time is computed from the running total since epoch, so rounding does not
            // add up over steps. At 176400 bytes/s, 3528 bytes are due 20000 µs after epoch.
            const auto due = epoch + std::chrono::microseconds(paced_bytes * 1000000 / f.avg_bytes_per_sec);
            // Only quit_ ends this wait early; wake() and set_running() do not shorten a paced
            // step.
            changed_.wait_until(lock, due, [this] { return quit_; });
        }
    }
}

}  // namespace platform::audio_core
