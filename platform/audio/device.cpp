/*
 * Implements the wave devices over a replaceable back end: each public call maps a numeric handle
 * to a shared Device, traces the call and forwards to it. A Device holds the queue of caller
 * headers under its mutex. The back end's driver pulls output through render() or pushes input
 * through capture(), and each finished header is handed back with its flags updated and a
 * notification posted to the target queue. running_ gates both directions, and start, stop, pause
 * and restart change it together with the driver's own flag. The back end is chosen lazily from
 * TOLVANE_AUDIO or set by tests, and each device keeps the one it was opened with.
 */
#include "platform/audio/device.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace platform::audio_core {

namespace {

std::string format_text(const WaveFormat& f) {
    return std::to_string(f.channels) + "ch " + std::to_string(f.bits_per_sample) + "bit " +
           std::to_string(f.samples_per_sec) + "Hz align " + std::to_string(f.block_align) + " avg " +
           std::to_string(f.avg_bytes_per_sec);
}

// Example: 2 channels, 16 bits, 44100 Hz needs block_align 4 and avg_bytes_per_sec 176400, as
// WaveFormat::pcm builds them; any other pair is refused.
bool is_playable(const WaveFormat& f) {
    if (f.format_tag != WAVE_FORMAT_PCM) return false;
    if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.samples_per_sec < 8000 || f.samples_per_sec > 48000) return false;
    const int align = f.channels * f.bits_per_sample / 8;
    return f.block_align == align && f.avg_bytes_per_sec == f.samples_per_sec * align;
}

// One sample scaled by a 16-bit volume; 0xFFFF gives the sample back unchanged.
int scale(int sample, uint32_t volume) {
    // The product is taken as a signed 64-bit value, so a negative sample times the unsigned
    // volume stays negative; at volume 0x8000 a sample of 1000 becomes 500.
    return static_cast<int>(int64_t(sample) * volume / 0xFFFF);
}

// Flags are written under the device's lock but may be read by the caller's
// thread at any time (wave_header_flags).
void set_flags(WaveHeader* header, uint32_t flags) {
    std::atomic_ref<uint32_t>(header->flags).store(flags, std::memory_order_release);
}

std::mutex g_backend_mutex;
// Null until current_backend() first runs; set_backend and use_default_audio replace it, but open
// devices keep the shared pointer they were opened with.
std::shared_ptr<Backend> g_backend;
// Read only when a null back end is made, so a change reaches devices only after the next back-end
// choice.
std::atomic<Pacing> g_null_pacing{Pacing::paced};

// The back-end table: TOLVANE_AUDIO's first word picks the entry, the text after
// the colon is its argument.
struct BackendEntry {
    std::string_view name;
    std::shared_ptr<Backend> (*make)(std::string_view argument);
};

std::shared_ptr<Backend> make_file_from_argument(std::string_view argument) {
    const size_t comma = argument.find(',');
    const std::string in(argument.substr(0, comma));
    // Text without a comma is the input path alone, leaving the output path empty: "in.wav" gives
    // in "in.wav" and no output device.
    const std::string out(comma == std::string_view::npos ? std::string_view() : argument.substr(comma + 1));
    return make_file_backend(in, out, Pacing::paced);
}

constexpr BackendEntry kBackends[] = {
    {"sdl", [](std::string_view) { return make_sdl_backend(); }},
    {"file", &make_file_from_argument},
    {"null", [](std::string_view) { return make_null_backend(g_null_pacing.load()); }},
};

std::shared_ptr<Backend> backend_from_environment() {
    const char* value = std::getenv("TOLVANE_AUDIO");
    // Unset or empty chooses sdl. "file:a.wav,b.wav" splits into the name "file" and the argument
    // "a.wav,b.wav"; without a colon the argument is empty.
    const std::string_view text = value && *value ? value : "sdl";
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view argument =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    for (const BackendEntry& entry : kBackends)
        if (entry.name == name) return entry.make(argument);
    // An unknown name must not make noise on a real device.
    return make_null_backend(g_null_pacing.load());
}

}  // namespace

