#include "platform/audio/file/file_audio.h"

namespace platform::audio_core {

namespace {

// No sound at all: an input that never delivers and an output that plays into
// nowhere, at the format's rate (so a player's clock runs as on a sound card)
// or at once (so tests' players finish without waiting).
class NullBackend : public Backend {
  public:
    explicit NullBackend(Pacing pacing) : pacing_(pacing) {}

    std::unique_ptr<Driver> open(Direction, const WaveFormat&, Device& device) override {
        return std::make_unique<StreamDriver>(device, pacing_, nullptr, nullptr);
    }

  private:
    const Pacing pacing_;
};

}  // namespace

std::shared_ptr<Backend> make_null_backend(Pacing pacing) {
    return std::make_shared<NullBackend>(pacing);
}

}  // namespace platform::audio_core
