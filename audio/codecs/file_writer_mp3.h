// FileWriterMP3: writes pushed MPEG audio frames to a file through a large write
// cache, so that the storage card is written in big pieces. The cache goes out
// whenever it holds about a second of audio at the stream's bit rate, so a crash
// or a power cut loses no more than that. Takes the frames of
// the MP3 encoder stage, or frames copied straight from an MP3 file reader. The
// file is a bare sequence of frames: no tag is written here, but appending to a
// file that ends in an ID3v1 tag puts the new frames before the tag, which stays
// last and whole on the disk through a crash or a full disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/file_writer.h"
#include "audio/data.h"
#include "audio/stream.h"
#include "base/file.h"
#include "base/nocopy.h"

namespace audio {

class FileWriterMP3 : public Consumer<MP3Data>, public FileWriter, private liba::Nocopy {
  public:
    static constexpr int cache_bytes = 120000;
    // The cache is written out at this much when the frames name no bit rate.
    static constexpr int unknown_rate_flush_bytes = 16384;

    // Creates the file anew with the first frame (append false), or opens it and
    // continues after its last byte (append true; a missing file is created), or
    // before its ID3v1 tag. A file that cannot be opened for appending leaves
    // is_ok() false from the start; one that cannot be created, from the first frame.
    FileWriterMP3(std::u16string path, bool append);
    // Closes (see close) when that was not done.
    ~FileWriterMP3() override;

    // Adds the frame_bytes first bytes of the block to the file. Does nothing once
    // is_ok() is false or the writer is closed. The pushing thread.
    void on_data(const MP3Data& block) override;

    // The file is open and every write so far was complete. Any thread.
    bool is_ok() override;
    // Bytes accepted so far (in append mode counting the file's old bytes, its
    // tag not included). Any thread.
    int get_length() override;

    // Writes the cached bytes and closes the file; true when every byte given
    // reached the file. The owner's thread, after the pushing has stopped.
    [[nodiscard]] bool close();

    // Why the writer stopped taking data; empty while is_ok(). Any thread.
    std::u16string get_error();

  private:
    static constexpr int kTagBytes = 128;

    void write_out(const uint8_t* bytes, int n);
    // Writes the tag at the file offset; false when it did not all go in.
    bool write_tag(int64_t at);
    void fail(const std::u16string& why);

    std::u16string path;
    std::unique_ptr<os::File> file;  // null until the first frame when not appending
    bool ok = true;
    bool closed = false;
    std::atomic<int64_t> length{0};
    std::vector<uint8_t> cache;
    std::vector<uint8_t> tag;  // the appended file's ID3v1 tag; empty when none
    int64_t frames_end = 0;    // where the frames end and the tag starts, with a tag
    int cached = 0;
    int flush_bytes = 0;  // about a second of the stream, from its first frame; 0 before
    std::u16string error;
};

}  // namespace audio