std::shared_ptr<Backend> current_backend() {
    std::lock_guard lock(g_backend_mutex);
    // Created once under the lock, so concurrent first opens see the same back end.
    if (!g_backend) g_backend = backend_from_environment();
    return g_backend;
}

void set_backend(std::shared_ptr<Backend> backend) {
    std::lock_guard lock(g_backend_mutex);
    g_backend = std::move(backend);
}

Device::Device(uintptr_t handle, Direction direction, const WaveFormat& format, ThreadQueue* target,
               std::shared_ptr<Backend> backend)
    : handle_(handle),
      direction_(direction),
      format_(format),
      target_(target),
      backend_(std::move(backend)),
      running_(direction == Direction::output) {}

bool Device::open_driver() {
    driver_ = backend_->open(direction_, format_, *this);
    return driver_ != nullptr;
}

void Device::give_back(WaveHeader* header) {
    // The flags are stored before the post, so a receiver of the notification sees DONE set and
    // INQUEUE cleared.
    set_flags(header, (header->flags & ~WHDR_INQUEUE) | WHDR_DONE);
    const uint32_t message = direction_ == Direction::input ? MM_WIM_DATA : MM_WOM_DONE;
    target_->post(message, handle_, reinterpret_cast<uintptr_t>(header));
}

size_t Device::capture(const uint8_t* bytes, size_t n) {
    std::lock_guard lock(mutex_);
    if (!running_) return 0;
    size_t taken = 0;
    while (!queue_.empty()) {
        WaveHeader* head = queue_.front();
        // Example: two queued 100-byte buffers, the first holding 60, and n = 70. The first 40
        // bytes fill and return the first buffer, 30 go into the second, and 70 is returned. Once
        // the queue runs out, fewer than n bytes are taken and the rest is left to the caller.
        const size_t room = head->buffer_length - head->bytes_recorded;
        const size_t part = std::min(room, n - taken);
        if (part > 0) std::memcpy(head->data + head->bytes_recorded, bytes + taken, part);
        head->bytes_recorded += static_cast<uint32_t>(part);
        taken += part;
        if (head->bytes_recorded < head->buffer_length) break;
        queue_.pop_front();
        give_back(head);
        if (taken == n) break;
    }
    return taken;
}

size_t Device::capture_room() {
    std::lock_guard lock(mutex_);
    if (!running_) return 0;
    size_t room = 0;
    for (const WaveHeader* header : queue_)
        room += header->buffer_length - header->bytes_recorded;
    return room;
}

void Device::apply_volume(uint8_t* out, size_t n, size_t first) const {
    const WaveHeader* head = queue_.front();
    const size_t sample_bytes = format_.bits_per_sample / 8;
    const size_t align = format_.block_align;
    const size_t end = first + n;
    // Offsets are relative to the front buffer. Starting at the sample that contains first lets a
    // sample split between two render calls be scaled whole each time, from the unscaled bytes in
    // head->data.
    for (size_t pos = first - first % sample_bytes; pos < end; pos += sample_bytes) {
        if (pos + sample_bytes > head->buffer_length) break;  // a torn last sample stays as it is
        // With 16-bit stereo (align 4), pos 6 gives 2 / 2 = channel 1, which takes the high half
        // of the volume word.
        const size_t channel = (pos % align) / sample_bytes;
        const uint32_t volume = channel == 0 ? (volume_ & 0xFFFF) : (volume_ >> 16);
        uint8_t scaled[2];
        if (sample_bytes == 2) {
            const int sample = int16_t(uint16_t(head->data[pos] | head->data[pos + 1] << 8));
            const uint16_t v = uint16_t(scale(sample, volume));
            scaled[0] = uint8_t(v);
            scaled[1] = uint8_t(v >> 8);
        } else {
            // 8-bit PCM is unsigned around 128: 200 at volume 0x8000 becomes 72, scales to 36, and
            // is written as 164.
            scaled[0] = uint8_t(scale(head->data[pos] - 128, volume) + 128);
        }
        for (size_t b = 0; b < sample_bytes; ++b)
            if (pos + b >= first && pos + b < end) out[pos + b - first] = scaled[b];
    }
}

