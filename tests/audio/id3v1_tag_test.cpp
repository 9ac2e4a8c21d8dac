// ID3v1 tags: round trips judged by the id3v2 tool, field widths, the code
// page, and where a tag may and may not be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/id3v1_tag.h"
#include "base/utf.h"
#include "mp3_test_util.h"
#include "support/id3v2_tool.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string u16(const std::string& s) {
    return liba::from_utf8(s);
}

// The 128 tag bytes: "TAG" and the body, fields placed at their offsets.
Bytes tag_bytes(const std::string& title, const std::string& comment30, uint8_t b122, uint8_t b123,
                uint8_t genre) {
    Bytes t(128, 0);
    t[0] = 'T', t[1] = 'A', t[2] = 'G';
    std::copy(title.begin(), title.end(), t.begin() + 3);
    std::copy(comment30.begin(), comment30.end(), t.begin() + 3 + 94);
    t[3 + 122] = b122;
    t[3 + 123] = b123;
    t[3 + 124] = genre;
    return t;
}

void put_le32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An APEv2 block holding one "Title" item: its 32-byte header when asked for,
// the item and the 32-byte footer, each of the two starting "APETAGEX".
Bytes ape_block(const std::string& title, bool with_header) {
    Bytes item;
    put_le32(item, uint32_t(title.size()));
    put_le32(item, 0);
    for (const char c : std::string("Title")) item.push_back(uint8_t(c));
    item.push_back(0);
    item.insert(item.end(), title.begin(), title.end());
    const auto mark = [&](bool is_header) {
        Bytes m = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        put_le32(m, 2000);
        put_le32(m, uint32_t(item.size() + 32));  // the items and the footer
        put_le32(m, 1);
        put_le32(m, (with_header ? 0x80000000u : 0) | (is_header ? 0x20000000u : 0));
        m.insert(m.end(), 8, 0);
        return m;
    };
    Bytes b = with_header ? mark(true) : Bytes{};
    b.insert(b.end(), item.begin(), item.end());
    const Bytes footer = mark(false);
    b.insert(b.end(), footer.begin(), footer.end());
    return b;
}

// A Lyrics3 v2.00 block holding the lyrics: "LYRICSBEGIN", the lyrics field,
// the block's size in six digits and "LYRICS200".
Bytes lyrics3_block(const std::string& lyrics) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05zu", lyrics.size());
    std::string s = "LYRICSBEGINLYR" + std::string(digits) + lyrics;
    std::snprintf(digits, sizeof digits, "%06zu", s.size());
    s += std::string(digits) + "LYRICS200";
    return Bytes(s.begin(), s.end());
}

// Each test writes its files into a folder of its own, taken away again at its end.
class ID3v1Tag : public testing::Test {
  protected:
    ~ID3v1Tag() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path_of(const std::string& name) const { return (dir_ / name).string(); }

    const std::filesystem::path dir_ = test::make_temp_subdir("id3v1");
};

