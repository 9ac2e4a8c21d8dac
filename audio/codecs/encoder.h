// The interface of every stage that produces a compressed stream.
#pragma once

namespace audio {

class Encoder {
  public:
    virtual ~Encoder() = default;
    // Bits per second of the stream produced; 0 while the format is not known yet.
    // Any thread (reads a field set once by the first data).
    virtual int get_bitrate() = 0;
};

}  // namespace audio
