// Real devices through SDL2 audio. SDL's audio thread calls back for each
// period; the callback moves bytes between SDL's buffer and the device core.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/audio/device.h"

namespace platform::audio_core {

namespace {

// SDL's sub-system init and device open/close are not made for concurrent
// callers; the recorder and the player open from different threads.
std::mutex g_sdl_mutex;

class SdlDriver : public Driver {
  public:
    explicit SdlDriver(Device& device) : device_(device) {}

    ~SdlDriver() override {
        if (id_ == 0) return;
        std::lock_guard lock(g_sdl_mutex);
        // Waits for a callback in progress to end: no call into the core after it.
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        std::lock_guard lock(g_sdl_mutex);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        const WaveFormat& f = device_.format();
        SDL_AudioSpec want{};
        want.freq = f.samples_per_sec;
        want.format = f.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = uint8_t(f.channels);
        // About a fiftieth of a second, as a power of two.
        want.samples = 256;
        while (want.samples < f.samples_per_sec / 50)
            want.samples *= 2;
        want.callback = &SdlDriver::callback;
        want.userdata = this;
        silence_ = f.bits_per_sample == 8 ? 0x80 : 0;
        // No allowed changes: SDL converts between this format and the hardware's.
        const bool input = device_.direction() == Direction::input;
        id_ = SDL_OpenAudioDevice(nullptr, input ? 1 : 0, &want, nullptr, 0);
        if (id_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens paused; an output plays from the start, an input waits for start.
        if (!input) SDL_PauseAudioDevice(id_, 0);
        return true;
    }

    void set_running(bool running) override { SDL_PauseAudioDevice(id_, running ? 0 : 1); }

  private:
    static void SDLCALL callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SdlDriver*>(user);
        if (self->device_.direction() == Direction::input) {
            self->device_.capture(stream, size_t(length));
            return;
        }
        const size_t got = self->device_.render(stream, size_t(length));
        std::memset(stream + got, self->silence_, size_t(length) - got);
    }

    Device& device_;
    SDL_AudioDeviceID id_ = 0;
    uint8_t silence_ = 0;
};

class SdlBackend : public Backend {
  public:
    std::unique_ptr<Driver> open(Direction, const WaveFormat&, Device& device) override {
        auto driver = std::make_unique<SdlDriver>(device);
        if (!driver->open()) return nullptr;
        return driver;
    }
};

}  // namespace

std::shared_ptr<Backend> make_sdl_backend() {
    return std::make_shared<SdlBackend>();
}

}  // namespace platform::audio_core