TEST_F(ID3v1Tag, RoundTripsAgreeWithTheId3v2Tool) {
    ASSERT_TRUE(test::has_tool("id3v2"));
    // Ours written, the tool lists it: texts cut to their widths.
    const std::string ours = path_of("ours.mp3");
    test::write_file(ours, Bytes(500, 0x55));
    audio::ID3Tag tag;
    tag.title = u"A title of forty characters and then some";
    tag.artist = u"Artist";
    tag.album = u"Album";
    tag.year = u"19999";
    tag.comment = u"A comment of thirty characters";
    tag.track = 12;
    tag.genre = 17;
    ASSERT_TRUE(audio::write_id3v1_tag(tag, u16(ours)));
    EXPECT_EQ(test::read_file(ours).size(), 628u);
    auto r = test::run({"id3v2", "-l", ours});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::id3v2_listed(r.out, "Title  : ", 30), "A title of forty characters an");
    EXPECT_EQ(test::id3v2_listed(r.out, "Artist: "), "Artist");
    EXPECT_EQ(test::id3v2_listed(r.out, "Album  : ", 30), "Album");
    EXPECT_EQ(test::id3v2_listed(r.out, "Year: "), "1999");
    EXPECT_EQ(test::id3v2_listed(r.out, "Comment: ", 30), "A comment of thirty characte");
    EXPECT_EQ(test::id3v2_listed(r.out, "Track: "), "12");
    EXPECT_NE(r.out.find("(17)"), std::string::npos) << r.out;

    const audio::ID3Tag back = audio::read_id3v1_tag(u16(ours));
    EXPECT_TRUE(back.present);
    EXPECT_EQ(back.title, u"A title of forty characters an");
    EXPECT_EQ(back.year, u"1999");
    EXPECT_EQ(back.comment, u"A comment of thirty characte");
    EXPECT_EQ(back.track, 12);
    EXPECT_EQ(back.genre, 17);

    // Written again: replaced in place, the audio before it untouched.
    tag.title = u"Second";
    tag.track = 0;
    tag.genre = 255;
    ASSERT_TRUE(audio::write_id3v1_tag(tag, u16(ours)));
    const Bytes bytes = test::read_file(ours);
    ASSERT_EQ(bytes.size(), 628u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 500), Bytes(500, 0x55));
    const audio::ID3Tag again = audio::read_id3v1_tag(u16(ours));
    EXPECT_EQ(again.title, u"Second");
    EXPECT_EQ(again.track, 0);
    EXPECT_EQ(again.genre, 255);

    // The tool's tag, read by us.
    const std::string theirs = path_of("theirs.mp3");
    test::write_file(theirs, Bytes(300, 0));
    r = test::run({"id3v2", "-1", "-t", "Their Title", "-a", "Their Artist", "-A", "Their Album", "-y",
                   "2024", "-c", "Their comment", "-T", "7", "-g", "12", theirs});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const audio::ID3Tag read = audio::read_id3v1_tag(u16(theirs));
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.title, u"Their Title");
    EXPECT_EQ(read.artist, u"Their Artist");
    EXPECT_EQ(read.album, u"Their Album");
    EXPECT_EQ(read.year, u"2024");
    EXPECT_EQ(read.comment, u"Their comment");
    EXPECT_EQ(read.track, 7);
    EXPECT_EQ(read.genre, 12);
}

TEST_F(ID3v1Tag, ReadsTheCommentOrTheTrackFromByte122) {
    const std::string comment30 = "abcdefghijklmnopqrstuvwxyz0123";
    struct {
        uint8_t b122, b123;
        std::u16string comment;
        int track;
    } cases[] = {
        {'y', 'z', u"abcdefghijklmnopqrstuvwxyz01yz", 0},  // a 30-byte comment
        {0, 9, u"abcdefghijklmnopqrstuvwxyz01", 9},        // 28 bytes and a track
        {0, 0, u"abcdefghijklmnopqrstuvwxyz01", 0},        // no track
    };
    for (const auto& c : cases) {
        std::string body = comment30;
        body[28] = char(c.b122), body[29] = char(c.b123);
        const std::string path = path_of("comment.mp3");
        test::write_file(path, tag_bytes("T", body, c.b122, c.b123, 3));
        const audio::ID3Tag tag = audio::read_id3v1_tag(u16(path));
        EXPECT_TRUE(tag.present);
        EXPECT_EQ(tag.comment, c.comment);
        EXPECT_EQ(tag.track, c.track);
        EXPECT_EQ(tag.genre, 3);
    }
}

TEST_F(ID3v1Tag, OnlyTheLast128BytesCanBeATag) {
    // "TAG" anywhere else, without room for a tag after it, is not a tag: it is
    // not read, and writing appends a tag instead of overwriting those bytes.
    struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"near_end.mp3",
         [] {
             Bytes b(700, 0x33);
             b[650] = 'T', b[651] = 'A', b[652] = 'G';
             return b;
         }()},
        {"short.mp3", Bytes{'T', 'A', 'G', 'x'}},
        {"empty.mp3", Bytes{}},
        // Within MPEG frames "TAG" is audio, even with room for a tag after it.
        {"in_audio.mp3",
         [] {
             Bytes b = test::mp3_frames({0xFF, 0xFB, 0x90, 0x64}, 6, 0x44);  // frames of 417 bytes
             const size_t at = b.size() - 300;                               // in the last frame
             b[at] = 'T', b[at + 1] = 'A', b[at + 2] = 'G';
             const size_t earlier = b.size() - 900;  // in the frame before
             b[earlier] = 'T', b[earlier + 1] = 'A', b[earlier + 2] = 'G';
             return b;
         }()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = path_of(c.name);
        test::write_file(path, c.bytes);
        EXPECT_FALSE(audio::read_id3v1_tag(u16(path)).present);
        audio::ID3Tag fresh;
        fresh.title = u"New";
        ASSERT_TRUE(audio::write_id3v1_tag(fresh, u16(path)));
        const Bytes after = test::read_file(path);
        ASSERT_EQ(after.size(), c.bytes.size() + 128);
        EXPECT_EQ(Bytes(after.begin(), after.begin() + long(c.bytes.size())), c.bytes);
        EXPECT_EQ(audio::read_id3v1_tag(u16(path)).title, u"New");
    }
}

