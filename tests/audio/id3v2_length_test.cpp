// The length an MP3 file's ID3v2 tag tells (TLEN frames): rewritten in place,
// or renamed where it cannot tell the new one, every other byte kept; tags
// and frames it cannot read safely left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/id3v2_length.h"
#include "audio/codecs/recording_mend.h"
#include "base/file.h"
#include "mp3_test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Writes a 4-byte big-endian size at `at`, with 8 bits per byte, or 7 when syncsafe, so the top
// bit of each byte stays clear. For 300 that gives 00 00 01 2C plain and 00 00 02 2C syncsafe
// (2·128 + 44).
void put_size(Bytes& b, size_t at, size_t size, bool syncsafe) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(size >> ((3 - i) * (syncsafe ? 7 : 8)) & (syncsafe ? 0x7F : 0xFF));
}

// `id` is copied into the first four bytes of the frame header, and `format_flags` becomes the
// header's second flag byte (byte 9).
struct Frame {
    std::string id;
    Bytes body;
    uint8_t format_flags = 0;
};

// A tag of the version (3 or 4) with the frames, padding bytes and an
// extended header of the given body size (0: none), the size fields as the
// version writes them; then a few bytes standing for the audio.
Bytes tag_of(int version, const std::vector<Frame>& frames, size_t padding = 0, size_t extended = 0,
             uint8_t tag_flags = 0) {
    // Header layout: "ID3", the major version, a zero revision, the tag flags, then four size
    // bytes that are filled in last.
    Bytes b = {'I', 'D', '3', uint8_t(version), 0, tag_flags, 0, 0, 0, 0};
    if (extended > 0) {
        // 0x40 in the flag byte announces the extended header.
        b[5] |= 0x40;
        Bytes ext(4 + extended, 0);
        // 2.3 counts the extended header's size without its own four size bytes, and writes it
        // plain. 2.4 counts them and writes it syncsafe. So `extended` = 2 in 2.4 writes 6.
        put_size(ext, 0, version == 3 ? extended : 4 + extended, version == 4);
        b.insert(b.end(), ext.begin(), ext.end());
    }
    for (const Frame& f : frames) {
        Bytes h(10, 0);
        std::copy(f.id.begin(), f.id.end(), h.begin());
        // A frame size is syncsafe only in 2.4, so the two versions differ only for bodies of 128
        // bytes or more.
        put_size(h, 4, f.body.size(), version == 4);
        h[9] = f.format_flags;
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), f.body.begin(), f.body.end());
    }
    b.insert(b.end(), padding, 0);
    // Written after everything else, so the tag size covers the extended header, frames and
    // padding but not the 10-byte header. In 2.3 as well as 2.4 it is syncsafe.
    put_size(b, 6, b.size() - 10, true);
    // Bytes follow the tag, so a size that runs past the tag is still inside the file unless it
    // reaches past these 40 bytes.
    b.insert(b.end(), 40, 0xAA);
    return b;
}

// Encoding byte 0, then the text with no terminator.
Bytes latin1(const std::string& text) {
    return bytes_of(std::string(1, '\0') + text);
}

// Encoding 1 is written with an FF FE byte-order mark and the low byte first. Encoding 2 has no
// mark and puts the high byte first. Each char is widened on its own.
Bytes utf16(const std::string& text, bool bom_little_endian) {
    Bytes b = {uint8_t(bom_little_endian ? 1 : 2)};
    if (bom_little_endian) b.insert(b.end(), {0xFF, 0xFE});
    for (char c : text) {
        if (bom_little_endian)
            b.insert(b.end(), {uint8_t(c), 0});
        else
            b.insert(b.end(), {0, uint8_t(c)});
    }
    return b;
}

// Overwrites the first match of `what` in place and never inserts, so a `with` of equal length
// keeps every other byte and the file size. A missing pattern fails the test and returns `b`
// unchanged.
Bytes replaced(Bytes b, const Bytes& what, const Bytes& with) {
    const auto at = std::search(b.begin(), b.end(), what.begin(), what.end());
    EXPECT_NE(at, b.end());
    if (at != b.end()) std::copy(with.begin(), with.end(), at);
    return b;
}

