// The WAV file writers at the end of a recording: PCM, Microsoft ADPCM and GSM
// 06.10. A writer creates its file with the first block, takes the format from
// it, keeps the header's sizes in memory and writes the final header at close.
// About once per second of audio written it also brings the header on disk up
// to date, so a recording cut off by a crash or a power cut reads to its last
// second in any tool.
// It can append to an existing file of its encoding whose blocks its encoder
// makes, whatever program laid the file out: the file's own chunks stay and
// only its sizes change, in place. Chunks that follow the audio (a fact chunk,
// a title, cue points) are read when the file opens and written back after the
// new audio at close. Before the first new byte goes over them they are kept in
// a file beside the WAV file (kept_chunks_path), so that a crash cannot take
// them: restore_kept_chunks puts them back after the audio that reached the
// disk. The header describes only audio that is on disk, so a file cut off at
// any moment reads with its old audio whole. Any other file is refused before a
// byte of it changes.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/encoder.h"
#include "audio/codecs/file_writer.h"
#include "audio/codecs/recording_mend.h"
#include "audio/codecs/wav_info.h"
#include "audio/data.h"
#include "audio/stream.h"
#include "base/byte_order.h"
#include "base/file.h"
#include "base/file_info.h"

namespace audio {

// The file beside a WAV file in which a Record After keeps the chunks that
// followed the old audio until its close has written them back. Its extension
// is no sound's, so neither the explorer nor a recording takes it.
std::u16string kept_chunks_path(std::u16string_view wav_path);
// The WAV file whose kept chunks lie at path; empty when path names no kept file.
std::u16string kept_chunks_owner(std::u16string_view path);

// What became of a restore of kept chunks.
enum class KeptRestore {
    done,     // nothing is kept beside the file any more (or nothing was)
    waiting,  // the file is missing, is no regular file or could not be written:
              // both files stay as they were, for a later try
    unfit,    // the kept file is damaged or was kept for another file (another
              // format, another block size, other or less old audio, a length
              // its close never left), or the restore would cut audio: both stay
};

// Puts the kept chunks of the WAV file back after the audio a crash left on
// disk (cut to whole frames or blocks), with the fact count and the header's
// sizes brought up to date, and removes the kept file. Never leaves less audio
// than the file held before the Record After began, nor than its header counts
// within it now. Opens only a regular file, without blocking.
KeptRestore restore_kept_chunks(std::u16string_view wav_path);

// What a Record After keeps beside its file: the chunks that followed the old
// audio and what is needed to put them back after the audio that follows it.
struct KeptChunks {
    uint32_t data_offset = 0;        // first byte of the audio
    uint32_t old_data_size = 0;      // the audio before the recording, in whole units
    int64_t tail_start = 0;          // where the chunks lay in the file
    uint32_t block_align = 1;        // bytes of a frame or a codec block
    uint32_t samples_per_block = 0;  // 0: the encoding has no fact count
    int64_t header_fact = -1;        // file position of a fact count before the audio
    int64_t tail_fact = -1;          // position of a fact count within tail
    uint32_t old_fact = 0;           // the fact count of the old audio alone
    bool closing = false;            // the close is writing the chunks back:
    uint32_t final_data_size = 0;    //   the audio's size and
    uint32_t final_fact = 0;         //   the fact count it gives
    std::vector<uint8_t> tail;
    // What ties the kept chunks to their file; empty and 0 in a kept file
    // written before they were kept, which is tied by its block size alone.
    std::vector<uint8_t> format;  // the file's "fmt " chunk, with its id and size
    uint64_t old_audio_print = 0;  // old_audio_print of the old audio
};

// A fingerprint of the first and the last bytes of the audio_size bytes of audio
// at data_offset, which a Record After never changes; false when they cannot be
// read. The file's position is left anywhere.
bool old_audio_print(os::File& file, uint32_t data_offset, uint32_t audio_size, uint64_t& print);

// Writes the kept file whole or not at all, flushed to the disk.
[[nodiscard]] bool store_kept_chunks(std::u16string_view wav_path, const KeptChunks& kept);

// Writes the chunks after data_size bytes of audio (with the audio's pad byte)
// and the fact count into them where they hold one, and cuts the file after
// them. Returns the file's end, or -1 when a write failed.
int64_t write_back_chunks(os::File& file, uint32_t data_offset, uint32_t data_size,
                          const std::vector<uint8_t>& tail, int64_t tail_fact, const uint32_t* fact);

// Ends a file laid out as layout describes, its audio now data_size bytes: the
// chunks go back after the audio (write_back_chunks), and the RIFF size, the
// data size and a fact count before the audio are brought up to date in place
// (fact null: the encoding has none). False when a write failed.
[[nodiscard]] bool finish_chunks_and_sizes(os::File& file, const KeptChunks& layout, uint32_t data_size,
                                           const uint32_t* fact);

// Whether a header read from a file has the codec parameters of mine, the
// header this program's writer writes for the file's format: the sizes, the
// average byte rate, the bits field and the fields at the offsets given aside.
template <class Info>
bool has_codec_of(const Info& read, const Info& mine, const std::vector<int>& ignored) {
    Info theirs = read;
    theirs.riff_size = mine.riff_size;
    theirs.fmt_size = mine.fmt_size;
    theirs.avg_bytes_per_sec = mine.avg_bytes_per_sec;
    theirs.data_size = mine.data_size;
    theirs.bits = mine.bits;  // checked by the reader where it matters
    std::vector<uint8_t> expected = mine.header_bytes(), actual = theirs.header_bytes();
    for (int at : ignored)
        std::copy(expected.begin() + at, expected.begin() + at + 4, actual.begin() + at);
    return actual == expected;
}

// Mends the WAV file open for reading in file that a recording of this program
// left when it was cut off (see recording_mend.h): its encoding and codec
// parameters must be ones the writers below write, and nothing but audio may
// follow its counted audio. The file is opened again for writing only to change it.
[[nodiscard]] Mend mend_wav_header(os::File& file, const RecordingMark& mark);

template <class Info, class Data>
class FileWriterWAV : public Consumer<Data>, public FileWriter {
  public:
    // Closes the file (see close) when close() was not called.
    ~FileWriterWAV() override { (void)close(); }

