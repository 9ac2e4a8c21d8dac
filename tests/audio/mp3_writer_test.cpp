// The MP3 encoder stage and the MP3 file writer.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/codecs/encoder_mp3.h"
#include "audio/codecs/file_writer_mp3.h"
#include "audio/codecs/id3v1_tag.h"
#include "audio/codecs/mp3_stream_info.h"
#include "audio/codecs/mpeg_header.h"
#include "base/file.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "mp3_test_util.h"
#include "mp3enc_test_util.h"
#include "support/test_support.h"

namespace {

using audio::EncoderMP3;
using audio::FileWriterMP3;
using audio::MP3Data;
using audio::PCMData;
using audio::PCMFormat;
using Bytes = std::vector<uint8_t>;

std::filesystem::path fresh_path(const std::string& name) {
    static int counter = 0;
    return test::temp_dir() / ("mp3w" + std::to_string(counter++) + name);
}

PCMData pcm_block(const uint8_t* bytes, int n, PCMFormat format) {
    return PCMData(SharedBuffer(n, bytes), format);
}

// Pushes the input through an encoder stage in blocks of the given frame counts
// (cycled), then flushes; returns the bytes the stage pushed.
Bytes encode_in_blocks(const mp3test::Pcm& in, int bitrate, const std::vector<int>& frames_per_block) {
    test::Sink<MP3Data> sink;  // outlives the encoder, which flushes into it
    EncoderMP3 encoder(bitrate);
    audio::connect(&encoder, &sink);
    const int frame = in.channels * 2;
    const Bytes bytes = test::le_bytes(in.samples);
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        const size_t n =
            std::min(bytes.size() - at, size_t(frames_per_block[i % frames_per_block.size()]) * frame);
        encoder.on_data(pcm_block(bytes.data() + at, int(n), PCMFormat(in.channels, 16, in.rate)));
        at += n;
    }
    encoder.flush();
    EXPECT_TRUE(encoder.is_ok());
    for (const MP3Data& d : sink.values)
        EXPECT_EQ(d.frame_bytes, d.data.size());
    return test::concat(sink.values);
}

// Whatever sizes the PCM comes in, the stage hands the encoder the same frames
// as a caller feeding it frame by frame (the last one padded with silence), so
// the stream is byte for byte the same.
TEST(EncoderMP3, SameStreamWhateverTheBlockSizes) {
    struct Case {
        int rate, channels, kbps;
    };
    for (Case c : {Case{44100, 2, 128}, Case{22050, 1, 32}, Case{8000, 1, 16}}) {
        SCOPED_TRACE(c.rate);
        const mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::two_tones, c.rate, c.channels, 0.4);
        const Bytes reference = mp3test::encode(in, c.kbps);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(encode_in_blocks(in, c.kbps * 1000, {int(in.frames())}), reference);
        EXPECT_EQ(encode_in_blocks(in, c.kbps * 1000, {1, 7, 333, 1151, 1153, 5000}), reference);
        EXPECT_EQ(encode_in_blocks(in, c.kbps * 1000, {576}), reference);
    }
}

// A frame is encoded only once a block brings more bytes than the staged frame
// still needs: a frame completed exactly by a block waits for the next one. So
// after each block the stage has pushed what the encoder gave for exactly
// (bytes so far - 1) / frame bytes frames.
TEST(EncoderMP3, StagingEncodesAFrameWhenABlockRunsPastIt) {
    struct Case {
        int channels, bits, rate, kbps, block_bytes, frame_bytes;
    };
    const Case cases[] = {
        {2, 16, 44100, 128, 20000, 4608},  // 4 frames, 1568 bytes left; then 3040 complete it
        {1, 16, 22050, 32, 1000, 1152},    // the first frame with the second block's first 152 bytes
        {1, 16, 22050, 32, 576, 1152},     // two blocks fill a frame exactly: it waits for the third
        {1, 8, 44100, 64, 1152, 1152},     // 8-bit: one byte a frame
        {2, 8, 48000, 128, 4608, 2304},
    };
    const int blocks = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block_bytes);
        const int frame = c.channels * c.bits / 8;
        mp3test::Pcm wide = mp3test::make_signal(mp3test::Signal::two_tones, c.rate, c.channels,
                                                 double(blocks * c.block_bytes / frame + 1) / c.rate);
        Bytes input = test::le_bytes(wide.samples);
        if (c.bits == 8) {
            input.clear();
            for (int16_t& v : wide.samples) {
                input.push_back(uint8_t((v >> 8) + 128));
                v = int16_t((input.back() - 128) * 256);
            }
        }
        std::vector<size_t> call_sizes;
        const Bytes reference = mp3test::encode(wide, c.kbps, &call_sizes);

        test::Sink<MP3Data> sink;  // outlives the encoder, which flushes into it
        EncoderMP3 encoder(c.kbps * 1000);
        audio::connect(&encoder, &sink);
        for (int n = 1; n <= blocks; ++n) {
            encoder.on_data(pcm_block(input.data() + size_t(n - 1) * c.block_bytes, c.block_bytes,
                                      PCMFormat(c.channels, c.bits, c.rate)));
            const size_t encoded = size_t((long(n) * c.block_bytes - 1) / c.frame_bytes);
            ASSERT_LT(encoded, call_sizes.size());
            size_t expected = 0;
            for (size_t i = 0; i < encoded; ++i)
                expected += call_sizes[i];
            const Bytes got = test::concat(sink.values);
            ASSERT_EQ(got.size(), expected) << "after block " << n;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()));
        }
    }
}