// A tag that other data follows (as some programs leave files) is found in
// the last 1000 bytes and edited in place: the file gets no second tag, and
// the frames before it and the data after it stay.
TEST_F(ID3v1Tag, ATagFollowedByOtherDataIsEditedInPlace) {
    const Bytes frames = test::mp3_frames({0xFF, 0xFB, 0x90, 0x64}, 6, 0x44);
    const Bytes after(200, 0x22);
    const Bytes old_tag = tag_bytes("Old", "", 0, 1, 0);
    Bytes file = frames;
    file.insert(file.end(), old_tag.begin(), old_tag.end());
    file.insert(file.end(), after.begin(), after.end());
    const std::string path = path_of("followed.mp3");
    test::write_file(path, file);
    EXPECT_EQ(audio::read_id3v1_tag(u16(path)).title, u"Old");
    EXPECT_EQ(audio::read_id3v1_tag(u16(path)).track, 1);
    audio::ID3Tag fresh;
    fresh.title = u"New";
    ASSERT_TRUE(audio::write_id3v1_tag(fresh, u16(path)));
    const Bytes written = test::read_file(path);
    ASSERT_EQ(written.size(), file.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), written.begin()));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), written.end() - long(after.size())));
    EXPECT_EQ(audio::read_id3v1_tag(u16(path)).title, u"New");
}

// A tag that other data follows is found by a search that its own bytes can
// mislead once rewritten: a field read as UTF-8 is stored shorter as
// Windows-1252, so a "TAG" in it moves forward, to 128 bytes from the end (one
// that stays within the tag is the tag's text wherever it lands); and a 30-byte comment
// stored as 28 and a track changes bytes that frame headers may span, so that
// two agree and the tag looks like audio. The tag written must still be the one
// read back, and saving it again changes nothing.
TEST_F(ID3v1Tag, ATagWrittenBeforeOtherDataReadsBack) {
    const std::string ff = "\xFF\xFF";
    struct {
        const char* name;
        std::string title, comment30;
        std::string after;  // the other data after the tag
        std::u16string title_back, comment_back;
        bool in_place;  // else the tag goes to the end, where it is found first
    } cases[] = {
        // "TAG" moves from 5 to 4 bytes after the tag's start: 128 from the end.
        {"to_the_end", "\xC3\xA9TAG", "", std::string(4, 'd'), u"\u00e9TAG", u"", false},
        // From 7 to 4, within the tag: edited in place.
        {"within_the_tag", "\xF0\x9F\x8E\xB5TAG", "", std::string(5, 'd'), u"?TAG", u"", true},
        {"in_the_comment", "", "\xC3\xA9\xC3\xA9TAG", std::string(100, 'd'), u"", u"\u00e9\u00e9TAG", true},
        // A header ending the comment (MPEG-1 layer I, 32 bytes a frame) is single
        // channel until bytes 122 and 123 are stored as 0, and then agrees with
        // the header its frame reaches in the other data.
        {"frames_agree", "", std::string(25, 'c') + ff + "\x14" + ff, std::string(26, 'd') + ff + "\x26\x19" "dddd",
         u"", u"ccccccccccccccccccccccccc\u00ff\u00ff\x14", false},
        // Nothing moves: edited in place.
        {"in_place", "TAGS", "", std::string(2, 'd'), u"TAGS", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(300, 0x11);
        const bool comment30 = c.comment30.size() == 30;
        const Bytes tag = tag_bytes(c.title, c.comment30, comment30 ? uint8_t(c.comment30[28]) : 0,
                                    comment30 ? uint8_t(c.comment30[29]) : 5, 7);
        file.insert(file.end(), tag.begin(), tag.end());
        file.insert(file.end(), c.after.begin(), c.after.end());
        const std::string path = path_of(std::string(c.name) + ".mp3");
        test::write_file(path, file);
        const audio::ID3Tag read = audio::read_id3v1_tag(u16(path));
        ASSERT_TRUE(read.present);
        ASSERT_EQ(read.genre, 7);  // the tag itself, not a "TAG" in it
        ASSERT_TRUE(audio::write_id3v1_tag(read, u16(path)));
        const audio::ID3Tag back = audio::read_id3v1_tag(u16(path));
        EXPECT_TRUE(back.present);
        EXPECT_EQ(back.title, c.title_back);
        EXPECT_EQ(back.comment, c.comment_back);
        EXPECT_EQ(back.track, comment30 ? 0 : 5);
        EXPECT_EQ(back.genre, 7);
        const Bytes written = test::read_file(path);
        EXPECT_EQ(written.size(), file.size() + (c.in_place ? 0 : 128));
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + 300, written.begin()));
        ASSERT_TRUE(audio::write_id3v1_tag(back, u16(path)));
        EXPECT_EQ(test::read_file(path), written);
    }
}

