#include "audio/player_pcm.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/fatal_error.h"
#include "base/thread.h"
#include "platform/audio.h"

namespace audio {

namespace {

constexpr int kBuffers = 3;
constexpr int kFirstPullFrames = 2500;
// Posted by play() and pause(), and by the player to itself once a device has
// closed, to look for data again.
constexpr uint32_t kPoke = 1024;
// Posted by drop(): forget the queued audio and leave a pause.
constexpr uint32_t kDrop = 1025;

enum class State { idle, playing, draining };

}  // namespace

class PlayerPCMImpl : public liba::Thread {
  public:
    explicit PlayerPCMImpl(PlayerPCM* owner) : owner(owner) { start(); }
    ~PlayerPCMImpl() override;

    PlayerPCM* const owner;
    platform::ThreadQueue queue;  // device notifications, pokes and the quit message

    // Set by the caller's thread, read by the player's.
    std::atomic<bool> play_requested{false};
    std::atomic<bool> pause_requested{false};
    // Read by the caller's thread.
    std::atomic<bool> device_paused{false};
    std::atomic<bool> active{false};
    // Pokes posted and not yet handled: the player is busy with a request even
    // before its thread has looked at it.
    std::atomic<int> pokes{0};
    std::atomic<bool> ok{true};
    // Drops handled so far; drop() waits for its own.
    std::atomic<int> drops_done{0};

    // Under the owner's stage mutex.
    platform::WaveOut* device = nullptr;
    double volume = 1.0;

    void apply_volume();
    bool post_poke() {
        ++pokes;
        return queue.post(kPoke);
    }

  protected:
    void run() override;

  private:
    liba::Mutex& mutex() { return owner->get_mutex(); }
    void on_poke();
    void on_drop();
    void on_done(platform::WaveHeader* header);
    void on_close();
    void step();
    bool fill_buffers();
    void pull_pending(int frames);
    void open_device();
    bool all_free() const;

