// Recording through the Document: the fake audio input is fed sox-made tones,
// and sox, ffprobe, mpg123 and id3v2 judge the files written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/document.h"
#include "app/notices.h"
#include "app/recovery_notes.h"
#include "audio/bookmark_list.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/mpeg_header.h"
#include "audio/codecs/file_writer_wav.h"
#include "audio/mp3_test_util.h"
#include "audio/play_chain.h"
#include "base/file.h"
#include "base/registry.h"
#include "base/utf.h"
#include "document_record_fixture.h"
#include "platform/cursor.h"
#include "platform/registry.h"
#include "platform/system_time.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/small_card.h"

namespace {

namespace fs = std::filesystem;
using test::u16;

// A view that keeps every update it is handed.
class RecordingView : public Document::View {
  public:
    void on_document_changed(const ViewUpdate& update) override { updates.push_back(update); }
    std::vector<std::u16string> files() const {
        std::vector<std::u16string> out;
        for (const ViewUpdate& u : updates)
            if (!u.file.empty()) out.push_back(u.file);
        return out;
    }
    std::vector<ViewUpdate> updates;
};

std::string text(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

int index_of(const std::vector<std::string>& calls, const std::string& prefix) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
}

// Files in a folder whose name starts with prefix.
std::vector<std::string> names_in(const fs::path& folder, const std::string& prefix = "") {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The files noted for a recovery of their kept chunks.
std::vector<std::u16string> noted_appends() {
    std::vector<std::u16string> paths = recovery::notes(recovery::Note::kept_chunks);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The temporary files of insert recordings noted for a recovery.
std::vector<std::u16string> noted_inserts() {
    std::vector<std::u16string> paths = recovery::notes(recovery::Note::insert);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::u16string> notice_keys() {
    std::vector<std::u16string> keys;
    for (const Notice& n : take_notices()) keys.push_back(n.key);
    return keys;
}

void push_le32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An APEv2 block (header, one text item of `bytes` bytes, footer), as tag
// editors put before an ID3v1 tag.
std::vector<uint8_t> ape_block(size_t bytes) {
    std::vector<uint8_t> item;
    push_le32(item, uint32_t(bytes));
    push_le32(item, 0);
    for (const char c : std::string("Comment")) item.push_back(uint8_t(c));
    item.push_back(0);
    item.insert(item.end(), bytes, uint8_t('x'));
    auto head = [&](bool header) {
        std::vector<uint8_t> h = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        push_le32(h, 2000);
        push_le32(h, uint32_t(item.size() + 32));  // the items and the footer
        push_le32(h, 1);
        push_le32(h, 0x80000000u | (header ? 0x20000000u : 0));  // has a header; is it
        h.insert(h.end(), 8, 0);
        return h;
    };
    std::vector<uint8_t> block = head(true);
    block.insert(block.end(), item.begin(), item.end());
    const std::vector<uint8_t> footer = head(false);
    block.insert(block.end(), footer.begin(), footer.end());
    return block;
}

// A Lyrics3v2 block with one field.
std::vector<uint8_t> lyrics3_block() {
    std::string block = "LYRICSBEGINLYR00011Hello world";
    const std::string size = std::to_string(block.size());
    block += std::string(6 - size.size(), '0') + size + "LYRICS200";
    return std::vector<uint8_t>(block.begin(), block.end());
}

// MP3 files that lame made with an ID3v1 tag, with a block a Record After
// could not keep at the end: an APEv2 block holding a cover-sized item before
// the tag, a small one after it, a Lyrics3 block before it. Each with the
// bytes of tags and blocks at its end.
struct EndingInBlock {
    fs::path file;
    size_t tail;
};
std::vector<EndingInBlock> files_ending_in_blocks(const fs::path& dir) {
    const fs::path made = test::lame_file("blocks.mp3", 22050, 1, 2.0, {"-b", "64", "--tt", "Kept", "--id3v1-only"});
    EXPECT_FALSE(made.empty());
    const auto plain = test::read_file(made);
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        bool before_tag;
    } kinds[] = {{"ape.mp3", ape_block(100000), true}, {"ape_last.mp3", ape_block(2000), false},
                 {"lyrics.mp3", lyrics3_block(), true}};
    std::vector<EndingInBlock> files;
    for (const auto& k : kinds) {
        std::vector<uint8_t> bytes = plain;
        bytes.insert(k.before_tag ? bytes.end() - 128 : bytes.end(), k.block.begin(), k.block.end());
        test::write_file(dir / k.name, bytes);
        files.push_back({dir / k.name, k.block.size() + 128});
    }
    return files;
}

using DocumentRecord = test::DocumentRecordFixture;

// While it lives, files of this process cannot grow past `bytes`, as on a card
// that is full: a write past it fails (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : handler(signal(SIGXFSZ, SIG_IGN)) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, handler);
    }

  private:
    rlimit old{};
    sighandler_t handler;
};

TEST_F(DocumentRecord, NewPcmRecordingsAreNumberedAndHoldTheInputToTheLastByte) {
    ASSERT_TRUE(test::has_tool("sox"));
    RecordingView view;
    struct Case {
        int channels, bits, rate, frames;
    } cases[] = {{1, 16, 11025, 12345}, {2, 8, 8000, 7001}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit");
        ++n;
        use_format(u"PCM", c.channels, c.bits, c.rate);
        fake->clear_calls();
        view.updates.clear();
        const auto input = tone(c.channels, c.bits, c.rate, c.frames);
        ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        const fs::path file = dir / ("Memo" + std::to_string(n) + ".wav");
        EXPECT_EQ(doc->get_record_path(), u16(file));
        EXPECT_EQ(doc->get_title(), u16(file.filename()));
        feed(input);  // stops in the middle of a device buffer
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_FALSE(doc->is_recording());
        doc->notify_views(ViewUpdate());
        doc->notify_views(ViewUpdate());
        EXPECT_EQ(view.files(), std::vector<std::u16string>{u16(file)});

        EXPECT_TRUE(test::wav_data(file) == input);
        const auto info = test::run({"sox", "--i", file.string()});
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_NE(info.out.find("Channels       : " + std::to_string(c.channels)), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("Sample Rate    : " + std::to_string(c.rate)), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Precision      : " + std::to_string(c.bits) + "-bit"), std::string::npos);
        EXPECT_EQ(test::run({"sox", "--i", "-s", file.string()}).out, std::to_string(c.frames) + "\n");

        // The start sound before capture, the end sound once the device closed.
        const auto calls = fake->calls();
        const int start_sound = index_of(calls, "play_sound Voicbeep.wav");
        const int end_sound = index_of(calls, "play_sound RecEnd.wav");
        ASSERT_GE(start_sound, 0);
        EXPECT_LT(start_sound, index_of(calls, "wave_in_start"));
        EXPECT_GT(end_sound, index_of(calls, "wave_in_close"));
    }
}

TEST_F(DocumentRecord, MissingSoundsAreLoggedAndTheRecordingGoesOn) {
    fs::remove(test::temp_dir() / "windows" / "Voicbeep.wav");
    fs::remove(test::temp_dir() / "windows" / "RecEnd.wav");
    const auto input = tone(1, 16, 11025, 3000);
    ASSERT_TRUE(doc->start_new_recording(u16(dir)));
    feed(input);
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(test::wav_data(dir / "Memo1.wav") == input);
    EXPECT_EQ(index_of(fake->calls(), "play_sound"), -1);
}

platform::SystemTime march_7_2006() {
    platform::SystemTime t;
    t.year = 2006;
    t.month = 3;
    t.day = 7;
    t.hour = 10;
    return t;
}

TEST_F(DocumentRecord, NewRecordingsGoWhereTheSettingsSay) {
    platform::set_local_time_source(march_7_2006);
    const fs::path f = dir / "F", given = dir / "given";
    fs::create_directories(f);
    fs::create_directories(given);
    struct Case {
        bool use_default_folder, date_folder;
        const char16_t* codec;
        fs::path expected;
    } cases[] = {
        {true, true, u"mp3", f / "2006-03-07" / "Memo1.mp3"},
        {false, true, u"PCM", given / "Memo1.wav"},  // the caller's folder, no date folder
        {true, false, u"ADPCM", f / "Memo1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.string());
        AppSettings& s = doc->get_settings();
        use_format(c.codec, 1, 16, 22050);
        s.use_default_folder = c.use_default_folder;
        s.date_folder = c.date_folder;
        s.record_folder = u16(f);
        ASSERT_TRUE(doc->start_new_recording(u16(given)));
        EXPECT_EQ(doc->get_record_path(), u16(c.expected));
        feed(tone(1, 16, 22050, 3000));
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_GT(fs::file_size(c.expected), 0u);
    }
    EXPECT_FALSE(fs::exists(given / "2006-03-07"));
}

TEST_F(DocumentRecord, NoFreeNameInEitherFolderCreatesNothing) {
    const fs::path documents = DocumentRecord::documents();
    doc->get_settings().prefix = u"Full";
    for (const fs::path& folder : {dir, documents})
        for (int i = 1; i <= 9999; ++i)
            test::write_file(folder / ("Full" + std::to_string(i) + ".wav"), "");
    const auto before_here = names_in(dir), before_documents = names_in(documents);
    EXPECT_FALSE(doc->start_new_recording(u16(dir)));
    EXPECT_FALSE(doc->is_recording());
    EXPECT_EQ(names_in(dir), before_here);
    EXPECT_EQ(names_in(documents), before_documents);
    EXPECT_EQ(index_of(fake->calls(), "wave_in_open"), -1);
    for (int i = 1; i <= 9999; ++i)
        fs::remove(documents / ("Full" + std::to_string(i) + ".wav"));
}

TEST_F(DocumentRecord, AFormatTheCodecCannotRecordFailsTheStartAndLeavesNoFile) {
    struct Case {
        const char16_t* codec;
        int channels, bits, rate, bitrate;
    } cases[] = {{u"mp3", 1, 16, 22050, 12345}, {u"GSM", 2, 16, 8000, 0}, {u"Vorbis", 1, 16, 22050, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.codec));
        use_format(c.codec, c.channels, c.bits, c.rate);
        doc->get_settings().bitrate = c.bitrate;
        EXPECT_FALSE(doc->start_new_recording(u16(dir)));
        EXPECT_FALSE(doc->is_recording());
        EXPECT_EQ(doc->get_record_start_error(), u"on_recording_input_error");
        EXPECT_TRUE(names_in(dir, "Memo").empty());
    }
}

// Neither the chosen folder nor the documents take a file (a folder under a
// plain file, and a documents folder that is gone: unwritable for root too).
TEST_F(DocumentRecord, AStartWithNoFolderThatTakesAFileSaysWhy) {
    const fs::path documents = DocumentRecord::documents();
    const fs::path away = dir / "documents-away";
    fs::rename(documents, away);
    test::write_file(dir / "plain", "x");
    const bool started = doc->start_new_recording(u16(dir / "plain" / "sub"));
    const std::u16string why = doc->get_record_start_error();
    fs::rename(away, documents);
    EXPECT_FALSE(started);
    EXPECT_FALSE(doc->is_recording());
    EXPECT_EQ(why, u"on_record_start_error");
    EXPECT_EQ(index_of(fake->calls(), "wave_in_open"), -1);
    EXPECT_TRUE(names_in(dir, "Memo").empty());
    EXPECT_TRUE(names_in(documents, "Memo").empty());
    // A start that succeeds leaves no reason behind.
    ASSERT_TRUE(doc->start_new_recording(u16(dir)));
    EXPECT_EQ(doc->get_record_start_error(), u"");
    EXPECT_TRUE(doc->stop(nullptr));
}

// A file that cannot take the recording is refused before anything starts, with
// its reason, and stays byte-identical with its bookmarks, nothing noted; a playback goes on.
TEST_F(DocumentRecord, RecordingIntoAFileThatCannotTakeItIsRefusedFirst) {
    ASSERT_TRUE(test::has_tool("oggenc") && test::has_tool("lame"));
    const fs::path wav = dir / "locked.wav", ogg = dir / "song.ogg";
    test::write_pcm_wav(wav, 1, 16, 11025, test::ramp_bytes(30000, 5));
    const auto made = test::run({"oggenc", "-Q", "-o", ogg.string(), wav.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Frames of many bit rates, about 135 kbit/s on average: no rate to record at.
    const fs::path vbr = test::lame_file("vbr.mp3", 44100, 2, 2.0, {"--abr", "144"});
    ASSERT_FALSE(vbr.empty());
    std::vector<fs::path> blocks;
    for (const EndingInBlock& b : files_ending_in_blocks(dir)) blocks.push_back(b.file);
    // The recorder writes Layer III only: MPEG Layer II saved as .mp3 (ffmpeg's, as a
    // broadcast capture), and MPEG-1 Layer I, 128 kbit/s, 32000 Hz, one channel.
    const fs::path layer2 = dir / "broadcast.mp3", layer1 = dir / "layer1.mp3";
    const auto encoded = test::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string(), "-ar", "22050",
                                    "-c:a", "mp2", "-f", "mp2", layer2.string()});
    ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
    test::write_file(layer1, test::mp3_frames({0xFF, 0xFF, 0x48, 0xC0}, 300));
    fs::permissions(wav, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    BookmarkList marks;
    marks.add(100, u"Mine", true);
    for (const fs::path& f : {wav, ogg, vbr, blocks[0], blocks[1], blocks[2], layer2, layer1})
        ASSERT_TRUE(marks.save(u16(f) + u".bm"));
    enum Op { over, after, into };
    struct Case {
        const char* what;
        fs::path file;
        Op op;
        const char16_t* why;
    } cases[] = {
        {"over read-only", wav, over, u"on_record_file_error"},
        {"after read-only", wav, after, u"on_record_file_error"},
        {"into read-only", wav, into, u"on_record_file_error"},
        {"over Ogg", ogg, over, u"on_record_format_error"},
        {"into Ogg", ogg, into, u"on_record_into_ogg_error"},
        {"over VBR", vbr, over, u"on_record_variable_rate_error"},
        {"after VBR", vbr, after, u"on_record_variable_rate_error"},
        {"into VBR", vbr, into, u"on_record_variable_rate_error"},
        {"after APEv2 before ID3v1", blocks[0], after, u"on_record_tag_block_error"},
        {"after APEv2 last", blocks[1], after, u"on_record_tag_block_error"},
        {"after Lyrics3 before ID3v1", blocks[2], after, u"on_record_tag_block_error"},
        {"after Layer II", layer2, after, u"on_record_format_error"},
        {"into Layer II", layer2, into, u"on_record_format_error"},
        {"after Layer I", layer1, after, u"on_record_format_error"},
        {"into Layer I", layer1, into, u"on_record_format_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = test::read_file(c.file), bm = test::read_file(c.file.string() + ".bm");
        fake->clear_calls();
        bool started = true;
        if (c.op == into) {
            ASSERT_TRUE(play({c.file}));
            started = doc->insert_recording_at_play_position();
            EXPECT_TRUE(doc->is_playing());
            doc->stop(nullptr);
        } else {
            started = c.op == over ? doc->overwrite_recording(u16(c.file)) : doc->append_recording(u16(c.file));
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(doc->get_record_start_error(), c.why);
        EXPECT_FALSE(doc->is_recording());
        EXPECT_EQ(index_of(fake->calls(), "wave_in_open"), -1);
        EXPECT_TRUE(test::read_file(c.file) == bytes);
        EXPECT_TRUE(test::read_file(c.file.string() + ".bm") == bm);
        EXPECT_TRUE(names_in(dir, "insert").empty());
        for (recovery::Note kind : {recovery::Note::recording, recovery::Note::kept_chunks, recovery::Note::insert})
            EXPECT_TRUE(recovery::notes(kind).empty());
    }
}

// The old bookmarks point into audio that is gone once the file is recorded
// over; a Record Over that wrote nothing leaves the file and its bookmarks.
TEST_F(DocumentRecord, RecordOverStartsTheBookmarksAfresh) {
    const fs::path file = dir / "old.wav", bm = dir / "old.wav.bm";
    struct Case {
        const char* what;
        bool audio, mark;
        int marks_after;  // -1: the old list, unchanged
    } cases[] = {{"no audio", false, false, -1}, {"audio", true, false, 0}, {"audio and a mark", true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_pcm_wav(file, 1, 16, 11025, test::ramp_bytes(80000, 5));
        BookmarkList marks;
        marks.add(70000, u"Late", true);
        ASSERT_TRUE(marks.save(u16(bm)));
        const auto old_marks = test::read_file(bm);
        ASSERT_TRUE(doc->overwrite_recording(u16(file)));
        if (c.audio) feed(tone(1, 16, 11025, 6000));
        if (c.mark) {
            ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() >= 10000; }));
            EXPECT_TRUE(doc->add_bookmark());
        }
        EXPECT_TRUE(doc->stop(nullptr));
        if (c.marks_after < 0) {
            EXPECT_TRUE(test::read_file(bm) == old_marks);
            continue;
        }
        const BookmarkList now(u16(bm));
        ASSERT_EQ(now.size(), c.marks_after);
        for (int i = 0; i < now.size(); ++i) EXPECT_LE(now.item(i).position, int(test::wav_data(file).size()));
    }
}

TEST_F(DocumentRecord, DestroyingTheDocumentFinishesARecordingBesideAPlayback) {
    const fs::path song = dir / "song.wav", memo = dir / "memo.wav";
    const auto old = test::ramp_bytes(2000, 4);
    test::write_pcm_wav(song, 1, 16, 11025, test::ramp_bytes(40000, 3));
    test::write_pcm_wav(memo, 1, 16, 11025, old);
    ASSERT_TRUE(play({song}));
    ASSERT_TRUE(doc->append_recording(u16(memo)));
    const auto input = tone(1, 16, 11025, 7777);
    feed(input);
    doc.reset();
    auto expected = old;
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_TRUE(test::wav_data(memo) == expected);
}

TEST_F(DocumentRecord, NameOfAFullFolderFallsBackToTheDocuments) {
    const fs::path documents = DocumentRecord::documents();
    doc->get_settings().prefix = u"Fallback";
    // A folder that does not exist takes no file.
    ASSERT_TRUE(doc->start_new_recording(u16(dir / "missing")));
    EXPECT_EQ(doc->get_record_path(), u16(documents / "Fallback1.wav"));
    feed(tone(1, 16, 11025, 2000));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(fs::exists(documents / "Fallback1.wav"));
    fs::remove(documents / "Fallback1.wav");
}

// Decoders judge the compressed recordings; the fact chunk keeps the true length.
TEST_F(DocumentRecord, CompressedRecordingsDecodeWithOutsideTools) {
    for (const char* tool : {"sox", "ffprobe", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    struct Case {
        const char16_t* codec;
        int rate;
        std::string extension, ffprobe_codec;
    } cases[] = {
        {u"ADPCM", 11025, "wav", "adpcm_ms"}, {u"GSM", 8000, "wav", "gsm_ms"}, {u"mp3", 22050, "mp3", "mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ffprobe_codec);
        use_format(c.codec, 1, 16, c.rate);
        const int frames = 10007;
        ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        const fs::path file = fs::path(text(doc->get_record_path()));
        EXPECT_EQ(file.extension().string(), "." + c.extension);
        feed(tone(1, 16, c.rate, frames));
        EXPECT_TRUE(doc->stop(nullptr));

        const auto probe =
            test::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,bit_rate",
                       "-of", "default=noprint_wrappers=1", file.string()});
        EXPECT_EQ(probe.exit_code, 0) << probe.err;
        EXPECT_NE(probe.out.find("codec_name=" + c.ffprobe_codec), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("sample_rate=" + std::to_string(c.rate)), std::string::npos) << probe.out;
        if (c.extension == "mp3") {
            EXPECT_NE(probe.out.find("bit_rate=32000"), std::string::npos) << probe.out;
            const auto t = test::run({"mpg123", "-t", file.string()});
            EXPECT_EQ(t.exit_code, 0) << t.err;
            // Every input frame is in the stream (the last frame padded, not dropped).
            const auto raw = test::run({"mpg123", "-q", "-s", file.string()});
            EXPECT_GE(raw.out.size(), size_t(frames) * 2);
        } else {
            const auto decoded =
                test::run({"sox", file.string(), "-t", "raw", "-e", "signed", "-b", "16", "-"});
            EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
            EXPECT_GE(decoded.out.size(), size_t(frames) * 2);
            EXPECT_EQ(test::wav_fact_samples(file), uint32_t(frames));
        }
    }
}

TEST_F(DocumentRecord, AppendKeepsTheOldDataAndMarksTheJoin) {
    const fs::path file = dir / "old.wav";
    const auto old = test::ramp_bytes(30000, 5);
    test::write_pcm_wav(file, 1, 16, 11025, old);
    const auto input = tone(1, 16, 11025, 6001);
    ASSERT_TRUE(doc->append_recording(u16(file)));
    const BookmarkList marks(test::u16(file) + u".bm");
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.item(0).position, int(old.size()));
    EXPECT_EQ(marks.item(0).name, u"Bookmark");
    feed(input);
    EXPECT_TRUE(doc->stop(nullptr));
    const auto data = test::wav_data(file);
    ASSERT_EQ(data.size(), old.size() + input.size());
    EXPECT_TRUE(std::equal(old.begin(), old.end(), data.begin()));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), data.begin() + long(old.size())));
}