// 8-bit samples enter the encoder as (v - 128) * 256: 128 as 0, 0 as -32768,
// 255 as 32512.
TEST(EncoderMP3, EightBitSamplesAreCentredAndScaled) {
    for (int channels : {1, 2}) {
        mp3test::Pcm wide{22050, channels, {}};
        Bytes narrow;
        for (int i = 0; i < 22050 / 4 * channels; ++i) {
            const uint8_t v = uint8_t(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 128 + (i / 7) % 40);
            narrow.push_back(v);
            wide.samples.push_back(int16_t((v - 128) * 256));
        }
        EXPECT_EQ(wide.samples[0], -32768);
        EXPECT_EQ(wide.samples[1], 32512);
        test::Sink<MP3Data> sink;  // outlives the encoder, which flushes into it
        EncoderMP3 encoder(32000);
        audio::connect(&encoder, &sink);
        encoder.on_data(pcm_block(narrow.data(), int(narrow.size()), PCMFormat(channels, 8, 22050)));
        encoder.flush();
        EXPECT_EQ(test::concat(sink.values), mp3test::encode(wide, 32)) << channels;
    }
}

// A new input format ends the first stream (flushed whole) before the second
// begins; both reach the sink in order.
TEST(EncoderMP3, FormatChangeFlushesTheFirstStream) {
    const mp3test::Pcm a = mp3test::make_signal(mp3test::Signal::sine, 44100, 2, 0.3);
    const mp3test::Pcm b = mp3test::make_signal(mp3test::Signal::sine, 22050, 2, 0.3);
    Bytes expected = mp3test::encode(a, 64);
    const Bytes second = mp3test::encode(b, 64);
    expected.insert(expected.end(), second.begin(), second.end());

    test::Sink<MP3Data> sink;  // outlives the encoder, which flushes into it
    EncoderMP3 encoder(64000);
    audio::connect(&encoder, &sink);
    for (const mp3test::Pcm* p : {&a, &b}) {
        const Bytes bytes = test::le_bytes(p->samples);
        encoder.on_data(pcm_block(bytes.data(), int(bytes.size()), PCMFormat(2, 16, p->rate)));
    }
    encoder.flush();
    EXPECT_EQ(test::concat(sink.values), expected);
}

// A format the encoder cannot code (44.1 kHz has no 144 kbit/s; 24-bit input;
// three channels) reaches nothing and is reported, not taken as silence.
TEST(EncoderMP3, RefusedFormatIsReported) {
    EXPECT_TRUE(EncoderMP3::accepts(44100, 2, 128000));
    EXPECT_TRUE(EncoderMP3::accepts(8000, 1, 16000));
    EXPECT_FALSE(EncoderMP3::accepts(44100, 1, 144000));
    EXPECT_FALSE(EncoderMP3::accepts(22050, 2, 320000));
    EXPECT_FALSE(EncoderMP3::accepts(44100, 3, 128000));

    struct Case {
        PCMFormat format;
        int bitrate;
    };
    for (const Case& c : {Case{PCMFormat(1, 16, 44100), 144000}, Case{PCMFormat(2, 24, 44100), 128000},
                          Case{PCMFormat(3, 16, 44100), 128000}, Case{PCMFormat(1, 16, 0), 128000}}) {
        test::Sink<MP3Data> sink;  // outlives the encoder, which flushes into it
        EncoderMP3 encoder(c.bitrate);
        audio::connect(&encoder, &sink);
        const Bytes silence(60000, 0);
        for (int i = 0; i < 3; ++i)
            encoder.on_data(pcm_block(silence.data(), 60000, c.format));
        encoder.flush();
        EXPECT_TRUE(sink.values.empty());
        EXPECT_FALSE(encoder.is_ok());
        EXPECT_FALSE(encoder.get_error().empty());
        EXPECT_EQ(encoder.get_bitrate(), c.bitrate);
        MP3Data pulled(SharedBuffer(4), 4);
        encoder.get_data(pulled, 1);
        EXPECT_EQ(pulled.data.size(), 0);
    }
}

// The destructor ends the stream like flush: the stream decodes whole.
TEST(EncoderMP3, DestructionFlushesIntoTheWriter) {
    const std::filesystem::path path = fresh_path("flush.mp3");
    const mp3test::Pcm in = mp3test::make_signal(mp3test::Signal::sine, 44100, 2, 0.5);
    {
        FileWriterMP3 writer(liba::from_utf8(path.string()), false);
        auto encoder = std::make_unique<EncoderMP3>(320000);  // the flush spans two of its buffers
        audio::connect(encoder.get(), &writer);
        const Bytes bytes = test::le_bytes(in.samples);
        encoder->on_data(pcm_block(bytes.data(), int(bytes.size()), PCMFormat(2, 16, 44100)));
        encoder.reset();
        EXPECT_TRUE(writer.is_ok());
    }
    EXPECT_EQ(test::read_file(path), mp3test::encode(in, 320));
}

MP3Data frame_block(int frame_bytes, int window, uint8_t fill) {
    SharedBuffer b(window);
    b.fill(fill);
    return MP3Data(b, frame_bytes);
}

// A block of frame_bytes whose first bytes are the given MPEG header.
MP3Data header_block(const Bytes& header, int frame_bytes, uint8_t fill) {
    MP3Data d = frame_block(frame_bytes, frame_bytes, fill);
    std::copy(header.begin(), header.end(), d.data.get_writable());
    return d;
}

