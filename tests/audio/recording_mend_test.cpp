// The mend a start runs on a recording a kill cut off: it finishes what the
// recording wrote and leaves alone what it did not (the user's bytes before the
// recording, other programs' tag blocks, a file put in the recording's place),
// and a file it cannot write stays as it was.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_writer_mp3.h"
#include "audio/codecs/id3v2_length.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/codecs/recording_mend.h"
#include "base/file.h"
#include "mp3_test_util.h"
#include "support/test_support.h"
#include "wav_test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void put_le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An APEv2 block (header, one binary item, footer) whose item holds `fill`
// repeated to item_bytes: frames of the stream make the worst picture.
Bytes ape_block(size_t item_bytes, const Bytes& fill) {
    Bytes item;
    put_le32(item, uint32_t(item_bytes));
    put_le32(item, 2);  // binary
    const std::string key = "Cover Art (Front)";
    item.insert(item.end(), key.begin(), key.end());
    item.push_back(0);
    for (size_t i = 0; i < item_bytes; ++i) item.push_back(fill[i % fill.size()]);
    auto head = [&](uint32_t flags) {
        Bytes h = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        put_le32(h, 2000);
        put_le32(h, uint32_t(item.size() + 32));
        put_le32(h, 1);
        put_le32(h, flags);
        h.resize(32, 0);
        return h;
    };
    Bytes block = head(0xA0000000);
    block.insert(block.end(), item.begin(), item.end());
    const Bytes footer = head(0x80000000);
    block.insert(block.end(), footer.begin(), footer.end());
    return block;
}

// A Lyrics3v2 block: its fields, their size in six digits, "LYRICS200".
Bytes lyrics3_block() {
    const std::string fields = "LYRICSBEGININD0000210LYR00021[00:01]Sung TAG line";
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", fields.size());
    const std::string block = fields + size + "LYRICS200";
    return Bytes(block.begin(), block.end());
}

