// Short-sound playback (the start and end beeps): the whole file in one
// buffer, played through the current back end's output device.
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/device.h"
#include "platform/audio/wav_file.h"

namespace platform {

namespace {

struct Sound {
    WaveFormat format;
    std::vector<uint8_t> data;
};

bool load(const std::filesystem::path& path, Sound& sound) {
    audio_core::WavReader reader;
    if (!reader.open(path)) return false;
    sound.format = reader.format();
    uint8_t chunk[16384];
    while (size_t got = reader.read(chunk, sizeof chunk))
        sound.data.insert(sound.data.end(), chunk, chunk + got);
    return true;
}

// Plays sound to its end, or until WM_QUIT arrives on queue (cut short).
bool play(Sound& sound, ThreadQueue& queue) {
    WaveOut* device = nullptr;
    if (wave_out_open(&device, sound.format, &queue, 0) != WaveResult::ok) return false;
    WaveHeader header;
    header.data = sound.data.data();
    header.buffer_length = uint32_t(sound.data.size());
    wave_out_prepare_header(device, &header);
    wave_out_write(device, &header);
    ThreadMessage message;
    while (!(wave_header_flags(header) & WHDR_DONE)) {
        if (!queue.get(message)) wave_out_reset(device);  // cut short: the buffer comes back at once
    }
    wave_out_unprepare_header(device, &header);
    wave_out_close(device);
    return true;
}

// The one sound that plays without the caller waiting; a new one cuts it short.
class AsyncSound {
  public:
    ~AsyncSound() { cut(); }

    // Ends the sound that plays, if any.
    void cut() {
        std::lock_guard lock(mutex_);
        cut_locked();
    }

    void start(Sound sound) {
        std::lock_guard lock(mutex_);
        cut_locked();
        queue_ = std::make_unique<ThreadQueue>();
        thread_ =
            std::thread([sound = std::move(sound), queue = queue_.get()]() mutable { play(sound, *queue); });
    }

  private:
    void cut_locked() {
        if (!thread_.joinable()) return;
        queue_->post(WM_QUIT);
        thread_.join();
        queue_.reset();
    }

    std::mutex mutex_;
    std::unique_ptr<ThreadQueue> queue_;
    std::thread thread_;
};

}  // namespace

bool play_sound(const std::filesystem::path& path, SoundMode mode) {
    Sound sound;
    if (!load(path, sound)) return false;
    const std::shared_ptr<audio_core::Backend> backend = audio_core::current_backend();
    backend->trace("play_sound " + path.filename().string());
    if (!backend->plays_sounds()) return true;
    // Every new sound ends the one that plays.
    static AsyncSound async;
    if (mode == SoundMode::async) {
        async.start(std::move(sound));
        return true;
    }
    async.cut();
    ThreadQueue queue;
    return play(sound, queue);
}

}  // namespace platform