// The cache goes out once it holds about a second of the stream at the first
// frame's bit rate (16 KiB when the frames name none), or when the next block
// would overflow it. A block larger than the cache goes straight to the file after the
// cache. Only frame_bytes of each block count.
TEST(FileWriterMP3, CacheWritesAboutEverySecond) {
    struct Case {
        const char* name;
        Bytes header;  // none: not a frame header, 16 KiB
        int frame_bytes;
        int flush_after;  // blocks gathered before a write
    } cases[] = {
        {"no header", {}, 417, 40},                           // 40 * 417 >= 16384
        {"32 kbit/s", {0xFF, 0xFB, 0x10, 0x64}, 104, 39},     // 4000 B/s: 39 * 104
        {"128 kbit/s", {0xFF, 0xFB, 0x90, 0x64}, 417, 39},    // 16000 B/s: 39 * 417
        {"320 kbit/s", {0xFF, 0xFB, 0xE0, 0x64}, 1044, 39},   // 40000 B/s: 39 * 1044
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = fresh_path("cache.mp3");
        {
            FileWriterMP3 writer(liba::from_utf8(path.string()), false);
            for (int i = 1; i <= 200; ++i) {
                const MP3Data block = c.header.empty() ? frame_block(c.frame_bytes, 2000, uint8_t(i))
                                                       : header_block(c.header, c.frame_bytes, uint8_t(i));
                writer.on_data(block);
                ASSERT_EQ(std::filesystem::file_size(path), size_t(i / c.flush_after * c.flush_after) * c.frame_bytes)
                    << c.name << ' ' << i;
            }
            EXPECT_TRUE(writer.close());
        }
        const Bytes file = test::read_file(path);
        ASSERT_EQ(file.size(), 200u * c.frame_bytes) << c.name;
        for (int i = 1; i <= 200; ++i)
            EXPECT_EQ(file[size_t(i) * c.frame_bytes - 1], uint8_t(i)) << c.name;
    }

    const std::filesystem::path path = fresh_path("large.mp3");
    {
        FileWriterMP3 writer(liba::from_utf8(path.string()), false);
        for (int i = 1; i <= 10; ++i)
            writer.on_data(frame_block(417, 2000, uint8_t(i)));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        writer.on_data(frame_block(130000, 130000, 0xEE));
        EXPECT_EQ(std::filesystem::file_size(path), 10u * 417 + 130000);
        writer.on_data(frame_block(500, 100, 0x11));  // never more than the block holds
        writer.on_data(MP3Data());
        EXPECT_EQ(writer.get_length(), 10 * 417 + 130000 + 100);
        EXPECT_TRUE(writer.close());
        EXPECT_TRUE(writer.is_ok());
    }
    const Bytes file = test::read_file(path);
    ASSERT_EQ(file.size(), 10u * 417 + 130000 + 100);
    EXPECT_EQ(file[10 * 417 - 1], 10);
    EXPECT_EQ(file[10 * 417], 0xEE);
    EXPECT_EQ(file.back(), 0x11);
}

