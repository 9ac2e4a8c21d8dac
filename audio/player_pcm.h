// PlayerPCM: plays PCM through the waveform output and is the active object of
// every playback chain. Its own thread pulls from the player's source whenever
// a device buffer is free and writes what came to the device. The device opens
// in the format of the first block, is reopened when the format changes (the
// queued audio of the old format plays to its end first, the block of the new
// format is kept) and is closed when the data ends; a new play() makes the
// player look for data again.
#pragma once

#include <memory>

#include "audio/data.h"
#include "audio/stream.h"
#include "base/nocopy.h"

namespace audio {

class PlayerPCMImpl;

class PlayerPCM : public Consumer<PCMData>, private liba::Nocopy {
  public:
    // Starts the player's thread; no device is open until play() finds data.
    PlayerPCM();
    // Resets and closes an open device and ends the thread. Unlink the source
    // first when it is destroyed at the same time.
    ~PlayerPCM() override;

    // Asks the player's thread to play (resuming a pause) or to pause; returns
    // whether the request was posted. Any thread.
    bool play();
    bool pause();
    // Forgets every buffer queued with the device and the block waiting, and
    // leaves a pause, so what is connected next is the first thing heard.
    // Returns once the player's thread has done so (false when it could not be
    // asked). Any thread but the player's.
    bool drop();
    // Stores the volume clamped to 0.0 .. 1.0 (NaN is ignored) and applies it to
    // an open device; a device opened later gets it. Any thread.
    void set_volume(double volume);
    double get_volume();
    // Whether the device has been paused. Any thread.
    bool is_paused();
    // True from play() or pause() until the request is handled, and while a
    // device is open, being opened or drained; false once the player is idle.
    // Any thread.
    bool is_active();
    // False when the device last refused to open in the format of the data (or
    // no output device exists); the player then dropped that block and stays
    // idle until the next play(). True again once a device opens. Any thread.
    bool is_ok();

    // Fatal misuse: the player pulls, nothing pushes into it.
    void on_data(const PCMData& block) override;

  private:
    std::unique_ptr<PlayerPCMImpl> impl;
};

}  // namespace audio
