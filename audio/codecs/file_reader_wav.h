// The WAV file readers: each opens a file, accepts it only when its header
// passes the checks of its WAVInfo, and serves the audio data as blocks:
// PCM frames, whole Microsoft ADPCM blocks or whole 65-byte GSM blocks. A
// reader whose header was refused stays closed (is_open false, at_end true) and
// serves only empty data. Every operation takes the reader's mutex, so the
// player's thread may pull while the user-interface thread seeks.
#pragma once

#include <string_view>

#include "audio/codecs/wav_info.h"
#include "audio/data.h"
#include "audio/file_reader.h"
#include "audio/stream.h"
#include "base/file.h"
#include "base/mutex.h"

namespace audio {

// What the three readers share: the file, the open flag and the mutex.
class FileReaderWAV : public FileReader {
  public:
    explicit FileReaderWAV(std::u16string_view path);

    // The header as read (partly read when it was refused).
    virtual WAVInfo& get_wav_info() = 0;

    bool is_open() override;
    bool at_end() override;
    int get_channels() override;
    int get_rate() override;
    // avg_bytes_per_sec * 8, saturating at the int range.
    int get_bitrate() override;

  protected:
    // Reads the header on the file and goes to the first byte of audio data.
    // Called once by the concrete reader's constructor.
    void open_with(WAVInfo& info);

    os::File file;
    bool open = false;
    liba::Mutex mutex;
};

// Uncompressed PCM; the position unit is the byte of audio data, get_data
// counts frames.
class FileReaderWAVPCM : public Provider<PCMData>, public FileReaderWAV {
  public:
    explicit FileReaderWAVPCM(std::u16string_view path);

    WAVInfoPCM& get_wav_info() override { return info; }

    int get_bits() override;
    // Whole frames of the time, as bytes.
    int time_to_position(double seconds) override;
    double position_to_time(int position) override;
    int get_length() override;
    int get_position() override;
    // Rounds down to a whole frame and limits to 0 .. get_length().
    void seek(int position) override;
    bool pump_time(double seconds) override;
    bool pump(int bytes) override;

    // Up to count frames in the header's format; an empty block (with the
    // header's format) at the end, and with a zero format when not open. A
    // read cut short (a file that shrank) gives the whole frames that came.
    void get_data(PCMData& out, int count) override;

  private:
    WAVInfoPCM info;
};

// Readers of whole codec blocks; the position unit is the block, get_data
// counts blocks. The length is the number of blocks the fact chunk's samples
// fill (a last, partly filled block included), never more than the data holds.
template <class Data, class Info, int kPumpBlocks>
class FileReaderWAVBlocks : public Provider<Data>, public FileReaderWAV {
  public:
    explicit FileReaderWAVBlocks(std::u16string_view path);

    Info& get_wav_info() override { return info; }

    // The decoder's output.
    int get_bits() override { return 16; }
    int time_to_position(double seconds) override;
    double position_to_time(int position) override;
    int get_length() override;
    int get_position() override;
    // Limits to 0 .. get_length().
    void seek(int position) override;
    bool pump_time(double seconds) override;
    bool pump(int blocks) override;

    // Up to count whole blocks; empty at the end or when not open. The file's
    // last block carries the count of its real frames when it is partly padding.
    void get_data(Data& out, int count) override;

  protected:
    // The value served for whole blocks of bytes.
    Data make_data(const SharedBuffer& bytes) const;

    Info info;
    int block_index = 0;
};

// Microsoft ADPCM blocks, pumped 5 at a time.
class FileReaderWAVADPCM : public FileReaderWAVBlocks<ADPCMData, WAVInfoADPCM, 5> {
  public:
    using FileReaderWAVBlocks::FileReaderWAVBlocks;
};

// GSM 06.10 blocks of 65 bytes, pumped 10 at a time.
class FileReaderWAVGSM : public FileReaderWAVBlocks<GSMData, WAVInfoGSM, 10> {
  public:
    using FileReaderWAVBlocks::FileReaderWAVBlocks;
};

}  // namespace audio