size_t Device::render(uint8_t* out, size_t n) {
    std::lock_guard lock(mutex_);
    if (!running_) return 0;
    size_t copied = 0;
    while (!queue_.empty()) {
        WaveHeader* head = queue_.front();
        // head_offset_ is how far the front buffer has been played; it carries over between calls
        // and returns to 0 when the buffer is given back.
        const size_t part = std::min<size_t>(head->buffer_length - head_offset_, n - copied);
        if (part > 0) {
            std::memcpy(out + copied, head->data + head_offset_, part);
            // 0xFFFFFFFF is full volume on both halves, where scaling would change nothing.
            if (volume_ != 0xFFFFFFFF) apply_volume(out + copied, part, head_offset_);
        }
        head_offset_ += static_cast<uint32_t>(part);
        copied += part;
        if (head_offset_ < head->buffer_length) break;
        queue_.pop_front();
        head_offset_ = 0;
        give_back(head);
        if (copied == n) break;
    }
    return copied;
}

bool Device::has_output() {
    std::lock_guard lock(mutex_);
    return running_ && !queue_.empty();
}

WaveResult Device::prepare(WaveHeader* header) {
    // A zero-length header may have no data; a length without data is refused before the lock is
    // taken.
    if (!header || (!header->data && header->buffer_length > 0)) return WaveResult::invalid_handle;
    std::lock_guard lock(mutex_);
    // A queued header cannot be prepared again or, in unprepare, unprepared while the device still
    // points at it.
    if (header->flags & WHDR_INQUEUE) return WaveResult::still_playing;
    set_flags(header, header->flags | WHDR_PREPARED);
    return WaveResult::ok;
}

WaveResult Device::unprepare(WaveHeader* header) {
    if (!header) return WaveResult::invalid_handle;
    std::lock_guard lock(mutex_);
    if (header->flags & WHDR_INQUEUE) return WaveResult::still_playing;
    set_flags(header, header->flags & ~WHDR_PREPARED);
    return WaveResult::ok;
}

WaveResult Device::add(WaveHeader* header) {
    if (!header) return WaveResult::invalid_handle;
    {
        std::lock_guard lock(mutex_);
        if (!(header->flags & WHDR_PREPARED)) return WaveResult::unprepared;
        if (header->flags & WHDR_INQUEUE) return WaveResult::still_playing;
        // Clearing DONE here makes wave_header_flags show the header as outstanding until
        // give_back sets DONE again.
        set_flags(header, (header->flags & ~WHDR_DONE) | WHDR_INQUEUE);
        if (direction_ == Direction::input) header->bytes_recorded = 0;
        queue_.push_back(header);
    }
    // Woken outside the lock, so the driver can at once enter capture() or render(), which take
    // it.
    driver_->wake();
    return WaveResult::ok;
}

WaveResult Device::start() {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    // The device flag is set first, so once the driver starts calling in, capture() no longer
    // returns 0.
    driver_->set_running(true);
    driver_->wake();
    return WaveResult::ok;
}

WaveResult Device::stop() {
    {
        std::lock_guard lock(mutex_);
        // Only a running capture has a buffer being filled; it comes back with what it holds.
        if (running_ && !queue_.empty()) {
            WaveHeader* head = queue_.front();
            queue_.pop_front();
            give_back(head);
        }
        running_ = false;
    }
    driver_->set_running(false);
    return WaveResult::ok;
}

WaveResult Device::reset() {
    // An input clears running_ before its queue is emptied, so capture() takes nothing while the
    // buffers go back. An output keeps running_, so a pause survives the reset.
    if (direction_ == Direction::input) {
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        driver_->set_running(false);
    }
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        WaveHeader* head = queue_.front();
        queue_.pop_front();
        give_back(head);
    }
    // The next buffer written starts playing at its first byte.
    head_offset_ = 0;
    return WaveResult::ok;
}

WaveResult Device::pause() {
    {
        std::lock_guard lock(mutex_);
        // Only the flag changes: the queue and head_offset_ stay, so restart() plays on from the
        // same byte.
        running_ = false;
    }
    driver_->set_running(false);
    return WaveResult::ok;
}

WaveResult Device::restart() {
    {
        std::lock_guard lock(mutex_);
        running_ = true;
    }
    driver_->set_running(true);
    driver_->wake();
    return WaveResult::ok;
}