// Record After on a GSM file whose fact chunk follows the audio, as other
// programs lay it out: the chunk stays after the new audio with the new count,
// and sox plays the old audio, then the new.
TEST_F(DocumentRecord, AppendKeepsAFactChunkThatFollowsTheAudio) {
    ASSERT_TRUE(test::has_tool("sox"));
    const fs::path file = dir / "gsm.wav";
    const fs::path raw = dir / "gsm.raw";
    test::write_file(raw, tone(1, 16, 8000, 2000));
    const auto made = test::run({"sox", "-t", "raw", "-r", "8000", "-c", "1", "-b", "16", "-e", "signed",
                                 raw.string(), "-e", "gsm-full-rate", file.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::remove(raw);
    // sox writes fmt, fact, data: the 12 bytes of fact move after the data.
    auto bytes = test::read_file(file);
    ASSERT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), "fact");
    const std::vector<uint8_t> fact(bytes.begin() + 40, bytes.begin() + 52);
    bytes.erase(bytes.begin() + 40, bytes.begin() + 52);
    bytes.insert(bytes.end(), fact.begin(), fact.end());
    test::write_file(file, bytes);
    const auto decode = [&] {
        const fs::path out = dir / "decoded.raw";
        const auto r =
            test::run({"sox", file.string(), "-t", "raw", "-e", "signed", "-b", "16", out.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        auto decoded = test::read_file(out);
        fs::remove(out);
        return decoded;
    };
    const auto old_audio = decode();

    ASSERT_TRUE(doc->append_recording(u16(file)));
    feed(tone(1, 16, 8000, 4000));
    EXPECT_TRUE(doc->stop(nullptr));
    const auto after = test::read_file(file);
    ASSERT_GT(after.size(), bytes.size());
    EXPECT_EQ(std::string(after.end() - 12, after.end() - 8), "fact");
    // The silence that filled the old last block is audio now.
    EXPECT_EQ(test::wav_fact_samples(file), uint32_t(7 * 320 + 4000));
    const auto decoded = decode();
    ASSERT_GE(decoded.size(), old_audio.size() + 2 * 3840);
    EXPECT_TRUE(std::equal(old_audio.begin(), old_audio.end(), decoded.begin()));
    EXPECT_TRUE(audio::open_play_chain(u16(file)));
}

TEST_F(DocumentRecord, AppendToAFileTheWriterRefusesChangesNothing) {
    // An ADPCM file with predictor pairs of its own: it plays, but blocks encoded
    // with the standard pairs would not decode in it, so it is not continued.
    ASSERT_TRUE(test::has_tool("sox"));
    const fs::path file = dir / "listed.wav";
    const fs::path raw = dir / "listed.raw";
    test::write_file(raw, test::ramp_bytes(4000));
    const auto made = test::run({"sox", "-t", "raw", "-r", "11025", "-c", "1", "-b", "16", "-e", "signed",
                                 raw.string(), "-e", "ms-adpcm", file.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::remove(raw);
    auto bytes = test::read_file(file);
    bytes.at(42) ^= 0x10;  // the first pair's first coefficient
    test::write_file(file, bytes);
    ASSERT_TRUE(audio::open_play_chain(u16(file)));
    const fs::path bm = dir / "listed.wav.bm";
    BookmarkList marks;
    marks.add(100, u"Mine", true);
    ASSERT_TRUE(marks.save(u16(bm)));
    const auto bm_bytes = test::read_file(bm);

    EXPECT_FALSE(doc->append_recording(u16(file)));
    EXPECT_FALSE(doc->insert_recording(u16(file), 1000));
    EXPECT_FALSE(doc->is_recording());
    EXPECT_EQ(index_of(fake->calls(), "wave_in_start"), -1);
    EXPECT_TRUE(test::read_file(file) == bytes);
    EXPECT_TRUE(test::read_file(bm) == bm_bytes);
    EXPECT_TRUE(names_in(dir, "insert").empty());
}

class DocumentRecordMp3 : public test::DocumentRecordFixture {
  protected:
    // A recorded MP3 with an ID3v1 tag written by id3v2.
    fs::path tagged_mp3(int frames) {
        use_format(u"mp3", 1, 16, 22050);
        EXPECT_TRUE(doc->start_new_recording(u16(dir)));
        const fs::path file = fs::path(text(doc->get_record_path()));
        feed(tone(1, 16, 22050, frames, 300));
        EXPECT_TRUE(doc->stop(nullptr));
        const auto r = test::run({"id3v2", "-1", "-t", "Kept Title", "-a", "Kept Artist", file.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return file;
    }

    // Checks the tag is last and read, and that mpg123 decodes at least frames samples.
    void expect_whole(const fs::path& file, size_t frames) {
        const auto bytes = test::read_file(file);
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
        const auto tags = test::run({"id3v2", "-l", file.string()});
        EXPECT_NE(tags.out.find("Kept Title"), std::string::npos) << tags.out;
        const auto t = test::run({"mpg123", "-t", file.string()});
        EXPECT_EQ(t.exit_code, 0) << t.err;
        const auto raw = test::run({"mpg123", "-q", "-s", file.string()});
        EXPECT_GE(raw.out.size(), frames * 2);
    }
};

TEST_F(DocumentRecordMp3, AppendGoesBeforeTheTag) {
    for (const char* tool : {"id3v2", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    const fs::path file = tagged_mp3(22050);
    const auto size = fs::file_size(file);
    ASSERT_TRUE(doc->append_recording(u16(file)));
    // The join is where the old frames end, before the tag.
    EXPECT_EQ(BookmarkList(u16(file) + u".bm").item(0).position, int(size - 128));
    feed(tone(1, 16, 22050, 22050, 600));
    EXPECT_TRUE(doc->stop(nullptr));
    expect_whole(file, 44100);
}

TEST_F(DocumentRecordMp3, InsertIntoATaggedMp3KeepsTheTag) {
    for (const char* tool : {"id3v2", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    const fs::path file = tagged_mp3(22050);
    ASSERT_TRUE(doc->insert_recording(u16(file), int(fs::file_size(file) / 2)));
    feed(tone(1, 16, 22050, 11025, 600));
    EXPECT_TRUE(doc->stop(nullptr));
    expect_whole(file, 22050 + 11025);
    EXPECT_TRUE(names_in(dir, "insert").empty());
}

// A Record Into keeps the bytes after the target's audio as they are: an
// APEv2 or Lyrics3 block stays at the end, with the ID3v1 tag, after the
// recording.
TEST_F(DocumentRecordMp3, RecordIntoKeepsATagBlockAtTheEnd) {
    for (const char* tool : {"lame", "mpg123"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    for (const auto& [file, tail] : files_ending_in_blocks(dir)) {
        SCOPED_TRACE(file.filename().string());
        const auto before = test::read_file(file);
        ASSERT_TRUE(doc->insert_recording(u16(file), int((before.size() - tail) / 2)));
        feed(tone(1, 16, 22050, 11025, 600));
        EXPECT_TRUE(doc->stop(nullptr));
        const auto after = test::read_file(file);
        ASSERT_GT(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.end() - long(tail), before.end(), after.end() - long(tail)));
        const auto t = test::run({"mpg123", "-t", file.string()});
        EXPECT_EQ(t.exit_code, 0) << t.err;
        EXPECT_TRUE(names_in(dir, "insert").empty());
    }
}

// Record After and Record Into on a file that lame made with a title: lame
// writes the length in the ID3v2 tag, which sox takes and stops at. After the
// recording the tag tells the new length, sox decodes the file to the end of
// its audio, and the Info frame counts the frames the file holds, wherever
// the insert falls.
TEST_F(DocumentRecordMp3, AfterAndIntoALameFileSoxDecodesTheWholeAudio) {
    for (const char* tool : {"sox", "lame", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    constexpr int rate = 44100, channels = 2;
    const std::string made = test::lame_file("lame.mp3", rate, channels, 3.0, {"-b", "128", "--tt", "Kept"});
    ASSERT_FALSE(made.empty());
    const std::vector<uint8_t> original = test::read_file(made);
    int64_t first = 0;
    {
        audio::FileReaderMP3 reader(u16(made));
        ASSERT_GE(reader.get_info_offset(), 0);
        first = reader.get_info_offset() + reader.get_first_header().frame_bytes;
    }
    const std::string old_length = test::tag_length(original).text;
    ASSERT_FALSE(old_length.empty());
    const double end = 1.0 - 128.0 / double(original.size());  // before the ID3v1 tag
    struct Case {
        const char* name;
        double where;  // Record Into at this share of the audio; -1: Record After
    } cases[] = {
        {"Record After", -1}, {"Record Into near the start", 0.03}, {"Record Into in the middle", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "lame.mp3";
        test::write_file(file, original);
        const int at = int(first + c.where * (end * double(original.size()) - double(first)));
        ASSERT_TRUE(c.where < 0 ? doc->append_recording(u16(file)) : doc->insert_recording(u16(file), at));
        feed(tone(channels, 16, rate, rate, 600));
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_FALSE(doc->take_insert_failure());

        audio::FileReaderMP3 reader(u16(file));
        const size_t frames = test::read_frames(reader).size();
        EXPECT_EQ(reader.get_frame_count(), int64_t(frames));
        EXPECT_EQ(test::mpg123_whole_frames(file.string(), channels), frames * 1152);
        const std::string length = test::tag_length(test::read_file(file)).text;
        ASSERT_EQ(length.size(), old_length.size());
        const int64_t ms = std::stoll(length);
        EXPECT_EQ(ms, (int64_t(frames) * 1152 * 1000 + rate - 1) / rate);
        const auto samples = test::run({"soxi", "-s", file.string()});
        EXPECT_EQ(samples.out, std::to_string(ms * rate / 1000) + "\n") << samples.err;
        EXPECT_GE(test::sox_decoded_frames(file.string(), channels), frames * 1152);
        fs::remove(dir / "lame.mp3.bm");
    }
}

// Record After and Record Into on lame files whose format the encoder would
// code at another rate for a new recording (22,050 Hz at 48 kbit/s would give
// 16 kHz frames, 44,100 Hz at 64 kbit/s 22,050 Hz ones): the new frames take
// the file's rate, bit rate and channels, so the file stays one stream that
// the program's reader, mpg123 and ffmpeg decode whole, a second longer, and
// the new second is sound, not silence.
TEST_F(DocumentRecordMp3, AnAddedRecordingKeepsTheFilesRateAndBitRate) {
    for (const char* tool : {"lame", "mpg123", "ffmpeg"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    struct Format {
        int rate, channels, kbps;
        const char* khz;  // lame would resample to its own choice too
    } formats[] = {{22050, 2, 48, "22.05"}, {44100, 2, 64, "44.1"}, {22050, 1, 24, "22.05"}};
    for (const Format& f : formats) {
        const std::string made = test::lame_file("kept.mp3", f.rate, f.channels, 2.0,
                                                 {"-b", std::to_string(f.kbps), "--resample", f.khz});
        ASSERT_FALSE(made.empty());
        const std::vector<uint8_t> original = test::read_file(made);
        for (const bool after : {true, false}) {
            SCOPED_TRACE(std::to_string(f.rate) + " Hz, " + std::to_string(f.channels) + " ch, " +
                         std::to_string(f.kbps) + " kbit/s, " + (after ? "Record After" : "Record Into"));
            const fs::path file = dir / "kept.mp3";
            test::write_file(file, original);
            const size_t old_frames = test::mpg123_whole_frames(file.string(), f.channels);
            ASSERT_TRUE(after ? doc->append_recording(u16(file))
                              : doc->insert_recording(u16(file), int(original.size() / 2)));
            feed(tone(f.channels, 16, f.rate, f.rate, 600));
            EXPECT_TRUE(doc->stop(nullptr));
            EXPECT_FALSE(doc->take_insert_failure());

            // Every frame, from the first to the end of the file.
            const std::vector<uint8_t> bytes = test::read_file(file);
            size_t at = 0, frames = 0, spf = 0;
            audio::MPEGAudioHeader h;
            while (at + 4 <= bytes.size() && audio::parse_mpeg_audio_header(&bytes[at], h) && h.rate == f.rate &&
                   h.bitrate == f.kbps && h.channels == f.channels) {
                at += size_t(h.frame_bytes);
                spf = size_t(h.samples);
                ++frames;
            }
            EXPECT_EQ(at, bytes.size());
            // The reader serves them all but the Info frame; the encoder's
            // delay and its last frame's padding add a few frames.
            audio::FileReaderMP3 reader(u16(file.string()));
            const size_t served = test::read_frames(reader).size();
            EXPECT_LE(served, frames);
            EXPECT_EQ(test::mpg123_whole_frames(file.string(), f.channels), served * spf);
            EXPECT_GE(served * spf, old_frames + size_t(f.rate));
            EXPECT_LE(served * spf, old_frames + size_t(f.rate) + 5 * spf);
            const auto ffmpeg = test::run({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "s16le",
                                           "-ar", std::to_string(f.rate), "-"});
            EXPECT_EQ(ffmpeg.err, "");
            EXPECT_GE(ffmpeg.out.size() / 2 / size_t(f.channels), old_frames + size_t(f.rate) - 2 * spf);
            if (after) {
                // The new second, past the encoder's delay at its start.
                const auto raw = test::run({"mpg123", "-q", "-s", "--no-gapless", file.string()});
                const size_t from = (old_frames + spf) * size_t(f.channels);
                const size_t to = from + size_t(f.rate / 2 * f.channels);
                ASSERT_GE(raw.out.size() / 2, to);
                double energy = 0;
                for (size_t i = from; i < to; ++i) {
                    const auto v = int16_t(uint8_t(raw.out[2 * i]) | uint8_t(raw.out[2 * i + 1]) << 8);
                    energy += double(v) * v;
                }
                EXPECT_GT(energy / double(to - from), 1000.0 * 1000.0);
            }
            fs::remove(dir / "kept.mp3.bm");
        }
    }
}

// Record Over that never gets audio to the writer (stopped at once, or the input
// switched off) leaves the user's file as it was, MP3 and WAV alike; a new
// recording that gets none leaves no empty file.
TEST_F(DocumentRecordMp3, RecordOverWithoutAudioKeepsTheFile) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    const fs::path mp3 = tagged_mp3(11025);
    const fs::path wav = dir / "old.wav";
    test::write_pcm_wav(wav, 1, 16, 11025, test::ramp_bytes(3000, 5));
    for (const fs::path& file : {mp3, wav}) {
        for (const bool input_on : {true, false}) {
            SCOPED_TRACE(file.filename().string() + (input_on ? " stopped at once" : " input off"));
            const auto before = test::read_file(file);
            doc->set_input_enabled(input_on);
            ASSERT_TRUE(doc->overwrite_recording(u16(file)));
            if (!input_on) feed(tone(1, 16, 11025, 3000));
            EXPECT_TRUE(doc->stop(nullptr));
            EXPECT_TRUE(test::read_file(file) == before);
        }
    }
    doc->set_input_enabled(true);
    const auto t = test::run({"mpg123", "-t", mp3.string()});
    EXPECT_EQ(t.exit_code, 0) << t.err;

    use_format(u"mp3", 1, 16, 22050);
    ASSERT_TRUE(doc->start_new_recording(u16(dir)));
    const fs::path made = fs::path(text(doc->get_record_path()));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(fs::exists(made));

    // Shorter than one MP3 frame: the padded frame is written, and plays.
    ASSERT_TRUE(doc->overwrite_recording(u16(mp3)));
    feed(tone(1, 16, 22050, 100));
    EXPECT_TRUE(doc->stop(nullptr));
    ASSERT_GT(fs::file_size(mp3), 0u);
    const auto raw = test::run({"mpg123", "-q", "-s", mp3.string()});
    EXPECT_EQ(raw.exit_code, 0) << raw.err;
    EXPECT_GE(raw.out.size(), 200u);
}

class DocumentInsert : public test::DocumentRecordFixture {
  protected:
    void SetUp() override {
        test::DocumentRecordFixture::SetUp();
        target = dir / "target.wav";
        target_data = test::ramp_bytes(40000, 9);
        test::write_pcm_wav(target, 1, 16, 11025, target_data);
        BookmarkList marks;
        marks.add(200, u"Early", true);
        marks.add(30000, u"Late", true);
        ASSERT_TRUE(marks.save(u16(bm())));
    }
    fs::path bm() const { return dir / "target.wav.bm"; }

    fs::path target;
    std::vector<uint8_t> target_data;
};

TEST_F(DocumentInsert, InsertSplicesTheRecordingAndItsBookmarksIntoTheTarget) {
    RecordingView view;
    const int p = 10000;
    const auto input = tone(1, 16, 11025, 7321);  // one whole device buffer and a part
    const int r = int(input.size());
    ASSERT_TRUE(doc->insert_recording(u16(target), p));
    EXPECT_EQ(doc->get_title(), u"target.wav");
    feed(input);
    ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() >= 10000; }));
    const int mark = doc->get_length_bytes();
    EXPECT_TRUE(doc->add_bookmark());  // during the recording, at its written length
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(doc->take_insert_failure());

    std::vector<uint8_t> expected(target_data.begin(), target_data.begin() + p);
    expected.insert(expected.end(), input.begin(), input.end());
    expected.insert(expected.end(), target_data.begin() + p, target_data.end());
    EXPECT_TRUE(test::wav_data(target) == expected);

    const BookmarkList marks(u16(bm()));
    std::vector<std::pair<int, std::u16string>> got;
    for (int i = 0; i < marks.size(); ++i)
        got.emplace_back(marks.item(i).position, marks.item(i).name);
    const std::vector<std::pair<int, std::u16string>> want = {{200, u"Early"},
                                                              {p, u"Bookmark"},
                                                              {p + mark, u"Bookmark"},
                                                              {p + r, u"Bookmark"},
                                                              {30000 + r, u"Late"}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(names_in(dir, "insert").empty());
    doc->notify_views(ViewUpdate());
    EXPECT_EQ(view.files(), std::vector<std::u16string>{u16(target)});
}

TEST_F(DocumentInsert, AFailedMergeLeavesTheTargetAndKeepsTheRecording) {
    // The target is replaced before stop, the merged file's writes go short, or
    // its bytes do not reach the disk (fsync fails, as on a full network disk).
    enum Fault { garbage, short_write, failed_flush };
    struct Case {
        const char* what;
        Fault fault;
    } cases[] = {{"garbage target", garbage}, {"short write", short_write}, {"failed flush", failed_flush}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_pcm_wav(target, 1, 16, 11025, target_data);
        RecordingView view;
        const auto input = tone(1, 16, 11025, 5000);
        ASSERT_TRUE(doc->insert_recording(u16(target), 4000));
        feed(input);
        if (c.fault == garbage)
            test::write_file(target, test::ramp_bytes(5000, 77));
        else if (c.fault == short_write)
            os::inject_short_write(u16(dir / "insert2.tmp"), 3000);
        else
            os::inject_flush_failure(u16(dir / "insert2.tmp"));
        const auto target_before = test::read_file(target);
        const auto bm_before = test::read_file(bm());
        EXPECT_TRUE(doc->stop(nullptr));
        os::clear_short_writes();
        // Told once, for the user's message.
        EXPECT_TRUE(doc->take_insert_failure());
        EXPECT_FALSE(doc->take_insert_failure());
        EXPECT_TRUE(test::read_file(target) == target_before);
        EXPECT_TRUE(test::read_file(bm()) == bm_before);
        EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{"insert1.wav"});
        EXPECT_TRUE(test::wav_data(dir / "insert1.wav") == input);
        doc->notify_views(ViewUpdate());
        EXPECT_EQ(view.files(), std::vector<std::u16string>{u16(dir / "insert1.wav")});
        fs::remove(dir / "insert1.wav");
    }
}

// A RIFF chunk: its id, its size, the body and the pad byte of an odd body.
std::vector<uint8_t> riff_chunk(const std::string& id, const std::string& body) {
    std::vector<uint8_t> c(id.begin(), id.end());
    for (int i = 0; i < 4; ++i) c.push_back(uint8_t(body.size() >> (8 * i)));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
}

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

uint32_t load_le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void store_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where a chunk's body starts in a WAV file's bytes; 0 when it has none.
size_t chunk_body(const std::vector<uint8_t>& b, const std::string& id) {
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + load_le32(b, at + 4) + (load_le32(b, at + 4) & 1))
        if (std::string(b.begin() + long(at), b.begin() + long(at) + 4) == id) return at + 8;
    return 0;
}

// Record Into keeps all that the file holds besides its audio where it was: an
// MP3 file's ID3v2 tag (a title and a 130 KB picture) and Info frame first and
// its ID3v1 tag last, a WAV file's own chunks before its audio and its title and
// cue points after it. Every byte before the insert keeps its place and every
// byte after it moves by the recording's length, so the bookmarks stay on the
// same audio (file bytes for MP3, bytes of data or blocks for WAV); outside
// tools decode the whole file.
TEST_F(DocumentRecord, RecordIntoKeepsWhatTheFileHoldsBesidesItsAudio) {
    for (const char* tool : {"sox", "lame", "ffmpeg", "ffprobe", "id3v2", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    enum Kind { mp3_picture, mp3_both_tags, wav_pcm, wav_adpcm };
    const std::pair<Kind, const char*> cases[] = {{mp3_picture, "MP3, ID3v2 with a picture"},
                                                  {mp3_both_tags, "MP3, ID3v1 and ID3v2"},
                                                  {wav_pcm, "PCM WAV, chunks before and after the audio"},
                                                  {wav_adpcm, "ADPCM WAV, chunks after the audio"}};
    const auto sh = [](const std::vector<std::string>& argv) {
        const auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
        return r;
    };
    // What follows a WAV file's audio: cue point 1 at sample 500 and its label.
    const std::vector<uint8_t> after_audio = [] {
        std::string cue("\x01\0\0\0\x01\0\0\0\xf4\x01\0\0data\0\0\0\0\0\0\0\0\xf4\x01\0\0", 28);
        std::vector<uint8_t> c = riff_chunk("cue ", cue);
        const auto list = riff_chunk("LIST", "adtl" + text(riff_chunk("labl", std::string("\x01\0\0\0Kept\0", 9))));
        c.insert(c.end(), list.begin(), list.end());
        return c;
    }();
    // One case; a failed ASSERT ends only it.
    const auto check = [&](Kind kind) {
        const bool mp3 = kind == mp3_picture || kind == mp3_both_tags;
        const fs::path target = dir / (mp3 ? "target.mp3" : "target.wav");
        const int rate = mp3 ? 22050 : 11025;
        const fs::path source = dir / "source.wav";
        sh({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", source.string(), "synth", "2", "sine",
            "300", "vol", "0.5"});
        int unit = 1;  // bytes of a position unit
        size_t data_at = 0;  // WAV: the first byte of the audio
        if (kind == mp3_picture) {
            const fs::path plain = dir / "plain.mp3", cover = dir / "cover.png";
            sh({"lame", "--quiet", "-b", "32", source.string(), plain.string()});
            sh({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "color=c=gray:s=256x200,format=rgb24,noise=alls=100:allf=u:all_seed=7", "-frames:v", "1",
                cover.string()});
            sh({"ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-i", cover.string(), "-map", "0", "-map", "1",
                "-c", "copy", "-id3v2_version", "3", "-metadata", "title=Kept Title", target.string()});
            fs::remove(plain);
            fs::remove(cover);
        } else if (kind == mp3_both_tags) {
            sh({"lame", "--quiet", "-b", "32", source.string(), target.string()});
            sh({"id3v2", "-t", "Kept Title", "-a", "Kept Artist", target.string()});
        } else if (kind == wav_pcm) {
            const auto data = tone(1, 16, rate, 20000, 350);
            const auto info = riff_chunk("LIST", "INFO" + text(riff_chunk("INAM", "Kept title")));
            test::write_pcm_wav(dir / "plain.wav", 1, 16, rate, data);
            const auto plain = test::read_file(dir / "plain.wav");
            std::vector<uint8_t> b(plain.begin(), plain.begin() + 36);
            b.insert(b.end(), info.begin(), info.end());
            b.insert(b.end(), plain.begin() + 36, plain.end());
            b.insert(b.end(), after_audio.begin(), after_audio.end());
            store_le32(b, 4, uint32_t(b.size() - 8));
            test::write_file(target, b);
            fs::remove(dir / "plain.wav");
        } else {
            sh({"sox", source.string(), "-e", "ms-adpcm", target.string()});
            auto b = test::read_file(target);
            b.insert(b.end(), after_audio.begin(), after_audio.end());
            store_le32(b, 4, uint32_t(b.size() - 8));
            test::write_file(target, b);
            unit = 256;
        }
        fs::remove(source);
        const std::vector<uint8_t> before = test::read_file(target);
        // The audio's span in position units.
        size_t from = 0, to = 0;
        if (mp3) {
            if (std::string(before.begin(), before.begin() + 3) == "ID3")
                from = 10 + (size_t(before[6]) << 21 | size_t(before[7]) << 14 | size_t(before[8]) << 7 | before[9]);
            to = before.size() - (kind == mp3_both_tags ? 128 : 0);
        } else {
            data_at = chunk_body(before, "data");
            ASSERT_GT(data_at, 0u);
            to = load_le32(before, data_at - 4) / size_t(unit);
        }
        const int early = int(from + (to - from) / 5) & ~1, late = int(from + (to - from) * 4 / 5) & ~1;
        const int at = (int(from + (to - from) / 2) & ~1) + (mp3 ? 3 : 0);
        BookmarkList marks;
        marks.add(early, u"Early", true);
        marks.add(late, u"Late", true);
        ASSERT_TRUE(marks.save(u16(target) + u".bm"));
        const std::string old_decoded = mp3 ? sh({"mpg123", "-q", "-s", target.string()}).out : "";

        ASSERT_TRUE(doc->insert_recording(u16(target), at));
        const auto input = tone(1, 16, rate, 11025, 600);
        feed(input);
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_FALSE(doc->take_insert_failure());
        EXPECT_TRUE(names_in(dir, "insert").empty());

        // The recording lies between the two bookmarks the insert set; the old
        // ones keep their audio.
        const BookmarkList got(u16(target) + u".bm");
        std::vector<int> joins;
        int early_now = -1, late_now = -1;
        for (int i = 0; i < got.size(); ++i) {
            const auto& m = got.item(i);
            if (m.name == u"Bookmark") joins.push_back(m.position);
            if (m.name == u"Early") early_now = m.position;
            if (m.name == u"Late") late_now = m.position;
        }
        ASSERT_EQ(joins.size(), 2u);
        const int split = joins[0], inserted = joins[1] - joins[0];
        ASSERT_GT(inserted, 0);
        EXPECT_EQ(early_now, early);
        EXPECT_EQ(late_now, late + inserted);
        const std::vector<uint8_t> after = test::read_file(target);
        if (mp3) {
            // At the next frame's start, byte for byte around the recording.
            EXPECT_GE(split, at);
            EXPECT_LT(split, at + 200);
            ASSERT_EQ(after.size(), before.size() + size_t(inserted));
            // Byte for byte, but for the counts of an Info frame (ffmpeg writes one;
            // lame's frames at this rate are too small for it): they are the
            // merged file's, every frame it holds.
            audio::FileReaderMP3 merged(u16(target));
            if (kind == mp3_picture) {
                ASSERT_GE(merged.get_info_offset(), 0);
            }
            long info_at = long(merged.get_info_offset()), info_end = info_at;
            if (info_at < 0)
                info_at = info_end = 0;
            else
                info_end += merged.get_first_header().frame_bytes;
            ASSERT_LE(info_end, split);
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + info_at, after.begin()));
            EXPECT_TRUE(std::equal(before.begin() + info_end, before.begin() + split, after.begin() + info_end));
            EXPECT_TRUE(std::equal(before.begin() + split, before.end(), after.begin() + joins[1]));
            int64_t frames = 0, frames_end = 0;
            for (audio::MP3Data block; merged.get_data(block, 1), block.data.size() > 0; block = {}) {
                ++frames;
                frames_end = merged.get_position();
            }
            if (info_end > 0) {
                EXPECT_EQ(merged.get_frame_count(), frames);
                EXPECT_EQ(merged.get_stream_info().bytes, frames_end - info_at);
            }
            const auto decoded = sh({"mpg123", "-q", "-s", target.string()}).out;
            EXPECT_GE(decoded.size(), old_decoded.size() + input.size());
            const auto title =
                sh({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "csv=p=0", target.string()});
            EXPECT_EQ(title.out, "Kept Title\n");
            if (kind == mp3_both_tags) {
                const auto listed = sh({"id3v2", "-l", target.string()}).out;
                EXPECT_NE(listed.find("id3v1 tag info"), std::string::npos) << listed;
            }
        } else {
            EXPECT_EQ(split, at);
            // The file as it was with the recording's blocks in its audio and
            // its sizes (and fact count) brought up to date.
            std::vector<uint8_t> expected = before;
            const size_t cut = data_at + size_t(split) * size_t(unit), n = size_t(inserted) * size_t(unit);
            ASSERT_GE(after.size(), cut + n);
            expected.insert(expected.begin() + long(cut), after.begin() + long(cut), after.begin() + long(cut + n));
            store_le32(expected, 4, uint32_t(expected.size() - 8));
            store_le32(expected, data_at - 4, load_le32(before, data_at - 4) + uint32_t(n));
            if (const size_t fact = chunk_body(before, "fact"))
                store_le32(expected, fact, load_le32(before, fact) + uint32_t(inserted) * 500);
            EXPECT_TRUE(after == expected);
            const fs::path raw = dir / "decoded.raw";
            sh({"sox", target.string(), "-t", "raw", "-e", "signed", "-b", "16", raw.string()});
            const auto decoded = test::read_file(raw);
            fs::remove(raw);
            if (kind == wav_pcm) {
                EXPECT_TRUE(std::equal(input.begin(), input.end(), after.begin() + long(cut)));
                EXPECT_TRUE(decoded == test::wav_data(target));
            } else {
                EXPECT_EQ(decoded.size(), size_t(2 * 500) * (to + size_t(inserted)));
            }
        }
        fs::remove(target);
        fs::remove(dir / (target.filename().string() + ".bm"));
    };
    for (const auto& [kind, name] : cases) {
        SCOPED_TRACE(name);
        check(kind);
        fs::remove(dir / "target.mp3");
        fs::remove(dir / "target.wav");
    }
}

// An insert recording interrupted by a crash is a whole recording in its
// temporary file: the next start turns it into a file under the next free
// recording name, and says so; an empty one goes. A note as older versions
// wrote it, in their single value, is read too.
TEST_F(DocumentInsert, AnInsertLeftByACrashBecomesARecordingAtTheNextStart) {
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";
    ASSERT_TRUE(doc->insert_recording(u16(target), 100));
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{u16(dir / "insert1.tmp")});
    feed(tone(1, 16, 11025, 500));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});

    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const auto take = tone(1, 16, 11025, 800);
    for (const bool older : {false, true}) {
        for (const bool empty : {false, true}) {
            SCOPED_TRACE(std::string(empty ? "empty" : "recording") + (older ? ", older note" : ""));
            (void)take_notices();
            const fs::path left = dir / "insert4.tmp";
            if (empty)
                test::write_file(left, std::string());
            else
                test::write_pcm_wav(left, 1, 16, 11025, take);
            if (older)
                ASSERT_TRUE(os::write_registry_string(key, u"InsertRecording", u16(left)));
            else
                ASSERT_TRUE(recovery::note(recovery::Note::insert, u16(left)));
            doc.reset();
            make_document();
            RecordingView view;
            doc->notify_views(ViewUpdate());
            EXPECT_FALSE(fs::exists(left));
            EXPECT_EQ(names_in(dir, "Memo"),
                      empty ? std::vector<std::string>{} : std::vector<std::string>{"Memo1.wav"});
            if (!empty) {
                EXPECT_TRUE(test::wav_data(dir / "Memo1.wav") == take);
                EXPECT_EQ(view.files(), std::vector<std::u16string>{u16(dir / "Memo1.wav")});
                EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_insert_recovered"});
                fs::remove(dir / "Memo1.wav");
            }
            EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
            std::u16string noted;
            EXPECT_FALSE(os::read_registry_string(key, u"InsertRecording", noted) && !noted.empty());
        }
    }
}

// What a start finds of inserts that crashes interrupted at any step: those
// with audio become recordings, told in one message that names them all; those
// stopped before their first audio (empty, a header cut short or whole) go
// untold; the bookmark saves that a killed program left half done beside them
// go, while a running program's stay.
TEST_F(DocumentInsert, InterruptedInsertsAreToldOnceAndThoseWithoutAudioGoUntold) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const auto take = tone(1, 16, 11025, 700);
    std::vector<fs::path> left;
    for (int i = 1; i <= 10; ++i) {
        left.push_back(dir / ("insert" + std::to_string(i) + ".tmp"));
        test::write_pcm_wav(left.back(), 1, 16, 11025, take);
    }
    const fs::path empty = dir / "insert11.tmp", cut = dir / "insert12.tmp", header = dir / "insert13.tmp";
    test::write_file(empty, std::string());
    test::write_pcm_wav(header, 1, 16, 11025, {});
    auto bytes = test::read_file(header);
    bytes.resize(36);  // killed between the header's two writes
    test::write_file(cut, bytes);
    for (const fs::path& f : {empty, cut, header}) left.push_back(f);
    for (const fs::path& f : left) ASSERT_TRUE(recovery::note(recovery::Note::insert, u16(f)));
    // A save of the target's bookmarks by a process gone, and one by this process.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const fs::path abandoned = dir / ("target.wav.bm.~" + std::to_string(gone) + "-0");
    const fs::path live = dir / ("target.wav.bm.~" + std::to_string(getpid()) + "-7");
    for (const fs::path& f : {abandoned, live}) test::write_file(f, std::string("<Bookmarks"));
    (void)take_notices();
    doc.reset();
    make_document();

    const std::vector<Notice> notices = take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].key, u"on_insert_recovered");
    std::vector<std::string> kept;
    for (int i = 1; i <= 10; ++i) kept.push_back("Memo" + std::to_string(i) + ".wav");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir, "Memo"), kept);
    ASSERT_EQ(notices[0].names.size(), 10u);
    for (const std::u16string& name : notices[0].names) {
        EXPECT_TRUE(test::wav_data(fs::path(text(name))) == take) << text(name);
    }
    EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(live));
}

// An interrupted insert whose folder is away (a card out) waits, noted, told
// once; another insert that ends meanwhile, and another copy's start, leave its
// note alone; with the folder back it becomes a recording and the user is told.
TEST_F(DocumentInsert, AnInterruptedInsertWaitsForItsFolder) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const fs::path card = dir / "card", left = card / "insert1.tmp";
    fs::create_directories(card);
    const auto take = tone(1, 16, 11025, 900);
    test::write_pcm_wav(left, 1, 16, 11025, take);
    ASSERT_TRUE(recovery::note(recovery::Note::insert, u16(left)));
    fs::rename(card, dir / "card.out");
    (void)take_notices();
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_insert_waiting"});
    const auto r =
        test::run({std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper", (dir / "registry.xml").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(doc->insert_recording(u16(target), 100));
    feed(tone(1, 16, 11025, 500));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(doc->take_insert_failure());
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{u16(left)});
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    fs::rename(dir / "card.out", card);
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_insert_recovered"});
    EXPECT_EQ(names_in(card), std::vector<std::string>{"Memo1.wav"});
    EXPECT_TRUE(test::wav_data(card / "Memo1.wav") == take);
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
}

// A second copy of the program (a refused session folder lets two run) starts
// while an insert runs: its start-up recovery leaves the live file alone, and
// the insert is merged at stop.
TEST_F(DocumentInsert, ASecondCopyLeavesARunningInsertAlone) {
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";
    const auto first = tone(1, 16, 11025, 3000), second = tone(1, 16, 11025, 2000, 660);
    ASSERT_TRUE(doc->insert_recording(u16(target), 4000));
    feed(first);
    const auto before = names_in(dir);
    const auto r =
        test::run({std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper", (dir / "registry.xml").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(names_in(dir), before);
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{u16(dir / "insert1.tmp")});
    feed(second);
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(doc->take_insert_failure());
    std::vector<uint8_t> expected(target_data.begin(), target_data.begin() + 4000);
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), target_data.begin() + 4000, target_data.end());
    EXPECT_TRUE(test::wav_data(target) == expected);
    EXPECT_TRUE(names_in(dir, "insert").empty());
}

// A copy killed as its Record Into ends, while it writes the merged file beside
// the target (stopped there by its file size limit, then killed): while it still
// runs, a start leaves both of its files alone; after the kill, a start removes
// the part of a merged file untold and keeps the recording as a file of its
// own, told once, the target as it was.
TEST_F(DocumentInsert, AKillDuringTheMergeLeavesOnlyTheRecording) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(400000, 3));
    const auto target_before = test::read_file(target);
    const auto input = tone(1, 16, 11025, 10000);
    test::write_file(dir / "input.raw", input);
    const fs::path output = dir / "insert2.tmp";  // the recording is insert1.tmp
    test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_insert_helper", (dir / "registry.xml").string(),
                             target.string(), "300000", (dir / "input.raw").string(), "200000"});
    ASSERT_EQ(copy.read_line(120000), "merging");
    EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{u16(output)});
    EXPECT_EQ(fs::file_size(output), 200000u);
    (void)take_notices();
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    EXPECT_EQ(names_in(dir, "insert"), (std::vector<std::string>{"insert1.tmp", "insert2.tmp"}));

    ASSERT_TRUE(copy.signal(SIGKILL));
    EXPECT_EQ(copy.wait(60000), -1);
    doc.reset();
    make_document();
    const std::vector<Notice> notices = take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].key, u"on_insert_recovered");
    EXPECT_EQ(notices[0].names, std::vector<std::u16string>{u16(dir / "Memo1.wav")});
    EXPECT_TRUE(test::wav_data(dir / "Memo1.wav") == input);
    EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{});
    EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
    EXPECT_TRUE(test::read_file(target) == target_before);
}

