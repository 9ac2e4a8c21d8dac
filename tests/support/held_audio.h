// An output device that refuses every format: a player given it pulls one block,
// is refused and stays idle, so from then on only its owner's calls move what it
// reads, and a test can check a position to the frame.
#pragma once

#include <atomic>
#include <memory>

#include "audio/player_pcm.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "support/test_support.h"

namespace test {

class HeldAudio {
  public:
    HeldAudio() : fake(platform::use_fake_audio()), asked(std::make_shared<std::atomic<bool>>(false)) {
        fake->set_format_filter([asked = asked](const platform::WaveFormat&) {
            *asked = true;
            return false;
        });
    }

    // Waits until the player has been refused the device and gone idle. Its thread
    // keeps its own pace: until then its first pull may still come, after a seek
    // the test made, and move the reader.
    bool wait_held(audio::PlayerPCM& player) const {
        return wait_until([&] { return *asked && !player.is_active(); });
    }

  private:
    std::shared_ptr<platform::FakeAudio> fake;
    std::shared_ptr<std::atomic<bool>> asked;
};

}  // namespace test
