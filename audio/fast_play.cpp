/*
 * Connects SpeedStepper to the chain both ways: on_data resamples pushed blocks, get_data pulls
 * enough upstream frames for a request, and both resample through process under the stage mutex.
 */
#include "audio/fast_play.h"

namespace audio {

bool FastPlay::set_speed(double speed) {
    liba::MutexLock lock(mutex);
    return stepper.set_speed(speed);
}

double FastPlay::get_speed() {
    liba::MutexLock lock(mutex);
    return stepper.get_speed();
}

PCMData FastPlay::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    const int frame = block.format.bytes_per_frame();
    if (block.data.size() == 0 || stepper.get_speed() == 1.0 || frame == 0) return block;
    const int frames = block.get_frames();
    // The output is sized to the frames the stepper yields from this block; step gets null when
    // none are due.
    const int count = stepper.output_frames(frames);
    SharedBuffer out(count * frame);
    stepper.step(block.data.data(), frames, frame, count > 0 ? out.get_writable() : nullptr);
    return PCMData(out, block.format);
}

void FastPlay::on_data(const PCMData& block) {
    liba::MutexLock lock(mutex);
    if (block.data.size() == 0) {
        push(block);
        return;
    }
    const PCMData out = process(block);
    if (out.data.size() > 0) push(out);
}

void FastPlay::get_data(PCMData& out, int count) {
    liba::MutexLock lock(mutex);
    for (;;) {
        PCMData in;
        pull(in, stepper.frames_to_pull(count));
        if (in.data.size() == 0) {
            out = in;
            return;
        }
        out = process(in);
        // An empty result means the next read position lies past this block, so another one is
        // pulled.
        if (out.data.size() > 0) return;
    }
}

}  // namespace audio