    // The player's thread only (the destructor joins it first).
    std::array<platform::WaveHeader, kBuffers> headers{};
    std::array<std::vector<uint8_t>, kBuffers> memory;
    int capacity = 0;      // bytes allocated for each buffer; grows, never shrinks
    int buffer_bytes = 0;  // bytes written into each buffer in the device's format
    PCMFormat format;      // the device's; zero while closed
    PCMData pending;       // the next audio to write
    State state = State::idle;
    bool closing = false;  // under the mutex: the destructor has reset the device
};

PlayerPCMImpl::~PlayerPCMImpl() {
    {
        liba::MutexLock lock(mutex());
        closing = true;
        if (device) {
            platform::wave_out_reset(device);
            platform::wave_out_close(device);
            device = nullptr;
        }
    }
    // The buffers the reset gave back are handled (and not refilled) before the quit.
    queue.post(platform::WM_QUIT);
    join();
}

void PlayerPCMImpl::run() {
    set_priority(1);
    platform::ThreadMessage message;
    while (!is_stop_requested() && queue.get(message)) {
        switch (message.message) {
            case platform::MM_WOM_OPEN: {
                liba::MutexLock lock(mutex());
                apply_volume();
                step();
                break;
            }
            case platform::MM_WOM_DONE:
                on_done(reinterpret_cast<platform::WaveHeader*>(message.lparam));
                break;
            case platform::MM_WOM_CLOSE:
                on_close();
                break;
            case kPoke:
                on_poke();
                break;
            case kDrop:
                on_drop();
                ++drops_done;
                drops_done.notify_all();
                break;
            default:
                break;
        }
        active = state != State::idle || pending.data.size() > 0;
        if (message.message == kPoke) --pokes;
    }
}

void PlayerPCMImpl::apply_volume() {
    if (!device) return;
    const uint32_t half = uint32_t(volume * 65535);
    platform::wave_out_set_volume(device, half | half << 16);
}

void PlayerPCMImpl::on_poke() {
    {
        liba::MutexLock lock(mutex());
        if (closing) return;
    }
    if (play_requested && state == State::idle) {
        // With the device closed only the stages' own mutexes are taken.
        if (pending.data.size() == 0) pull_pending(kFirstPullFrames);
        if (pending.data.size() > 0) {
            liba::MutexLock lock(mutex());
            if (!closing) open_device();
        }
    }
    liba::MutexLock lock(mutex());
    if (closing) return;
    if (pause_requested && !device_paused) {
        if (device) platform::wave_out_pause(device);
        device_paused = true;
    } else if (!pause_requested && device_paused) {
        if (device) platform::wave_out_restart(device);
        device_paused = false;
    }
}

// The device keeps running: the buffers the reset gives back come home as
// ordinary done messages, which refill them from whatever the source holds by
// then, so the next data starts at once and nothing of the old is heard.
void PlayerPCMImpl::on_drop() {
    liba::MutexLock lock(mutex());
    if (closing) return;
    pending = PCMData();
    pause_requested = false;
    if (device) {
        platform::wave_out_reset(device);
        if (device_paused) platform::wave_out_restart(device);
    }
    device_paused = false;
}

void PlayerPCMImpl::open_device() {
    const PCMFormat wanted = pending.format;
    const int align = wanted.bytes_per_frame();
    const platform::WaveFormat wave = platform::WaveFormat::pcm(wanted.channels, wanted.bits, wanted.rate);
    if (align <= 0 || platform::wave_out_open(&device, wave, &queue, reinterpret_cast<uintptr_t>(this)) !=
                          platform::WaveResult::ok) {
        // Nothing will ever play this block: drop it and stay idle, reporting
        // the refusal, rather than wait for an open that never comes.
        device = nullptr;
        ok = false;
        pending = PCMData();
        return;
    }
    ok = true;
    format = wanted;
    state = State::playing;
    // The device accepted the format, so its rate is sane; still, never size
    // buffers beyond what an int counts.
    buffer_bytes = int(std::min<int64_t>(int64_t(std::max(kFirstPullFrames, wanted.rate / 5)) * align,
                                         (int64_t(1) << 28) / align * align));
    if (buffer_bytes > capacity) {
        capacity = buffer_bytes;
        for (auto& m : memory) {
            m.assign(size_t(capacity), 0);
            m.shrink_to_fit();
        }
    }
    for (int i = 0; i < kBuffers; ++i) {
        headers[i] = platform::WaveHeader{};
        headers[i].data = memory[i].data();
    }
    // A pause asked for before this device opened holds for it too.
    if (device_paused) platform::wave_out_pause(device);
}

void PlayerPCMImpl::on_done(platform::WaveHeader* header) {
    liba::MutexLock lock(mutex());
    // Only our own headers are touched, whatever the message says.
    if (header < headers.data() || header >= headers.data() + kBuffers) return;
    if (device) platform::wave_out_unprepare_header(device, header);
    header->user = 0;
    step();
}

void PlayerPCMImpl::on_close() {
    {
        liba::MutexLock lock(mutex());
        state = State::idle;
        format = PCMFormat();
        device = nullptr;
        if (closing) return;
    }
    // A block of a new format waits in pending: look again at once.
    post_poke();
}

void PlayerPCMImpl::step() {
    if (closing) return;
    if (state == State::playing && !fill_buffers()) state = State::draining;
    if (state == State::draining && all_free() && device) {
        platform::wave_out_close(device);
        device = nullptr;
    }
}

bool PlayerPCMImpl::all_free() const {
    return std::all_of(headers.begin(), headers.end(),
                       [](const platform::WaveHeader& h) { return h.user == 0; });
}

// Pulls the next block into pending, keeping only its whole frames. A block
// with no whole frame ends the data like an empty one: kept, it could never be
// written, and the device would be opened and closed for it without end.
void PlayerPCMImpl::pull_pending(int frames) {
    owner->pull(pending, frames);
    const int align = pending.format.bytes_per_frame();
    const int size = pending.data.size();
    if (align <= 0 || size % align == 0) return;  // a bad format is refused by the open
    const int whole = size - size % align;
    pending = whole > 0 ? PCMData(SharedBuffer(pending.data, 0, whole), pending.format) : PCMData();
}

// Fills every free buffer with as many pulls as fit: a pull may bring one codec
// block of a few hundred frames, and one pull per buffer would starve the
// device. False when the data ended or changed its format; pending then keeps
// the block of the new format.
bool PlayerPCMImpl::fill_buffers() {
    const int align = format.bytes_per_frame();
    // Memory left from a larger format is not filled: the buffers keep their
    // fifth of a second, so a pause or the end of the data is heard on time.
    const int room = buffer_bytes;
    for (int i = 0; i < kBuffers; ++i) {
        platform::WaveHeader& header = headers[i];
        if (header.user != 0) continue;
        int used = 0;
        bool more = true;
        while (used < room) {
            if (pending.data.size() == 0) pull_pending((room - used) / align);
            if (pending.data.size() < align || !(pending.format == format)) {
                more = false;
                break;
            }
            // A block larger than the room left is split; its rest waits.
            const int size = pending.data.size();
            const int n = std::min(size / align * align, room - used);
            std::memcpy(memory[i].data() + used, pending.data.data(), size_t(n));
            used += n;
            pending.data = SharedBuffer(pending.data, n, size - n);
            // Bytes of a partial frame would shift every later sample.
            if (pending.data.size() < align) pending = PCMData();
        }
        if (used > 0) {
            header.buffer_length = uint32_t(used);
            header.user = 1;
            header.flags = 0;
            platform::wave_out_prepare_header(device, &header);
            platform::wave_out_write(device, &header);
        }
        if (!more) return false;
    }
    return true;
}

// PlayerPCM

PlayerPCM::PlayerPCM() : impl(std::make_unique<PlayerPCMImpl>(this)) {}

PlayerPCM::~PlayerPCM() = default;

bool PlayerPCM::play() {
    impl->play_requested = true;
    impl->pause_requested = false;
    return impl->post_poke();
}

bool PlayerPCM::pause() {
    impl->pause_requested = true;
    return impl->post_poke();
}

bool PlayerPCM::drop() {
    const int before = impl->drops_done.load();
    if (!impl->queue.post(kDrop)) return false;
    // Waiting makes the drop land before data connected after it is pulled.
    int seen = before;
    while (seen == before) {
        impl->drops_done.wait(seen);
        seen = impl->drops_done.load();
    }
    return true;
}

void PlayerPCM::set_volume(double volume) {
    if (std::isnan(volume)) return;
    liba::MutexLock lock(mutex);
    impl->volume = std::clamp(volume, 0.0, 1.0);
    impl->apply_volume();
}

double PlayerPCM::get_volume() {
    liba::MutexLock lock(mutex);
    return impl->volume;
}

bool PlayerPCM::is_paused() {
    return impl->device_paused;
}

bool PlayerPCM::is_active() {
    // The count first: a poke handled since has already set the flag.
    return impl->pokes > 0 || impl->active;
}

bool PlayerPCM::is_ok() {
    return impl->ok;
}

void PlayerPCM::on_data(const PCMData&) {
    liba::fatal_error(u"PlayerPCM::on_data", u"on_data unexpected - player is active object");
}

}  // namespace audio