Bytes with_at(Bytes file, size_t at, const Bytes& bytes) {
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
    return file;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

std::u16string u16(const fs::path& p) {
    return test::u16(p.string());
}

// The mark a Record After notes for the file at path as it is now.
audio::RecordingMark mark_of(const fs::path& path, int64_t audio_end) {
    struct stat st {};
    stat(path.c_str(), &st);
    audio::RecordingMark mark;
    mark.start = int64_t(fs::file_size(path));
    mark.audio_end = audio_end;
    mark.device = st.st_dev;
    mark.inode = st.st_ino;
    return mark;
}

// A user's MP3 file, a Record After on it made by the writer, and what the
// writer's last write-out put where: the states a kill leaves are cuts of it.
struct RecordAfter {
    std::string name;
    Bytes user;      // the file before
    Bytes done;      // the file after the recording closed
    Bytes unknown;   // before, its length made unknown
    Bytes ahead;     // that, and its Info frame counting the recording's frames
    size_t audio_end = 0, info_at = 0, info_bytes = 0, length_at = 0, length_bytes = 0;
    int64_t user_frames = 0;
    size_t block_at = 0, block_bytes = 0;  // a tag block among the user's bytes, whose picture holds frames
    struct Write {
        size_t at;
        Bytes bytes;
    };
    std::vector<Write> writes;
};

// ends: what follows the user's frames (tag blocks, an ID3v1 tag).
RecordAfter record_after(const std::string& name, const Bytes& frames_file, const Bytes& ends, const Bytes& recording,
                         const fs::path& dir) {
    RecordAfter r;
    r.name = name;
    r.user = frames_file;
    r.user.insert(r.user.end(), ends.begin(), ends.end());
    const fs::path path = dir / (name + ".mp3");
    test::write_file(path, r.user);
    const bool tagged = r.user.size() >= 128 && std::equal(r.user.end() - 128, r.user.end() - 125, "TAG");
    r.audio_end = r.user.size() - (tagged ? 128 : 0);
    {
        audio::FileReaderMP3 reader(u16(path));
        r.info_at = size_t(reader.get_info_offset());
        r.info_bytes = size_t(reader.get_first_header().frame_bytes);
        r.user_frames = reader.get_frame_count();
    }
    const test::TagLength length = test::tag_length(r.user);
    r.length_at = length.at;
    r.length_bytes = length.text.size();
    {
        const fs::path source_path = dir / (name + ".rec.mp3");
        test::write_file(source_path, recording);
        audio::FileReaderMP3 source(u16(source_path));
        audio::FileWriterMP3 writer(u16(path), true);
        for (const audio::MP3Data& frame : test::read_frames(source)) writer.on_data(frame);
        EXPECT_TRUE(writer.close());
    }
    r.done = test::read_file(path);
    // Its first write-out made the length unknown, then counted its frames
    // in the Info frame before they went in.
    test::write_file(path, r.user);
    {
        os::File file(u16(path), os::File::MODE_READ_WRITE);
        EXPECT_EQ(audio::set_id3v2_length(file, audio::kUnknownLength), audio::TagLength::updated);
    }
    r.unknown = test::read_file(path);
    r.ahead = with_at(r.unknown, r.info_at, slice(r.done, r.info_at, r.info_at + r.info_bytes));
    const size_t end = r.done.size() - (tagged ? 128 : 0);
    const Bytes added = slice(r.done, r.audio_end, end);
    if (tagged) {
        // All but the first 128 bytes, and the tag, after the old tag; then those over it.
        Bytes rest = slice(added, 128, added.size());
        rest.insert(rest.end(), r.user.end() - 128, r.user.end());
        r.writes = {{r.audio_end + 128, rest}, {r.audio_end, slice(added, 0, 128)}};
    } else {
        r.writes = {{r.audio_end, added}};
    }
    fs::remove(path);
    return r;
}

struct KillState {
    std::string name;
    Bytes bytes;
};

// The file as a kill (or a power cut inside a write) leaves it: untouched, its
// length made unknown, its Info frame counting ahead, then the first write
// cut at every kind of point, the later writes whole or not yet made.
std::vector<KillState> kill_states(const RecordAfter& r) {
    std::vector<KillState> states = {{"untouched", r.user}, {"length unknown", r.unknown}, {"counts ahead", r.ahead}};
    Bytes file = r.ahead;
    for (size_t w = 0; w < r.writes.size(); ++w) {
        const Bytes& bytes = r.writes[w].bytes;
        std::vector<size_t> cuts = {bytes.size()};
        if (w == 0) cuts = {1, 3, 100, 209, 500, bytes.size() / 2, bytes.size() - 129, bytes.size() - 1, bytes.size()};
        for (size_t k : cuts) {
            if (k > bytes.size()) continue;
            states.push_back({"write " + std::to_string(w) + " cut at " + std::to_string(k),
                              with_at(file, r.writes[w].at, slice(bytes, 0, k))});
        }
        file = with_at(file, r.writes[w].at, bytes);
    }
    return states;
}

class RecordingMend : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::has_tool("lame") && test::has_tool("sox"));
        user_ = test::read_file(test::lame_file("user.mp3", 44100, 1, 3.0, {"-b", "64", "--tt", "User", "--add-id3v2"}));
        other_ = test::read_file(test::lame_file("other.mp3", 44100, 1, 1.0, {"-b", "64", "--tt", "Other", "--add-id3v2"}));
        recording_ = test::read_file(test::lame_file("recording.mp3", 44100, 1, 0.5, {"-b", "64", "-t"}));
        ASSERT_FALSE(user_.empty() || other_.empty() || recording_.empty());
    }
    static inline Bytes user_, other_, recording_;
};

