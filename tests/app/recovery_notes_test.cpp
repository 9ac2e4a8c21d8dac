// The recovery notes of kept chunks following what the explorer left on disk.
#include "app/recovery_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/codecs/recording_mend.h"
#include "base/utf.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string u(const fs::path& path) {
    return liba::from_utf8(path.string());
}

// A folder that came through a copy or move: each WAV file in it, however deep,
// with its kept chunks beside it is noted; a kept file whose WAV file is not
// there (left by an earlier version) is not, as no start could mend it and every
// start would tell of it.
TEST(FollowKeptChunks, AFolderNotesTheFilesItHoldsWithTheirKeptChunks) {
    const fs::path dir = test::make_temp_subdir("follow_kept_chunks");
    test::OwnRegistry registry(dir / "registry.xml");
    const fs::path folder = dir / "F";
    fs::create_directories(folder / "sub");
    for (const fs::path& file : {folder / "a.wav", folder / "sub" / "b.wav"}) {
        test::write_file(file, std::string("RIFF"));
        test::write_file(file.string() + ".chunks", std::string("TVK2"));
    }
    test::write_file(folder / "gone.wav.chunks", std::string("TVK2"));
    test::write_file(folder / "plain.wav", std::string("RIFF"));
    recovery::follow_kept_chunks(u(folder));
    std::vector<std::u16string> noted = recovery::notes(recovery::Note::kept_chunks);
    std::sort(noted.begin(), noted.end());
    EXPECT_EQ(noted, (std::vector<std::u16string>{u(folder / "a.wav"), u(folder / "sub" / "b.wav")}));
    // Gone with its kept files, the folder takes its notes along.
    fs::remove_all(folder);
    recovery::follow_kept_chunks(u(folder));
    EXPECT_EQ(recovery::notes(recovery::Note::kept_chunks), std::vector<std::u16string>{});
}

// A note's mark reads back as written and follows update_mark; a note as
// older versions wrote it (the path alone), or one whose mark was damaged,
// reads as all 0; a note written again without a mark never takes the mark
// of the one before; and marks are never taken for notes.
TEST(RecoveryNotes, AMarkReadsBackWithItsNoteAndOlderNotesReadAsUnmarked) {
    const fs::path dir = test::make_temp_subdir("recovery_marks");
    test::OwnRegistry registry(dir / "registry.xml");
    const std::u16string file = u(dir / "Memo1.mp3");
    audio::RecordingMark mark;
    mark.start = 5000000000;  // past 4 GiB
    mark.audio_end = 4999999872;
    mark.device = 2049;
    mark.inode = 18446744073709551615u;
    ASSERT_TRUE(recovery::note(recovery::Note::recording, file, mark));
    auto same = [](const audio::RecordingMark& a, const audio::RecordingMark& b) {
        return a.start == b.start && a.audio_end == b.audio_end && a.synced == b.synced &&
               a.synced_frames == b.synced_frames && a.device == b.device && a.inode == b.inode;
    };
    EXPECT_TRUE(same(recovery::mark_of(recovery::Note::recording, file), mark));
    mark.synced = 5000041800;
    mark.synced_frames = 191;
    EXPECT_TRUE(recovery::update_mark(recovery::Note::recording, file, mark));
    EXPECT_TRUE(same(recovery::mark_of(recovery::Note::recording, file), mark));
    EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{file});
    // No note of another kind names it: nothing to mark there.
    EXPECT_FALSE(recovery::update_mark(recovery::Note::insert, file, mark));

    ASSERT_TRUE(recovery::note(recovery::Note::recording, file));
    EXPECT_TRUE(same(recovery::mark_of(recovery::Note::recording, file), {}));
    ASSERT_TRUE(recovery::update_mark(recovery::Note::recording, file, mark));
    recovery::forget(recovery::Note::recording, file);
    ASSERT_TRUE(recovery::note(recovery::Note::recording, file));
    EXPECT_TRUE(same(recovery::mark_of(recovery::Note::recording, file), {}));

    // Damaged marks, as a hand or another program may leave them.
    for (const char16_t* text : {u"", u"1 2 3 4 5", u"1 2 3 4 5 6 7", u"1 2 3 4 5 x", u"1  2 3 4 5 6",
                                 u"99999999999999999999 2 3 4 5 6", u"9223372036854775808 2 3 4 5 6"}) {
        const auto marks = platform::registry_create_key(platform::RegistryRoot::current_user,
                                                         u"Software\\Brask\\Tolvane\\Recovery\\Recordings\\Marks");
        ASSERT_TRUE(marks);
        ASSERT_TRUE(recovery::update_mark(recovery::Note::recording, file, mark));
        const std::vector<platform::RegistryNamedValue> values =
            platform::registry_enum_values(*marks).value_or(std::vector<platform::RegistryNamedValue>{});
        ASSERT_EQ(values.size(), 1u);
        ASSERT_TRUE(platform::registry_set_string(*marks, values[0].name, text));
        EXPECT_TRUE(same(recovery::mark_of(recovery::Note::recording, file), {})) << liba::to_utf8(text);
        EXPECT_EQ(recovery::notes(recovery::Note::recording), std::vector<std::u16string>{file});
    }
}

