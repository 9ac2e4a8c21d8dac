#include "platform/audio/file/file_audio.h"

namespace platform::audio_core {

namespace {

// No sound at all: an input that never delivers and an output that plays
// everything at once into nowhere, so players finish without waiting.
class NullBackend : public Backend {
  public:
    std::unique_ptr<Driver> open(Direction, const WaveFormat&, Device& device) override {
        return std::make_unique<StreamDriver>(device, Pacing::unpaced, nullptr, nullptr);
    }
};

}  // namespace

std::shared_ptr<Backend> make_null_backend() {
    return std::make_shared<NullBackend>();
}

}  // namespace platform::audio_core