TEST(FileWriterMP3, AppendContinuesAfterTheLastByte) {
    const std::filesystem::path path = fresh_path("append.mp3");
    test::write_file(path, Bytes(1000, 0x42));
    {
        FileWriterMP3 writer(liba::from_utf8(path.string()), true);
        EXPECT_TRUE(writer.is_ok());
        EXPECT_EQ(writer.get_length(), 1000);
        writer.on_data(frame_block(417, 417, 0x24));
        EXPECT_EQ(writer.get_length(), 1417);
    }
    Bytes expected(1417, 0x24);
    std::fill(expected.begin(), expected.begin() + 1000, uint8_t(0x42));
    EXPECT_EQ(test::read_file(path), expected);

    // Without append the file starts anew with the first frame, and a writer
    // that never receives one (Record Over stopped at once) leaves it as it was.
    { FileWriterMP3 writer(liba::from_utf8(path.string()), false); }
    EXPECT_EQ(test::read_file(path), expected);
    {
        FileWriterMP3 writer(liba::from_utf8(path.string()), false);
        writer.on_data(MP3Data());
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(test::read_file(path), expected);
    {
        FileWriterMP3 writer(liba::from_utf8(path.string()), false);
        writer.on_data(frame_block(417, 417, 0x24));
    }
    EXPECT_EQ(test::read_file(path), Bytes(417, 0x24));
}

// A short write (a full disk) or a file that cannot be opened is reported and
// stops the writer; close says the file is incomplete.
TEST(FileWriterMP3, FailuresAreReported) {
    const std::filesystem::path path = fresh_path("short.mp3");
    const std::u16string upath = liba::from_utf8(path.string());
    os::inject_short_write(upath, 50000);
    {
        FileWriterMP3 writer(upath, false);
        for (int i = 0; i < 300; ++i)
            writer.on_data(frame_block(417, 417, 1));
        EXPECT_FALSE(writer.is_ok());
        EXPECT_FALSE(writer.get_error().empty());
        // Writes of 40 blocks: the third one is short at the 120th block, which
        // is counted; later ones are not.
        EXPECT_EQ(writer.get_length(), 120 * 417);
        EXPECT_FALSE(writer.close());
    }
    os::clear_short_writes();

    // Everything cached until the close: the close itself fails.
    os::inject_short_write(upath, 100);
    {
        FileWriterMP3 writer(upath, false);
        writer.on_data(frame_block(417, 417, 1));
        EXPECT_TRUE(writer.is_ok());
        EXPECT_FALSE(writer.close());
        EXPECT_FALSE(writer.is_ok());
    }
    os::clear_short_writes();

    FileWriterMP3 missing(liba::from_utf8((test::temp_dir() / "no/such/dir/x.mp3").string()), false);
    missing.on_data(frame_block(417, 417, 1));
    EXPECT_FALSE(missing.is_ok());
    EXPECT_FALSE(missing.get_error().empty());
    EXPECT_EQ(missing.get_length(), 0);
}

// A tagged MP3 to append to: the old frames, then an ID3v1 tag.
struct TaggedFile {
    std::filesystem::path path;
    Bytes old_frames;
    Bytes tag;  // the file's last 128 bytes
    audio::ID3Tag record;

    TaggedFile(const std::string& name, Bytes frames)
        : path(fresh_path(name)), old_frames(std::move(frames)) {
        record.title = u"Kept Title";
        record.artist = u"Kept Artist";
        record.year = u"1999";
        record.track = 7;
        record.genre = 12;
        reset();
    }

    // The file as it was before any append.
    void reset() {
        test::write_file(path, old_frames);
        EXPECT_TRUE(audio::write_id3v1_tag(record, liba::from_utf8(path.string())));
        const Bytes file = test::read_file(path);
        ASSERT_EQ(file.size(), old_frames.size() + 128);
        tag.assign(file.end() - 128, file.end());
    }
    std::u16string name() const { return liba::from_utf8(path.string()); }
    size_t size() const { return old_frames.size() + tag.size(); }

    // Checks that the file holds the old frames, the first new bytes up to one of
    // the ends given, and the tag last, read back as written; returns the new bytes.
    size_t expect_tag_last(const Bytes& added, const std::vector<size_t>& ends) const {
        const Bytes file = test::read_file(path);
        if (file.size() < size() || file.size() > size() + added.size()) {
            ADD_FAILURE() << "the file is " << file.size() << " bytes, the old one " << size();
            return 0;
        }
        const size_t n = file.size() - size();
        EXPECT_TRUE(n == 0 || std::find(ends.begin(), ends.end(), n) != ends.end()) << n;
        Bytes expected = old_frames;
        expected.insert(expected.end(), added.begin(), added.begin() + ptrdiff_t(n));
        expected.insert(expected.end(), tag.begin(), tag.end());
        EXPECT_TRUE(file == expected) << "after " << n << " new bytes";
        const audio::ID3Tag read = audio::read_id3v1_tag(name());
        EXPECT_TRUE(read.present && read.title == record.title && read.artist == record.artist &&
                    read.year == record.year && read.track == record.track && read.genre == record.genre);
        return n;
    }
};

// Where each block ends in the bytes of the blocks.
std::vector<size_t> block_ends(const std::vector<MP3Data>& blocks) {
    std::vector<size_t> ends;
    size_t at = 0;
    for (const MP3Data& b : blocks)
        ends.push_back(at += size_t(b.data.size()));
    return ends;
}

// Appending to a file that ends in a tag puts the new frames before the tag:
// the file is the old frames, whole write-outs and the tag after every block,
// and all of them after the close. Write-outs shorter than the tag, as long as
// it, and larger than the cache.
TEST(FileWriterMP3, AppendToATaggedFileKeepsTheTagLastAtEveryWriteOut) {
    struct Case {
        const char* name;
        std::vector<int> sizes;  // of the blocks; runs of {count, size} pairs
    } cases[] = {
        {"the close writes more than a tag", {50, 417}},
        {"the close writes less than a tag", {165, 100}},  // 164 blocks go out at 16400 bytes
        {"the close writes a tag's length", {129, 128}},
        {"the close writes nothing", {256, 128}},
        {"one byte at the close", {128, 128, 1, 1}},
        {"a block larger than the cache", {3, 417, 1, 130000, 1, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaggedFile file("tagged.mp3", Bytes(3000, 0x42));
        std::vector<MP3Data> blocks;
        for (size_t i = 0; i < c.sizes.size(); i += 2)
            for (int k = 0; k < c.sizes[i]; ++k)
                blocks.push_back(frame_block(c.sizes[i + 1], c.sizes[i + 1], uint8_t(blocks.size() + 1)));
        const Bytes added = test::concat(blocks);
        const std::vector<size_t> ends = block_ends(blocks);
        {
            FileWriterMP3 writer(file.name(), true);
            EXPECT_EQ(writer.get_length(), 3000);
            // The first block that breaks the file is enough to show.
            const testing::TestResult& result =
                *testing::UnitTest::GetInstance()->current_test_info()->result();
            const int failures = result.total_part_count();
            for (size_t i = 0; i < blocks.size() && result.total_part_count() == failures; ++i) {
                writer.on_data(blocks[i]);
                file.expect_tag_last(added, ends);
            }
            EXPECT_EQ(writer.get_length(), int(3000 + added.size()));
            EXPECT_TRUE(writer.close());
        }
        EXPECT_EQ(file.expect_tag_last(added, ends), added.size());
    }
}

// The frames of a stream, one a block.
std::vector<MP3Data> frames_of(const Bytes& stream) {
    std::vector<MP3Data> frames;
    audio::MPEGAudioHeader h;
    for (size_t at = 0; at + 4 <= stream.size(); at += size_t(h.frame_bytes)) {
        if (!audio::parse_mpeg_audio_header(stream.data() + at, h) ||
            at + size_t(h.frame_bytes) > stream.size())
            break;
        frames.push_back(MP3Data(SharedBuffer(h.frame_bytes, stream.data() + at), h.frame_bytes));
    }
    return frames;
}

// Real frames of the encoder: a tagged file of one second and four seconds to
// append, cut one frame after the third write-out so that the close writes less
// than a tag. `ends` holds where the write-outs end in the new bytes.
struct TaggedAppend {
    static constexpr int rate = 22050, kbps = 32;
    TaggedFile file{"kill.mp3",
                    mp3test::encode(mp3test::make_signal(mp3test::Signal::sine, rate, 1, 1.0), kbps)};
    std::vector<MP3Data> blocks;
    Bytes added;
    std::vector<size_t> ends;

    TaggedAppend() {
        const std::vector<MP3Data> frames =
            frames_of(mp3test::encode(mp3test::make_signal(mp3test::Signal::two_tones, rate, 1, 4.0), kbps));
        // Where the write-outs end, seen on an ordinary append.
        const std::vector<size_t> all = block_ends(frames);
        FileWriterMP3 writer(file.name(), true);
        auto size = file.size();
        for (size_t i = 0; i < frames.size() && ends.size() < 3; ++i) {
            blocks.push_back(frames[i]);
            writer.on_data(frames[i]);
            const auto now = std::filesystem::file_size(file.path);
            if (now != size) ends.push_back(all[i]);
            size = now;
        }
        blocks.push_back(frames.at(blocks.size()));
        EXPECT_TRUE(writer.close());
        added = test::concat(blocks);
        ends.push_back(added.size());
        EXPECT_EQ(ends.size(), 4u);
        EXPECT_LT(ends[3] - ends[2], 128u);
        file.reset();
    }

    // mpg123 decodes the old frames and the frames of the first `n` new bytes, each one whole.
    void expect_decoded(size_t n) const {
        const auto r = test::run({"mpg123", "-q", "-s", file.path.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<size_t> new_ends = block_ends(blocks);
        const size_t frames =
            frames_of(file.old_frames).size() +
            size_t(std::count_if(new_ends.begin(), new_ends.end(), [&](size_t e) { return e <= n; }));
        EXPECT_EQ(r.out.size(), frames * 576 * 2);  // MPEG-2 frames of mono 16-bit samples
    }
};

// A child process: appends the blocks to the file through a writer, each block
// its own frame, and ends with exit code 1 when the writer stayed ok plus 2 when
// it closed well. Stepped, it stops after its first block and after each block
// that changed the file's size (a write-out), until the test tells it to go on.
// With a size limit, writes past it fail as on a full card.
class AppendingChild {
  public:
    AppendingChild(const TaggedAppend& t, bool stepped, rlim_t limit = RLIM_INFINITY) {
        int report[2], go[2];
        if (pipe(report) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(go[1]);
            run(t, stepped ? report[1] : -1, go[0], limit);
        }
        close(report[1]);
        close(go[0]);
        report_ = report[0];
        go_ = go[1];
    }
    ~AppendingChild() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            (void)exit_code();
        }
        close(report_);
        close(go_);
    }

    // Waits for the child's next stop; false when none came within a minute.
    bool stopped() {
        pollfd p{report_, POLLIN, 0};
        char c;
        return poll(&p, 1, 60000) == 1 && read(report_, &c, 1) == 1;
    }
    void go_on() { EXPECT_EQ(write(go_, "g", 1), 1); }
    void kill() { EXPECT_EQ(::kill(pid_, SIGKILL), 0); }

    // The exit code; -1 when it was killed or had not ended within a minute.
    int exit_code() {
        for (int i = 0; i < 6000 && !reaped_; ++i) {
            reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
            if (!reaped_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

  private:
    [[noreturn]] static void run(const TaggedAppend& t, int report, int go, rlim_t limit) {
        if (limit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
        }
        FileWriterMP3 writer(t.file.name(), true);
        auto size = std::filesystem::file_size(t.file.path);
        for (size_t i = 0; i < t.blocks.size(); ++i) {
            writer.on_data(t.blocks[i]);
            const auto now = std::filesystem::file_size(t.file.path);
            char c = 's';
            if (report >= 0 && (i == 0 || now != size) && (write(report, &c, 1) != 1 || read(go, &c, 1) != 1))
                _exit(101);
            size = now;
        }
        const bool ok = writer.is_ok();
        _exit((ok ? 1 : 0) | (writer.close() ? 2 : 0));
    }

    pid_t pid_ = -1;
    int report_ = -1, go_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Killed after 0 to 3 write-outs, the appending process leaves the old frames,
// the new ones of the whole write-outs and the tag last, as it was; mpg123 plays
// them all.
TEST(FileWriterMP3, AKillWhileAppendingLeavesTheTagWhole) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    TaggedAppend t;
    for (size_t write_outs = 0; write_outs <= 3; ++write_outs) {
        SCOPED_TRACE(write_outs);
        t.file.reset();
        {
            AppendingChild child(t, true);
            for (size_t i = 0; i <= write_outs; ++i) {
                ASSERT_TRUE(child.stopped());
                if (i < write_outs) child.go_on();
            }
            child.kill();
            EXPECT_EQ(child.exit_code(), -1);
        }
        const size_t n = t.file.expect_tag_last(t.added, t.ends);
        EXPECT_EQ(n, write_outs == 0 ? 0 : t.ends[write_outs - 1]);
        t.expect_decoded(n);
    }
}

// On a full card (writes past a size limit fail) the writer stops before a
// write-out that would not fit with a copy of the tag after it: it reports the
// failure, the tag stays last and whole and the old audio and the earlier
// write-outs stay as they were. A close shorter than the tag needs room for a
// second copy of it.
TEST(FileWriterMP3, AFullCardWhileAppendingLeavesTheTagWhole) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    TaggedAppend t;
    const size_t old = t.file.size();
    struct Case {
        const char* name;
        size_t limit;
        size_t kept;
        int exit_code;  // 1: ok until the close; 2: closed well
    } cases[] = {
        {"no room to grow", old, 0, 0},
        {"no room for the first write-out", old + t.ends[0] - 1, 0, 0},
        {"room for two write-outs", old + t.ends[1], t.ends[1], 0},
        {"room for all but a copy of the tag", old + t.ends[3] + 127, t.ends[2], 1},
        {"room for all", old + t.ends[3] + 128, t.ends[3], 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.file.reset();
        {
            AppendingChild child(t, false, rlim_t(c.limit));
            EXPECT_EQ(child.exit_code(), c.exit_code);
        }
        EXPECT_EQ(t.file.expect_tag_last(t.added, t.ends), c.kept);
        t.expect_decoded(c.kept);
    }
}

// What mpg123 plays of a file, in sample frames: gapless (the Info frame's
// start delay and end padding trimmed) and whole.
struct Played {
    size_t gapless = 0, whole = 0;
};
Played played(const std::filesystem::path& path, int channels) {
    const auto a = test::run({"mpg123", "-q", "-s", path.string()});
    const auto b = test::run({"mpg123", "-q", "-s", "--no-gapless", path.string()});
    EXPECT_EQ(a.exit_code, 0) << a.err;
    return {a.out.size() / 2 / size_t(channels), b.out.size() / 2 / size_t(channels)};
}

// The frames the encoder makes of `seconds` of a tone: what a recording hands the writer.
std::vector<MP3Data> recorded_frames(int rate, int channels, double seconds, int kbps) {
    return frames_of(mp3test::encode(mp3test::make_signal(mp3test::Signal::two_tones, rate, channels, seconds), kbps));
}

// Checks a file whose Info frame the writer kept: the reader's count is the
// frames it serves, the time theirs, mpg123 trims only the start delay (the old
// end padding lies inside now) and ffprobe gives the same length.
void expect_info_current(const std::filesystem::path& path, int rate, int channels) {
    audio::FileReaderMP3 reader(liba::from_utf8(path.string()));
    ASSERT_TRUE(reader.is_open());
    ASSERT_NE(reader.get_stream_info().kind, audio::MP3StreamInfo::Kind::none);
    const int64_t frames = int64_t(test::read_frames(reader).size());
    const int samples = reader.get_first_header().samples;
    EXPECT_EQ(reader.get_frame_count(), frames);
    EXPECT_NEAR(reader.get_duration(), double(frames) * samples / rate, 1e-6);
    const Bytes file = test::read_file(path);
    const audio::MP3StreamInfo& info = reader.get_stream_info();
    ASSERT_GE(info.lame_at, 0);
    const uint8_t* lame = file.data() + reader.get_info_offset() + info.lame_at;
    const size_t delay = size_t(lame[21] << 4 | lame[22] >> 4);
    EXPECT_EQ(lame[22] & 15, 0);
    EXPECT_EQ(lame[23], 0);
    const Played p = played(path, channels);
    EXPECT_EQ(p.whole, size_t(frames) * size_t(samples));
    EXPECT_EQ(p.gapless, p.whole - delay - 529);
    const auto probe = test::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                  path.string()});
    EXPECT_NEAR(std::stod(probe.out), double(p.gapless) / rate, 0.03);
}

// Record After and the Record Into merge on files that lame and ffmpeg made
// with an Info frame (and ID3 tags, a picture among them): the Info frame says
// how many frames the file holds after every write-out (never fewer than it
// holds) and once closed, exactly; the old end padding no longer cuts the new
// audio's end; the tags stay as they were.
TEST(FileWriterMP3, KeepsTheInfoFrameCurrent) {
    ASSERT_TRUE(test::has_tool("lame") && test::has_tool("ffmpeg") && test::has_tool("mpg123"));
    constexpr int rate = 44100, channels = 2;
    const std::string lame_cbr = test::lame_file("cbr.mp3", rate, channels, 3.0, {"-b", "128"});
    // Lame writes the Info frame's tag where a frame without a CRC has it.
    const std::string lame_crc = test::lame_file("crc.mp3", rate, channels, 3.0, {"-b", "128", "-p"});
    const std::string lame_vbr =
        test::lame_file("vbr.mp3", rate, channels, 3.0, {"-V", "4", "--add-id3v2", "--tt", "Kept"});
    std::string why;
    const std::string ffmpeg = test::ffmpeg_tagged_file("ff.mp3", 3.0, {"-b:a", "128k"}, &why);
    ASSERT_FALSE(ffmpeg.empty()) << why;
    ASSERT_FALSE(lame_cbr.empty() || lame_crc.empty() || lame_vbr.empty());
    const std::vector<MP3Data> recording = recorded_frames(rate, channels, 2.5, 128);

    for (const std::string& source : {lame_cbr, lame_crc, lame_vbr, ffmpeg}) {
        const Bytes original = test::read_file(source);
        audio::FileReaderMP3 reader(liba::from_utf8(source));
        ASSERT_TRUE(reader.is_open()) << source;
        const int64_t info_at = reader.get_info_offset();
        ASSERT_GE(info_at, 0) << source;
        const int info_bytes = reader.get_first_header().frame_bytes;
        const std::vector<MP3Data> old_frames = test::read_frames(reader);
        const audio::ID3Tag title = audio::read_id3v1_tag(liba::from_utf8(source));
        for (bool append : {true, false}) {
            SCOPED_TRACE(source + (append ? " appended to" : " merged into a new file"));
            const std::filesystem::path path = fresh_path("info.mp3");
            std::vector<MP3Data> blocks;
            if (append) {
                test::write_file(path, original);
            } else {
                // The merge: the ID3v2 tag, the Info frame, the old frames, the recording.
                if (info_at > 0) blocks.push_back(MP3Data(SharedBuffer(int(info_at), original.data()), int(info_at)));
                blocks.push_back(MP3Data(SharedBuffer(info_bytes, original.data() + info_at), info_bytes));
                blocks.insert(blocks.end(), old_frames.begin(), old_frames.end());
            }
            blocks.insert(blocks.end(), recording.begin(), recording.end());
            {
                FileWriterMP3 writer(liba::from_utf8(path.string()), append);
                auto size = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
                for (const MP3Data& b : blocks) {
                    writer.on_data(b);
                    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == size) continue;
                    size = std::filesystem::file_size(path);
                    audio::FileReaderMP3 now(liba::from_utf8(path.string()));
                    const int64_t count = now.get_frame_count();
                    const size_t held = test::read_frames(now).size();
                    ASSERT_GE(count, int64_t(held)) << "at " << size << " bytes";
                }
                ASSERT_TRUE(writer.close());
            }
            expect_info_current(path, rate, channels);
            const Bytes file = test::read_file(path);
            // The tags as they were, but for the length an appended file's tells.
            Bytes head(original.begin(), original.begin() + info_at);
            const test::TagLength length = test::tag_length(file);
            if (append && !length.text.empty())
                std::copy(length.text.begin(), length.text.end(), head.begin() + long(length.at));
            EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
            if (append) {
                EXPECT_EQ(audio::read_id3v1_tag(liba::from_utf8(path.string())).title, title.title);
            }
        }
    }
}

// A write-out that does not fit on the card never leaves the Info frame
// counting fewer frames than the file holds: with an ID3v1 tag the file goes
// back to the write-outs that fitted, and so does the frame, exactly.
TEST(FileWriterMP3, AFullCardLeavesTheInfoFrameTrue) {
    ASSERT_TRUE(test::has_tool("lame"));
    const std::vector<MP3Data> recording = recorded_frames(44100, 2, 3.0, 128);
    for (const char* tags : {"--id3v1-only", "--id3v2-only"}) {
        SCOPED_TRACE(tags);
        const std::string source = test::lame_file("full.mp3", 44100, 2, 2.0, {"-b", "128", "--tt", "T", tags});
        ASSERT_FALSE(source.empty());
        const std::u16string name = liba::from_utf8(source);
        // Room for the first write-out (about a second: 16000 bytes) and its tag copy only.
        os::inject_short_write(name, 20000);
        {
            FileWriterMP3 writer(name, true);
            for (const MP3Data& b : recording)
                writer.on_data(b);
            EXPECT_FALSE(writer.close());
        }
        os::clear_short_writes();
        audio::FileReaderMP3 reader(name);
        ASSERT_TRUE(reader.is_open());
        const int64_t frames = int64_t(test::read_frames(reader).size());
        EXPECT_GT(frames, int64_t(2.5 * 44100 / 1152));
        EXPECT_LT(frames, int64_t(4 * 44100 / 1152));
        if (std::string(tags) == "--id3v1-only")
            EXPECT_EQ(reader.get_frame_count(), frames);
        else
            EXPECT_GE(reader.get_frame_count(), frames);
    }
}

// Runs `work` in a child process and kills it (SIGKILL) right after its
// `n`th call that writes or cuts a file, as a crash there would; false when
// the child ended before that many.
bool kill_after_write(int n, const std::function<void()>& work) {
#if defined(__x86_64__)
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int seen = 0;
    bool entering = true;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0) break;
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return false;
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        const auto call = regs.orig_rax;
        const bool changes = call == SYS_write || call == SYS_pwrite64 || call == SYS_ftruncate;
        if (!entering && changes && ++seen == n) {
            ::kill(pid, SIGKILL);
            ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            waitpid(pid, &status, 0);
            return true;
        }
        entering = !entering;
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
#else
    (void)n, (void)work;
    return false;
#endif
}

// Record After of 3 s on a copy of the file at source, killed after its n-th
// write for n = 1, 2, ... until it ends before: killed(path) checks each state
// a kill leaves, later(path) the file after a later Record After of 1 s
// closed whole. Returns how many states there were.
int for_each_killed_append(const std::string& source,
                           const std::function<void(const std::filesystem::path&)>& killed,
                           const std::function<void(const std::filesystem::path&)>& later) {
    const Bytes original = test::read_file(source);
    const std::vector<MP3Data> first = recorded_frames(44100, 2, 3.0, 128);
    const std::vector<MP3Data> then = recorded_frames(44100, 2, 1.0, 128);
    const std::filesystem::path path = fresh_path("killed.mp3");
    auto append = [&](const std::vector<MP3Data>& blocks) {
        FileWriterMP3 writer(liba::from_utf8(path.string()), true);
        for (const MP3Data& b : blocks)
            writer.on_data(b);
        (void)writer.close();
    };
    int states = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        test::write_file(path, original);
        if (!kill_after_write(n, [&] { append(first); })) break;
        ++states;
        killed(path);
        append(then);
        later(path);
    }
    return states;
}

// Record After on a tagged lame file killed after every write it makes: each
// state keeps the tag last and whole, an Info frame that counts no fewer frames
// than the file holds, and a file that mpg123 plays through to its end, so
// that a later Record After is heard whole.
TEST(FileWriterMP3, AKillAtAnyWriteLeavesLaterFramesPlayable) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "stops at system calls on x86-64 only";
#endif
    ASSERT_TRUE(test::has_tool("lame") && test::has_tool("mpg123"));
    constexpr int rate = 44100, channels = 2;
    const std::string source =
        test::lame_file("killed.mp3", rate, channels, 2.0, {"-b", "128", "--tt", "Kept Title", "--id3v1-only"});
    ASSERT_FALSE(source.empty());
    const Bytes original = test::read_file(source);
    const Bytes tag(original.end() - 128, original.end());
    ASSERT_EQ(tag[0], 'T');
    const size_t later_frames = recorded_frames(rate, channels, 1.0, 128).size();
    size_t old_frames = 0;
    {
        audio::FileReaderMP3 reader(liba::from_utf8(source));
        old_frames = test::read_frames(reader).size();
    }
    const int states = for_each_killed_append(
        source,
        [&](const std::filesystem::path& path) {
            const Bytes file = test::read_file(path);
            ASSERT_GE(file.size(), original.size());
            EXPECT_TRUE(std::equal(tag.begin(), tag.end(), file.end() - 128));
            audio::FileReaderMP3 reader(liba::from_utf8(path.string()));
            const int64_t count = reader.get_frame_count();
            EXPECT_GE(count, int64_t(test::read_frames(reader).size()));
        },
        [&](const std::filesystem::path& path) {
            // A later Record After is heard to its end.
            const Bytes file = test::read_file(path);
            EXPECT_TRUE(std::equal(tag.begin(), tag.end(), file.end() - 128));
            const Played p = played(path, channels);
            EXPECT_GE(p.whole, (old_frames + later_frames) * 1152) << "mpg123 stopped early";
            audio::FileReaderMP3 reader(liba::from_utf8(path.string()));
            EXPECT_GE(reader.get_frame_count(), int64_t(test::read_frames(reader).size()));
        });
    EXPECT_GT(states, 6);
}

