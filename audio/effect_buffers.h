// Buffer handling shared by the effect stages that hold audio back (dynamics,
// stretch): joining held data with a new block, splitting off finished bytes and
// handing out a requested number of frames. Joining copies; splitting shares.
#pragma once

#include <cstdint>

#include "audio/data.h"

namespace audio {

// head's bytes followed by tail's, in tail's format (a new block); tail itself
// when head is empty.
PCMData join(const PCMData& head, const PCMData& tail);

// The first bytes of data, or the bytes from offset on, sharing its block.
PCMData head_of(const PCMData& data, int bytes);
PCMData tail_of(const PCMData& data, int offset);

// Hands out up to frames frames from held: all of it when it holds no more (held
// becomes empty with the zero format), else the first frames (the rest stays).
PCMData take_frames(PCMData& held, int frames);

// The data's bytes, unshared and aligned for 16-bit access (copied when needed),
// for a stage that changes samples in place.
uint8_t* writable_samples(PCMData& data);

}  // namespace audio