// A tag whose text holds "TAG" ("STAGE FRIGHT") before other data: that "TAG"
// lies within the tag's own bytes and is its text. The tag reads whole, and a
// save changes its 125 bytes and no byte outside them, also when the new text
// holds "TAG" somewhere else.
TEST_F(ID3v1Tag, ATagWhoseTextHoldsTAGIsOneTag) {
    struct {
        const char* name;
        std::string title, comment30;
        size_t after;  // bytes of other data after the tag
        std::u16string new_title;
    } cases[] = {
        {"stage_fright", "STAGE FRIGHT", "", 200, u"Encore"},
        {"xx_tag_yy", "xxTAGyy", "", 130, u"TAGGED TAG"},
        {"in_the_comment", "Title", "a comment with TAG", 300, u"STAGE"},
        {"text_to_tag", "Plain", "", 200, u"xxTAGyy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes audio(300, 0x11);
        Bytes file = audio;
        const Bytes tag = tag_bytes(c.title, c.comment30, 0, 5, 7);
        file.insert(file.end(), tag.begin(), tag.end());
        const Bytes after(c.after, 0x22);
        file.insert(file.end(), after.begin(), after.end());
        const std::string path = path_of(std::string(c.name) + ".mp3");
        test::write_file(path, file);

        audio::ID3Tag read = audio::read_id3v1_tag(u16(path));
        ASSERT_TRUE(read.present);
        EXPECT_EQ(read.title, u16(c.title));
        EXPECT_EQ(read.comment, u16(c.comment30));
        EXPECT_EQ(read.track, 5);
        EXPECT_EQ(read.genre, 7);

        read.title = c.new_title;
        ASSERT_TRUE(audio::write_id3v1_tag(read, u16(path)));
        const Bytes written = test::read_file(path);
        ASSERT_EQ(written.size(), file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + 303, written.begin()));
        EXPECT_TRUE(std::equal(after.begin(), after.end(), written.end() - long(after.size())));
        const audio::ID3Tag back = audio::read_id3v1_tag(u16(path));
        EXPECT_EQ(back.title, c.new_title);
        EXPECT_EQ(back.comment, u16(c.comment30));
        EXPECT_EQ(back.track, 5);
        EXPECT_EQ(back.genre, 7);
        ASSERT_TRUE(audio::write_id3v1_tag(back, u16(path)));
        EXPECT_EQ(test::read_file(path), written);
    }
}