// What a Record After the kill cut off leaves, in every state, with a mark, a
// mark that knows the synced point, and none (a note of an older version): the
// user's bytes before the recording stay (but the Info frame's counts and the
// length, in place), other programs' blocks among them too; the file ends with
// its ID3v1 tag, counts the frames it holds and tells their length; a file
// the recording never wrote to stays byte for byte; a read-only file is left
// as it is; a second mend finds the file whole.
TEST_F(RecordingMend, AKilledRecordAfterKeepsWhatItDidNotWrite) {
    const fs::path dir = test::make_temp_subdir("record_after");
    const Bytes user_frames = slice(user_, 0, user_.size() - 128), user_tag = slice(user_, user_.size() - 128, user_.size());
    const Bytes stream = slice(recording_, 0, std::min<size_t>(recording_.size(), 4000));
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<RecordAfter> files = {
        record_after("ape_100k", user_frames, join({ape_block(100000, stream), user_tag}), recording_, dir),
        record_after("ape_2k", user_frames, join({ape_block(2000, stream), user_tag}), recording_, dir),
        record_after("ape_last", user_frames, ape_block(3000, stream), recording_, dir),
        record_after("lyrics3", user_frames, join({lyrics3_block(), user_tag}), recording_, dir),
        record_after("cat", join({user_, slice(other_, 0, other_.size() - 128)}), slice(other_, other_.size() - 128, other_.size()),
                     recording_, dir),
    };
    for (size_t i = 0; i < 3; ++i) {
        files[i].block_at = user_frames.size();
        files[i].block_bytes = std::vector<size_t>{100000, 2000, 3000}[i] + 64 + 26;
    }
    enum Marked { none, start, synced };
    for (const RecordAfter& r : files) {
        ASSERT_GT(r.length_bytes, 0u) << r.name;
        for (const KillState& state : kill_states(r)) {
            for (Marked marked : {none, start, synced}) {
                SCOPED_TRACE(r.name + ", " + state.name + ", mark " + std::to_string(int(marked)));
                const fs::path path = dir / "take.mp3";
                test::write_file(path, r.user);
                audio::RecordingMark mark = marked == none ? audio::RecordingMark() : mark_of(path, int64_t(r.audio_end));
                if (marked == synced) {
                    mark.synced = int64_t(r.audio_end);
                    mark.synced_frames = r.user_frames;
                }
                test::write_file(path, state.bytes);
                // A card that cannot be written: the file waits as it is.
                fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
                const audio::Mend locked = audio::mend_recording(u16(path), mark);
                EXPECT_NE(locked, audio::Mend::mended);
                EXPECT_TRUE(test::read_file(path) == state.bytes);
                fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

                const audio::Mend mend = audio::mend_recording(u16(path), mark);
                ASSERT_TRUE(mend == audio::Mend::mended || mend == audio::Mend::whole) << int(mend);
                EXPECT_EQ(locked, mend == audio::Mend::whole ? audio::Mend::whole : audio::Mend::failed);
                const Bytes mended = test::read_file(path);
                // The two files joined count the first one's frames alone in
                // their Info frame, which a mend with no mark takes for its own.
                const bool counts_right = r.name != "cat";
                if (state.name == "untouched" && (counts_right || marked != none)) {
                    EXPECT_EQ(mend, audio::Mend::whole);
                    EXPECT_TRUE(mended == r.user);
                }
                const bool complete = state.name == "write 1 cut at 128" ||
                                      (r.writes.size() == 1 &&
                                       state.name.ends_with("cut at " + std::to_string(r.writes[0].bytes.size())));
                if (complete && (counts_right || marked == synced)) {
                    EXPECT_TRUE(mended == r.done);
                }
                // The user's bytes, but the Info frame and the length.
                ASSERT_GE(mended.size(), r.audio_end);
                Bytes kept = slice(mended, 0, r.audio_end), was = slice(r.user, 0, r.audio_end);
                for (Bytes* b : {&kept, &was}) {
                    std::fill_n(b->begin() + long(r.info_at), r.info_bytes, 0);
                    std::fill_n(b->begin() + long(r.length_at), r.length_bytes, 0);
                }
                EXPECT_TRUE(kept == was);
                EXPECT_TRUE(std::equal(r.user.end() - 128, r.user.end(), mended.end() - 128) ||
                            r.name == "ape_last");
                // What follows is a piece of the recording's frames.
                const Bytes added = slice(mended, r.audio_end, mended.size() - (r.name == "ape_last" ? 0 : 128));
                const Bytes all = slice(r.done, r.audio_end, r.done.size());
                EXPECT_TRUE(added.empty() || std::search(all.begin(), all.end(), added.begin(), added.end()) != all.end());
                // The frames a player finds, but for those inside the picture.
                const fs::path blank = dir / "blank.mp3";
                test::write_file(blank, with_at(mended, r.block_at, Bytes(r.block_bytes, 0)));
                audio::FileReaderMP3 reader(u16(blank)), counted(u16(path));
                const int64_t frames = int64_t(test::read_frames(reader).size());
                if (counts_right) {
                    EXPECT_EQ(counted.get_frame_count(), frames);
                }
                if (state.name != "untouched" && counts_right) {
                    EXPECT_EQ(std::stoll(test::tag_length(mended).text), (frames * 1152 * 1000 + 44099) / 44100);
                }
                EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::whole);
                EXPECT_TRUE(test::read_file(path) == mended);
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace

uint32_t le32_at(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Files a note names that the recording did not leave as they are, or that
// no recording of ours wrote: each stays byte for byte (or is mended only
// past what the recording found).
TEST_F(RecordingMend, FilesTheRecordingDidNotWriteStayAsTheyAre) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    const fs::path dir = test::make_temp_subdir("not_written");
    // 167 samples of 8 bits and the pad byte after them, as sox writes them.
    const std::string odd = (dir / "odd.wav").string();
    ASSERT_EQ(test::run({"sox", "-r", "8000", "-n", "-b", "8", "-c", "1", odd, "synth", "167s", "sine", "440"}).exit_code, 0);
    const Bytes padded = test::read_file(odd);
    ASSERT_EQ(padded.size(), 44u + 167 + 1);
    // Streamed to a pipe: its sizes say "unknown".
    const auto streamed = test::run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=0.2", "-ac", "1",
                                     "-f", "wav", "pipe:1"});
    ASSERT_EQ(streamed.exit_code, 0);
    const Bytes piped(streamed.out.begin(), streamed.out.end());
    ASSERT_EQ(le32_at(piped, 4), 0xFFFFFFFFu);
    Bytes after_pad = padded;  // a Record After wrote 100 samples over the pad; no header refresh came
    after_pad.resize(44 + 167);
    after_pad.insert(after_pad.end(), 100, 0x80);
    Bytes whole_after_pad = after_pad;
    const uint32_t data = 167 + 100, riff = 44 + data - 8;
    for (int i = 0; i < 4; ++i) whole_after_pad[40 + i] = uint8_t(data >> (8 * i)), whole_after_pad[4 + i] = uint8_t(riff >> (8 * i));

    enum Mark { no_mark, before, other_inode, longer_start };
    struct Case {
        std::string name;
        Bytes bytes;
        Mark mark;
        audio::Mend expected;
        Bytes after;  // empty: unchanged
    };
    const std::vector<Case> cases = {
        {"8-bit pad byte, no mark", padded, no_mark, audio::Mend::whole, {}},
        {"8-bit pad byte, never written", padded, before, audio::Mend::whole, {}},
        {"8-bit audio over the pad", after_pad, before, audio::Mend::mended, whole_after_pad},
        {"streamed WAV", piped, no_mark, audio::Mend::other_file, {}},
        {"WAV put in the recording's place", padded, other_inode, audio::Mend::other_file, {}},
        {"MP3 put in the recording's place", user_, other_inode, audio::Mend::other_file, {}},
        {"MP3 cut below the recording's start", user_, longer_start, audio::Mend::other_file, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "take";
        test::write_file(path, c.name == "8-bit audio over the pad" ? padded : c.bytes);
        audio::RecordingMark mark;
        if (c.mark != no_mark) mark = mark_of(path, 0);
        if (c.mark == other_inode) ++mark.inode;
        if (c.mark == longer_start) ++mark.start;
        test::write_file(path, c.bytes);
        EXPECT_EQ(audio::mend_recording(u16(path), mark), c.expected);
        EXPECT_TRUE(test::read_file(path) == (c.after.empty() ? c.bytes : c.after));
    }
    // Past what a RIFF size counts (a file of 5 GiB, its sizes "unknown"):
    // never cut to 4 GiB. Sparse, so the disk holds only its header.
    const fs::path large = dir / "large.wav";
    Bytes header = slice(piped, 0, 44);
    test::write_file(large, header);
    fs::resize_file(large, (int64_t(5) << 30));
    EXPECT_EQ(audio::mend_recording(u16(large)), audio::Mend::other_file);
    EXPECT_EQ(fs::file_size(large), uint64_t(5) << 30);
    fs::remove_all(dir);
}

// A mark whose numbers the file cannot hold (a damaged registry, a note of
// another file) mends nothing: a sync point that counts 10^8 frames before it,
// or lies past the file's end, a start of the audio past where the recording
// began; the file stays byte for byte.
TEST_F(RecordingMend, AMarkWhoseNumbersTheFileCannotHoldMendsNothing) {
    const fs::path dir = test::make_temp_subdir("damaged_mark");
    const RecordAfter r = record_after("damaged", slice(user_, 0, user_.size() - 128),
                                       slice(user_, user_.size() - 128, user_.size()), recording_, dir);
    const Bytes killed = kill_states(r).back().bytes;  // every write made, no header refreshed
    const struct {
        const char* name;
        int64_t synced, frames, audio_end_more;
    } cases[] = {
        {"10^8 frames before the sync point", int64_t(r.audio_end), 100'000'000, 0},
        {"a sync point past the end", int64_t(killed.size()) + 1000, r.user_frames, 0},
        {"the audio's end past the recording's start", 0, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "take.mp3";
        test::write_file(path, r.user);
        audio::RecordingMark mark = mark_of(path, int64_t(r.audio_end));
        mark.synced = c.synced;
        mark.synced_frames = c.frames;
        mark.audio_end += c.audio_end_more;
        test::write_file(path, killed);
        EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::other_file);
        EXPECT_TRUE(test::read_file(path) == killed);
    }
    fs::remove_all(dir);
}

// The print of a mark tells the recording's file whatever its inode, and no
// other: the same bytes under a new inode are the file; another file of the
// same size, or a longer one copied over it in place (the same inode), is not.
// A mark without a print (a new recording before its first sync point, a note
// of an older version) goes by the device and inode alone.
TEST_F(RecordingMend, APrintTellsTheRecordingsFileWhateverItsInode) {
    const fs::path dir = test::make_temp_subdir("printed");
    const RecordAfter r = record_after("printed", slice(user_, 0, user_.size() - 128),
                                       slice(user_, user_.size() - 128, user_.size()), recording_, dir);
    const Bytes killed = kill_states(r).back().bytes;
    const fs::path path = dir / "take.mp3";
    Bytes same_size = killed;  // other audio at the user's last bytes
    for (size_t i = r.audio_end - 300; i < r.audio_end - 200; ++i) same_size[i] ^= 0x55;
    Bytes longer = other_;
    while (longer.size() <= killed.size()) longer.insert(longer.end() - 128, other_.begin() + 2000, other_.end() - 128);
    enum Put { in_place, new_inode };
    const struct {
        const char* name;
        Bytes bytes;
        Put put;
        bool printed, is_file;
        audio::Mend mend;
    } cases[] = {
        {"the same bytes, a new inode", killed, new_inode, true, true, audio::Mend::mended},
        {"another file of the same size, a new inode", same_size, new_inode, true, false, audio::Mend::other_file},
        {"another file of the same size in place", same_size, in_place, true, false, audio::Mend::other_file},
        {"a longer file copied in place", longer, in_place, true, false, audio::Mend::other_file},
        {"unprinted, the same bytes, a new inode", killed, new_inode, false, false, audio::Mend::other_file},
        {"unprinted, in place", killed, in_place, false, true, audio::Mend::mended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(path, r.user);
        audio::RecordingMark mark = mark_of(path, int64_t(r.audio_end));
        test::write_file(path, killed);
        // The recording had synced its first frame.
        audio::MPEGAudioHeader h;
        ASSERT_TRUE(audio::parse_mpeg_audio_header(killed.data() + r.audio_end, h));
        mark.synced = int64_t(r.audio_end) + h.frame_bytes;
        mark.synced_frames = r.user_frames + 1;
        if (c.printed) {
            ASSERT_TRUE(audio::print_recording(u16(path), mark));
            ASSERT_NE(mark.print, 0u);
        }
        if (c.put == new_inode) {
            // Made while the old one is there: another inode.
            test::write_file(dir / "new", c.bytes);
            fs::rename(dir / "new", path);
        } else {
            test::write_file(path, c.bytes);
        }
        EXPECT_EQ(audio::is_recording_file(u16(path), mark), c.is_file);
        EXPECT_EQ(audio::mend_recording(u16(path), mark), c.mend);
        if (c.mend != audio::Mend::mended) {
            EXPECT_TRUE(test::read_file(path) == c.bytes);
        }
    }
    fs::remove_all(dir);
}

// A mark that knows the point the recording had synced: the mend reads on from
// there and trusts the count of frames before it (a count the test makes five
// too many shows that it did not walk them again); a point where no frame
// starts is not trusted, and every frame is walked.
TEST_F(RecordingMend, TheWalkStartsAtASyncedFrame) {
    const fs::path dir = test::make_temp_subdir("synced");
    const fs::path path = dir / "Rec1.mp3";
    // A recording of ours: no tags; a kill left a part of a frame.
    const Bytes whole = slice(user_, size_t(audio::id3v2_tag_bytes(user_.data())), user_.size() - 128);
    test::write_file(path, whole);
    std::vector<int64_t> ends;  // where each audio frame ends
    {
        audio::FileReaderMP3 reader(u16(path));
        for (audio::MP3Data d; reader.get_data(d, 1), d.data.size() > 0; d = audio::MP3Data())
            ends.push_back(reader.get_position());
    }
    ASSERT_GT(ends.size(), 20u);
    Bytes cut = whole;
    cut.insert(cut.end(), whole.begin() + long(ends[0]), whole.begin() + long(ends[0]) + 100);
    const int64_t synced_frames = 15;
    struct Case {
        const char* name;
        int64_t synced;
        int64_t frames;  // the Info frame's count after the mend
    };
    const std::vector<Case> cases = {
        {"at a frame", ends[synced_frames - 1], int64_t(ends.size()) + 5},
        {"inside a frame", ends[synced_frames - 1] + 1, int64_t(ends.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(path, cut);
        audio::RecordingMark mark = mark_of(path, 0);
        mark.start = 0;
        mark.synced = c.synced;
        mark.synced_frames = synced_frames + 5;
        EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::mended);
        const Bytes mended = test::read_file(path);
        EXPECT_EQ(mended.size(), whole.size());
        audio::FileReaderMP3 reader(u16(path));
        EXPECT_EQ(reader.get_frame_count(), c.frames);
    }
    fs::remove_all(dir);
}

// A WAV file whose count is 0 or past its end has audio that runs to the
// tags that end it: the mend counts the whole frames before them and leaves
// the tags where they are, whole (with the part of a frame before them,
// which cannot go without moving them). A count of 0 that chunks follow is
// an empty data chunk, no recording of ours: the file stays as it is.
TEST_F(RecordingMend, AWAVWhoseAudioRunsToItsEndKeepsTheTagsAfterIt) {
    using namespace wavtest;
    const fs::path dir = test::make_temp_subdir("wav_tags");
    Bytes id3v1(128, 0);
    const std::string title = "TAGMy title";
    std::copy(title.begin(), title.end(), id3v1.begin());
    const Bytes ape = ape_block(200, {0x11});
    // 16-bit mono: 101 bytes of audio are 50 frames and a part of one.
    auto streamed = [](int64_t count, const Bytes& tags) {
        Bytes file = riff({fmt(1, 1, 8000, 2, 16), data(101, count)});
        file.resize(44 + 101);  // no pad byte: the audio runs on
        file.insert(file.end(), tags.begin(), tags.end());
        return file;
    };
    auto counted = [](Bytes file, uint32_t riff_size, uint32_t data_size) {
        Bytes sizes;
        put_le32(sizes, riff_size);
        file = with_at(file, 4, sizes);
        sizes.clear();
        put_le32(sizes, data_size);
        return with_at(file, 40, sizes);
    };
    Bytes ape_then_tag = ape;
    ape_then_tag.insert(ape_then_tag.end(), id3v1.begin(), id3v1.end());
    // An APE footer whose size reaches back into the header: no audio is left.
    Bytes wild_footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    put_le32(wild_footer, 2000);
    put_le32(wild_footer, 44 + 101 + 32 - 10);
    wild_footer.resize(32, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        audio::Mend expected;
        Bytes after;  // empty: unchanged
    } cases[] = {
        {"count 0, ID3v1", streamed(0, id3v1), audio::Mend::mended, counted(streamed(0, id3v1), 44 + 101 - 8, 100)},
        {"count past the end, ID3v1", streamed(5000, id3v1), audio::Mend::mended,
         counted(streamed(5000, id3v1), 44 + 101 - 8, 100)},
        {"count 0, APEv2 and ID3v1", streamed(0, ape_then_tag), audio::Mend::mended,
         counted(streamed(0, ape_then_tag), 44 + 101 - 8, 100)},
        {"count past the end, an APE footer that claims the header", streamed(5000, wild_footer),
         audio::Mend::mended, counted(streamed(5000, wild_footer), 44 - 8, 0)},
        {"count 0, no tag", streamed(0, {}), audio::Mend::mended,
         counted(slice(streamed(0, {}), 0, 44 + 100), 44 + 100 - 8, 100)},
        {"count 0, then a LIST chunk", riff({fmt(1, 1, 8000, 2, 16), data(0), list(26)}), audio::Mend::not_ours, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "take.wav";
        test::write_file(path, c.bytes);
        EXPECT_EQ(audio::mend_recording(u16(path)), c.expected);
        const Bytes after = test::read_file(path);
        EXPECT_TRUE(after == (c.after.empty() ? c.bytes : c.after));
        // A second start finds nothing more to do.
        const audio::Mend again = audio::mend_recording(u16(path));
        EXPECT_TRUE(again == audio::Mend::whole || again == audio::Mend::not_ours);
        EXPECT_TRUE(test::read_file(path) == after);
    }
    fs::remove_all(dir);
}


// An ID3v2 tag that starts inside another program's APEv2 block and runs past
// its end is kept whole too: the frames after it are no gap's to fill (they
// were once moved down over the tag's end).
TEST_F(RecordingMend, AnID3v2TagThatStartsInsideATagBlockStaysWhole) {
    const fs::path dir = test::make_temp_subdir("id3v2_in_ape");
    const fs::path path = dir / "Rec1.mp3";
    const size_t half = recording_.size() / 2;
    Bytes ape = ape_block(300, {0x11});
    // A header 42 bytes before the block's end that claims 82 bytes: 40 after it.
    const Bytes id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 72};
    ape = with_at(ape, ape.size() - 42, id3v2);
    Bytes file = slice(recording_, 0, half);
    file.insert(file.end(), ape.begin(), ape.end());
    file.insert(file.end(), 40, 0);  // the rest of the tag
    const size_t whole_end = file.size() + (recording_.size() - half) - 100;
    file.insert(file.end(), recording_.begin() + long(half), recording_.end() - 100);
    file.insert(file.end(), recording_.begin() + long(half), recording_.begin() + long(half) + 50);  // a part of a frame
    test::write_file(path, file);
    EXPECT_EQ(audio::mend_recording(u16(path)), audio::Mend::mended);
    const Bytes after = test::read_file(path);
    ASSERT_GE(after.size(), half + ape.size() + 40);
    EXPECT_TRUE(slice(after, 0, half + ape.size() + 40) == slice(file, 0, half + ape.size() + 40));
    EXPECT_LE(after.size(), whole_end);
    EXPECT_EQ(audio::mend_recording(u16(path)), audio::Mend::whole);
    fs::remove_all(dir);
}

// A Record After killed before its last step left the file's ID3v1 tag where
// the recording began, and bytes among the new frames read as an ID3v2 tag:
// the tag still ends the mended file (it was once dropped from the end), and
// the bytes that read as a tag stay where they are.
TEST_F(RecordingMend, TheMovedTagEndsTheFilePastABlockAmongTheNewFrames) {
    const fs::path dir = test::make_temp_subdir("moved_tag");
    const fs::path path = dir / "a.mp3";
    test::write_file(path, user_);
    const audio::RecordingMark mark = mark_of(path, int64_t(user_.size()) - 128);
    size_t from = 0;  // past the ID3v2 tag's length and the Info frame's counts, which follow the audio
    {
        audio::FileReaderMP3 reader(u16(path));
        from = size_t(reader.get_info_offset() + reader.get_first_header().frame_bytes);
    }
    const Bytes tag = slice(user_, user_.size() - 128, user_.size());
    const size_t half = recording_.size() / 2;
    Bytes block = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    block.resize(30, 0);
    Bytes file = user_;
    file.insert(file.end(), recording_.begin(), recording_.begin() + long(half));
    const size_t block_at = file.size();
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), recording_.begin() + long(half), recording_.end() - 100);  // a part of a frame last
    test::write_file(path, file);
    EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::mended);
    const Bytes after = test::read_file(path);
    ASSERT_GE(after.size(), block_at + block.size() + 128);
    EXPECT_TRUE(slice(after, from, block_at + block.size()) == slice(file, from, block_at + block.size()));
    EXPECT_TRUE(slice(after, after.size() - 128, after.size()) == tag);
    fs::remove_all(dir);
}

// A user's ID3v1 tag whose text reads like another program's block ("LYRICS
// by me" in its comment, "APETAGEX" or a Lyrics3 end in its title) is the
// file's tag all the same: a Record After that a kill cut in the writer's first
// write, noted with a mark or without, ends with it once mended (the frames
// were once moved over it, and it was gone).
TEST_F(RecordingMend, AUsersTagThatReadsLikeATagBlockGoesLast) {
    const fs::path dir = test::make_temp_subdir("tag_text");
    const Bytes user_frames = slice(user_, 0, user_.size() - 128);
    const struct {
        std::string text;
        size_t at;  // in the tag
    } texts[] = {{"LYRICS by me", 97}, {"APETAGEX", 3}, {"000039LYRICS200", 3}};
    for (const auto& t : texts) {
        Bytes tag = slice(user_, user_.size() - 128, user_.size());
        std::copy(t.text.begin(), t.text.end(), tag.begin() + long(t.at));
        const RecordAfter r = record_after("tag_text", user_frames, tag, recording_, dir);
        // The old tag, then half of the frames but their first 128 bytes.
        const RecordAfter::Write& first = r.writes[0];
        const Bytes killed = with_at(r.ahead, first.at, slice(first.bytes, 0, first.bytes.size() / 2));
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(t.text + (marked ? ", marked" : ", no mark"));
            const fs::path path = dir / "take.mp3";
            test::write_file(path, r.user);
            const audio::RecordingMark mark = marked ? mark_of(path, int64_t(r.audio_end)) : audio::RecordingMark();
            test::write_file(path, killed);
            EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::mended);
            const Bytes mended = test::read_file(path);
            ASSERT_GE(mended.size(), r.audio_end + 128);
            EXPECT_TRUE(slice(mended, mended.size() - 128, mended.size()) == tag);
            EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::whole);
        }
    }
    fs::remove_all(dir);
}

