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
    const WaveFormat& format() const { return format_; }
    // Reads up to n bytes of the data chunk into out; 0 at its end.
    size_t read(uint8_t* out, size_t n);
    const std::string& error() const { return error_; }

  private:
    std::FILE* file_ = nullptr;
    WaveFormat format_;
    uint32_t data_left_ = 0;
    std::string error_;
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