    // Appends the block to the file, creating the file first when needed. Does
    // nothing once is_ok() is false or the writer is closed. The pushing thread.
    void on_data(const Data& block) override {
        liba::MutexLock lock(this->mutex);
        // After close the file must not be created again over the recording, and
        // an empty block (a capture stopped before its first sample) makes none:
        // a file recorded over stays as it was.
        if (!ok || closed || block.data.size() == 0) return;
        if (!file) {
            if (!init_format(block)) return;
            file = std::make_unique<os::File>(path, os::File::MODE_WRITE);
            header_valid = info.write_header(*file);
            if (!header_valid) {
                fail(u"cannot create the file");
                return;
            }
        } else if (appending && !append_started) {
            if (!start_append(block)) return;
        }
        if (int64_t(info.data_offset) + info.data_size + block.data.size() + tail_bytes() - 8 >
            int64_t(UINT32_MAX)) {
            fail(u"the file has reached the largest size a WAV file can have");
            return;
        }
        if (!write_block(block)) {
            fail(u"a write to the file was short (is the disk full?)");
            return;
        }
        if (info.data_size - synced_size >= std::max<uint32_t>(info.avg_bytes_per_sec, kMinSyncBytes))
            sync_header();
    }

    bool is_ok() override {
        liba::MutexLock lock(this->mutex);
        return ok;
    }

    int get_length() override {
        return int(std::min<int64_t>(length.load(std::memory_order_relaxed), INT_MAX));
    }

    // Why the writer stopped accepting data; empty while is_ok(). Any thread.
    std::u16string get_error() {
        liba::MutexLock lock(this->mutex);
        return error;
    }

    bool refused_what_follows_audio() override {
        liba::MutexLock lock(this->mutex);
        return tail_refused;
    }