// The length in ms that frames of `samples` give at `rate`, rounded up.
int64_t length_ms(size_t frames, int samples, int rate) {
    return (int64_t(frames) * samples * 1000 + rate - 1) / rate;
}

// What the length in a tag may be: the audio's, no less (an Info frame that
// a kill left counting more frames than the file holds gives more), or that
// or unknown (0: sox finds the length from the audio).
enum class Told { exactly, no_less, no_less_or_unknown };

// Checks what lame's ID3v2 tag (TLEN) tells of a file after an append, and
// that the tag is otherwise as it was. Told exactly, sox decodes the audio to
// its end; unknown, sox decodes as much as it does with no length at all.
void expect_length_told(const std::filesystem::path& path, const Bytes& original, Told told = Told::exactly) {
    audio::FileReaderMP3 reader(liba::from_utf8(path.string()));
    ASSERT_TRUE(reader.is_open());
    const size_t frames = test::read_frames(reader).size();
    const Bytes file = test::read_file(path);
    const test::TagLength was = test::tag_length(original), is = test::tag_length(file);
    ASSERT_FALSE(was.text.empty());
    ASSERT_EQ(is.at, was.at);
    Bytes expected(original.begin(), original.begin() + long(reader.get_info_offset()));
    std::copy(is.text.begin(), is.text.end(), expected.begin() + long(is.at));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin()));
    const int64_t ms = std::stoll(is.text), audio = length_ms(frames, 1152, 44100);
    const size_t decoded = test::sox_decoded_frames(path.string(), 2);
    if (told == Told::exactly) {
        EXPECT_EQ(ms, audio) << is.text;
        EXPECT_GE(decoded, frames * 1152);
    } else if (told == Told::no_less || ms != 0) {
        EXPECT_GE(ms, audio) << is.text;
    } else {
        Bytes unnamed = file;
        std::copy_n("XLEN", 4, unnamed.begin() + long(is.at) - 11);
        const std::filesystem::path copy = path.string() + ".unnamed.mp3";
        test::write_file(copy, unnamed);
        EXPECT_EQ(decoded, test::sox_decoded_frames(copy.string(), 2));
        std::filesystem::remove(copy);
    }
}