WaveResult Device::set_volume(uint32_t volume) {
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return WaveResult::ok;
}

uint32_t Device::get_volume() {
    std::lock_guard lock(mutex_);
    return volume_;
}

WaveResult Device::close() {
    {
        std::lock_guard lock(mutex_);
        // Refused while headers are queued, so the caller must reset first or wait for every
        // buffer to come back.
        if (!queue_.empty()) return WaveResult::still_playing;
    }
    // The driver's thread or callback may be inside capture()/render(): it is
    // ended before the device goes away, outside the lock it would wait for.
    driver_.reset();
    target_->post(direction_ == Direction::input ? MM_WIM_CLOSE : MM_WOM_CLOSE,
                  reinterpret_cast<uintptr_t>(this));
    return WaveResult::ok;
}

}  // namespace platform::audio_core

// The public calls: the handle looked up, a trace line, then the core.
namespace platform {

using audio_core::Device;
using audio_core::Direction;

namespace {

std::mutex g_devices_mutex;
std::unordered_map<uintptr_t, std::shared_ptr<Device>> g_devices;
// Handles are numbers counted from 1, so a null handle never names a device; a failed open still
// uses up its number.
uintptr_t g_next_handle = 1;

// The open device behind a handle, kept alive for the call; null when closed.
std::shared_ptr<Device> find(const void* handle, Direction direction) {
    std::lock_guard lock(g_devices_mutex);
    auto it = g_devices.find(reinterpret_cast<uintptr_t>(handle));
    // A handle of the other direction is treated as unknown, so a WaveIn handle cannot reach an
    // output device.
    if (it == g_devices.end() || it->second->direction() != direction) return nullptr;
    return it->second;
}

template <class Handle>
WaveResult open_device(Handle** out, Direction direction, const WaveFormat& format, ThreadQueue* target,
                       const char* call) {
    if (!out) return WaveResult::invalid_handle;
    *out = nullptr;
    std::shared_ptr<audio_core::Backend> backend = audio_core::current_backend();
    // The trace line is written before any check, so refused opens appear in it too.
    backend->trace(std::string(call) + " " + audio_core::format_text(format));
    if (!target) return WaveResult::invalid_handle;
    if (!audio_core::is_playable(format) || !backend->accepts(direction, format))
        return WaveResult::bad_format;
    uintptr_t handle;
    {
        std::lock_guard lock(g_devices_mutex);
        handle = g_next_handle++;
    }
    auto device = std::make_shared<Device>(handle, direction, format, target, backend);
    // The device is registered only once its driver has opened; otherwise it is dropped and *out
    // stays null.
    if (!device->open_driver()) return WaveResult::no_device;
    {
        std::lock_guard lock(g_devices_mutex);
        g_devices.emplace(handle, device);
    }
    *out = reinterpret_cast<Handle*>(handle);
    // Posted after *out is stored and the device registered, so the handle in the open
    // notification already works.
    target->post(direction == Direction::input ? MM_WIM_OPEN : MM_WOM_OPEN, handle);
    return WaveResult::ok;
}

template <class Call>
WaveResult on_device(const void* handle, Direction direction, const char* name, Call call,
                     const WaveHeader* header = nullptr) {
    // The shared pointer keeps the device alive for the call even if another thread closes the
    // handle meanwhile.
    std::shared_ptr<Device> device = find(handle, direction);
    if (!device) return WaveResult::invalid_handle;
    device->trace(header ? std::string(name) + " " + std::to_string(header->buffer_length)
                         : std::string(name));
    return call(*device);
}

WaveResult close_device(const void* handle, Direction direction, const char* name) {
    WaveResult result = on_device(handle, direction, name, [](Device& d) { return d.close(); });
    if (result == WaveResult::ok) {
        std::lock_guard lock(g_devices_mutex);
        // Removed only after a successful close, so a refused close leaves the handle usable.
        g_devices.erase(reinterpret_cast<uintptr_t>(handle));
    }
    return result;
}

constexpr Direction kIn = Direction::input;
constexpr Direction kOut = Direction::output;

}  // namespace

WaveResult wave_in_open(WaveIn** device, const WaveFormat& format, ThreadQueue* target,
                        uintptr_t /*instance*/) {
    return open_device(device, Direction::input, format, target, "wave_in_open");
}
WaveResult wave_in_prepare_header(WaveIn* device, WaveHeader* header) {
    return on_device(
        device, kIn, "wave_in_prepare_header", [&](Device& d) { return d.prepare(header); }, header);
}
WaveResult wave_in_unprepare_header(WaveIn* device, WaveHeader* header) {
    return on_device(
        device, kIn, "wave_in_unprepare_header", [&](Device& d) { return d.unprepare(header); }, header);
}
WaveResult wave_in_add_buffer(WaveIn* device, WaveHeader* header) {
    return on_device(
        device, kIn, "wave_in_add_buffer", [&](Device& d) { return d.add(header); }, header);
}
WaveResult wave_in_start(WaveIn* device) {
    return on_device(device, kIn, "wave_in_start", [](Device& d) { return d.start(); });
}
WaveResult wave_in_stop(WaveIn* device) {
    return on_device(device, kIn, "wave_in_stop", [](Device& d) { return d.stop(); });
}
WaveResult wave_in_reset(WaveIn* device) {
    return on_device(device, kIn, "wave_in_reset", [](Device& d) { return d.reset(); });
}
WaveResult wave_in_close(WaveIn* device) {
    return close_device(device, kIn, "wave_in_close");
}

WaveResult wave_out_open(WaveOut** device, const WaveFormat& format, ThreadQueue* target,
                         uintptr_t /*instance*/) {
    return open_device(device, Direction::output, format, target, "wave_out_open");
}
WaveResult wave_out_prepare_header(WaveOut* device, WaveHeader* header) {
    return on_device(
        device, kOut, "wave_out_prepare_header", [&](Device& d) { return d.prepare(header); }, header);
}
WaveResult wave_out_unprepare_header(WaveOut* device, WaveHeader* header) {
    return on_device(
        device, kOut, "wave_out_unprepare_header", [&](Device& d) { return d.unprepare(header); }, header);
}
WaveResult wave_out_write(WaveOut* device, WaveHeader* header) {
    return on_device(
        device, kOut, "wave_out_write", [&](Device& d) { return d.add(header); }, header);
}
WaveResult wave_out_pause(WaveOut* device) {
    return on_device(device, kOut, "wave_out_pause", [](Device& d) { return d.pause(); });
}
WaveResult wave_out_restart(WaveOut* device) {
    return on_device(device, kOut, "wave_out_restart", [](Device& d) { return d.restart(); });
}
WaveResult wave_out_reset(WaveOut* device) {
    return on_device(device, kOut, "wave_out_reset", [](Device& d) { return d.reset(); });
}
WaveResult wave_out_close(WaveOut* device) {
    return close_device(device, kOut, "wave_out_close");
}
WaveResult wave_out_set_volume(WaveOut* device, uint32_t volume) {
    char word[32];
    // The volume goes into the trace name as eight hex digits.
    std::snprintf(word, sizeof word, "wave_out_set_volume %08X", volume);
    return on_device(device, kOut, word, [&](Device& d) { return d.set_volume(volume); });
}
WaveResult wave_out_get_volume(WaveOut* device, uint32_t* volume) {
    // A null result pointer is refused before the handle is looked up.
    if (!volume) return WaveResult::invalid_handle;
    return on_device(device, kOut, "wave_out_get_volume", [&](Device& d) {
        *volume = d.get_volume();
        return WaveResult::ok;
    });
}

void use_file_audio(const std::filesystem::path& in, const std::filesystem::path& out, Pacing pacing) {
    audio_core::set_backend(audio_core::make_file_backend(in, out, pacing));
}

void set_null_audio_pacing(Pacing pacing) {
    audio_core::g_null_pacing.store(pacing);
}

void use_default_audio() {
    // The environment is read again, so a changed TOLVANE_AUDIO takes effect; null pacing is read
    // at this point too.
    std::shared_ptr<audio_core::Backend> backend = audio_core::backend_from_environment();
    audio_core::set_backend(std::move(backend));
}

}  // namespace platform