// A user's file whose frames make no stream (one frame before its ID3v1 tag):
// where a Record After that a kill cut in the writer's first write is mended,
// the stream begins among the recording's frames, after the tag, and the mark
// tells the tag by its place: it goes last (it once stayed inside the file
// and nothing ended it).
TEST_F(RecordingMend, TheUsersTagGoesLastWhereTheStreamBeginsAfterIt) {
    const fs::path dir = test::make_temp_subdir("tag_before_stream");
    const fs::path path = dir / "take.mp3";
    audio::MPEGAudioHeader h;
    ASSERT_TRUE(audio::parse_mpeg_audio_header(recording_.data(), h));
    const Bytes tag = slice(user_, user_.size() - 128, user_.size());
    Bytes user = slice(recording_, 0, size_t(h.frame_bytes));
    user.insert(user.end(), tag.begin(), tag.end());
    test::write_file(path, user);
    const audio::RecordingMark mark = mark_of(path, h.frame_bytes);
    // The old tag, then half of the frames but their first 128 bytes.
    Bytes killed = user;
    killed.insert(killed.end(), recording_.begin() + 128, recording_.begin() + long(recording_.size() / 2));
    test::write_file(path, killed);
    EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::mended);
    const Bytes mended = test::read_file(path);
    ASSERT_GE(mended.size(), user.size() + 128);
    EXPECT_TRUE(slice(mended, 0, user.size()) == user);
    EXPECT_TRUE(slice(mended, mended.size() - 128, mended.size()) == tag);
    EXPECT_EQ(audio::mend_recording(u16(path), mark), audio::Mend::whole);
    EXPECT_TRUE(test::read_file(path) == mended);
    fs::remove_all(dir);
}