// Record After on files that lame tagged (it writes the length in their ID3v2
// tag): the length the tag tells is the audio's once the writer closes, also
// when the card filled up on the way.
TEST(FileWriterMP3, TheLengthTheTagTellsIsTheAudios) {
    ASSERT_TRUE(test::has_tool("lame") && test::has_tool("sox"));
    constexpr int rate = 44100, channels = 2;
    const std::vector<MP3Data> recording = recorded_frames(rate, channels, 2.5, 128);
    struct Case {
        const char* name;
        std::vector<std::string> lame;
        int64_t room;  // bytes the card takes; -1: enough
    } cases[] = {
        {"ID3v1 and ID3v2", {"-b", "128", "--tt", "Kept"}, -1},
        {"ID3v2 only", {"-b", "128", "--tt", "Kept", "--id3v2-only"}, -1},
        {"a length that needs another digit", {"-b", "128", "--tt", "Kept", "--id3v2-only"}, -1},
        {"ID3v1 and ID3v2, the card full", {"-b", "128", "--tt", "Kept"}, 20000},
        {"ID3v2 only, the card full", {"-b", "128", "--tt", "Kept", "--id3v2-only"}, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool longer = std::string(c.name).find("digit") != std::string::npos;
        const std::string source = test::lame_file("tagged.mp3", rate, channels, longer ? 8.5 : 2.0, c.lame);
        ASSERT_FALSE(source.empty());
        const Bytes original = test::read_file(source);
        const std::u16string name = liba::from_utf8(source);
        if (c.room >= 0) os::inject_short_write(name, c.room);
        {
            FileWriterMP3 writer(name, true);
            for (const MP3Data& b : recording)
                writer.on_data(b);
            EXPECT_EQ(writer.close(), c.room < 0);
        }
        os::clear_short_writes();
        if (!longer) {
            expect_length_told(source, original);
            continue;
        }
        // 8.5 s and 2.5 s more pass 9999 ms: the frame is renamed, and sox
        // finds the length from the audio.
        const Bytes file = test::read_file(source);
        const size_t at = test::tag_length(original).at - 11;
        EXPECT_EQ(std::string(file.begin() + long(at), file.begin() + long(at) + 4), "XLEN");
        EXPECT_TRUE(test::tag_length(file).text.empty());
        audio::FileReaderMP3 reader(name);
        EXPECT_GE(test::sox_decoded_frames(source, channels), test::read_frames(reader).size() * 1152);
    }

    // A file put in the recording's place before it closes is not read for the
    // length: the recording's tells none, and the other is left as it was.
    const std::string source =
        test::lame_file("replaced.mp3", rate, channels, 2.0, {"-b", "128", "--tt", "Kept"});
    ASSERT_FALSE(source.empty());
    const Bytes original = test::read_file(source);
    const std::string moved = source + ".moved.mp3";
    {
        FileWriterMP3 writer(liba::from_utf8(source), true);
        for (const MP3Data& b : recording)
            writer.on_data(b);
        std::filesystem::rename(source, moved);
        test::write_file(source, original);
        EXPECT_TRUE(writer.close());
    }
    EXPECT_TRUE(test::read_file(source) == original);
    EXPECT_EQ(test::tag_length(test::read_file(moved)).text, "0000");
    expect_length_told(moved, original, Told::no_less_or_unknown);
}

// Record After on a file that lame tagged, killed after every write it
// makes: no state has a length in the tag that cuts the audio the file holds
// (it tells none while frames are added), and a later Record After closed
// whole tells the length again.
TEST(FileWriterMP3, AKillWhileAppendingLeavesNoLengthThatCutsTheAudio) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "stops at system calls on x86-64 only";
#endif
    ASSERT_TRUE(test::has_tool("lame") && test::has_tool("sox"));
    constexpr int rate = 44100, channels = 2;
    const std::string source =
        test::lame_file("killed.mp3", rate, channels, 2.0, {"-b", "128", "--tt", "Kept"});
    ASSERT_FALSE(source.empty());
    const Bytes original = test::read_file(source);
    const int states = for_each_killed_append(
        source,
        [&](const auto& path) {
            // Killed before its first write reached the file (a build whose run
            // time writes too counts more writes): the file is the user's as it was,
            // with the length lame gave it.
            if (test::read_file(path) == original) return;
            expect_length_told(path, original, Told::no_less_or_unknown);
        },
        [&](const auto& path) { expect_length_told(path, original, Told::no_less); });
    EXPECT_GT(states, 6);
}

}  // namespace
