#include "audio/record_level_control.h"

#include <cmath>
#include <cstring>

#include "audio/pcm_samples.h"

namespace audio {

namespace {

// The linear map of x from [a0, a1] onto [b0, b1], in this order of operations.
double map_linear(double x, double a0, double a1, double b0, double b1) {
    return b0 + (x - a0) * (b1 - b0) / (a1 - a0);
}

}  // namespace

void RecordLevelControlSoft::set_level(double value) {
    if (std::isfinite(value)) level = value;
}

PCMData RecordLevelControlSoft::process(const PCMData& block) {
    if (level == 0.5 || block.data.size() == 0 || !is_sample_width(block.format.bits)) return block;
    const double gain =
        level < 0.5 ? map_linear(level, 0.0, 0.5, 0.05, 1.0) : map_linear(level, 0.5, 1.0, 1.0, 10.0);
    const int bits = block.format.bits;
    const int bytes = bits / 8;
    const double low = bits == 8 ? -128.0 : -32768.0;
    const double high = bits == 8 ? 127.0 : 32767.0;

    const int size = block.data.size();
    SharedBuffer out(size);
    uint8_t* dst = out.get_writable();
    const uint8_t* src = block.data.data();
    const int whole = size - size % bytes;
    for (int i = 0; i < whole; i += bytes) {
        double v = read_sample(src + i, bits) * gain;
        v = v < low ? low : (v > high ? high : v);
        // 8-bit: truncation after moving back onto the 128 line, as the stored
        // sample; the same for 16-bit around 0.
        if (bits == 8) {
            dst[i] = uint8_t(int(v + 128.0));
        } else {
            write_sample(dst + i, bits, int(v));
        }
    }
    // A trailing partial sample is not audio; keep its byte as it was.
    if (whole < size) std::memcpy(dst + whole, src + whole, size_t(size - whole));
    return PCMData(out, block.format);
}

RecordLevelControl::RecordLevelControl() : impl(std::make_unique<RecordLevelControlSoft>()) {}

RecordLevelControl::~RecordLevelControl() {
    // Wait for a block in progress before the strategy goes.
    liba::MutexLock lock(mutex);
    impl.reset();
}

double RecordLevelControl::get_level() {
    liba::MutexLock lock(mutex);
    return impl->get_level();
}

void RecordLevelControl::set_level(double level) {
    liba::MutexLock lock(mutex);
    impl->set_level(level);
}

PCMData RecordLevelControl::process(const PCMData& block) {
    liba::MutexLock lock(mutex);
    return impl->process(block);
}

}  // namespace audio