// The one mark of the notes under key (below Recovery): its key, its value's
// name and its text; nothing when there is not exactly one.
struct OneMark {
    platform::RegistryKey key;
    std::u16string name, text;
};
std::optional<OneMark> one_mark(const std::u16string& notes) {
    const auto marks = platform::registry_create_key(platform::RegistryRoot::current_user,
                                                     u"Software\\Brask\\Tolvane\\Recovery\\" + notes + u"\\Marks");
    if (!marks) return std::nullopt;
    const std::vector<platform::RegistryNamedValue> values =
        platform::registry_enum_values(*marks).value_or(std::vector<platform::RegistryNamedValue>{});
    if (values.size() != 1) return std::nullopt;
    return OneMark{*marks, values[0].name, values[0].value.text};
}

// The numbers a mark holds beside those of older versions (where the count of
// synced frames begins, the print) read back as written; a mark of six numbers,
// as an older version wrote it, reads as those with no print.
TEST(RecoveryNotes, AMarksPrintReadsBackAndAnOlderMarkReadsWithoutOne) {
    const fs::path dir = test::make_temp_subdir("recovery_prints");
    test::OwnRegistry registry(dir / "registry.xml");
    const std::u16string file = u(dir / "Memo1.mp3");
    audio::RecordingMark mark;
    mark.start = 10000;
    mark.audio_end = 9872;
    mark.synced = 30000;
    mark.synced_frames = 96;
    mark.frames_from = 9872;
    mark.print_before = 5776;
    mark.print_synced = 25904;
    mark.print = 18446744073709551615u;
    ASSERT_TRUE(recovery::note(recovery::Note::recording, file, mark));
    const audio::RecordingMark read = recovery::mark_of(recovery::Note::recording, file);
    EXPECT_EQ(read.frames_from, mark.frames_from);
    EXPECT_EQ(read.print_before, mark.print_before);
    EXPECT_EQ(read.print_synced, mark.print_synced);
    EXPECT_EQ(read.print, mark.print);
    EXPECT_EQ(read.synced_frames, mark.synced_frames);

    const std::optional<OneMark> written = one_mark(u"Recordings");
    ASSERT_TRUE(written);
    ASSERT_TRUE(platform::registry_set_string(written->key, written->name, u"1 2 3 4 5 6"));
    const audio::RecordingMark old = recovery::mark_of(recovery::Note::recording, file);
    EXPECT_EQ(old.start, 1);
    EXPECT_EQ(old.inode, 6u);
    EXPECT_EQ(old.print, 0u);
    EXPECT_EQ(old.frames_from, 0);
    EXPECT_EQ(recovery::writer_of(recovery::Note::recording, file), recovery::Writer::unknown);
}

