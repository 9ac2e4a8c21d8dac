// The little WAV handling the waveform layer needs of its own: reading the
// PCM format and data of a file (the file back end's input, short sounds) and
// writing a PCM file (the file back end's output). Every chunk length is
// checked against the file before it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform::audio_core {

// A PCM WAV file open for reading its data chunk.
class WavReader {
  public:
    ~WavReader();
    // Opens path and finds "fmt " and "data"; false with error() set when the
    // file is missing, not RIFF/WAVE, not PCM or cut short.
    bool open(const std::filesystem::path& path);
    // The same over an open stream, which the reader then owns and closes.
    bool open(std::FILE* file);
    // The format read() delivers: the file's, or the one asked of convert_to.
    const WaveFormat& format() const { return converting_ ? wanted_ : format_; }
    // From now on read() delivers PCM in wanted (8 or 16 bits, any channels and
    // rate), as a sound card's driver converts: channels mixed down or copied
    // up, the rate changed by taking the nearest earlier sample. False (and
    // nothing changed) when the file's own format cannot be read frame by frame.
    bool convert_to(const WaveFormat& wanted);
    // Reads up to n bytes of the data (whole frames when converting) into out;
    // 0 at its end.
    size_t read(uint8_t* out, size_t n);
    const std::string& error() const { return error_; }

  private:
    size_t read_raw(uint8_t* out, size_t n);
    // Reads the next frame of the file into frame_ (16-bit values); false at the end.
    bool next_frame();

    std::FILE* file_ = nullptr;
    WaveFormat format_;
    uint32_t data_left_ = 0;
    std::string error_;

    bool converting_ = false;
    WaveFormat wanted_;
    static constexpr size_t kRawFrames = 1024;
    std::vector<uint8_t> raw_;   // frames of the file read ahead, in its format
    size_t raw_used_ = 0;        // bytes of raw_ taken
    size_t raw_filled_ = 0;      // bytes of raw_ read
    std::vector<int> frame_;     // the last frame read, a 16-bit value per channel
    int64_t frames_read_ = 0;    // of the file
    int64_t frames_made_ = 0;    // in the wanted format
};

// A PCM WAV file being written; the sizes in its header are right after every
// append (so a file cut by a crash still reads).
class WavWriter {
  public:
    ~WavWriter();
    bool open(const std::filesystem::path& path, const WaveFormat& format);
    bool append(const uint8_t* bytes, size_t n);
    void close();

  private:
    bool write_header();
    std::FILE* file_ = nullptr;
    WaveFormat format_;
    uint32_t data_bytes_ = 0;
};

}  // namespace platform::audio_core