    bool refused_as_too_large() override {
        liba::MutexLock lock(this->mutex);
        return tail_too_large;
    }

    bool keeps_chunks_aside() override {
        liba::MutexLock lock(this->mutex);
        return appending && ok && !tail.empty();
    }

    bool existing_layout(KeptChunks& out) override {
        liba::MutexLock lock(this->mutex);
        if (!appending || !ok || !header_valid || append_started) return false;
        out = kept_record(false);
        out.old_data_size = info.data_size;
        if (const uint32_t* count = info.get_fact_count()) out.old_fact = *count;
        return true;
    }

    SyncPoint get_synced() override { return synced.get(); }

    int64_t get_append_offset() override {
        liba::MutexLock lock(this->mutex);
        if (!appending || !ok || !header_valid || append_started) return 0;
        return int64_t(info.data_offset) + info.data_size;
    }

    // Writes the final header and closes the file. True when the file holds
    // every block it was given under a correct header (also true when no block
    // came and so no file was made). Called by the destructor when not called
    // before; the owner's thread, after the chain upstream stopped pushing.
    [[nodiscard]] bool close() {
        liba::MutexLock lock(this->mutex);
        if (closed) return closed_ok;
        closed = true;
        if (file && header_valid && (!appending || append_started)) {
            info.riff_size = info.data_offset + info.data_size - 8;
            // The kept copy learns where the audio ends before the chunks go
            // back, so a crash meanwhile never takes chunks for audio; the audio
            // reaches the disk first, so a power cut never leaves the file short
            // of the length the copy names.
            const bool kept_told = kept_aside && file->flush() && store_kept_chunks(path, kept_record(true));
            bool put_back = false;
            if (kept_aside && !kept_told) {
                info.riff_size = info.data_offset + info.data_size + (info.data_size & 1) - 8;
                fail(u"the chunks that followed the file's audio stay kept beside it (is the disk full?)");
            } else if (appending) {
                const int64_t end = put_back_tail();
                info.riff_size = uint32_t(end - 8);
                put_back = end > int64_t(info.data_offset) + info.data_size || tail.empty();
            }
            const bool stored = store_header();
            if (!stored) fail(u"the final header could not be written");
            // Whatever failed before, chunks that are back make the copy needless.
            if (kept_aside && put_back && stored) {
                if (!file->flush())
                    fail(u"the chunks that followed the file's audio stay kept beside it (is the disk full?)");
                else if (!os::FileInfo(kept_chunks_path(path)).remove())
                    fail(u"the kept copy of the file's chunks cannot be removed");
            }
        }
        file.reset();
        closed_ok = ok;
        return closed_ok;
    }

  protected:
    FileWriterWAV(std::u16string path, bool append) : path(std::move(path)), appending(append) {}

    // Sets the header's format from the first block; false when the block's
    // format cannot be written (no file is made then).
    virtual bool init_format(const Data& block) = 0;
    // Writes one block and updates the sizes; false after a short write.
    virtual bool write_block(const Data& block) = 0;
    // True when a block has the format of the file (blocks of another format are
    // not written).
    virtual bool matches(const Data& block) const = 0;
    // The header this writer would write for a file of the format of info.
    virtual Info fresh_header(const Info& read) const = 0;
    // Offsets of the header's size fields besides riff_size and data_size.
    virtual std::vector<int> extra_size_fields() const { return {}; }
    // Units already in an appended file (frames or blocks).
    virtual void count_existing() = 0;