// What a note is about reads back with it and goes with it, and a note written
// again without it never takes that of the one before: a note of a Record
// Over never says that a new recording made its file, which a start removes.
TEST(RecoveryNotes, WhatANoteIsAboutGoesWithIt) {
    const fs::path dir = test::make_temp_subdir("recovery_about");
    test::OwnRegistry registry(dir / "registry.xml");
    const std::u16string file = u(dir / "Memo1.wav");
    ASSERT_TRUE(recovery::note(recovery::Note::recording, file, {}, u"new file"));
    EXPECT_EQ(recovery::about_of(recovery::Note::recording, file), u"new file");
    EXPECT_EQ(recovery::about_of(recovery::Note::insert, file), u"");
    audio::RecordingMark mark;
    mark.synced = 4410;
    ASSERT_TRUE(recovery::update_mark(recovery::Note::recording, file, mark));
    EXPECT_EQ(recovery::about_of(recovery::Note::recording, file), u"new file");
    ASSERT_TRUE(recovery::note(recovery::Note::recording, file));
    EXPECT_EQ(recovery::about_of(recovery::Note::recording, file), u"");
    EXPECT_TRUE(one_mark(u"Recordings"));

    ASSERT_TRUE(recovery::note(recovery::Note::recording, file, {}, u"new file"));
    recovery::forget(recovery::Note::recording, file);
    EXPECT_EQ(recovery::about_of(recovery::Note::recording, file), u"");
    const auto marks = platform::registry_create_key(platform::RegistryRoot::current_user,
                                                     u"Software\\Brask\\Tolvane\\Recovery\\Recordings\\Marks");
    ASSERT_TRUE(marks);
    EXPECT_EQ(platform::registry_enum_values(*marks).value_or(std::vector<platform::RegistryNamedValue>{}).size(), 0u);
}

// When the process started, as /proc tells it.
std::string started(int pid) {
    const std::vector<uint8_t> bytes = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat(bytes.begin(), bytes.end());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return field;
}

// A note says which copy of the program wrote it: this one (which writes
// nothing while it starts), a process of this host that still runs, one that
// runs no more, or one of another host.
TEST(RecoveryNotes, ANoteTellsWhichCopyWroteIt) {
    const fs::path dir = test::make_temp_subdir("recovery_writers");
    test::OwnRegistry registry(dir / "registry.xml");
    const std::u16string file = u(dir / "Memo1.wav");
    ASSERT_TRUE(recovery::note(recovery::Note::insert, file));
    EXPECT_EQ(recovery::writer_of(recovery::Note::insert, file), recovery::Writer::gone);
    const std::optional<OneMark> mark = one_mark(u"InsertRecordings");
    ASSERT_TRUE(mark);
    // Zeros, "copy", the process, its start, the boot, the host.
    std::vector<std::string> words;
    std::istringstream text(liba::to_utf8(mark->text));
    for (std::string word; text >> word;) words.push_back(word);
    ASSERT_EQ(words.size(), 15u);
    ASSERT_EQ(words[10], "copy");
    const struct {
        const char* what;
        std::string pid, start, host;
        recovery::Writer writer;
    } cases[] = {
        {"a process that runs", "1", started(1), words[14], recovery::Writer::running},
        {"one that ended", "1", started(1) + "1", words[14], recovery::Writer::gone},
        {"no process", "4194305", "1", words[14], recovery::Writer::gone},
        {"another host", "1", started(1), words[14] + "-other", recovery::Writer::elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written =
            "0 0 0 0 0 0 0 0 0 0 copy " + c.pid + " " + c.start + " " + words[13] + " " + c.host;
        ASSERT_TRUE(platform::registry_set_string(mark->key, mark->name, liba::from_utf8(written)));
        EXPECT_EQ(recovery::writer_of(recovery::Note::insert, file), c.writer);
    }
}

}  // namespace