// A cut that ends the last frame may let the file's new end confirm an earlier
// frame that overlaps it (a header three bytes before it, among the bytes
// that told the first frame): one mend cuts that one's end too, and a second
// finds the file whole (it once cut three bytes more).
TEST_F(RecordingMend, OneMendCutsWhatTheNewEndConfirms) {
    const fs::path dir = test::make_temp_subdir("new_end");
    const fs::path path = dir / "Rec1.mp3";
    const Bytes header = {0xFF, 0xE3, 0x18, 0xC4};  // MPEG-2.5 Layer III, 8 kbit/s, 8000 Hz: 72 bytes
    Bytes file = test::mp3_frames(header, 1);
    file.insert(file.end(), {0xFF, 0xE3, 0x18});  // a header with the next frame's first byte
    const Bytes last = test::mp3_frames(header, 1);
    file.insert(file.end(), last.begin(), last.end());
    file.insert(file.end(), 2, 0);  // a part of a header
    test::write_file(path, file);
    EXPECT_EQ(audio::mend_recording(u16(path)), audio::Mend::mended);
    const Bytes mended = test::read_file(path);
    EXPECT_EQ(mended.size(), 2u * 72);
    EXPECT_EQ(audio::mend_recording(u16(path)), audio::Mend::whole);
    EXPECT_TRUE(test::read_file(path) == mended);
    fs::remove_all(dir);
}

