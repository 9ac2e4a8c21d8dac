// StretchEngine: slows audio by a whole factor (2 or 3) without changing its
// pitch. The signal is cut into pitch periods at dominant positive peaks and each
// period is written two or three times, cross-fading at the joins so that the
// waveform stays continuous. Interleaved 8- or 16-bit PCM, mono or stereo.
//
// The engine writes ahead of what it hands out: output already written beyond the
// finished part is kept (the carry) and continued by the next call, and the input
// consumed stops a tenth of a second short of the point reached, so the next call
// still has that much history before its start.
#pragma once

#include <cstdint>
#include <vector>

namespace audio {

class StretchEngine {
  public:
    // 1 (bypass), 2 or 3; anything else is refused (false). A change restarts the
    // engine (positions 0, carry dropped) so that no output written for the old
    // factor is handed out under the new one.
    bool set_factor(int value);
    int get_factor() const { return factor; }

    // Restarts at the next input's start: positions 0 and no carry.
    void reset();

    // The formats the engine stretches: 1 or 2 channels of 8 or 16 bits.
    static bool is_supported(int channels, int bits);

    // Runs over bytes of interleaved input (a supported format; rate > 0) into out,
    // which has room for factor × bytes. Returns the input bytes consumed C; the
    // first C × factor bytes of out are finished output. With final the whole input
    // is consumed and its output ends with silence where no full period was left.
    // Factor 1 copies the input.
    int run(const uint8_t* in, int bytes, int channels, int bits, int rate, bool final, uint8_t* out);

    // Input frame per channel, relative to the next input's start, that the
    // output has reached (for tests).
    int get_position(int channel) const { return position[channel]; }

  private:
    struct Mark {
        int start;  // frame where the half-wave starts
        int peak;   // its greatest sample
    };
    template <class Sample>
    struct Channel;

    template <class Sample>
    int run_channel(Channel<Sample>& ch, int channel, int rate, bool final);
    template <class Sample>
    int run_all(const uint8_t* in, int frames, int channels, int rate, bool final, uint8_t* out);

    int factor = 1;
    int position[2] = {};
    std::vector<uint8_t> carry;  // output written beyond the finished part
};

}  // namespace audio