    // For instances' constructors with append: opens the existing file, reads
    // and checks its header, and refuses it unless this writer's blocks can join
    // its audio. Changes nothing in the file (whatever follows the audio goes
    // when the first new block comes).
    void open_existing() {
        // Opening for writing would create a missing file; there is nothing to append to.
        if (!os::File(path, os::File::MODE_READ).is_ok()) {
            fail(u"the file to append to cannot be opened");
            return;
        }
        file = std::make_unique<os::File>(path, os::File::MODE_READ_WRITE);
        if (!info.read_header(*file)) {
            fail(u"not a WAV file of this encoding: " + info.error());
            return;
        }
        // The codec parameters must be the ones this writer writes; the sizes, the
        // average byte rate and the file's other chunks may be anything.
        if (!has_codec_of(info, fresh_header(info), extra_size_fields())) {
            fail(u"the file's codec parameters differ from what this writer writes");
            return;
        }
        uint32_t whole = info.data_size;
        // Some programs count the pad byte after an odd number of 65-byte GSM
        // blocks into the data size.
        if (info.block_align > 1 && whole % info.block_align == 1 && whole % 2 == 0) --whole;
        if (info.block_align == 0 || whole % info.block_align != 0) {
            fail(u"the file's audio data does not end on a whole block");
            return;
        }
        if (!keep_tail()) return;
        info.data_size = whole;
        header_valid = true;
        count_existing();
    }

    void fail(const std::u16string& why) {
        if (ok) error = why;
        ok = false;
    }

    // Writes the whole units of the bytes; a unit cut short by a failed write is
    // cut off the file again. True when every byte was written.
    bool write_units(const uint8_t* bytes, int units, int unit_bytes, int& written_units) {
        const int n = units * unit_bytes;
        const int w = n > 0 ? file->write(bytes, n) : 0;
        written_units = w / unit_bytes;
        info.data_size += uint32_t(written_units * unit_bytes);
        if (w == n) return true;
        if (w % unit_bytes != 0) file->set_size(int64_t(info.data_offset) + info.data_size);
        return false;
    }

    Info info;
    std::u16string path;
    std::unique_ptr<os::File> file;
    bool ok = true;
    std::atomic<int64_t> length{0};  // get_length's value, in the reader's units

  private:
    // Header refreshes come no closer than this, even for a header whose rate is 0.
    static constexpr uint32_t kMinSyncBytes = 1024;
    // The most that may follow the audio of a file appended to: titles, cue
    // points and the like are far smaller; a larger tail is refused.
    static constexpr int64_t kMaxTailBytes = 1 << 20;
    static constexpr int kMaxTailChunks = 10000;

    // With append: reads the chunks that follow the old audio, which must be
    // whole chunks within the file, and finds the fact count among them. False
    // (and the file refused, unchanged) when they cannot be kept safely.
    bool keep_tail() {
        const int64_t start = int64_t(info.data_offset) + info.data_size + (info.data_size & 1);
        tail_start = start;
        const int64_t size = file->get_size();
        // Audio that runs to the end of the file (a recording cut off) has nothing after it.
        if (!info.is_data_size_repaired() && start < size) {
            // Audio that runs past the header's count is no chunk, however long.
            if (!whole_chunks(start, size)) return refuse_tail();
            if (size - start > kMaxTailBytes) {
                tail_refused = true;
                tail_too_large = true;
                fail(u"more follows the file's audio than can be kept");
                return false;
            }
            tail.resize(size_t(size - start));
            if (!file->seek(start) || file->read(tail.data(), int(tail.size())) != int(tail.size())) {
                fail(u"the chunks after the file's audio cannot be read");
                return false;
            }
        }
        // A fact count outside the header must lie in the tail: it is never
        // written where the audio grows.
        const int64_t fact = info.get_fact_offset();
        if (fact >= 0 && fact + 4 > int64_t(info.data_offset) - 8) {
            if (fact < start || fact + 4 > start + int64_t(tail.size())) {
                tail_refused = true;
                fail(u"the file's fact chunk lies inside its audio");
                return false;
            }
            tail_fact = fact - start;
        }
        return true;
    }

    // Whether the bytes from start to the file's end are a series of chunks,
    // each padded to even length but perhaps the last. Read chunk head by chunk
    // head; a series of more chunks than any file's details hold counts as one.
    bool whole_chunks(int64_t start, int64_t size) {
        uint8_t head[8];
        int64_t at = start;
        for (int n = 0; at < size && n < kMaxTailChunks; ++n) {
            if (size - at < 8 || !file->seek(at) || file->read(head, 8) != 8) return false;
            const int64_t bytes = liba::load_le32(head + 4);
            if (bytes > size - at - 8) return false;
            at += 8 + bytes + (bytes & 1);
        }
        return true;
    }