// Windows-1252 bytes can be valid UTF-8. A 30-byte comment ending inside a
// UTF-8 sequence reads as Windows-1252 and is stored cut to 28 bytes, which
// read back as UTF-8, shorter text; the save after stores that, moving the
// "TAG" in it forward a byte, here to 128 bytes from the end. However often the
// text read back is saved, the tag stays where the search finds it: no save
// after the first adds a tag, and no byte outside a tag changes.
TEST_F(ID3v1Tag, SavingTheTextReadBackAddsNothing) {
    const Bytes audio(300, 0x11), after(98, 0x22);
    const std::string comment30 = "\xC3\xA9TAG" + std::string(23, 'c') + "x\xC3";
    Bytes file = audio;
    const Bytes tag = tag_bytes("", comment30, 'x', 0xC3, 7);
    file.insert(file.end(), tag.begin(), tag.end());
    file.insert(file.end(), after.begin(), after.end());
    const std::string path = path_of("utf8.mp3");
    test::write_file(path, file);

    const audio::ID3Tag read = audio::read_id3v1_tag(u16(path));
    ASSERT_TRUE(read.present);
    ASSERT_EQ(read.genre, 7);
    EXPECT_EQ(read.comment, u"\u00c3\u00a9TAG" + std::u16string(23, u'c') + u"x\u00c3");
    ASSERT_TRUE(audio::write_id3v1_tag(read, u16(path)));
    const size_t size = test::read_file(path).size();
    const std::u16string comment_back = u"\u00e9TAG" + std::u16string(23, u'c');
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        const audio::ID3Tag back = audio::read_id3v1_tag(u16(path));
        EXPECT_EQ(back.comment, comment_back);
        EXPECT_EQ(back.genre, 7);
        ASSERT_TRUE(audio::write_id3v1_tag(back, u16(path)));
        const Bytes written = test::read_file(path);
        ASSERT_EQ(written.size(), size);
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + 303, written.begin()));
        EXPECT_TRUE(std::equal(after.begin(), after.end(), written.begin() + 428));
    }
}

// Many files hold an APEv2 block (its header and footer start "APETAGEX") or a
// Lyrics3 block next to the tag, and some other data after it. The "TAG" in
// "APETAGEX" is never a tag, and a "TAG" in a block's text ("BACKSTAGE") does
// not make the tag that follows the block its text; a "TAG" with less than a
// tag's bytes after it (a copy cut short by a crash) is none either. The tag
// (its title "STAGE FRIGHT" holding a "TAG" of its own) reads whole; saving it
// unedited changes nothing, edited only its 125 bytes, and a second save
// nothing. With no tag, a save appends one and leaves every byte of the block.
TEST_F(ID3v1Tag, APEAndLyrics3BlocksBesideTheTagAreNotTags) {
    const Bytes tag = tag_bytes("STAGE FRIGHT", "", 0, 5, 7);
    const Bytes data(200, 0x22), cut_copy(tag.begin(), tag.begin() + 60);
    const std::string backstage = "Waiting BACKSTAGE";
    struct {
        const char* name;
        Bytes before, after;  // around the tag
        bool tagged;
    } cases[] = {
        {"ape_footer_tag_data", ape_block(backstage, false), data, true},
        {"ape_tag_data", ape_block(backstage, true), data, true},
        {"lyrics3_tag_data", lyrics3_block("[00:01]Waiting BACKSTAGE"), data, true},
        {"ape_tag_cut_copy", ape_block(backstage, false), cut_copy, true},
        {"tag_cut_copy", {}, cut_copy, true},
        {"tag_ape", {}, ape_block(std::string(100, 'v'), true), true},
        {"ape_tag_at_the_end", ape_block(backstage, true), {}, true},
        {"ape_alone", ape_block(std::string(100, 'v'), true), {}, false},
        // The header's "TAG" lies 128 bytes before the end.
        {"ape_alone_131_bytes", ape_block(std::string(53, 'v'), true), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(300, 0x11);
        file.insert(file.end(), c.before.begin(), c.before.end());
        if (c.tagged) file.insert(file.end(), tag.begin(), tag.end());
        file.insert(file.end(), c.after.begin(), c.after.end());
        const std::string path = path_of(std::string(c.name) + ".mp3");
        test::write_file(path, file);

        audio::ID3Tag read = audio::read_id3v1_tag(u16(path));
        ASSERT_EQ(read.present, c.tagged);
        if (c.tagged) {
            EXPECT_EQ(read.title, u"STAGE FRIGHT");
            EXPECT_EQ(read.track, 5);
            EXPECT_EQ(read.genre, 7);
        }
        ASSERT_TRUE(audio::write_id3v1_tag(read, u16(path)));
        Bytes saved = test::read_file(path);
        if (c.tagged) {
            EXPECT_EQ(saved, file);
        } else {
            ASSERT_EQ(saved.size(), file.size() + 128);
            EXPECT_TRUE(std::equal(file.begin(), file.end(), saved.begin()));
        }

        const size_t at = c.tagged ? 300 + c.before.size() : file.size();  // the tag's "TAG"
        read = audio::read_id3v1_tag(u16(path));
        ASSERT_TRUE(read.present);
        read.title = u"Encore";
        ASSERT_TRUE(audio::write_id3v1_tag(read, u16(path)));
        const Bytes edited = test::read_file(path);
        ASSERT_EQ(edited.size(), saved.size());
        EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + long(at + 3), edited.begin()));
        EXPECT_TRUE(std::equal(saved.begin() + long(at + 128), saved.end(), edited.begin() + long(at + 128)));
        const audio::ID3Tag back = audio::read_id3v1_tag(u16(path));
        EXPECT_EQ(back.title, u"Encore");
        EXPECT_EQ(back.genre, c.tagged ? 7 : 0);
        ASSERT_TRUE(audio::write_id3v1_tag(back, u16(path)));
        EXPECT_EQ(test::read_file(path), edited);
    }
}