// A copy killed once the merged file has replaced the target, before the
// target's bookmarks were saved: the next start gives the target the bookmarks
// moved with its audio, never the old ones that now point into the recording.
TEST_F(DocumentInsert, AKillRightAfterTheMergeReplacedTheTargetStillMovesItsBookmarks) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const auto input = tone(1, 16, 11025, 10000);
    test::write_file(dir / "input.raw", input);
    const int p = 10000, r = int(input.size());
    for (const std::string kill_at : {"insert2.tmp", "insert2.tmp.bm"}) {
        SCOPED_TRACE(kill_at);
        test::write_pcm_wav(target, 1, 16, 11025, target_data);
        BookmarkList old;
        old.add(200, u"Early", true);
        old.add(30000, u"Late", true);
        ASSERT_TRUE(old.save(u16(bm())));
        const auto run = test::run({"env", std::string("LD_PRELOAD=") + TOLVANE_KILL_AT_RENAME,
                                    "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                                        ":verify_asan_link_order=0",
                                    "KILL_AT_RENAME=" + kill_at, "KILL_AT_RENAME_WHEN=after",
                                    std::string(TOLVANE_BIN_DIR) + "/document_insert_helper",
                                    (dir / "registry.xml").string(), target.string(), std::to_string(p),
                                    (dir / "input.raw").string(), "100000000"});
        EXPECT_NE(run.exit_code, 5) << "the copy was not killed at the rename";
        ASSERT_EQ(fs::file_size(target), 44 + target_data.size() + input.size());
        (void)take_notices();
        doc.reset();
        make_document();
        const BookmarkList marks(u16(bm()));
        std::vector<std::pair<int, std::u16string>> got;
        for (int i = 0; i < marks.size(); ++i)
            got.emplace_back(marks.item(i).position, marks.item(i).name);
        const std::vector<std::pair<int, std::u16string>> want = {
            {200, u"Early"}, {p, u"Bookmark"}, {p + r, u"Bookmark"}, {30000 + r, u"Late"}};
        EXPECT_EQ(got, want);
        EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{});
        EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{});
        for (const std::string& name : names_in(dir, "Memo")) fs::remove(dir / name);
    }
}