    bool refuse_tail() {
        tail_refused = true;
        fail(u"what follows the file's audio is not a series of chunks");
        return false;
    }

    // Bytes the kept chunks take after the audio, with the audio's pad byte.
    int64_t tail_bytes() const { return tail.empty() ? 0 : int64_t(tail.size()) + 1; }

    // What is kept beside the file; closing: with the audio's final size.
    KeptChunks kept_record(bool closing) const {
        KeptChunks kept;
        kept.data_offset = info.data_offset;
        kept.old_data_size = old_data_size;
        kept.tail_start = tail_start;
        kept.block_align = info.block_align;
        if constexpr (requires { info.samples_per_block; }) kept.samples_per_block = info.samples_per_block;
        const int64_t fact = info.get_fact_offset();
        if (fact >= 0 && tail_fact < 0) kept.header_fact = fact;
        kept.tail_fact = tail_fact;
        const uint32_t* count = info.get_fact_count();
        kept.old_fact = old_fact;
        kept.closing = closing;
        kept.final_data_size = info.data_size;
        kept.final_fact = count ? *count : 0;
        kept.tail = tail;
        kept.format = format;
        kept.old_audio_print = print;
        return kept;
    }

    // At close of an append: writes the kept chunks after the new audio, with
    // the fact count brought up to date, and cuts the file after them (the new
    // audio may be shorter than what the chunks took). Returns the file's end.
    int64_t put_back_tail() {
        const int64_t end = int64_t(info.data_offset) + info.data_size;
        const int64_t written =
            write_back_chunks(*file, info.data_offset, info.data_size, tail, tail_fact, info.get_fact_count());
        if (written >= 0) return written;
        // A full disk: the audio stays whole under a header that counts it.
        (void)file->set_size(end);
        fail(u"the chunks that followed the file's audio could not be written back (is the disk full?)");
        return end;
    }

    // Writes the header with the sizes of the whole units on disk in place and
    // returns to the end of the data; the header is a few dozen bytes, so this
    // costs one small write a second.
    void sync_header() {
        info.riff_size = info.data_offset + info.data_size + (appending ? info.data_size & 1 : 0) - 8;
        const int64_t end = int64_t(info.data_offset) + info.data_size;
        if (!store_header() || !file->seek(end)) {
            fail(u"the file's header could not be brought up to date (is the disk failing?)");
            return;
        }
        synced_size = info.data_size;
        // The header counts only whole units, all of them written.
        synced.set({int64_t(info.data_offset) + info.data_size,
                    info.block_align > 0 ? int64_t(info.data_size / info.block_align) : 0});
    }

    // The first block of an append: refuses a block the file cannot take, then
    // lets the header describe the old audio alone (what followed it is about to
    // be overwritten and is held to be written back at close), so every tool
    // reads the old audio whole until the first update counts the new.
    bool start_append(const Data& block) {
        if (!matches(block)) {
            fail(u"the new audio's format differs from the file's");
            header_valid = false;
            return false;
        }
        append_started = true;
        const int64_t end = int64_t(info.data_offset) + info.data_size;
        if (!tail.empty()) {
            // The chunks go beside the file first, then off it: from here on
            // the file holds only its header and audio.
            old_data_size = info.data_size;
            if (const uint32_t* count = info.get_fact_count()) old_fact = *count;
            // The format chunk lies right after "WAVE" in every file the header reader takes.
            format.resize(8 + size_t(std::min<uint32_t>(info.fmt_size, kMaxTailBytes)));
            if (info.fmt_size > kMaxTailBytes || !file->seek(12) || file->read(format.data(), int(format.size())) != int(format.size()) ||
                !old_audio_print(*file, info.data_offset, old_data_size, print)) {
                fail(u"the file could not be read before appending");
                header_valid = false;
                return false;
            }
            if (!store_kept_chunks(path, kept_record(false))) {
                fail(u"the chunks after the file's audio cannot be kept beside it (is the disk full?)");
                header_valid = false;
                return false;
            }
            kept_aside = true;
            if (!file->set_size(end)) {
                fail(u"the file could not be prepared for appending");
                return false;
            }
        }
        info.riff_size = info.data_offset + info.data_size + (info.data_size & 1) - 8;
        if (!info.write_sizes(*file) || !file->seek(end)) {
            fail(u"the file could not be prepared for appending");
            return false;
        }
        return true;
    }

