// FileWriterMP3: writes pushed MPEG audio frames to a file through a large write
// cache, so that the storage card is written in big pieces. The cache goes out
// whenever it holds about a second of audio at the stream's bit rate, so a crash
// or a power cut loses no more than that. Takes the frames of
// the MP3 encoder stage, or frames copied straight from an MP3 file reader. The
// file is a bare sequence of frames: no tag is written here, but appending to a
// file that ends in an ID3v1 tag puts the new frames before the tag, which stays
// last and whole on the disk through a crash or a full disk.
//
// Info frames. The file's Info frame is its first MPEG frame when that is an
// Info / Xing or VBRI frame (as FileReaderMP3 finds it): in a file opened for
// appending, the first frame it already holds (after a leading ID3v2 tag); in a
// new file, or one opened for appending that holds no frame yet, the first block
// handed that starts with an MPEG frame header (blocks before it, an ID3v2 tag
// say, go out as they are). Every write-out keeps that frame current, in place,
// before the frames it adds reach the file:
// - its frame count: appending, the count it had (as FileReaderMP3 believed it)
//   plus every frame after it that the writer was handed; in a new file, the
//   frames handed after it (the count it came with is not used);
// - its byte count: the bytes from its first byte to where the frames end;
// - its table of contents (Xing / Info): appending, the old table for the old
//   frames and even steps through the new; in a new file, even steps through all;
// - a LAME-style extension (found by its CRC): end padding 0, music length the
//   byte count, CRC made right; the start delay is kept. A VBRI frame's counts.
// The counts count the frames of the write-out under way, so whatever a kill
// leaves, they are never fewer than the file holds. An appended file whose Info
// frame gives no count that the reader believes has its frame made an ordinary
// (silent) frame instead: its tag name is cleared. A failed write-out puts the
// frame back as it was. Frames handed after the first are never taken as Info frames.
//
// The length an ID3v2 tag at the start of a file opened for appending tells
// (its TLEN frames) is set to "unknown" before the first write-out, so that a
// crash never leaves a length that cuts the new audio off, and to the audio's
// length when the writer closes (see id3v2_length.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/file_writer.h"
#include "audio/codecs/mp3_stream_info.h"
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

    // Writes the cached bytes, brings the length in the file's ID3v2 tag up to
    // its audio and closes the file; true when every byte given reached the
    // file (a length that could not be written stays "unknown", which readers
    // take from the audio). The owner's thread, after the pushing has stopped.
    [[nodiscard]] bool close();

    // Why the writer stopped taking data; empty while is_ok(). Any thread.
    std::u16string get_error();

    // After each write-out: the end of the last whole frame it left in the
    // file. Unknown (0) for a file appended to whose frames no Info frame
    // counts. Any thread.
    SyncPoint get_synced() override { return synced.get(); }
    // Appending, before the first frame: where the new frames go. Any thread.
    int64_t get_append_offset() override;

  private:
    static constexpr int kTagBytes = 128;

    void write_out(const uint8_t* bytes, int n);
    // Writes the tag at the file offset; false when it did not all go in.
    bool write_tag(int64_t at);
    void fail(const std::u16string& why);
    // Finds the Info frame of the file opened for appending; false when the
    // file holds no frame yet.
    bool find_info_frame();
    // Takes a block that starts the file's frames as its Info frame when it is one.
    void take_first_frame(const uint8_t* bytes, int k, int64_t at);
    // Walks the MPEG frame headers of bytes that come in pieces: from one
    // header to the next by its frame's size, byte by byte over what is none.
    struct FrameWalk {
        int64_t next = 0;        // file offset of the next header to look at
        int64_t frames = 0;      // headers found
        int64_t last_start = 0;  // the last frame found
        int64_t last_end = 0;
        std::vector<uint8_t> carry;  // the bytes from next to the end of the last piece
        void walk(const uint8_t* bytes, int k, int64_t at);
    };
    // Moves the sync point over frames a write-out put in the file at `at`.
    void note_synced(const uint8_t* bytes, int n, int64_t at);
    // The Info frame as it must be once the frames end at stream_end.
    std::vector<uint8_t> current_info(int64_t stream_end) const;
    bool write_info(const std::vector<uint8_t>& frame);

    struct InfoFrame {
        int64_t at = -1;                // file offset; -1 when the file has none
        std::vector<uint8_t> on_disk;   // the frame as the file holds it (or will)
        MP3StreamInfo info;             // its fields
        bool keep = true;               // false: it is made an ordinary frame
        int64_t old_frames = 0;         // frames it counted when found (appending)
        int64_t old_end = 0;            // where its frames ended then
        std::vector<uint8_t> old_table; // its table then, when it had a usable one
    };

    std::u16string path;
    std::unique_ptr<os::File> file;  // null until the first frame when not appending
    bool ok = true;
    bool closed = false;
    bool appending = false;
    bool length_checked = false;  // the tag's TLEN frames were looked for (at the first write-out)
    bool tells_length = false;    // the tag has TLEN frames, set to the unknown length before the first write-out
    std::atomic<int64_t> length{0};
    std::vector<uint8_t> cache;
    std::vector<uint8_t> tag;  // the appended file's ID3v1 tag; empty when none
    int64_t frames_end = 0;    // where the frames end and the tag starts, with a tag
    int cached = 0;
    bool frames_seen = false;  // the file holds (or was handed) a frame
    InfoFrame info_frame;
    FrameWalk handed;   // frame headers handed after the Info frame
    FrameWalk written;  // frames the write-outs put in the file
    // Audio frames in the file before `written` starts; -1 while unknown.
    int64_t frames_before = -1;
    int64_t frames_from = 0;  // the byte frames_before counts from (see SyncPoint)
    SyncedPoint synced;
    std::vector<uint8_t> scratch;
    int flush_bytes = 0;  // about a second of the stream, from its first frame; 0 before
    std::u16string error;
};

}  // namespace audio
