// The program's state as the plug-in reads it: a 556-byte record that crosses the
// link as the host's little-endian memory image, field by field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "link/serializable.h"

static_assert(std::endian::native == std::endian::little, "the status record crosses as its memory image");

struct PlayerStatus {
    // Pushed and popped as one 20-byte piece.
    struct Format {
        int32_t file_type;  // 1 "PCM", "ADPCM" or "GSM"; 0 "mp3"; 2 any other and when stopped
        int32_t rate;       // Hz; 0 when stopped
        int32_t bits;       // bits per sample; 0 when stopped
        int32_t kbps;       // kbit/s; 0 when stopped
        int32_t stereo;     // 1 two channels, 0 one; 2 when stopped
    };

    int32_t state;             // 1 stopped, 2 playing, 3 recording, 4 playback paused, 5 recording paused
    char16_t file_name[260];   // the file playing or being recorded, NUL-terminated; empty when stopped
    int32_t length;            // bytes of the file playing, or bytes written; -1 when stopped
    int32_t position;          // bytes played, or bytes written; -1 when stopped
    Format format;
    int32_t position_ms;       // play position or recorded time
};

static_assert(sizeof(PlayerStatus) == 556);
static_assert(offsetof(PlayerStatus, state) == 0);
static_assert(offsetof(PlayerStatus, file_name) == 4);
static_assert(offsetof(PlayerStatus, length) == 524);
static_assert(offsetof(PlayerStatus, position) == 528);
static_assert(offsetof(PlayerStatus, format) == 532);
static_assert(offsetof(PlayerStatus, format.file_type) == 532);
static_assert(offsetof(PlayerStatus, format.rate) == 536);
static_assert(offsetof(PlayerStatus, format.bits) == 540);
static_assert(offsetof(PlayerStatus, format.kbps) == 544);
static_assert(offsetof(PlayerStatus, format.stereo) == 548);
static_assert(offsetof(PlayerStatus, position_ms) == 552);
static_assert(sizeof(PlayerStatus::Format) == 20);

class CTolvaneStatus : public CSerializable {
  public:
    // State 0, no file, length and position 0, file_type 2, stereo 2, the rest 0.
    CTolvaneStatus();
    // The record with its file name copied up to its NUL (at most 259 units).
    explicit CTolvaneStatus(const PlayerStatus& status);

    // Pops position_ms, format, position, length, file_name, state; stops at the
    // first failure (fields popped so far keep their new values). The file name
    // read is always NUL-terminated.
    bool read(CCommClipboard* clipboard) override;
    // Pushes state, file_name (all 520 bytes), length, position, format,
    // position_ms; stops at the first failure.
    bool write(CCommClipboard* clipboard) override;

    const PlayerStatus& get_status() const { return status_; }

  private:
    PlayerStatus status_;
};