    // Brings the header on disk up to date: the whole header of a file this
    // writer made; only the sizes of a file it appends to, whose layout stays.
    bool store_header() {
        if (appending) return info.write_sizes(*file);
        return file->seek(0) && info.write_header(*file);
    }

    bool appending = false;
    bool append_started = false;
    std::vector<uint8_t> tail;  // the chunks that followed the audio of a file appended to
    int64_t tail_start = 0;     // where they lay in the file
    int64_t tail_fact = -1;     // where the fact count lies in tail; -1: not there
    bool tail_refused = false;  // the file was refused for what follows its audio
    bool tail_too_large = false;  // of that: more than kMaxTailBytes
    bool kept_aside = false;    // tail is kept in the file beside until the close wrote it back
    uint32_t old_data_size = 0;
    uint32_t old_fact = 0;
    std::vector<uint8_t> format;  // the file's "fmt " chunk, kept with the chunks
    uint64_t print = 0;           // old_audio_print of the old audio
    bool header_valid = false;  // the file's header was written or read and checked
    bool closed = false;
    bool closed_ok = false;
    uint32_t synced_size = 0;  // data_size when the header on disk was last brought up to date
    SyncedPoint synced;        // where the audio ended then
    std::u16string error;
};

// Uncompressed PCM, 1 or 2 channels of 8 or 16 bits. Also the encoder of the PCM
// record chain.
class FileWriterWAVPCM : public FileWriterWAV<WAVInfoPCM, PCMData>, public Encoder {
  public:
    // Creates the file with the first block, or appends to the file at path.
    FileWriterWAVPCM(std::u16string path, bool append);

    // avg_bytes_per_sec * 8; 0 before the first block of a new file. Any thread.
    int get_bitrate() override { return bitrate.load(std::memory_order_relaxed); }

  protected:
    bool init_format(const PCMData& block) override;
    bool write_block(const PCMData& block) override;
    bool matches(const PCMData& block) const override;
    WAVInfoPCM fresh_header(const WAVInfoPCM& read) const override;
    void count_existing() override;

  private:
    std::atomic<int> bitrate{0};
};

class FileWriterWAVADPCM : public FileWriterWAV<WAVInfoADPCM, ADPCMData> {
  public:
    FileWriterWAVADPCM(std::u16string path, bool append);

  protected:
    bool init_format(const ADPCMData& block) override;
    bool write_block(const ADPCMData& block) override;
    bool matches(const ADPCMData& block) const override;
    WAVInfoADPCM fresh_header(const WAVInfoADPCM& read) const override;
    std::vector<int> extra_size_fields() const override { return {78}; }  // fact_samples
    void count_existing() override;

  private:
    uint32_t shortfall = 0;  // padding samples of the last block written
};

class FileWriterWAVGSM : public FileWriterWAV<WAVInfoGSM, GSMData> {
  public:
    FileWriterWAVGSM(std::u16string path, bool append);

  protected:
    bool init_format(const GSMData& block) override;
    bool write_block(const GSMData& block) override;
    bool matches(const GSMData&) const override { return true; }
    WAVInfoGSM fresh_header(const WAVInfoGSM& read) const override;
    std::vector<int> extra_size_fields() const override { return {48}; }  // fact_samples
    void count_existing() override;

  private:
    uint32_t shortfall = 0;  // padding samples of the last block written
};

}  // namespace audio