TEST(Id3v2Length, TellsTheNewLengthInPlaceOrTellsNone) {
    const Frame title{"TIT2", latin1("Kept")};
    // A frame longer than 127 bytes: its 2.4 size is syncsafe, its 2.3 size is not.
    const Frame picture{"APIC", Bytes(300, 0x80)};
    const Bytes text3000 = latin1("3000");
    const Bytes renamed = bytes_of("XLEN");
    // For "two frames", the second TLEN's header ends in size 3 ("\0" plus "99"). That header
    // tells it apart from the first, whose size is 5, so only the second is renamed: 5094 fits in
    // four digits but not in two.
    struct Case {
        const char* name;
        Bytes file;
        int64_t ms;
        Bytes expected;  // the file after; empty: as it was
    } cases[] = {
        {"2.3, the same width", tag_of(3, {title, {"TLEN", text3000}}), 5094,
         replaced(tag_of(3, {title, {"TLEN", text3000}}), bytes_of("3000"), bytes_of("5094"))},
        {"2.3, fewer digits padded with zeros", tag_of(3, {{"TLEN", text3000}, title}, 20), 950,
         replaced(tag_of(3, {{"TLEN", text3000}, title}, 20), bytes_of("3000"), bytes_of("0950"))},
        {"2.3, unknown", tag_of(3, {{"TLEN", text3000}}), audio::kUnknownLength,
         replaced(tag_of(3, {{"TLEN", text3000}}), bytes_of("3000"), bytes_of("0000"))},
        {"2.3, already told", tag_of(3, {{"TLEN", text3000}}), 3000, {}},
        {"2.3, ended by a NUL", tag_of(3, {{"TLEN", latin1(std::string("3000\0", 5))}}), 5094,
         replaced(tag_of(3, {{"TLEN", latin1(std::string("3000\0", 5))}}), bytes_of("3000"),
                  bytes_of("5094"))},
        {"2.3, more digits than it has: renamed", tag_of(3, {title, {"TLEN", latin1("9999")}}), 10000,
         replaced(tag_of(3, {title, {"TLEN", latin1("9999")}}), bytes_of("TLEN"), renamed)},
        {"2.3, no number: renamed", tag_of(3, {{"TLEN", latin1("3 s")}}), 5094,
         replaced(tag_of(3, {{"TLEN", latin1("3 s")}}), bytes_of("TLEN"), renamed)},
        {"2.3, UTF-16 little-endian", tag_of(3, {{"TLEN", utf16("3000", true)}}), 5094,
         replaced(tag_of(3, {{"TLEN", utf16("3000", true)}}), utf16("3000", true), utf16("5094", true))},
        {"2.4, UTF-16 big-endian after a long frame", tag_of(4, {picture, {"TLEN", utf16("3000", false)}}),
         5094,
         replaced(tag_of(4, {picture, {"TLEN", utf16("3000", false)}}), utf16("3000", false),
                  utf16("5094", false))},
        {"2.3 after a long frame", tag_of(3, {picture, {"TLEN", text3000}}), 5094,
         replaced(tag_of(3, {picture, {"TLEN", text3000}}), bytes_of("3000"), bytes_of("5094"))},
        {"2.3, an extended header", tag_of(3, {{"TLEN", text3000}}, 0, 6), 5094,
         replaced(tag_of(3, {{"TLEN", text3000}}, 0, 6), bytes_of("3000"), bytes_of("5094"))},
        {"2.4, an extended header", tag_of(4, {{"TLEN", text3000}}, 0, 2), 5094,
         replaced(tag_of(4, {{"TLEN", text3000}}, 0, 2), bytes_of("3000"), bytes_of("5094"))},
        {"2.3, two frames", tag_of(3, {{"TLEN", text3000}, {"TLEN", latin1("99")}}), 5094,
         replaced(replaced(tag_of(3, {{"TLEN", text3000}, {"TLEN", latin1("99")}}), bytes_of("3000"),
                           bytes_of("5094")),
                  bytes_of(std::string("TLEN\0\0\0\x03", 8)), bytes_of("XLEN"))},
        {"unsynchronised tag", tag_of(3, {{"TLEN", text3000}}, 0, 0, 0x80), 5094, {}},
        {"2.3, compressed frame", tag_of(3, {{"TLEN", text3000, 0x80}}), 5094, {}},
        {"2.4, frame with a data length", tag_of(4, {{"TLEN", text3000, 0x01}}), 5094, {}},
        {"2.2 tag",
         [] {
             Bytes b = tag_of(3, {{"TLEN", latin1("3000")}});
             // Built as 2.3, then marked as version 2, whose frame layout differs.
             b[3] = 2;
             return b;
         }(),
         5094,
         {}},
        {"in the padding",
         [&] {
             // A 5-byte title body makes the padding start at 10 + 15 = 25. The TLEN is copied 10
             // bytes into the 40 zero bytes, so only a reader that skips zeros would reach it.
             Bytes b = tag_of(3, {title}, 40);
             const Bytes frame =
                 bytes_of(std::string("TLEN\0\0\0\x05\0\0\0"
                                      "3000",
                                      15));
             std::copy(frame.begin(), frame.end(), b.begin() + 10 + 15 + 10);
             return b;
         }(),
         5094,
         {}},
        {"a frame past the tag's end",
         [&] {
             Bytes b = tag_of(3, {{"TLEN", text3000}});
             // The TLEN header starts at 10, so byte 17 is its size's low byte. 40 claims more
             // body than the tag's 15 bytes hold.
             b[17] = 40;
             return b;
         }(),
         5094,
         {}},
        {"a tag past the file's end",
         [&] {
             Bytes b = tag_of(3, {{"TLEN", text3000}});
             // Byte 8 is the third syncsafe size byte, and 1 there adds 128. The tag then claims
             // 143 bytes while the whole file is 65.
             b[8] = 1;
             return b;
         }(),
         5094,
         {}},
        {"no tag", test::mp3_frames({0xFF, 0xFB, 0x90, 0x64}, 3), 5094, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = test::temp_dir() / "length.mp3";
        // Every case reuses the same path, so each write replaces the previous case's file.
        test::write_file(path, c.file);
        audio::TagLength result;
        {
            // The inner scope closes the file before it is read back, so all writes are done by
            // then.
            os::File file(test::u16(path.string()), os::File::MODE_READ_WRITE);
            result = audio::set_id3v2_length(file, c.ms);
        }
        // An empty `expected` means "unchanged" must be returned and every byte left as it was.
        EXPECT_EQ(result, c.expected.empty() ? audio::TagLength::unchanged : audio::TagLength::updated);
        EXPECT_TRUE(test::read_file(path) == (c.expected.empty() ? c.file : c.expected));
    }
}

// What a start after a crash calls on a file a Record After left: its frames
// are counted (an Info frame may count fewer or more) and the tag tells their
// length; a file that is missing, read-only, a FIFO or no MP3 is left alone.
TEST(Id3v2Length, AFileIsBroughtUpToItsAudioOrLeftAlone) {
    ASSERT_TRUE(test::has_tool("lame") && test::has_tool("sox"));
    // Only the first file has a tag. The second is made with -t, so no Info frame is written, and
    // is appended, so the tag's length no longer matches the frames.
    const std::string tagged =
        test::lame_file("tagged.mp3", 44100, 2, 2.0, {"-b", "128", "--tt", "T", "--id3v2-only"});
    const std::string more = test::lame_file("more.mp3", 44100, 2, 1.5, {"-b", "128", "-t"});
    ASSERT_FALSE(tagged.empty() || more.empty());
    const fs::path dir = test::make_temp_subdir("update");
    Bytes file = test::read_file(tagged);
    const Bytes added = test::read_file(more);
    file.insert(file.end(), added.begin(), added.end());
    const fs::path path = dir / "after.mp3";
    test::write_file(path, file);
    ASSERT_EQ(audio::update_id3v2_length(test::u16(path.string())), audio::TagLength::updated);
    audio::FileReaderMP3 reader(test::u16(path.string()));
    const size_t frames = test::read_frames(reader).size();
    // Milliseconds rounded up from 1152 samples per frame at 44100 Hz: 100 frames give 115200000 /
    // 44100 = 2612.2, so 2613.
    const int64_t ms = (int64_t(frames) * 1152 * 1000 + 44099) / 44100;
    EXPECT_EQ(std::stoll(test::tag_length(test::read_file(path)).text), ms);
    // sox must decode at least as many samples per channel as the counted frames hold.
    EXPECT_GE(test::sox_decoded_frames(path.string(), 2), frames * 1152);
    // The tag already tells the counted length, so a second run changes nothing.
    EXPECT_EQ(audio::update_id3v2_length(test::u16(path.string())), audio::TagLength::unchanged);
    // A Record After cut off by a crash left the length unknown: the mend at
    // the next start gives it the frames' time again.
    {
        os::File open(test::u16(path.string()), os::File::MODE_READ_WRITE);
        // Writes the unknown length as zeros in the same digits, which is what the mend must
        // replace.
        ASSERT_EQ(audio::set_id3v2_length(open, audio::kUnknownLength), audio::TagLength::updated);
    }
    EXPECT_EQ(audio::mend_recording(test::u16(path.string())), audio::Mend::mended);
    EXPECT_EQ(std::stoll(test::tag_length(test::read_file(path)).text), ms);

    const fs::path missing = dir / "missing.mp3", fifo = dir / "fifo.mp3", locked = dir / "locked.mp3",
                   no_audio = dir / "no_audio.mp3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::write_file(locked, file);
    // Leaves only owner read permission, so opening the file for writing should fail.
    fs::permissions(locked, fs::perms::owner_read);
    // A tag followed only by 0xAA bytes, which hold no MP3 frames to count.
    test::write_file(no_audio, tag_of(3, {{"TLEN", latin1("3000")}}));
    for (const fs::path& p : {missing, fifo, locked, no_audio}) {
        SCOPED_TRACE(p.filename().string());
        // Only regular files are read beforehand. Reading the FIFO with no writer would block, and
        // the missing file has nothing to read.
        const Bytes before = fs::is_regular_file(p) ? test::read_file(p) : Bytes();
        EXPECT_EQ(audio::update_id3v2_length(test::u16(p.string())), audio::TagLength::unchanged);
        // The missing file must not be created by the attempt.
        EXPECT_EQ(fs::exists(p), p != missing);
        if (fs::is_regular_file(p)) {
            EXPECT_TRUE(test::read_file(p) == before);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