// A merge cut by a kill on a card that is then read-only: no start can remove
// the part of the merged file nor move the recording, so both notes stay and
// the waiting recording is told once, not at every start; the first start that
// can write removes the one and keeps the other.
TEST_F(DocumentInsert, AMergeLeftOnACardMadeReadOnlyIsClearedOnceItTakesWrites) {
    test::SmallCard card("read-only-merge", 8 << 20);
    ASSERT_TRUE(card.is_mounted()) << card.failure();
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const fs::path into = card.path() / "target.wav";
    test::write_pcm_wav(into, 1, 16, 11025, test::ramp_bytes(400000, 3));
    const auto input = tone(1, 16, 11025, 10000);
    test::write_file(dir / "input.raw", input);
    const fs::path recording = card.path() / "insert1.tmp", output = card.path() / "insert2.tmp";
    test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_insert_helper", (dir / "registry.xml").string(),
                             into.string(), "300000", (dir / "input.raw").string(), "200000"});
    ASSERT_EQ(copy.read_line(120000), "merging");
    ASSERT_TRUE(copy.signal(SIGKILL));
    EXPECT_EQ(copy.wait(60000), -1);
    ASSERT_TRUE(card.set_read_only(true));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        (void)take_notices();
        doc.reset();
        make_document();
        EXPECT_EQ(notice_keys(), first ? std::vector<std::u16string>{u"on_insert_waiting"}
                                       : std::vector<std::u16string>{});
        EXPECT_EQ(names_in(card.path(), "insert"), (std::vector<std::string>{"insert1.tmp", "insert2.tmp"}));
        EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{u16(output)});
        EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{u16(recording)});
    }
    ASSERT_TRUE(card.set_read_only(false));
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_insert_recovered"});
    EXPECT_EQ(names_in(card.path(), "insert"), std::vector<std::string>{});
    EXPECT_TRUE(test::wav_data(card.path() / "Memo1.wav") == input);
    EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
}

// A start removes only what a merged file's note names as a merge names it, a
// regular file insert<N>.tmp: a note changed by hand to name the user's file,
// or one with a link in its place, leaves the file alone. Every note goes.
TEST_F(DocumentInsert, AStartRemovesOnlyMergedFilesByTheirNotes) {
    const fs::path leftover = dir / "insert7.tmp", link = dir / "insert8.tmp";
    test::write_file(leftover, std::string(5000, 'x'));
    fs::create_symlink(target, link);
    const auto target_before = test::read_file(target);
    for (const fs::path& f : {target, leftover, link}) ASSERT_TRUE(recovery::note(recovery::Note::merge, u16(f)));
    doc.reset();
    make_document();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(test::read_file(target) == target_before);
    EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{});
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
}

// A copy killed right after its Record Into made the temporary file, before any
// audio: the next start removes that file untold and makes no recording of it.
TEST_F(DocumentInsert, AKillBeforeTheFirstAudioLeavesNothingAtTheNextStart) {
    test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_insert_helper", (dir / "registry.xml").string(),
                             target.string(), "100"});
    EXPECT_EQ(copy.wait(60000), -1);
    EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{"insert1.tmp"});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{u16(dir / "insert1.tmp")});
    (void)take_notices();
    doc.reset();
    make_document();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{});
    EXPECT_EQ(names_in(dir, "Memo"), std::vector<std::string>{});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
}

// A kill inside a save of bookmarks leaves the save's temporary file beside the
// sound file. It goes at the next save of bookmarks in its folder (a New
// Bookmark while playing), and at the start after a recording that a kill cut
// off in its folder; a save that a running process has under way stays.
TEST_F(DocumentRecord, WhatAKilledSaveOfBookmarksLeftGoes) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    auto leave = [&](const fs::path& file) {
        const fs::path abandoned = file.string() + ".bm.~" + std::to_string(gone) + "-3";
        const fs::path live = file.string() + ".bm.~" + std::to_string(getpid()) + "-9";
        for (const fs::path& f : {abandoned, live}) test::write_file(f, std::string("<Bookmarks><Book"));
        return std::pair{abandoned, live};
    };
    const fs::path played = dir / "played" / "a.wav", recorded = dir / "recorded" / "a.mp3";
    for (const fs::path& f : {played, recorded}) fs::create_directories(f.parent_path());
    test::write_pcm_wav(played, 1, 16, 11025, test::ramp_bytes(80000, 2));
    const auto [abandoned, live] = leave(played);
    ASSERT_TRUE(play({played}));
    EXPECT_TRUE(doc->add_bookmark());
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(live));

    const auto [cut, running] = leave(recorded);
    ASSERT_TRUE(recovery::note(recovery::Note::recording, u16(recorded)));
    (void)restart();
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_TRUE(fs::exists(running));
}

// Record After on a file with a title after its audio: while it runs the title
// is kept beside the file and the file is noted, so a second copy of the
// program leaves it alone, and a start after a crash (a copy of the file and
// of what is kept, taken mid-recording) puts the title back after all the audio
// on disk. A recording that ends normally leaves neither behind.
TEST_F(DocumentRecord, ARecordAfterCutOffByACrashGetsItsChunksBackAtTheNextStart) {
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";
    const fs::path file = dir / "titled.wav", crashed = dir / "crashed.wav";
    const auto old = test::ramp_bytes(20000, 5);
    test::write_pcm_wav(file, 1, 16, 11025, old);
    const std::vector<uint8_t> title = {'L', 'I', 'S', 'T', 10, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 0, 0};
    auto bytes = test::read_file(file);
    bytes.insert(bytes.end(), title.begin(), title.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    test::write_file(file, bytes);
    const fs::path kept = fs::path(liba::to_utf8(audio::kept_chunks_path(u16(file))));
    const fs::path crashed_kept = fs::path(liba::to_utf8(audio::kept_chunks_path(u16(crashed))));
    // The whole file: the old audio, then at least `fed` more, then the title.
    auto expect_whole = [&](const fs::path& path, size_t fed) {
        const auto after = test::read_file(path);
        ASSERT_GE(after.size(), bytes.size() + fed);
        EXPECT_TRUE(std::equal(title.begin(), title.end(), after.end() - long(title.size())));
        const auto data = test::wav_data(path);
        EXPECT_EQ(data.size(), after.size() - 44 - title.size());
        EXPECT_TRUE(std::equal(old.begin(), old.end(), data.begin()));
        EXPECT_TRUE(audio::open_play_chain(u16(path)));
    };

    ASSERT_TRUE(doc->append_recording(u16(file)));
    const auto input = tone(1, 16, 11025, 6000);
    feed(input);
    // The device hands on whole buffers: the last part waits for the stop.
    const size_t written = input.size() / 2;
    ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() >= int(old.size() + written); }));
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{u16(file)});
    const auto r =
        test::run({std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper", (dir / "registry.xml").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{u16(file)});
    fs::copy_file(file, crashed);
    fs::copy_file(kept, crashed_kept);
    EXPECT_TRUE(doc->stop(nullptr));
    expect_whole(file, input.size());
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});

    // A note as older versions wrote it, in their single value.
    ASSERT_TRUE(os::write_registry_string(key, u"AppendRecording", u16(crashed)));
    doc.reset();
    make_document();
    expect_whole(crashed, written);
    EXPECT_FALSE(fs::exists(crashed_kept));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
    std::u16string noted;
    EXPECT_FALSE(os::read_registry_string(key, u"AppendRecording", noted) && !noted.empty());
}

const std::vector<uint8_t> kTitle = {'L', 'I', 'S', 'T', 10, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 0, 0};

// A PCM file of old audio followed by a title, as other programs lay it out.
std::vector<uint8_t> write_titled_wav(const fs::path& file, const std::vector<uint8_t>& old) {
    test::write_pcm_wav(file, 1, 16, 11025, old);
    const std::vector<uint8_t>& title = kTitle;
    auto bytes = test::read_file(file);
    bytes.insert(bytes.end(), title.begin(), title.end());
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    test::write_file(file, bytes);
    return bytes;
}

bool ends_with_title(const fs::path& file) {
    const auto bytes = test::read_file(file);
    return bytes.size() > kTitle.size() && std::equal(kTitle.begin(), kTitle.end(), bytes.end() - long(kTitle.size()));
}

class DocumentKeptChunks : public test::DocumentRecordFixture {
  protected:
    void SetUp() override {
        test::DocumentRecordFixture::SetUp();
        (void)take_notices();
    }

    // What a kill during a Record After on `file` leaves, copied to `crashed`
    // (with the kept chunks beside it and its note); the recording itself ends.
    void crash_copy(const fs::path& file, const fs::path& crashed) {
        const auto before = test::read_file(file);
        ASSERT_TRUE(doc->append_recording(u16(file)));
        feed(tone(1, 16, 11025, 6000));
        ASSERT_TRUE(test::wait_until([&] { return doc->get_length_bytes() >= int(before.size() - 62 + 6000); }));
        fs::create_directories(crashed.parent_path());
        fs::copy_file(file, crashed);
        fs::copy_file(fs::path(liba::to_utf8(audio::kept_chunks_path(u16(file)))),
                      fs::path(liba::to_utf8(audio::kept_chunks_path(u16(crashed)))));
        EXPECT_TRUE(doc->stop(nullptr));
        note_append(crashed);
    }

    // Notes a Record After on the file as older versions did, which every version reads.
    static void note_append(const fs::path& file) {
        ASSERT_TRUE(os::write_registry_string(u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery",
                                              u"AppendRecording", u16(file)));
    }

    void restart() {
        doc.reset();
        make_document();
    }
};

// A restore that waits (the card with the file is out) outlives a start without
// the card and a Record After on another file, and is made once the card is back.
TEST_F(DocumentKeptChunks, AWaitingRestoreOutlivesAnAbsentFolderAndAnotherRecordAfter) {
    const fs::path file = dir / "titled.wav", card = dir / "card", crashed = card / "crashed.wav";
    write_titled_wav(file, test::ramp_bytes(20000, 5));
    crash_copy(file, crashed);
    const auto crashed_audio = test::read_file(crashed);
    (void)notice_keys();
    fs::rename(card, dir / "card.out");
    restart();
    // Told once that the chunks wait for the card, not at every start.
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_chunks_waiting"});
    EXPECT_TRUE(doc->append_recording(u16(file)));
    feed(tone(1, 16, 11025, 3000));
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(ends_with_title(file));
    restart();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    fs::rename(dir / "card.out", card);
    restart();
    EXPECT_TRUE(ends_with_title(crashed));
    EXPECT_FALSE(fs::exists(liba::to_utf8(audio::kept_chunks_path(u16(crashed)))));
    const auto data = test::wav_data(crashed);
    EXPECT_EQ(data.size(), crashed_audio.size() - 44);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), crashed_audio.begin() + 44));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
}

// Chunks kept beside a file on a card made read-only cannot go back: they are
// told at the first start, not at every one, and go back once the card takes writes.
TEST_F(DocumentKeptChunks, ChunksOnACardMadeReadOnlyAreToldOnce) {
    test::SmallCard card("read-only-chunks", 8 << 20);
    ASSERT_TRUE(card.is_mounted()) << card.failure();
    const fs::path file = dir / "titled.wav", crashed = card.path() / "crashed.wav";
    write_titled_wav(file, test::ramp_bytes(20000, 5));
    crash_copy(file, crashed);
    (void)notice_keys();
    ASSERT_TRUE(card.set_read_only(true));
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        restart();
        EXPECT_EQ(notice_keys(), first ? std::vector<std::u16string>{u"on_chunks_waiting"}
                                       : std::vector<std::u16string>{});
        EXPECT_FALSE(ends_with_title(crashed));
    }
    ASSERT_TRUE(card.set_read_only(false));
    restart();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    EXPECT_TRUE(ends_with_title(crashed));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
}

// Chunks that a full disk kept from going back at a Record After's close are
// told, and go back before the next recording into the file, which a later
// start then leaves whole.
TEST_F(DocumentKeptChunks, ChunksLeftByAFailedCloseGoBackBeforeTheNextRecording) {
    const fs::path file = dir / "titled.wav";
    write_titled_wav(file, test::ramp_bytes(20000, 5));
    const fs::path kept = liba::to_utf8(audio::kept_chunks_path(u16(file)));
    // Room for the new audio and a part of the chunks.
    os::inject_short_write(u16(file), 12000 + 5);
    ASSERT_TRUE(doc->append_recording(u16(file)));
    feed(tone(1, 16, 11025, 6000));
    EXPECT_TRUE(doc->stop(nullptr));
    os::clear_short_writes();
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_chunks_waiting"});
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "after" : "over");
        const auto input = tone(1, 16, 11025, 30000);
        ASSERT_TRUE(append ? doc->append_recording(u16(file)) : doc->overwrite_recording(u16(file)));
        EXPECT_FALSE(fs::exists(kept));
        const auto before = test::wav_data(file);
        feed(input);
        EXPECT_TRUE(doc->stop(nullptr));
        restart();
        const auto data = test::wav_data(file);
        EXPECT_EQ(data.size(), (append ? before.size() : 0) + input.size());
        EXPECT_TRUE(std::equal(input.begin(), input.end(), data.end() - long(input.size())));
    }
}

