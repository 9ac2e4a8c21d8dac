/*
 * Implements the buffer helpers of the holding stages. join copies head and tail into one new
 * block. head_of and tail_of view a range of the same block. take_frames splits a whole number of
 * frames off the held data. writable_samples returns bytes a stage may change in place.
 */
#include "audio/effect_buffers.h"

#include <cstring>

namespace audio {

PCMData join(const PCMData& head, const PCMData& tail) {
    if (head.data.size() == 0) return tail;
    SharedBuffer joined(head.data.size() + tail.data.size());
    uint8_t* p = joined.get_writable();
    std::memcpy(p, head.data.data(), size_t(head.data.size()));
    if (tail.data.size() > 0) std::memcpy(p + head.data.size(), tail.data.data(), size_t(tail.data.size()));
    return PCMData(joined, tail.format);
}

PCMData head_of(const PCMData& data, int bytes) {
    return PCMData(SharedBuffer(data.data, 0, bytes), data.format);
}

PCMData tail_of(const PCMData& data, int offset) {
    return PCMData(SharedBuffer(data.data, offset, data.data.size() - offset), data.format);
}

PCMData take_frames(PCMData& held, int frames) {
    const int frame = held.format.bytes_per_frame();
    // With a zero frame size, or with held holding no more than frames whole frames, everything is
    // handed out, including any trailing partial frame.
    if (frame == 0 || held.get_frames() <= frames) {
        PCMData all = held;
        held = PCMData();
        return all;
    }
    PCMData first = head_of(held, frames * frame);
    held = tail_of(held, frames * frame);
    return first;
}

uint8_t* writable_samples(PCMData& data) {
    uint8_t* p = data.data.get_writable();
    // A start that is not 2-byte aligned, as a view at an odd offset can be, is rebuilt into a new
    // block of the same size so int16_t access is aligned.
    if (reinterpret_cast<uintptr_t>(p) % alignof(int16_t) != 0) {
        data.data = SharedBuffer(data.data.size(), p);
        p = data.data.get_writable();
    }
    return p;
}

}  // namespace audio
