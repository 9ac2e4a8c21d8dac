#include "audio/speed_stepper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

bool SpeedStepper::set_speed(double value) {
    if (!(value >= kMinSpeed && value <= kMaxSpeed)) return false;  // NaN fails too
    if (value == speed) return false;
    speed = value;
    phase = 0.0;
    return true;
}

int SpeedStepper::frames_to_pull(int n) const {
    const double k = std::trunc(n * speed + phase);
    // The ceiling keeps the int conversion defined; blocks that large never occur.
    return int(std::clamp(k, 1.0, 1073741824.0));
}

int SpeedStepper::output_frames(int frames) const {
    if (frames - phase <= 0) return 0;
    return int(std::trunc((frames - phase - 1) / speed)) + 1;
}

int SpeedStepper::step(const uint8_t* in, int frames, int frame_bytes, uint8_t* out) {
    const int count = output_frames(frames);
    if (count == 0) {
        phase -= frames;
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // The carried phase lies above -1, so truncation toward zero reads frame 0;
        // the clamp guards the last index against rounding.
        const int index = std::clamp(int(i * speed + phase), 0, frames - 1);
        std::memcpy(out + size_t(i) * frame_bytes, in + size_t(index) * frame_bytes, frame_bytes);
    }
    phase = phase + count * speed - frames;
    return count;
}

}  // namespace audio