// A file whose kept chunks cannot go back is refused for a recording, unchanged.
TEST_F(DocumentKeptChunks, ARecordingIsRefusedWhileTheKeptChunksCannotGoBack) {
    const fs::path file = dir / "titled.wav", crashed = dir / "crashed.wav";
    write_titled_wav(file, test::ramp_bytes(20000, 5));
    crash_copy(file, crashed);
    // The crashed file replaced by another recording of its format.
    test::write_pcm_wav(crashed, 1, 16, 11025, test::ramp_bytes(60000, 9));
    const auto other = test::read_file(crashed);
    for (const bool append : {true, false}) {
        EXPECT_FALSE(append ? doc->append_recording(u16(crashed)) : doc->overwrite_recording(u16(crashed)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_chunks_error");
        EXPECT_FALSE(doc->is_recording());
        EXPECT_TRUE(test::read_file(crashed) == other);
    }
}

// A refusal notes the kept chunks again with the mark they had: which file they
// were kept from still tells that file apart from one put in its place.
TEST_F(DocumentKeptChunks, ARefusalKeepsTheMarkOfTheKeptChunksNote) {
    const fs::path file = dir / "titled.wav", crashed = dir / "crashed.wav";
    write_titled_wav(file, test::ramp_bytes(20000, 5));
    crash_copy(file, crashed);
    test::write_pcm_wav(crashed, 1, 16, 11025, test::ramp_bytes(60000, 9));
    audio::RecordingMark mark;
    mark.device = 7;
    mark.inode = 11;
    ASSERT_TRUE(recovery::note(recovery::Note::kept_chunks, u16(crashed), mark));
    EXPECT_FALSE(doc->append_recording(u16(crashed)));
    EXPECT_EQ(doc->get_record_start_error(), u"on_record_chunks_error");
    const audio::RecordingMark kept = recovery::mark_of(recovery::Note::kept_chunks, u16(crashed));
    EXPECT_EQ(kept.device, 7u);
    EXPECT_EQ(kept.inode, 11u);
}

// A kept file that does not fit its WAV file any more leaves both alone, and the
// user is told: the WAV replaced by another file of its format, cut below its
// old audio, or the kept file damaged. The old audio is digital silence, which
// prints alike in every silent file of the format: a close that was writing the
// chunks back fits only a file of a length it left, and no restore cuts audio.
// Each moment of that close, and a file a restore cannot cut, get the chunks back.
TEST_F(DocumentKeptChunks, AKeptFileThatDoesNotFitLeavesTheFileAloneAndIsTold) {
    const fs::path file = dir / "titled.wav", crashed = dir / "crashed.wav";
    write_titled_wav(file, std::vector<uint8_t>(20000, 0));
    crash_copy(file, crashed);
    const fs::path kept = liba::to_utf8(audio::kept_chunks_path(u16(crashed)));
    const auto crashed_bytes = test::read_file(crashed), kept_bytes = test::read_file(kept);
    auto patched = [&](size_t at, uint64_t value) {
        auto b = kept_bytes;
        for (int i = 0; i < 8; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
        return b;
    };
    // The fields of the kept file: block size at 28, the closing mark at 68,
    // the final size at 76.
    auto closing_at = [&](uint64_t size) {
        auto b = patched(68, 1);
        for (int i = 0; i < 8; ++i) b[76 + size_t(i)] = uint8_t(size >> (8 * i));
        return b;
    };
    auto wav_of = [&](const std::vector<uint8_t>& audio) {
        test::write_pcm_wav(crashed, 1, 16, 11025, audio);
        return test::read_file(crashed);
    };
    const auto other = wav_of(test::ramp_bytes(60000, 9));
    const std::vector<uint8_t> cut(crashed_bytes.begin(), crashed_bytes.begin() + 44 + 10000);
    // The close of the recording the kill cut off: all its audio on disk, in
    // whole frames, and the kept file told the final size.
    const size_t final_size = (crashed_bytes.size() - 44) / 2 * 2;
    const std::vector<uint8_t> at_close(crashed_bytes.begin(), crashed_bytes.begin() + 44 + long(final_size));
    const auto closing = closing_at(final_size);
    auto silence = [&](size_t bytes) { return wav_of(std::vector<uint8_t>(bytes, 0)); };
    const struct {
        const char* name;
        std::vector<uint8_t> wav, kept;
    } cases[] = {
        {"final size 0", crashed_bytes, closing_at(0)},
        {"final size half the old audio", crashed_bytes, closing_at(10000)},
        {"block size 1000000", crashed_bytes, patched(28, 1000000)},
        {"another file", other, kept_bytes},
        {"cut below the old audio", cut, kept_bytes},
        {"closing, a silent file longer than the close left", silence(final_size + 20000), closing},
        {"closing, a silent file shorter than the close left", silence(final_size - 2000), closing},
        {"closing, a silent file counting audio where the chunks went", silence(final_size + 8), closing},
        {"a silent file counting half a frame more", silence(final_size + 20001), kept_bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(crashed, c.wav);
        test::write_file(kept, c.kept);
        restart();
        EXPECT_TRUE(test::read_file(crashed) == c.wav);
        EXPECT_TRUE(test::read_file(kept) == c.kept);
        EXPECT_EQ(notice_keys(), std::vector<std::u16string>{u"on_chunks_unfit"});
        EXPECT_EQ(noted_appends(), std::vector<std::u16string>{u16(crashed)});
    }

    // A kept file as older versions wrote it: without the format chunk and the
    // print of the old audio.
    const size_t format_size = size_t(kept_bytes[4 + 12 * 8]);
    std::vector<uint8_t> old_kept(kept_bytes.begin(), kept_bytes.begin() + 4 + 11 * 8);
    old_kept.insert(old_kept.end(), kept_bytes.begin() + long(4 + 13 * 8 + format_size), kept_bytes.end());
    std::copy_n("TVKC", 4, old_kept.begin());
    auto with_title = [&](size_t bytes, bool sized) {
        auto b = at_close;
        b.insert(b.end(), kTitle.begin(), kTitle.begin() + long(bytes));
        for (int i = 0; sized && i < 4; ++i) {
            b[size_t(4 + i)] = uint8_t((b.size() - 8) >> (8 * i));
            b[size_t(40 + i)] = uint8_t(final_size >> (8 * i));
        }
        return b;
    };
    const std::vector<uint8_t> closed_audio(at_close.begin() + 44, at_close.end());
    const std::vector<uint8_t> longer(final_size + 20000, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> wav, kept, audio;  // the audio the file holds after
    } fitting[] = {
        {"the file put right, kept by an older version", crashed_bytes, old_kept, closed_audio},
        {"closing, the audio written", at_close, closing, closed_audio},
        {"closing, half the chunks written", with_title(9, false), closing, closed_audio},
        {"closing, the chunks written", with_title(kTitle.size(), false), closing, closed_audio},
        {"closing, the chunks and the sizes written", with_title(kTitle.size(), true), closing, closed_audio},
        {"a silent file longer than the kill left", silence(longer.size()), kept_bytes, longer},
    };
    for (const auto& c : fitting) {
        SCOPED_TRACE(c.name);
        test::write_file(crashed, c.wav);
        test::write_file(kept, c.kept);
        note_append(crashed);
        restart();
        EXPECT_TRUE(ends_with_title(crashed));
        EXPECT_TRUE(test::wav_data(crashed) == c.audio);
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
        EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
    }
}

// Recovery notes that name a FIFO never block a start: the FIFO is not opened.
TEST_F(DocumentKeptChunks, ARecoveryNoteNamingAFIFODoesNotBlockTheStart) {
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Brask\\Tolvane\\Recovery";
    const fs::path fifo = dir / "fifo.wav", insert = dir / "insert3.tmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(insert.c_str(), 0600), 0);
    test::write_file(liba::to_utf8(audio::kept_chunks_path(u16(fifo))), std::string("TVKC"));
    for (const char16_t* value : {u"AppendRecording", u"InsertRecording"}) {
        SCOPED_TRACE(liba::to_utf8(value));
        ASSERT_TRUE(os::write_registry_string(key, value, u16(value[0] == u'A' ? fifo : insert)));
        test::ChildProcess helper(
            {std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper", (dir / "registry.xml").string()});
        EXPECT_EQ(helper.wait(60000), 0);
        ASSERT_TRUE(os::write_registry_string(key, value, u""));
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_fifo(insert));
}

// A recording into a file that another copy records into (it holds the file's
// lock) is refused for that, whatever the file holds, and the file is unchanged.
TEST_F(DocumentKeptChunks, ARecordingIntoAFileInUseIsRefusedForThat) {
    const fs::path plain = dir / "plain.wav", titled = dir / "titled.wav";
    test::write_pcm_wav(plain, 1, 16, 11025, test::ramp_bytes(20000, 5));
    write_titled_wav(titled, test::ramp_bytes(20000, 5));
    const struct {
        const char* name;
        bool (Document::*start)(const std::u16string&);
    } starts[] = {{"over", &Document::overwrite_recording}, {"after", &Document::append_recording}};
    for (const fs::path& file : {plain, titled}) {
        const auto before = test::read_file(file);
        int lock = recovery::lock_file(u16(file));
        ASSERT_GE(lock, 0);
        for (const auto& c : starts) {
            SCOPED_TRACE(file.filename().string() + ", " + c.name);
            EXPECT_FALSE(((*doc).*c.start)(u16(file)));
            EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
            EXPECT_FALSE(doc->is_recording());
        }
        EXPECT_FALSE(doc->insert_recording(u16(file), 100));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
        recovery::unlock_file(lock);
        EXPECT_TRUE(test::read_file(file) == before);
        EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
        EXPECT_TRUE(names_in(dir, "insert").empty());
    }
}

// A file followed by whole chunks larger than a recording keeps aside (a
// tagger's picture) is refused for that, not for its layout or its format, in
// each encoding, and is unchanged.
TEST_F(DocumentKeptChunks, ChunksTooLargeToKeepAsideAreToldSo) {
    ASSERT_TRUE(test::has_tool("sox"));
    const fs::path source = dir / "source.wav";
    const auto made = test::run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", source.string(), "synth", "1",
                                 "sine", "500"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const struct {
        const char* name;
        std::vector<std::string> encoding;
    } cases[] = {{"pcm.wav", {}}, {"gsm.wav", {"-e", "gsm-full-rate"}}, {"adpcm.wav", {"-e", "ms-adpcm"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        std::vector<std::string> argv = {"sox", source.string()};
        argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
        argv.push_back(file.string());
        const auto r = test::run(argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto bytes = test::read_file(file);
        const uint32_t picture = 1100000;
        const uint8_t id[] = {'J', 'U', 'N', 'K', uint8_t(picture), uint8_t(picture >> 8), uint8_t(picture >> 16), 0};
        if (bytes.size() % 2) bytes.push_back(0);
        bytes.insert(bytes.end(), std::begin(id), std::end(id));
        bytes.resize(bytes.size() + picture, 0x5a);
        const uint32_t riff = uint32_t(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = uint8_t(riff >> (8 * i));
        test::write_file(file, bytes);
        EXPECT_FALSE(doc->append_recording(u16(file)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_chunks_too_large");
        EXPECT_FALSE(doc->insert_recording(u16(file), 10));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_chunks_too_large");
        EXPECT_TRUE(test::read_file(file) == bytes);
        EXPECT_TRUE(names_in(dir, "insert").empty());
    }
}

// A recording that a crash could not give back whole is not started while its
// note cannot be written: a Record After on a file with chunks after its audio,
// and any Record Into. A Record After on a file with nothing after its audio
// keeps nothing aside, notes nothing, and so starts; a crash then has nothing
// to tell.
TEST_F(DocumentKeptChunks, ARecordingThatCannotBeNotedDoesNotStart) {
    const fs::path plain = dir / "plain.wav", titled = dir / "titled.wav";
    test::write_pcm_wav(plain, 1, 16, 11025, test::ramp_bytes(20000, 5));
    write_titled_wav(titled, test::ramp_bytes(20000, 5));
    ASSERT_TRUE(doc->append_recording(u16(plain)));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
    feed(tone(1, 16, 11025, 3000));
    EXPECT_TRUE(doc->stop(nullptr));

    // A registry file that cannot be written: its folder is a file.
    test::write_file(dir / "not-a-folder", std::string("x"));
    platform::set_registry_file(dir / "not-a-folder" / "registry.xml");
    const auto before = test::read_file(titled), marks_before = test::read_file(dir / "plain.wav.bm");
    EXPECT_FALSE(doc->append_recording(u16(titled)));
    EXPECT_EQ(doc->get_record_start_error(), u"on_record_note_error");
    EXPECT_FALSE(doc->insert_recording(u16(plain), 100));
    EXPECT_EQ(doc->get_record_start_error(), u"on_record_note_error");
    EXPECT_FALSE(doc->is_recording());
    EXPECT_TRUE(test::read_file(titled) == before);
    EXPECT_FALSE(fs::exists(dir / "titled.wav.bm"));
    EXPECT_FALSE(fs::exists(liba::to_utf8(audio::kept_chunks_path(u16(titled)))));
    EXPECT_TRUE(test::read_file(dir / "plain.wav.bm") == marks_before);
    EXPECT_TRUE(names_in(dir, "insert").empty());
    // Nothing to note: it records.
    EXPECT_TRUE(doc->append_recording(u16(plain)));
    feed(tone(1, 16, 11025, 3000));
    EXPECT_TRUE(doc->stop(nullptr));
    platform::set_registry_file(dir / "registry.xml");
}

// A new numbered recording never takes a name that has chunks kept beside it,
// nor one with the bookmarks of a file another program deleted: they would be
// taken for its own (at the next start, or as the new file's bookmarks). What
// is beside the name stays as it is.
TEST_F(DocumentKeptChunks, ANewRecordingSkipsANameWithKeptChunksOrBookmarksBeside) {
    use_format(u"PCM", 1, 16, 11025);
    BookmarkList old;
    old.add_and_play(1000, u"Bookmark");
    old.add_and_play(5000, u"Bookmark");
    const fs::path chunks = liba::to_utf8(audio::kept_chunks_path(u16(dir / "Memo1.wav")));
    const fs::path marks = dir / "Memo1.wav.bm";
    for (const bool bookmarks : {false, true}) {
        SCOPED_TRACE(bookmarks ? "bookmarks" : "kept chunks");
        const fs::path orphan = bookmarks ? marks : chunks;
        if (bookmarks) {
            ASSERT_TRUE(old.save(u16(marks)));
        } else {
            test::write_file(orphan, std::string("TVK2"));
        }
        const auto before = test::read_file(orphan);
        ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        EXPECT_EQ(doc->get_record_path(), u16(dir / "Memo2.wav"));
        feed(tone(1, 16, 11025, 3000));
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_EQ(BookmarkList(u16(dir / "Memo2.wav.bm")).size(), 0);
        EXPECT_FALSE(fs::exists(dir / "Memo1.wav"));
        EXPECT_TRUE(test::read_file(orphan) == before);
        fs::remove(orphan);
        fs::remove(dir / "Memo2.wav");
    }
}

// A file whose audio runs past its header's count is refused for what it holds,
// not for its format nor as details too large to keep, however much runs past,
// and stays as it was.
TEST_F(DocumentKeptChunks, AFileWhoseAudioRunsPastItsCountIsRefusedForThat) {
    const fs::path file = dir / "long.wav";
    for (const uint32_t past : {1000u, 1200000u}) {
        SCOPED_TRACE(past);
        test::write_pcm_wav(file, 1, 16, 11025, test::ramp_bytes(20000 + past, 5));
        auto bytes = test::read_file(file);
        // The data chunk counts 20000 bytes; the rest follows uncounted.
        for (int i = 0; i < 4; ++i) bytes[size_t(40 + i)] = uint8_t(20000 >> (8 * i));
        test::write_file(file, bytes);
        EXPECT_FALSE(doc->append_recording(u16(file)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_layout_error");
        EXPECT_TRUE(test::read_file(file) == bytes);
    }
}

TEST_F(DocumentRecord, PlaybackAndRecordingAtOnceStopOneAfterTheOther) {
    const fs::path song = dir / "song.wav", memo = dir / "memo.wav";
    test::write_pcm_wav(song, 1, 16, 11025, test::ramp_bytes(40000, 3));
    test::write_pcm_wav(memo, 1, 16, 11025, test::ramp_bytes(1000, 4));
    ASSERT_TRUE(play({song}));
    ASSERT_TRUE(doc->append_recording(u16(memo)));
    EXPECT_TRUE(doc->is_playing());
    EXPECT_TRUE(doc->is_recording());
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(doc->is_playing());
    EXPECT_TRUE(doc->is_recording());
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_FALSE(doc->is_recording());
    EXPECT_FALSE(doc->stop(nullptr));
}

TEST_F(DocumentRecord, ARecordingStartedDuringAnotherFinishesTheFirst) {
    const auto first = tone(1, 16, 11025, 3333);
    ASSERT_TRUE(doc->start_new_recording(u16(dir)));
    feed(first);
    const fs::path other = dir / "other.wav";
    test::write_pcm_wav(other, 1, 16, 11025, test::ramp_bytes(1000, 4));
    ASSERT_TRUE(doc->overwrite_recording(u16(other)));
    EXPECT_TRUE(test::wav_data(dir / "Memo1.wav") == first);
    const auto second = tone(1, 16, 11025, 2222);
    feed(second);
    EXPECT_TRUE(doc->stop(nullptr));
    EXPECT_TRUE(test::wav_data(other) == second);
}

// stop while the writer is held: the flush form, the wait cursor and the
// re-entrant calls made from inside the form's loop.
using DocumentRecordConcurrency = test::DocumentRecordFixture;

// Holds the record chain's writer from another thread until release() holds.
class WriterHold {
  public:
    WriterHold(liba::Mutex& mutex, std::function<bool()> release)
        : thread([this, &mutex, release] {
              mutex.lock();
              held = true;
              test::wait_until([&] { return release(); });
              mutex.unlock();
          }) {
        test::wait_until([this] { return held.load(); });
    }
    ~WriterHold() { thread.join(); }

  private:
    std::atomic<bool> held{false};
    std::thread thread;
};

bool wait_cursor_shown() {
    const platform::CursorHandle c = platform::get_cursor();
    return c && c->shape == platform::CursorShape::wait;
}

TEST_F(DocumentRecordConcurrency, StopDrainsEverythingWithTheFormOrTheWaitCursor) {
    constexpr uint32_t kRecordRequest = platform::WM_USER + 77;
    struct Case {
        const char* what;
        int bytes;
        bool parent;
        bool form_shown;
        bool closed_early;  // the user closes the form while the writer is still held
    } cases[] = {
        {"one byte over, parent", 100001, true, true, false},
        {"at the threshold", 100000, true, false, false},
        {"no parent", 100001, false, false, false},
        {"form closed early", 100001, true, true, true},
    };
    alignas(16) static char parent_storage[16];  // stop only hands the parent on to the form
    auto* parent = reinterpret_cast<skinner::Form*>(parent_storage);
    use_format(u"PCM", 1, 8, 8000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::set_cursor(platform::load_cursor(32512));
        std::atomic<bool> released{false};
        int form_runs = 0, form_saw = 0;
        doc->set_flush_form([&](skinner::Form&, audio::ActiveBuffer& buffer) {
            ++form_runs;
            form_saw = buffer.get_queued_bytes();
            // The form's modal loop dispatches a record request from a link command.
            platform::post_thread_message(platform::get_current_thread_id(), kRecordRequest);
            platform::Msg msg;
            bool dispatched = false;
            while (!dispatched) {
                if (!platform::peek_message(&msg, platform::Hwnd(), 0, 0, platform::PM_REMOVE)) continue;
                if (msg.message != kRecordRequest) continue;
                dispatched = true;
                EXPECT_FALSE(doc->start_new_recording(u16(dir)));
                EXPECT_FALSE(doc->append_recording(u16(dir / "Memo1.wav")));
                EXPECT_FALSE(doc->stop(nullptr));
                EXPECT_FALSE(doc->play_item(0, 0));
                EXPECT_TRUE(doc->is_recording() || doc->is_stopping());
            }
            if (c.closed_early) return;
            released = true;
            while (buffer.get_queued_count() != 0)
                std::this_thread::yield();
        });
        const auto input = tone(1, 8, 8000, c.bytes);
        ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        const fs::path file = fs::path(text(doc->get_record_path()));
        {
            WriterHold hold(doc->get_record_chain()->get_input()->get_mutex(),
                            [&] { return released.load() || wait_cursor_shown(); });
            feed(input);
            // Whole device buffers only: the last part is handed on by stop.
            ASSERT_TRUE(test::wait_until(
                [&] { return doc->get_record_buffer().get_queued_bytes() == c.bytes / 5000 * 5000; }));
            EXPECT_TRUE(doc->stop(c.parent ? parent : nullptr));
        }
        EXPECT_EQ(form_runs, c.form_shown ? 1 : 0);
        if (c.form_shown) {
            EXPECT_EQ(form_saw, c.bytes);
        }
        EXPECT_FALSE(doc->is_stopping());
        EXPECT_EQ(platform::get_cursor()->shape, platform::CursorShape::arrow);
        EXPECT_TRUE(test::wav_data(file) == input);
        fs::remove(file);
    }
    doc->set_flush_form(nullptr);
}

}  // namespace


// The card fills as the recording stops: the end that the close cannot write is
// lost, the Document says so once (for the main form's message), and the file
// holds what reached it under a header that counts it: outside tools read it,
// and a Record After on it starts.
TEST_F(DocumentRecord, AFullCardAtStopIsToldAndLeavesAFileThatOpens) {
    ASSERT_TRUE(test::has_tool("sox"));
    ASSERT_TRUE(test::has_tool("mpg123"));
    const struct {
        const char* codec;
        int rate;
        bool after;  // a Record After on an existing file, else a new recording
    } cases[] = {{"PCM", 11025, false}, {"PCM", 11025, true}, {"mp3", 22050, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + (c.after ? " after" : " new"));
        use_format(liba::from_utf8(c.codec), 1, 16, c.rate);
        const fs::path old = dir / "old.wav";
        if (c.after) {
            test::write_pcm_wav(old, 1, 16, c.rate, test::ramp_bytes(4000, 3));
            ASSERT_TRUE(doc->append_recording(u16(old)));
        } else {
            ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        }
        const fs::path file = fs::path(text(doc->get_record_path()));
        // Whole device buffers reach the file; the last part goes at stop.
        feed(tone(1, 16, c.rate, c.rate * 3 + 1234));
        wait_recorded(c.rate * 3 + 1234, c.rate);
        {
            FileSizeLimit full(fs::file_size(file));
            EXPECT_TRUE(doc->stop(nullptr));
        }
        EXPECT_TRUE(doc->take_close_failure());
        EXPECT_FALSE(doc->take_close_failure());
        const auto bytes = test::read_file(file);
        if (std::string(c.codec) == "PCM") {
            auto le32 = [&](size_t at) {
                return size_t(bytes[at]) | size_t(bytes[at + 1]) << 8 | size_t(bytes[at + 2]) << 16 |
                       size_t(bytes[at + 3]) << 24;
            };
            EXPECT_EQ(le32(4), bytes.size() - 8);
            EXPECT_EQ(le32(40), bytes.size() - 44);
            EXPECT_EQ(test::run({"sox", "--i", "-s", file.string()}).out, std::to_string((bytes.size() - 44) / 2) + "\n");
            ASSERT_TRUE(doc->append_recording(u16(file)));
            EXPECT_TRUE(doc->stop(nullptr));
            EXPECT_FALSE(doc->take_close_failure());
        } else {
            const auto t = test::run({"mpg123", "-q", "-t", file.string()});
            EXPECT_EQ(t.exit_code, 0) << t.err;
            EXPECT_GT(bytes.size(), 4000u * 2);  // the write-outs before the stop
        }
        fs::remove(file);
        fs::remove(old);
    }
}

namespace {

// Recordings of a copy of the program that a kill stops, mended at the next start.
class DocumentCrash : public test::DocumentRecordFixture {
  protected:
    // A copy of the program records the input (kind and path as the helper takes
    // them) and is killed once a write of its file would grow it past limit
    // bytes: the write stops there, cut short, as at a power cut. Limit 0: once
    // the input's whole device buffers are in the file and a tick of the main
    // window's timer has run. Returns the file.
    fs::path record_and_kill(const std::string& kind, const fs::path& path, const std::vector<uint8_t>& input,
                             size_t limit) {
        test::write_file(dir / "input.raw", input);
        test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_record_helper",
                                 (dir / "registry.xml").string(), kind, path.string(), (dir / "input.raw").string(),
                                 std::to_string(limit)});
        const fs::path file = copy.read_line(120000);
        EXPECT_FALSE(file.empty()) << "the copy did not start to record";
        if (!file.empty()) {
            EXPECT_EQ(copy.read_line(120000), limit == 0 ? "recorded" : "full");
        }
        EXPECT_TRUE(copy.signal(SIGKILL));
        EXPECT_EQ(copy.wait(60000), -1);
        return file;
    }

    void sh(const std::vector<std::string>& argv) {
        const auto r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
    }

    // Recordings (this process's and the copy's) in MP3 at 64 kbit/s, 22050 Hz
    // mono; a 3 s tone that lame makes the user's file from.
    fs::path mp3_at_64k() {
        use_format(u"mp3", 1, 16, 22050);
        AppSettings s = doc->get_settings();
        s.bitrate = 64000;
        EXPECT_TRUE(doc->save_settings(s));  // for the copy
        const fs::path source = dir / "source.wav";
        sh({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", source.string(), "synth", "3", "sine", "300", "vol",
            "0.5"});
        return source;
    }

    // The next start keeps a Record Into's recording, cut off by a kill, as
    // kept (a PCM file holding at least a second at 11025 Hz) and tells it once.
    void expect_kept_at_next_start(const fs::path& kept) {
        const std::vector<Notice> notices = restart();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].key, u"on_insert_recovered");
        EXPECT_EQ(notices[0].names, std::vector<std::u16string>{u16(kept)});
        EXPECT_GE(test::wav_data(kept).size(), 22050u);
        EXPECT_EQ(names_in(kept.parent_path(), "insert"), std::vector<std::string>{});
    }
};

// The frames a player reads from the MP3 reader, to its end.
int64_t frames_read(audio::FileReaderMP3& reader) {
    int64_t frames = 0;
    for (audio::MP3Data block; reader.get_data(block, 1), block.data.size() > 0; block = {}) ++frames;
    return frames;
}

// What a WAV file's header says, found by walking its chunks as a reader does.
struct WavCounts {
    size_t data_at = 0;  // the first byte of the audio; 0 when no data chunk is found
    size_t counted = 0;  // its data chunk's size
    size_t riff = 0;
    size_t align = 0;
};

WavCounts wav_counts(const std::vector<uint8_t>& b) {
    WavCounts w;
    if (b.size() < 44) return w;
    w.data_at = chunk_body(b, "data");
    if (w.data_at > 0) w.counted = load_le32(b, w.data_at - 4);
    w.riff = load_le32(b, 4);
    w.align = size_t(b[32] | b[33] << 8);
    return w;
}

// A recording into a WAV file cut off between two updates of its header (a
// power cut inside a write, then a kill): the header counts the audio up to the
// last update, the rest lies past it, where no player reads it and a chunk
// walker meets garbage, the last block cut short. The next
// start makes the header count every whole block on disk, and a Record After
// then adds to the file. For each encoding: a new recording, a Record After on
// a file sox made, one on such a file with a title after its audio (kept beside
// it meanwhile, and put back after all the audio), and Record Into's
// recording, kept as a file of its own.
TEST_F(DocumentCrash, AWavRecordingAKillCutOffCountsAllItsAudioAfterTheNextStart) {
    ASSERT_TRUE(test::has_tool("sox"));
    const struct {
        const char16_t* codec;
        std::vector<std::string> encoding;  // sox's
        int rate;
        int bytes_per_second;
    } codecs[] = {{u"PCM", {"-e", "signed-integer", "-b", "16"}, 11025, 22050},
                  {u"ADPCM", {"-e", "ms-adpcm"}, 11025, 5644},
                  {u"GSM", {"-e", "gsm-full-rate"}, 8000, 1625}};
    for (const auto& c : codecs) {
        for (const std::string kind : {"new", "after", "titled", "into"}) {
            SCOPED_TRACE(text(c.codec) + " " + kind);
            const fs::path folder = dir / (text(c.codec) + "-" + kind), target = folder / "target.wav";
            fs::create_directories(folder);
            use_format(c.codec, 1, 16, c.rate);
            AppSettings s = doc->get_settings();
            ASSERT_TRUE(doc->save_settings(s));  // for the copy: prefix Memo, the codec
            size_t before = 0;
            if (kind != "new") {
                std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(c.rate), "-c", "1"};
                argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
                for (const char* arg : {"synth", "1", "sine", "300", "vol", "0.5"}) argv.push_back(arg);
                argv.insert(argv.end() - 6, target.string());
                sh(argv);
                if (kind == "titled") {
                    auto b = test::read_file(target);
                    b.insert(b.end(), kTitle.begin(), kTitle.end());
                    store_le32(b, 4, uint32_t(b.size() - 8));
                    test::write_file(target, b);
                }
                if (kind != "into") before = fs::file_size(target);
            }
            const size_t title = kind == "titled" ? kTitle.size() : 0;
            // Cut off half a second after the writer's first update of the header.
            const size_t limit = before + 60 + size_t(c.bytes_per_second) * 3 / 2;
            const fs::path file =
                record_and_kill(kind == "titled" ? "after" : kind, kind == "new" ? folder : target,
                                tone(1, 16, c.rate, c.rate * 5 / 2), limit);
            const auto killed = test::read_file(file);
            const WavCounts k = wav_counts(killed);
            ASSERT_GT(k.data_at, 0u);
            ASSERT_GT(k.align, 0u);
            ASSERT_LT(k.data_at + k.counted + k.align, killed.size());  // audio past the count

            doc.reset();
            make_document();
            const fs::path kept = kind == "into" ? folder / "Memo1.wav" : file;
            const auto mended = test::read_file(kept);
            const WavCounts m = wav_counts(mended);
            EXPECT_EQ(m.counted, (killed.size() - k.data_at) / k.align * k.align);
            // A title follows the audio's pad byte.
            EXPECT_EQ(m.data_at + m.counted + (title ? (m.counted & 1) + title : 0), mended.size());
            EXPECT_EQ(m.riff, mended.size() - 8);
            EXPECT_TRUE(title == 0 || ends_with_title(kept));
            EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
            // sox decodes it all: as many samples as the blocks hold, the last perhaps padded.
            const fs::path raw = folder / "decoded.raw";
            sh({"sox", kept.string(), "-t", "raw", "-e", "signed", "-b", "16", raw.string()});
            const size_t blocks = m.counted / m.align;
            const size_t per_block = text(c.codec) == "PCM" ? 1 : text(c.codec) == "GSM" ? 320 : 500;
            EXPECT_GT(fs::file_size(raw) / 2, (blocks - 1) * per_block);
            EXPECT_LE(fs::file_size(raw) / 2, blocks * per_block);

            ASSERT_TRUE(doc->append_recording(u16(kept)));
            feed(tone(1, 16, c.rate, c.rate / 2));
            EXPECT_TRUE(doc->stop(nullptr));
            const auto added = test::read_file(kept);
            const WavCounts a = wav_counts(added);
            EXPECT_GT(a.counted, m.counted + m.align);
            EXPECT_EQ(a.data_at + a.counted + (title ? (a.counted & 1) + title : 0), added.size());
            fs::remove_all(folder);
        }
    }
}

// Whether the bytes from from to end are MPEG audio frames one after another, the
// last one whole; their bit rates (kbit/s) go to rates.
bool whole_frames(const std::vector<uint8_t>& b, size_t from, size_t end, std::vector<int>* rates = nullptr) {
    size_t at = from;
    audio::MPEGAudioHeader h;
    while (at + 4 <= end && audio::parse_mpeg_audio_header(b.data() + at, h)) {
        if (rates) rates->push_back(h.bitrate);
        at += size_t(h.frame_bytes);
    }
    return at == end;
}

// A Record After on a 64 kbit/s MP3 file from lame with an ID3v1 tag, cut off in
// a write-out: right after its first write (the Info frame, which counts the
// frames of the write-out before they are there), or inside the write of its
// frames (the tag then lies only inside the file, after the first write-out's
// last frame, whole or not). After the next start the
// Info frame counts the frames that play, ffprobe gives the length that plays,
// the tag is last, and a Record After adds 64 kbit/s frames. A new recording
// whose last write was cut short loses the part of a frame it ends in, and a
// Record After then joins whole frames to it.
TEST_F(DocumentCrash, AnMp3RecordingAKillCutOffTellsItsTrueLengthAfterTheNextStart) {
    for (const char* tool : {"sox", "lame", "ffprobe", "mpg123"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    const fs::path source = mp3_at_64k();
    const struct {
        const char* what;
        bool after;    // a Record After, else a new recording
        size_t limit;  // bytes past the file's old end
    } cases[] = {{"Record After killed after the Info frame's write", true, 0},
                 {"Record After cut inside the frames' write", true, 3000},
                 // The first write-out ended inside a frame, which the tag followed.
                 {"Record After cut inside the second write-out's frames", true, 11000},
                 {"a new recording cut inside a write", false, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / (c.after ? "after" + std::to_string(c.limit) : std::string("new"));
        const fs::path target = folder / "target.mp3";
        fs::create_directories(folder);
        std::vector<uint8_t> tag;
        size_t before = 0;
        if (c.after) {
            sh({"lame", "--quiet", "-b", "64", "--tt", "Kept Title", "--id3v1-only", source.string(), target.string()});
            const auto made = test::read_file(target);
            tag.assign(made.end() - 128, made.end());
            ASSERT_EQ(text(std::vector<uint8_t>(tag.begin(), tag.begin() + 3)), "TAG");
            ASSERT_GE(audio::FileReaderMP3(u16(target)).get_info_offset(), 0);
            before = made.size();
        }
        const fs::path file = record_and_kill(c.after ? "after" : "new", c.after ? target : folder,
                                              tone(1, 16, 22050, 22050 * 5 / 2), before + c.limit);
        if (!c.after) {
            ASSERT_FALSE(whole_frames(test::read_file(file), 0, fs::file_size(file)));
        }

        doc.reset();
        make_document();
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
        if (c.after) {
            const auto mended = test::read_file(file);
            EXPECT_TRUE(std::equal(tag.begin(), tag.end(), mended.end() - 128));
            audio::FileReaderMP3 reader(u16(file));
            const int64_t played = frames_read(reader);
            EXPECT_EQ(reader.get_frame_count(), played);
            EXPECT_EQ(reader.get_bitrate(), 64000);
            const auto probe = test::run(
                {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
            EXPECT_NEAR(std::atof(probe.out.c_str()), double(played) * 576 / 22050, 0.1) << probe.out;
        } else {
            EXPECT_TRUE(whole_frames(test::read_file(file), 0, fs::file_size(file)));
        }

        ASSERT_TRUE(doc->append_recording(u16(file)));
        feed(tone(1, 16, 22050, 22050));
        EXPECT_TRUE(doc->stop(nullptr));
        const auto added = test::read_file(file);
        if (c.after) {
            EXPECT_TRUE(std::equal(tag.begin(), tag.end(), added.end() - 128));
            audio::FileReaderMP3 reader(u16(file));
            EXPECT_EQ(reader.get_bitrate(), 64000);
            int64_t played = 0;
            for (audio::MP3Data block; reader.get_data(block, 1), block.data.size() > 0; block = {}) {
                audio::MPEGAudioHeader h;
                ASSERT_TRUE(audio::parse_mpeg_audio_header(block.data.data(), h));
                EXPECT_EQ(h.bitrate, 64);
                ++played;
            }
            EXPECT_EQ(reader.get_frame_count(), played);
        } else {
            std::vector<int> rates;
            EXPECT_TRUE(whole_frames(added, 0, added.size(), &rates));
            EXPECT_TRUE(std::all_of(rates.begin(), rates.end(), [](int r) { return r == 64; }));
        }
        const auto decoded = test::run({"mpg123", "-q", "-t", file.string()});
        EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
        fs::remove_all(folder);
    }
}

// A Record After on a lame file with both tags, cut by a kill, on a card that
// is then read-only (a write-protect switch, a file system remounted read-only
// after a power cut): every start goes on, the file stays as the kill left it
// and its note waits, told once; the first start that can write mends it.
TEST_F(DocumentCrash, ARecordingOnACardMadeReadOnlyWaitsAndNoStartStops) {
    for (const char* tool : {"sox", "lame"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    test::SmallCard card("read-only-card", 8 << 20);
    ASSERT_TRUE(card.is_mounted()) << card.failure();
    const fs::path source = mp3_at_64k();
    // Cut inside the frames' write, and inside the second write-out (a part of
    // a frame, then the tag, inside the file).
    for (const size_t limit : {size_t(3000), size_t(11000)}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(card.set_read_only(false));
        const fs::path target = card.path() / ("take" + std::to_string(limit) + ".mp3");
        sh({"lame", "--quiet", "-b", "64", "--tt", "Kept Title", "--add-id3v2", source.string(), target.string()});
        const auto made = test::read_file(target);
        const std::vector<uint8_t> tag(made.end() - 128, made.end());
        ASSERT_EQ(text(std::vector<uint8_t>(tag.begin(), tag.begin() + 3)), "TAG");
        const size_t before = made.size();
        const fs::path file = record_and_kill("after", target, tone(1, 16, 22050, 22050 * 5 / 2), before + limit);
        ASSERT_EQ(file, target);
        const auto killed = test::read_file(file);
        ASSERT_GT(killed.size(), before);

        ASSERT_TRUE(card.set_read_only(true));
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first start" : "second start");
            const std::vector<Notice> notices = restart();
            ASSERT_EQ(notices.size(), first ? 1u : 0u);
            if (first) {
                EXPECT_EQ(notices[0].key, u"on_recording_waiting");
                EXPECT_EQ(notices[0].names, std::vector<std::u16string>{u16(file)});
            }
            EXPECT_TRUE(test::read_file(file) == killed);
            EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{u16(file)});
        }

        ASSERT_TRUE(card.set_read_only(false));
        EXPECT_TRUE(restart().empty());
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
        const auto mended = test::read_file(file);
        EXPECT_TRUE(std::equal(tag.begin(), tag.end(), mended.end() - 128));
        audio::FileReaderMP3 reader(u16(file));
        const int64_t played = frames_read(reader);
        EXPECT_EQ(reader.get_frame_count(), played);
        EXPECT_GT(played * 576, int64_t(22050 * 3));  // the old audio and some of the new
    }
}

// A Record Into an MP3 file that a full card cuts inside a frame at its close:
// the merge cannot be made either, and the recording kept beside the target
// ends in whole frames, which an outside decoder reads to the end.
TEST_F(DocumentCrash, AnInsertCutByAFullCardIsKeptInWholeFrames) {
    for (const char* tool : {"sox", "lame", "mpg123"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    const fs::path target = dir / "song.mp3";
    sh({"lame", "--quiet", "-b", "64", mp3_at_64k().string(), target.string()});
    const auto before = test::read_file(target);
    ASSERT_TRUE(doc->insert_recording(u16(target), 4000));
    const fs::path temp = fs::path(text(doc->get_record_path()));
    feed(tone(1, 16, 22050, 22050 * 2 + 1234));
    wait_recorded(22050 * 2 + 1234, 22050);
    {
        FileSizeLimit full(fs::file_size(temp) + 301);
        EXPECT_TRUE(doc->stop(nullptr));
    }
    EXPECT_TRUE(doc->take_close_failure());
    EXPECT_TRUE(doc->take_insert_failure());
    EXPECT_TRUE(test::read_file(target) == before);
    const fs::path kept = dir / "insert1.mp3";
    EXPECT_EQ(names_in(dir, "insert"), std::vector<std::string>{"insert1.mp3"});
    const auto bytes = test::read_file(kept);
    EXPECT_GT(bytes.size(), 6000u);  // the write-outs before the stop
    EXPECT_TRUE(whole_frames(bytes, 0, bytes.size()));
    const auto t = test::run({"mpg123", "-q", "-t", kept.string()});
    EXPECT_EQ(t.exit_code, 0) << t.err;
    EXPECT_EQ(t.err.find("rror"), std::string::npos) << t.err;
}

// Notes edited by hand may name any file: a start changes only a recording of
// ours that a crash cut off, and removes or renames only a Record Into's file
// that holds nothing to keep. Recording notes naming a WAV file whose audio a
// title follows, a whole MP3 file from lame with its tag and a text file leave
// them byte for byte; insert notes naming the user's sound files and small text
// files, one of them named as Record Into names its files, neither rename nor
// remove them. Nothing is told, and every note goes.
TEST_F(DocumentCrash, NotesChangedByHandLeaveTheUsersFilesAlone) {
    for (const char* tool : {"sox", "lame"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo
    const fs::path titled = dir / "titled.wav", song = dir / "song.mp3", plain = dir / "1.wav",
                   text_file = dir / "notes.txt", small = dir / "insert5.tmp";
    (void)write_titled_wav(titled, test::ramp_bytes(30000, 4));
    sh({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", plain.string(), "synth", "2", "sine", "300", "vol", "0.5"});
    sh({"lame", "--quiet", "-b", "64", "--tt", "Kept Title", "--id3v1-only", plain.string(), song.string()});
    test::write_file(text_file, std::string("no audio here\n"));
    test::write_file(small, std::string("a small text\n"));
    for (const fs::path& f : {titled, song, text_file})
        ASSERT_TRUE(recovery::note(recovery::Note::recording, u16(f)));
    for (const fs::path& f : {plain, titled, text_file, small}) ASSERT_TRUE(recovery::note(recovery::Note::insert, u16(f)));
    const std::vector<std::string> names = names_in(dir);
    std::vector<std::vector<uint8_t>> before;
    for (const fs::path& f : {titled, song, plain, text_file, small}) before.push_back(test::read_file(f));
    (void)take_notices();
    doc.reset();
    make_document();
    EXPECT_EQ(names_in(dir), names);
    size_t i = 0;
    for (const fs::path& f : {titled, song, plain, text_file, small})
        EXPECT_TRUE(test::read_file(f) == before[i++]) << f.filename();
    EXPECT_EQ(notice_keys(), std::vector<std::u16string>{});
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
    EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
}

// A merged file's note that a crash left (a kill between the merged file's
// rename and the note's removal, or its folder away at the start) names
// insert1.tmp, the name a later Record Into gives its recording; a kill cuts
// that recording off. The next start keeps the recording, told, as a file of
// its own; so too when the stale note comes after the recording took the name.
TEST_F(DocumentCrash, AStaleMergeNoteNeverTakesARecordIntosRecording) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo, PCM
    const fs::path target = dir / "target.wav", temp = dir / "insert1.tmp";
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(20000, 6));
    const auto target_before = test::read_file(target);
    for (const bool noted_first : {true, false}) {
        SCOPED_TRACE(noted_first ? "noted before the recording" : "noted after it");
        if (noted_first) {
            ASSERT_TRUE(recovery::note(recovery::Note::merge, u16(temp)));
        }
        const fs::path file = record_and_kill("into", target, tone(1, 16, 11025, 30000), 60 + 22050 * 3 / 2);
        ASSERT_EQ(file, temp);
        if (!noted_first) {
            ASSERT_TRUE(recovery::note(recovery::Note::merge, u16(temp)));
        }
        expect_kept_at_next_start(dir / "Memo1.wav");
        EXPECT_EQ(recovery::notes(recovery::Note::merge), std::vector<std::u16string>{});
        EXPECT_TRUE(test::read_file(target) == target_before);
        fs::remove(dir / "Memo1.wav");
    }
}

// A new recording and a Record After, each held and noted while it runs: a
// second copy's start (another session folder lets two run) leaves the live
// file alone, though its header does not yet count the audio on disk; once
// stopped, the file is whole and its note gone.
TEST_F(DocumentCrash, ASecondCopysStartLeavesALiveRecordingAlone) {
    const fs::path old = dir / "old.wav";
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "Record After" : "new recording");
        size_t before = 0;
        if (after) {
            test::write_pcm_wav(old, 1, 16, 11025, test::ramp_bytes(30000, 8));
            before = fs::file_size(old);
            ASSERT_TRUE(doc->append_recording(u16(old)));
        } else {
            ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        }
        const fs::path file = fs::path(text(doc->get_record_path()));
        // Two whole device buffers reach the file, short of the header's first
        // update a second in; the rest waits for the stop.
        feed(tone(1, 16, 11025, 13000));
        ASSERT_TRUE(test::wait_until([&] {
            return fs::file_size(file) >= before + 20000 && doc->get_record_buffer().get_queued_count() == 0;
        }));
        const auto live = test::read_file(file);
        ASSERT_LT(wav_counts(live).counted + 44, live.size());  // a start that took it would mend it
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{u16(file)});
        const auto r =
            test::run({std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper", (dir / "registry.xml").string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(test::read_file(file) == live);
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{u16(file)});
        EXPECT_TRUE(doc->stop(nullptr));
        const auto stopped = test::read_file(file);
        EXPECT_EQ(wav_counts(stopped).counted + 44, stopped.size());
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
        fs::remove(file);
    }
}

// A new recording that a kill ended before its first audio (paused by voice
// activation on a silent input) leaves its empty file and the bookmark of the
// pause: the next start removes both, untold, as a stop does; bookmarks that
// were there before the recording stay. A file recorded over is the user's
// and stays with its bookmarks, even left empty (a kill right after the
// writer emptied it).
TEST_F(DocumentCrash, ANewRecordingKilledBeforeItsFirstAudioLeavesNothingAtTheNextStart) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // for the copy: prefix Memo, PCM
    test::write_file(dir / "input.raw", std::string());
    const fs::path given = dir / "Take.wav", over = dir / "old.wav";
    test::write_pcm_wav(over, 1, 16, 11025, test::ramp_bytes(20000, 4));
    BookmarkList old;
    old.add_and_play(1000, u"Bookmark");
    for (const fs::path& f : {given, over}) ASSERT_TRUE(old.save(u16(f) + u".bm"));
    const struct {
        const char* kind;
        fs::path path, file;
        bool stays, marks_stay;
    } cases[] = {
        {"new-marked", dir, dir / "Memo1.wav", false, false},
        {"given-marked", given, given, false, true},
        {"over-marked", over, over, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_record_helper",
                                 (dir / "registry.xml").string(), c.kind, c.path.string(),
                                 (dir / "input.raw").string(), "100000000"});
        ASSERT_EQ(fs::path(copy.read_line(120000)), c.file);
        EXPECT_TRUE(copy.signal(SIGKILL));
        EXPECT_EQ(copy.wait(60000), -1);
        const fs::path marks = c.file.string() + ".bm";
        fs::resize_file(c.file, 0);
        ASSERT_TRUE(fs::exists(marks));
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{u16(c.file)});
        EXPECT_EQ(restart().size(), 0u);
        EXPECT_EQ(fs::exists(c.file), c.stays);
        EXPECT_EQ(fs::exists(marks), c.marks_stay);
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
    }
}

// Where the file system takes no locks, a note says which copy of the program
// wrote it: a second copy's start leaves alone the files that a copy which
// still runs writes (a new recording, whose header does not yet count its
// audio, and a Record Into's temporary file, which it neither mends nor
// renames), and mends the file of a copy that a kill ended.
TEST_F(DocumentCrash, WithoutLocksAStartLeavesTheFilesOfARunningCopyAlone) {
    struct Unlocked {
        ~Unlocked() { recovery::inject_lock_error(0); }
    } unlocked;
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // for the copy: prefix Memo, PCM
    const fs::path target = dir / "target.wav";
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(20000, 6));
    recovery::inject_lock_error(ENOLCK);
    for (const bool into : {false, true}) {
        SCOPED_TRACE(into ? "Record Into" : "new recording");
        ASSERT_TRUE(into ? doc->insert_recording(u16(target), 0) : doc->start_new_recording(u16(dir)));
        const fs::path file = fs::path(text(doc->get_record_path()));
        feed(tone(1, 16, 11025, 13000));
        ASSERT_TRUE(test::wait_until([&] {
            return fs::file_size(file) >= 20000 && doc->get_record_buffer().get_queued_count() == 0;
        }));
        const auto live = test::read_file(file);
        ASSERT_LT(wav_counts(live).counted + 44, live.size());  // a start that took it would mend it
        const auto r = test::run({std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper",
                                  (dir / "registry.xml").string(), "nolock"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::exists(file));
        EXPECT_TRUE(test::read_file(file) == live);
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
        EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
        if (!into) fs::remove(file);
    }
    const fs::path killed = record_and_kill("new", dir, tone(1, 16, 11025, 11025 * 5 / 2), 60 + 22050 * 3 / 2);
    const auto cut = test::read_file(killed);
    ASSERT_LT(wav_counts(cut).counted + 44 + 2, cut.size());
    (void)restart();
    EXPECT_EQ(wav_counts(test::read_file(killed)).counted, (cut.size() - 44) / 2 * 2);
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
}

// Where the file system takes no locks, a Record After, Over or Into a file
// that another running copy records after is refused, as where locks hold:
// two writers would interleave their audio in one file. So is one into a file
// that another copy's Record Into will replace with its merged file, which
// would drop what this copy recorded there meanwhile.
TEST_F(DocumentCrash, WithoutLocksARecordingIntoAFileAnotherCopyRecordsIsRefused) {
    struct Unlocked {
        ~Unlocked() { recovery::inject_lock_error(0); }
    } unlocked;
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // for the copy: PCM
    const fs::path target = dir / "target.wav";
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(20000, 6));
    test::write_file(dir / "input.raw", tone(1, 16, 11025, 11025));
    for (const std::string kind : {"after", "into"}) {
        SCOPED_TRACE(kind);
        test::ChildProcess copy({std::string(TOLVANE_BIN_DIR) + "/document_record_helper",
                                 (dir / "registry.xml").string(), kind, target.string(),
                                 (dir / "input.raw").string(), "100000000"});
        ASSERT_EQ(fs::path(copy.read_line(120000)), kind == "after" ? target : dir / "insert1.tmp");
        recovery::inject_lock_error(ENOLCK);
        EXPECT_FALSE(doc->append_recording(u16(target)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
        EXPECT_FALSE(doc->overwrite_recording(u16(target)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
        EXPECT_FALSE(doc->insert_recording(u16(target), 0));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
        EXPECT_FALSE(doc->is_recording());
        EXPECT_TRUE(copy.signal(SIGKILL));
        EXPECT_EQ(copy.wait(60000), -1);
        // Once that copy is gone, its recording is this copy's to mend and record after.
        EXPECT_TRUE(doc->append_recording(u16(target)));
        EXPECT_TRUE(doc->stop(nullptr));
    }
}

struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// What a recording's note says of it while it runs: the file itself (a link
// followed), which file it is, and where the recording began: at the start of
// a new file or one recorded over, after the audio of a Record After (before an
// MP3 file's ID3v1 tag), every byte before that the user's. A Record Into's
// note names its temporary file. Each goes, mark and all, at the stop.
TEST_F(DocumentCrash, ARecordingsNoteMarksItsFileAndWhereItBegan) {
    ASSERT_TRUE(test::has_tool("lame"));
    const fs::path wav = dir / "old.wav", link = dir / "link.wav", mp3 = dir / "old.mp3";
    test::write_pcm_wav(wav, 1, 16, 11025, test::ramp_bytes(20000, 3));
    fs::create_symlink(wav, link);
    const std::string made = test::lame_file("mark.mp3", 22050, 1, 1.0, {"-b", "64", "--tt", "Kept", "--id3v1-only"});
    ASSERT_FALSE(made.empty());
    fs::copy_file(made, mp3);
    enum Op { fresh, over, after, into };
    const struct {
        const char* what;
        Op op;
        fs::path file;
        int64_t audio_end;
    } cases[] = {
        {"new", fresh, dir, 0},
        {"over", over, wav, 0},
        {"after a WAV file", after, wav, 44 + 20000},
        {"after through a link", after, link, 44 + 20000},
        {"after an MP3 file with a tag", after, mp3, int64_t(fs::file_size(mp3)) - 128},
        {"into", into, wav, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t size = c.op == fresh ? 0 : int64_t(fs::file_size(c.file));
        const bool started = c.op == fresh  ? doc->start_new_recording(u16(c.file))
                             : c.op == over ? doc->overwrite_recording(u16(c.file))
                             : c.op == after ? doc->append_recording(u16(c.file))
                                             : doc->insert_recording(u16(c.file), 0);
        ASSERT_TRUE(started) << text(doc->get_record_start_error());
        const recovery::Note kind = c.op == into ? recovery::Note::insert : recovery::Note::recording;
        const fs::path written = c.op == fresh || c.op == into ? fs::path(text(doc->get_record_path())) : c.file;
        const std::u16string noted = c.op == into ? u16(written) : u16(fs::canonical(written));
        EXPECT_EQ(recovery::notes(kind), std::vector<std::u16string>{noted});
        const audio::RecordingMark mark = recovery::mark_of(kind, noted);
        const struct stat st = stat_of(written);
        EXPECT_EQ(mark.device, uint64_t(st.st_dev));
        EXPECT_EQ(mark.inode, uint64_t(st.st_ino));
        EXPECT_EQ(mark.start, c.op == after ? size : 0);
        EXPECT_EQ(mark.audio_end, c.audio_end);
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_EQ(recovery::notes(kind), std::vector<std::u16string>{});
        EXPECT_EQ(recovery::mark_of(kind, noted).inode, 0u);
    }
}

// A recording's note takes its writer's first sync point at once, then
// follows it every ten seconds of recording, and no sooner (the registry file
// is saved whole): a point the file had reached, at the end of a whole frame
// (WAV: its header on disk counts up to it) or MPEG frame, with the frames
// before it: after a lame file's Info frame, those it counts and those added;
// after an MP3 file of ours, which has no Info frame, those added, counted from
// the old end. The mark's print tells the file.
TEST_F(DocumentCrash, ARecordingsNoteFollowsItsLastSyncPoint) {
    ASSERT_TRUE(test::has_tool("lame"));
    enum Made { fresh, lame, ours };
    const struct {
        const char* what;
        const char16_t* codec;
        int rate;
        Made after;
    } cases[] = {{"new PCM", u"PCM", 11025, fresh},
                 {"new MP3", u"mp3", 22050, fresh},
                 {"after lame's MP3", u"mp3", 22050, lame},
                 {"after an MP3 of ours", u"mp3", 22050, ours}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_format(c.codec, 1, 16, c.rate);
        int64_t first = 0;  // the first audio frame
        if (c.after == ours) {
            ASSERT_TRUE(doc->start_new_recording(u16(dir)));
            feed(tone(1, 16, c.rate, c.rate * 2));
            wait_recorded(int64_t(c.rate) * 2, c.rate);
            EXPECT_TRUE(doc->stop(nullptr));
            const fs::path own = fs::path(text(doc->get_record_path()));
            ASSERT_LT(audio::FileReaderMP3(u16(own)).get_info_offset(), 0);
            first = int64_t(fs::file_size(own));
            ASSERT_TRUE(doc->append_recording(u16(own)));
        } else if (c.after == lame) {
            const fs::path lame = test::lame_file("sync.mp3", 22050, 1, 2.0, {"-b", "64", "--id3v1-only", "--tt", "T"});
            ASSERT_FALSE(lame.empty());
            fs::copy_file(lame, dir / "lame.mp3", fs::copy_options::overwrite_existing);
            const audio::FileReaderMP3 reader(u16(dir / "lame.mp3"));
            ASSERT_GE(reader.get_info_offset(), 0);
            first = reader.get_info_offset() + reader.get_first_header().frame_bytes;
            ASSERT_TRUE(doc->append_recording(u16(dir / "lame.mp3")));
        } else {
            ASSERT_TRUE(doc->start_new_recording(u16(dir)));
        }
        const fs::path file = fs::canonical(fs::path(text(doc->get_record_path())));
        int64_t fed = 0;  // frames
        auto record = [&](int seconds) {
            feed(tone(1, 16, c.rate, c.rate * seconds));
            fed += int64_t(c.rate) * seconds;
            wait_recorded(fed, c.rate);
            doc->on_tick();
        };
        record(2);
        const audio::RecordingMark at_first = recovery::mark_of(recovery::Note::recording, u16(file));
        EXPECT_GT(at_first.synced, at_first.audio_end);
        EXPECT_NE(at_first.print, 0u);
        record(6);
        EXPECT_EQ(recovery::mark_of(recovery::Note::recording, u16(file)).synced, at_first.synced);
        record(5);
        // The device's last buffer may reach the writer after the tick.
        const audio::SyncPoint point = doc->get_record_chain()->get_writer()->get_synced();
        const audio::RecordingMark mark = recovery::mark_of(recovery::Note::recording, u16(file));
        EXPECT_GT(mark.synced, at_first.synced);
        EXPECT_LE(mark.synced, point.bytes);
        EXPECT_EQ(mark.frames_from, c.after == ours ? first : 0);
        EXPECT_NE(mark.print, 0u);
        EXPECT_TRUE(audio::is_recording_file(u16(file), mark));
        const auto bytes = test::read_file(file);
        ASSERT_LE(size_t(mark.synced), bytes.size());
        if (c.rate == 11025) {
            EXPECT_EQ(mark.synced, 44 + 2 * mark.synced_frames);
            EXPECT_GE(int64_t(wav_counts(bytes).counted), mark.synced - 44);
        } else {
            std::vector<int> rates;
            EXPECT_TRUE(whole_frames(bytes, size_t(first), size_t(mark.synced), &rates));
            EXPECT_EQ(int64_t(rates.size()), mark.synced_frames);
        }
        EXPECT_TRUE(doc->stop(nullptr));
        fs::remove(file);
    }
}

// A start mends the file a recording wrote and no other. A file put in the
// place of a killed recording (the same bytes, another inode), or a link put
// there to another file, is left byte for byte and its note goes. A Record
// After made through a link is noted by the file the link leads to, which the
// start mends, the link left a link. (Each case has a start of its own: the
// copy that records the next one would recover it.)
TEST_F(DocumentCrash, AStartMendsOnlyTheFileTheRecordingWrote) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // for the copy: prefix Memo, PCM
    const std::vector<uint8_t> input = tone(1, 16, 11025, 11025 * 5 / 2);
    const size_t limit = 60 + 22050 * 3 / 2;
    // Audio past the count, which a mend would count.
    auto cut_off = [](const fs::path& file) {
        const auto b = test::read_file(file);
        return wav_counts(b).data_at + wav_counts(b).counted + 2 < b.size();
    };

    const fs::path replaced = record_and_kill("new", dir, input, limit);
    ASSERT_TRUE(cut_off(replaced));
    fs::copy_file(replaced, dir / "copy");
    fs::remove(replaced);
    fs::rename(dir / "copy", replaced);
    const auto replaced_bytes = test::read_file(replaced);
    EXPECT_EQ(restart().size(), 0u);
    EXPECT_TRUE(test::read_file(replaced) == replaced_bytes);
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});

    const fs::path linked = record_and_kill("new", dir, input, limit), other = dir / "other.wav";
    fs::copy_file(linked, other);
    fs::remove(linked);
    fs::create_symlink(other, linked);
    const auto other_bytes = test::read_file(other);
    EXPECT_EQ(restart().size(), 0u);
    EXPECT_TRUE(test::read_file(other) == other_bytes);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});

    const fs::path target = dir / "target.wav", link = dir / "link.wav";
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(20000, 9));
    fs::create_symlink(target, link);
    ASSERT_EQ(record_and_kill("after", link, input, fs::file_size(target) + limit), link);
    ASSERT_TRUE(cut_off(target));
    const auto killed = test::read_file(target);
    const WavCounts k = wav_counts(killed);
    EXPECT_EQ(restart().size(), 0u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(wav_counts(test::read_file(target)).counted, (killed.size() - k.data_at) / k.align * k.align);
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
}

// A noted recording whose file is missing waits, told once, while its card
// may be out: its folder is missing, or is there on another device than the
// one the file was on (the bare mount point of a card that is out). A file
// missing from its folder on its own device is gone, and its note goes untold.
TEST_F(DocumentCrash, ANoteWhoseCardIsOutWaitsAndIsToldOnce) {
    const fs::path point = dir / "point";
    fs::create_directories(point);
    const uint64_t device = uint64_t(stat_of(point).st_dev);
    const struct {
        const char* what;
        fs::path file;
        uint64_t device;  // as the note saw it
        bool waits;
    } cases[] = {
        {"its folder missing", dir / "card" / "Memo1.wav", device, true},
        {"a bare mount point", point / "Memo1.wav", device + 1, true},
        {"deleted from its card", point / "Memo2.wav", device, false},
    };
    std::vector<std::u16string> waiting;
    for (const auto& c : cases) {
        audio::RecordingMark mark;
        mark.device = c.device;
        mark.inode = 7;
        ASSERT_TRUE(recovery::note(recovery::Note::recording, u16(c.file), mark));
        if (c.waits) waiting.push_back(u16(c.file));
    }
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first start" : "second start");
        const std::vector<Notice> notices = restart();
        if (first) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].key, u"on_recording_waiting");
            EXPECT_EQ(notices[0].names, waiting);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        std::vector<std::u16string> noted = recovery::notes(recovery::Note::recording);
        std::sort(noted.begin(), noted.end());
        EXPECT_EQ(noted, waiting);
    }
}

// A note of chunks kept beside a WAV file stays, and is told, while the kept
// file is there (the WAV file deleted, or moved aside: it may come back). With
// no kept file it goes, untold, once nothing can take chunks back: the WAV
// file deleted from its folder, or a FIFO in its place; and so when the kept
// file alone is gone. No start tells of a ".chunks" file that is not there.
TEST_F(DocumentCrash, AKeptChunksNoteGoesUntoldOnceNothingIsKept) {
    const fs::path deleted = dir / "deleted.wav", plain = dir / "plain.wav", fifo = dir / "fifo.wav",
                   waiting = dir / "waiting.wav";
    const fs::path waiting_kept = fs::path(liba::to_utf8(audio::kept_chunks_path(u16(waiting))));
    test::write_file(waiting_kept, std::string("TVK2 kept details"));
    test::write_pcm_wav(plain, 1, 16, 11025, test::ramp_bytes(2000, 3));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto plain_bytes = test::read_file(plain);
    for (const fs::path& f : {deleted, plain, fifo, waiting})
        ASSERT_TRUE(recovery::note(recovery::Note::kept_chunks, u16(f)));
    const std::vector<Notice> notices = restart();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].key, u"on_chunks_waiting");
    EXPECT_EQ(notices[0].names, std::vector<std::u16string>{u16(waiting)});
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{u16(waiting)});
    EXPECT_EQ(test::read_file(waiting_kept).size(), 17u);
    EXPECT_TRUE(test::read_file(plain) == plain_bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A Record After on a sox file with a title and cue points after its audio,
// killed 3 s in, keeps them beside it. Then other files are put in its place:
// versions of the recording (the same old audio, other audio after it), whole
// with a title and cue points of their own or cut by a crash (as long as the
// killed file, longer, shorter), and another recording, copied over it in place
// or renamed over it. Each start leaves the file there byte for byte and the
// kept chunks beside it, and tells the user they do not fit, and a Record
// After into it is refused. The killed file copied back gets its chunks back.
TEST_F(DocumentCrash, KeptChunksGoBackOnlyIntoTheFileTheirRecordingWrote) {
    ASSERT_TRUE(test::has_tool("sox"));
    const fs::path file = dir / "a.wav", kept = liba::to_utf8(audio::kept_chunks_path(u16(file)));
    auto with_chunks = [](std::vector<uint8_t> wav, const std::string& title) {
        const std::string name = title + '\0';
        std::string list = "INFOINAM";
        for (int i = 0; i < 4; ++i) list += char(name.size() >> (8 * i));
        std::string cue = {1, 0, 0, 0};  // one point at frame 700 of the data
        for (const uint32_t v : {1u, 700u, 0x61746164u, 0u, 0u, 700u})
            for (int i = 0; i < 4; ++i) cue += char(v >> (8 * i));
        for (const auto& c : {riff_chunk("LIST", list + name), riff_chunk("cue ", cue)})
            wav.insert(wav.end(), c.begin(), c.end());
        store_le32(wav, 4, uint32_t(wav.size() - 8));
        return wav;
    };
    sh({"sox", "-n", "-r", "11025", "-c", "1", "-b", "16", file.string(), "synth", "2", "sine", "300"});
    const auto original = with_chunks(test::read_file(file), "Take");
    const size_t old_end = 44 + load_le32(original, 40);
    test::write_file(file, original);
    ASSERT_EQ(record_and_kill("after", file, tone(1, 16, 11025, 11025 * 3), 0), file);
    const auto killed = test::read_file(file), kept_bytes = test::read_file(kept);
    ASSERT_GT(killed.size(), old_end + 11025 * 4);
    fs::copy_file(file, dir / "killed.wav");

    // The old audio, then `more` bytes of other audio: counted whole and
    // followed by a title and cue points of its own, or counting one second
    // of it, as a kill leaves a file.
    const auto other = tone(1, 16, 11025, 11025 * 4, 620);
    auto version = [&](size_t more, bool whole) {
        std::vector<uint8_t> b(original.begin(), original.begin() + long(old_end));
        b.insert(b.end(), other.begin(), other.begin() + long(more));
        store_le32(b, 40, uint32_t(b.size() - 44 - (whole ? 0 : more - 22050)));
        store_le32(b, 4, uint32_t(b.size() - 8));
        return whole ? with_chunks(b, "Other take") : b;
    };
    const size_t recorded = killed.size() - old_end;
    test::write_pcm_wav(dir / "another.wav", 1, 16, 11025, tone(1, 16, 11025, 30000, 520));
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool renamed;  // by sox into a new file, renamed over it
    } cases[] = {
        {"a whole version copied over it", version(recorded + 8000, true), false},
        {"a whole version rewritten by sox", version(recorded + 8000, true), true},
        {"a version a crash cut, as long", version(recorded, false), false},
        {"a version a crash cut, longer", version(recorded + 6000, false), false},
        {"a version a crash cut, shorter", version(recorded - 6000, false), false},
        {"another recording copied over it", test::read_file(dir / "another.wav"), false},
        {"another recording rewritten by sox", test::read_file(dir / "another.wav"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_file(dir / "put.wav", c.bytes);
        if (c.renamed) {
            sh({"sox", (dir / "put.wav").string(), (dir / "b.wav").string()});
            sh({"mv", (dir / "b.wav").string(), file.string()});
        } else {
            sh({"cp", (dir / "put.wav").string(), file.string()});
        }
        const auto there = test::read_file(file);
        const std::vector<Notice> notices = restart();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].key, u"on_chunks_unfit");
        EXPECT_EQ(notices[0].names, std::vector<std::u16string>{u16(file)});
        EXPECT_TRUE(test::read_file(file) == there);
        EXPECT_TRUE(test::read_file(kept) == kept_bytes);
        EXPECT_FALSE(doc->append_recording(u16(file)));
        EXPECT_EQ(doc->get_record_start_error(), u"on_record_chunks_error");
        EXPECT_TRUE(test::read_file(file) == there);
    }

    sh({"cp", (dir / "killed.wav").string(), file.string()});
    EXPECT_TRUE(restart().empty());
    const auto whole = test::read_file(file);
    const std::vector<uint8_t> chunks(original.begin() + long(old_end), original.end());
    const size_t audio_end = 44 + (killed.size() - 44) / 2 * 2;
    ASSERT_EQ(whole.size(), audio_end + chunks.size());
    EXPECT_TRUE(std::equal(killed.begin() + 44, killed.begin() + long(audio_end), whole.begin() + 44));
    EXPECT_TRUE(std::equal(chunks.begin(), chunks.end(), whole.begin() + long(audio_end)));
    const auto samples = test::run({"sox", "--i", "-s", file.string()});
    EXPECT_EQ(samples.out, std::to_string((audio_end - 44) / 2) + "\n") << samples.err;
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(noted_appends(), std::vector<std::u16string>{});
}

// The start that keeps a Record Into's recording a kill cut off moves it to
// its new name in one rename. A kill of that start just before or just after
// the rename leaves no empty file, and the next start keeps the recording once
// and tells the user.
TEST_F(DocumentCrash, AKillAtTheStartsRenameOfAKeptInsertLosesNothing) {
    AppSettings s = doc->get_settings();
    ASSERT_TRUE(doc->save_settings(s));  // prefix Memo, PCM
    const fs::path target = dir / "target.wav";
    test::write_pcm_wav(target, 1, 16, 11025, test::ramp_bytes(20000, 6));
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    for (const std::string when : {"before", "after"}) {
        SCOPED_TRACE(when);
        const fs::path temp = record_and_kill("into", target, tone(1, 16, 11025, 30000), 60 + 22050 * 3 / 2);
        ASSERT_EQ(temp, dir / "insert1.tmp");
        // A copy of the program starts and is killed at that rename.
        const auto r = test::run({"env", std::string("LD_PRELOAD=") + TOLVANE_KILL_AT_RENAME,
                                  "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                                      ":verify_asan_link_order=0",
                                  "KILL_AT_RENAME=insert1.tmp", "KILL_AT_RENAME_WHEN=" + when,
                                  std::string(TOLVANE_BIN_DIR) + "/document_recovery_helper",
                                  (dir / "registry.xml").string()});
        EXPECT_NE(r.exit_code, 0) << "the copy was not killed at the rename";
        EXPECT_EQ(fs::exists(temp), when == "before");
        expect_kept_at_next_start(dir / "Memo1.wav");
        EXPECT_EQ(names_in(dir, "Memo"), std::vector<std::string>{"Memo1.wav"});
        EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
        EXPECT_EQ(recovery::notes(recovery::Note::kept_insert), std::vector<std::u16string>{});
        fs::remove(dir / "Memo1.wav");
    }
}

// A Record Into cut inside its first write leaves a header of ours and less
// than a block after it (ADPCM, GSM), or less than an MPEG frame: it holds
// nothing, and the next start removes it untold.
TEST_F(DocumentCrash, ARecordIntoCutInsideItsFirstWriteLeavesNothing) {
    for (const char* tool : {"sox", "lame"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    // 209-byte frames.
    const std::string mp3 = test::lame_file("into.mp3", 22050, 1, 1.0, {"-b", "64"});
    ASSERT_FALSE(mp3.empty());
    const struct {
        const char* what;
        std::vector<std::string> encoding;  // sox's; none: the MP3 file
        int rate;
        size_t limit;
    } cases[] = {{"ADPCM", {"-e", "ms-adpcm"}, 11025, 90 + 91},
                 {"GSM", {"-e", "gsm-full-rate"}, 8000, 60 + 64},
                 {"MP3, 3 bytes", {}, 22050, 3},
                 {"MP3, 100 bytes", {}, 22050, 100},
                 {"MP3, 200 bytes", {}, 22050, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / std::to_string(c.limit);
        fs::create_directories(folder);
        fs::path target = folder / "target.wav";
        if (c.encoding.empty()) {
            target = folder / "target.mp3";
            fs::copy_file(mp3, target);
        } else {
            std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(c.rate), "-c", "1"};
            argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
            for (const std::string& arg : {target.string(), std::string("synth"), std::string("1"),
                                           std::string("sine"), std::string("300")})
                argv.push_back(arg);
            sh(argv);
        }
        const fs::path file = record_and_kill("into", target, tone(1, 16, c.rate, c.rate * 2), c.limit);
        ASSERT_EQ(fs::file_size(file), c.limit);
        EXPECT_EQ(restart().size(), 0u);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(names_in(folder), std::vector<std::string>{target.filename().string()});
        EXPECT_EQ(noted_inserts(), std::vector<std::u16string>{});
    }
}

// A Record After killed right after its first write of the Info frame (which
// counts the frames of that write-out before they are there) leaves the Info
// frame counting ahead, noted for a start that has not come: on two seconds
// of lame's 64 kbit/s frames, an average of some 43 kbit/s, no MPEG rate. A
// Record After or Record Into then mends the file first, and so finds its own
// bit rate.
TEST_F(DocumentCrash, ARecordingIntoANotedFileMendsItBeforeJudgingItsRate) {
    for (const char* tool : {"sox", "lame"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
    use_format(u"mp3", 1, 16, 22050);
    AppSettings s = doc->get_settings();
    s.bitrate = 64000;
    ASSERT_TRUE(doc->save_settings(s));  // for the copy
    const fs::path source = dir / "source.wav", target = dir / "target.mp3";
    sh({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", source.string(), "synth", "2", "sine", "300", "vol", "0.5"});
    for (const bool into : {false, true}) {
        SCOPED_TRACE(into ? "Record Into" : "Record After");
        fs::remove(target);
        sh({"lame", "--quiet", "-b", "64", "--tt", "Kept Title", "--id3v1-only", source.string(), target.string()});
        const fs::path file =
            record_and_kill("after", target, tone(1, 16, 22050, 22050 * 5 / 2), fs::file_size(target));
        ASSERT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{u16(fs::canonical(file))});
        const bool started = into ? doc->insert_recording(u16(file), 0) : doc->append_recording(u16(file));
        EXPECT_TRUE(started) << text(doc->get_record_start_error());
        feed(tone(1, 16, 22050, 22050));
        EXPECT_TRUE(doc->stop(nullptr));
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{});
        EXPECT_EQ(audio::FileReaderMP3(u16(file)).get_bitrate(), 64000);
    }
}

// Where the file system takes no locks (flock fails with ENOLCK or
// EOPNOTSUPP: an NFS mount without its lock service, some FUSE shares), every
// recording still records and the explorer still deletes; only a lock that
// another holder keeps refuses.
TEST_F(DocumentRecord, WhereTheFileSystemTakesNoLocksRecordingsStillRecord) {
    struct Unlocked {
        ~Unlocked() { recovery::inject_lock_error(0); }
    } unlocked;
    const fs::path old = dir / "old.wav";
    test::write_pcm_wav(old, 1, 16, 11025, test::ramp_bytes(20000, 3));
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        recovery::inject_lock_error(error);
        for (const char* op : {"new", "over", "after", "into"}) {
            SCOPED_TRACE(op);
            const std::string o = op;
            const bool started = o == "new"    ? doc->start_new_recording(u16(dir))
                                 : o == "over" ? doc->overwrite_recording(u16(old))
                                 : o == "after" ? doc->append_recording(u16(old))
                                                : doc->insert_recording(u16(old), 0);
            ASSERT_TRUE(started) << text(doc->get_record_start_error());
            const size_t size = fs::file_size(old);
            feed(tone(1, 16, 11025, 2000));
            EXPECT_TRUE(doc->stop(nullptr));
            if (o != "new") {
                EXPECT_GT(fs::file_size(old), o == "over" ? 44u : size);
            }
        }
        EXPECT_FALSE(recovery::held_by_recording(u16(old)));
    }
    recovery::inject_lock_error(EWOULDBLOCK);
    EXPECT_FALSE(doc->append_recording(u16(old)));
    EXPECT_EQ(doc->get_record_start_error(), u"on_record_in_use_error");
    EXPECT_TRUE(recovery::held_by_recording(u16(old)));
}

}  // namespace