TEST_F(ID3v1Tag, WritesWindows1252AndReadsUtf8OrWindows1252) {
    const std::string path = path_of("cp.mp3");
    test::write_file(path, Bytes(10, 0));
    audio::ID3Tag tag;
    tag.title = u"Caf\u00e9 \u20ac5";    // both map to Windows-1252
    tag.artist = u"\u0416\u0443\u043a";  // Cyrillic does not
    ASSERT_TRUE(audio::write_id3v1_tag(tag, u16(path)));
    const Bytes bytes = test::read_file(path);
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 20), (Bytes{'C', 'a', 'f', 0xE9, ' ', 0x80, '5'}));
    EXPECT_EQ(Bytes(bytes.begin() + 43, bytes.begin() + 47), (Bytes{'?', '?', '?', 0}));
    const audio::ID3Tag back = audio::read_id3v1_tag(u16(path));
    EXPECT_EQ(back.title, tag.title);
    EXPECT_EQ(back.artist, u"???");

    // Other programs write UTF-8 into the fields; valid UTF-8 reads as such.
    test::write_file(path, tag_bytes("Caf\xC3\xA9", "", 0, 0, 0));
    EXPECT_EQ(audio::read_id3v1_tag(u16(path)).title, u"Caf\u00e9");
}

TEST_F(ID3v1Tag, MissingAndUnwritableFiles) {
    // A missing file: nothing to read; writing creates it holding only the tag.
    const std::string path = path_of("new.mp3");
    EXPECT_FALSE(audio::read_id3v1_tag(u16(path)).present);
    audio::ID3Tag tag;
    tag.album = u"Only";
    ASSERT_TRUE(audio::write_id3v1_tag(tag, u16(path)));
    EXPECT_EQ(test::read_file(path).size(), 128u);
    EXPECT_EQ(audio::read_id3v1_tag(u16(path)).album, u"Only");
    // A folder cannot be written.
    EXPECT_FALSE(audio::write_id3v1_tag(tag, u16(test::make_temp_subdir("id3v1/folder").string())));
}

// The track byte holds 0..255; anything else is stored as no track rather than
// wrapped into another number (300 would read back as 44).
TEST_F(ID3v1Tag, ATrackTheByteCannotHoldIsStoredAsNone) {
    const std::string path = path_of("track.mp3");
    for (int track : {-3, 256, 300, 255}) {
        SCOPED_TRACE(track);
        test::write_file(path, Bytes(200, 0));
        audio::ID3Tag tag;
        tag.track = track;
        ASSERT_TRUE(audio::write_id3v1_tag(tag, u16(path)));
        EXPECT_EQ(audio::read_id3v1_tag(u16(path)).track, track == 255 ? 255 : 0);
    }
}

}  // namespace
