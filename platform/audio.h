// Waveform audio devices of the handheld: an input (the microphone) and an
// output (the speaker), opened in a PCM format with a target thread queue.
// Callers own the buffers and their headers; a device takes prepared headers
// into its queue, fills (input) or plays (output) them in order, and posts
// open, data/done and close notifications to the target queue in FIFO order.
// The back end is chosen once per process from TOLVANE_AUDIO
// ("sdl" (default), "file:IN.wav,OUT.wav", "null"); tests choose one in code
// (platform/audio/fake/fake_audio.h, use_file_audio below).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "platform/thread_queue.h"

namespace platform {

// Notifications posted to the target queue: wparam is the device handle,
// lparam the returned header for the data/done ones.
inline constexpr uint32_t MM_WOM_OPEN = 955;
inline constexpr uint32_t MM_WOM_CLOSE = 956;
inline constexpr uint32_t MM_WOM_DONE = 957;
inline constexpr uint32_t MM_WIM_OPEN = 958;
inline constexpr uint32_t MM_WIM_CLOSE = 959;
inline constexpr uint32_t MM_WIM_DATA = 960;

// Header flags.
inline constexpr uint32_t WHDR_DONE = 0x01;      // the device has given the buffer back
inline constexpr uint32_t WHDR_PREPARED = 0x02;  // prepared, may be queued
inline constexpr uint32_t WHDR_INQUEUE = 0x10;   // with the device

inline constexpr int WAVE_FORMAT_PCM = 1;

// The format record of an open call.
struct WaveFormat {
    int format_tag = WAVE_FORMAT_PCM;
    int channels = 0;
    int samples_per_sec = 0;
    int avg_bytes_per_sec = 0;
    int block_align = 0;
    int bits_per_sample = 0;

    // The consistent PCM record for channels, bits and rate.
    static WaveFormat pcm(int channels, int bits, int rate) {
        const int align = channels * ((bits + 7) / 8);
        return WaveFormat{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits};
    }
};

// A caller-owned buffer header; the device keeps a pointer to it while it is queued.
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t buffer_length = 0;
    uint32_t bytes_recorded = 0;  // input: bytes filled so far
    uintptr_t user = 0;           // the caller's word
    uint32_t flags = 0;           // WHDR_*
};

// The flags of a header that may still be with the device, whose thread
// updates them: read them through here rather than the field. Any thread.
inline uint32_t wave_header_flags(const WaveHeader& header) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header.flags)).load(std::memory_order_acquire);
}

enum class WaveResult {
    ok,
    bad_format,      // the device cannot play or record this format
    no_device,       // the back end has no such device or could not open it
    invalid_handle,  // a null handle or header
    unprepared,      // queued without prepare
    still_playing,   // the header or device still has buffers queued
};

// Opaque device handles; null is "no device".
class WaveIn;
class WaveOut;

// waveInOpen: opens the input in format, storing the handle in *device before
// MM_WIM_OPEN is posted to target. A format other than PCM with 8 or 16 bits,
// 1 or 2 channels and 8000..48000 Hz (align and average consistent) is refused.
// On failure *device is null. Any thread.
[[nodiscard]] WaveResult wave_in_open(WaveIn** device, const WaveFormat& format, ThreadQueue* target,
                                      uintptr_t instance);
// Prepare / unprepare a header (unprepare refuses one that is still queued).
WaveResult wave_in_prepare_header(WaveIn* device, WaveHeader* header);
WaveResult wave_in_unprepare_header(WaveIn* device, WaveHeader* header);
// Queues a prepared header to be filled: clears its done flag and bytes recorded.
WaveResult wave_in_add_buffer(WaveIn* device, WaveHeader* header);
// Starts capturing into the queued buffers; a full buffer comes back with MM_WIM_DATA.
WaveResult wave_in_start(WaveIn* device);
// Stops capturing; the buffer being filled comes back at once with the bytes it
// holds (also 0 when capture had just started); empty buffers stay queued.
WaveResult wave_in_stop(WaveIn* device);
// Stops and gives back every queued buffer in order (the partly filled one with
// its bytes, the others with 0).
WaveResult wave_in_reset(WaveIn* device);
// Closes the device (refused while buffers are queued) and posts MM_WIM_CLOSE;
// the handle is invalid afterwards.
WaveResult wave_in_close(WaveIn* device);

// waveOutOpen: as wave_in_open, posting MM_WOM_OPEN with the handle.
[[nodiscard]] WaveResult wave_out_open(WaveOut** device, const WaveFormat& format, ThreadQueue* target,
                                       uintptr_t instance);
WaveResult wave_out_prepare_header(WaveOut* device, WaveHeader* header);
WaveResult wave_out_unprepare_header(WaveOut* device, WaveHeader* header);
// Queues a prepared header for playing (buffer_length bytes); MM_WOM_DONE when played.
WaveResult wave_out_write(WaveOut* device, WaveHeader* header);
// Pause keeps the queue; restart plays on from where it paused.
WaveResult wave_out_pause(WaveOut* device);
WaveResult wave_out_restart(WaveOut* device);
// Gives back every queued buffer (MM_WOM_DONE each, in order); a pause stays.
WaveResult wave_out_reset(WaveOut* device);
WaveResult wave_out_close(WaveOut* device);
// The volume word: left in the low 16 bits, right in the high 16 bits, 0xFFFF
// full (bit for bit); a mono device uses the left half.
WaveResult wave_out_set_volume(WaveOut* device, uint32_t volume);
WaveResult wave_out_get_volume(WaveOut* device, uint32_t* volume);

// PlaySound of a WAV file (8/16-bit PCM): through the output device of the
// current back end. async returns at once and a later sound cuts it short;
// wait returns once the sound has played. False when the file cannot be read
// or played. Any thread.
enum class SoundMode { wait, async };
bool play_sound(const std::filesystem::path& path, SoundMode mode);

// How the file and null back ends move audio: at the nominal rate of the
// format, or as fast as buffers come.
enum class Pacing { paced, unpaced };

// Makes the file back end current for devices opened from now on (tests, and
// TOLVANE_AUDIO=file:IN.wav,OUT.wav, which is paced): input is read from in
// (a PCM WAV file, converted to the format the input is opened in; capture
// stops delivering at its end), output is written to out (a PCM WAV file made anew
// at every output open). An empty path has no such device. Any thread.
void use_file_audio(const std::filesystem::path& in, const std::filesystem::path& out, Pacing pacing);

// Puts back the back end that TOLVANE_AUDIO chooses (tests).
void use_default_audio();

// How the null back end (TOLVANE_AUDIO=null, and an unknown name) moves audio
// from now on: paced (the default, so a player's clock runs in real time) or
// unpaced (tests and tools that want players to finish at once). Takes effect
// when the back end is next chosen. Any thread.
void set_null_audio_pacing(Pacing pacing);

}  // namespace platform