// The file's last 128 bytes are no ID3v1 tag where they end another program's
// block: a Lyrics3 block whose lyrics read "TAG" 128 bytes before the file's
// end stays whole (the mend once took those bytes for the file's tag and cut
// the block's start off before them).
TEST_F(RecordingMend, LastBytesThatEndATagBlockAreNoTag) {
    const fs::path dir = test::make_temp_subdir("tag_in_block");
    const fs::path path = dir / "Rec1.mp3";
    const std::string fields = "LYRICSBEGINLYR00021[00:01]Sung TAG by me";
    const std::string block = fields + "000040LYRICS200";
    Bytes file = recording_;
    const size_t block_at = file.size(), tag_at = block_at + fields.find("TAG");
    file.insert(file.end(), block.begin(), block.end());
    file.resize(tag_at + 128, 0);
    test::write_file(path, file);
    EXPECT_NE(audio::mend_recording(u16(path)), audio::Mend::failed);
    const Bytes mended = test::read_file(path);
    ASSERT_GE(mended.size(), block_at + block.size());
    EXPECT_TRUE(slice(mended, block_at, block_at + block.size()) == Bytes(block.begin(), block.end()));
    EXPECT_EQ(audio::mend_recording(u16(path)), audio::Mend::whole);
    EXPECT_TRUE(test::read_file(path) == mended);
    fs::remove_all(dir);
}
