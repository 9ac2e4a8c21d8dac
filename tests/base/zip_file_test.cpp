#include "base/zip_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/read_text.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string u16(const fs::path& p) {
    return liba::from_utf8(p.string());
}

void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// One local header and its data, as a stored entry unless the sizes say otherwise.
struct Entry {
    std::string name;
    std::string data;
    std::string extra = "";
    int64_t compressed = -1;  // -1: the data size
    int64_t size = -1;        // -1: the data size
};

std::string local_header(const Entry& e) {
    std::string s;
    put32(s, 0x04034b50);
    s.append(14, '\0');  // version, flags, method, time, date, CRC: unread
    put32(s, static_cast<uint32_t>(e.compressed < 0 ? e.data.size() : e.compressed));
    put32(s, static_cast<uint32_t>(e.size < 0 ? e.data.size() : e.size));
    put16(s, static_cast<uint32_t>(e.name.size()));
    put16(s, static_cast<uint32_t>(e.extra.size()));
    return s + e.name + e.extra + e.data;
}

fs::path write_zip(const std::string& file_name, const std::vector<Entry>& entries,
                   const std::string& tail = "") {
    std::string bytes;
    for (const auto& e : entries)
        bytes += local_header(e);
    fs::path path = test::temp_dir() / file_name;
    test::write_file(path, bytes + tail);
    return path;
}

std::vector<std::u16string> all_names(liba::ZipFile& zip) {
    std::vector<std::u16string> names;
    for (std::u16string n = zip.next_entry(); !n.empty(); n = zip.next_entry())
        names.push_back(n);
    return names;
}

std::string read_all(liba::ZipFile& zip) {
    std::string out(static_cast<size_t>(zip.get_size()) + 10, '\0');
    int got = zip.read(out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(got));
    return out;
}

TEST(ZipFile, ReadsStoredEntriesOfAZipToolArchive) {
    ASSERT_TRUE(test::has_tool("zip"));
    const fs::path dir = test::make_temp_subdir("zip_tool");
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary.push_back(static_cast<char>(i));
    test::write_file(dir / "a.txt", "alpha");
    test::write_file(dir / "empty.txt", "");
    test::write_file(dir / "b.bin", binary);
    const std::string zip_path = (dir / "skin.zip").string();
    // zip adds extra fields (time stamps, owner) that must be skipped.
    ASSERT_EQ(test::run({"zip", "-q", "-0", "-j", zip_path, (dir / "a.txt").string(),
                         (dir / "empty.txt").string(), (dir / "b.bin").string()})
                  .exit_code,
              0);

    liba::ZipFile zip(liba::from_utf8(zip_path));
    EXPECT_EQ(zip.get_size(), 0);  // nothing selected yet
    EXPECT_EQ(all_names(zip), (std::vector<std::u16string>{u"a.txt", u"empty.txt", u"b.bin"}));
    EXPECT_EQ(zip.next_entry(), u"");  // stays at the end

    ASSERT_TRUE(zip.open_entry(u"b.bin"));
    EXPECT_EQ(zip.get_size(), 256);
    EXPECT_EQ(read_all(zip), binary);  // more asked than left: only the rest
    char c;
    EXPECT_EQ(zip.read(&c, 1), 0);
    EXPECT_TRUE(zip.seek(250));
    EXPECT_EQ(zip.skip(2), 2);
    EXPECT_EQ(zip.tell(), 252);
    EXPECT_EQ(zip.skip(100), 4);
    EXPECT_EQ(zip.tell(), 256);
    EXPECT_TRUE(zip.seek(10));
    ASSERT_EQ(zip.read(&c, 1), 1);
    EXPECT_EQ(c, 10);
    EXPECT_TRUE(zip.seek(1000));  // beyond the entry: nothing to read
    EXPECT_EQ(zip.read(&c, 1), 0);
    EXPECT_EQ(zip.skip(1), 0);
    EXPECT_FALSE(zip.seek(-1));

    ASSERT_TRUE(zip.open_entry(u"empty.txt"));
    EXPECT_EQ(zip.get_size(), 0);
    EXPECT_EQ(zip.read(&c, 1), 0);
    EXPECT_EQ(zip.write("x", 1), 0);

    // An entry reads like a file through the reader interface.
    ASSERT_TRUE(zip.open_entry(u"a.txt"));
    EXPECT_EQ(liba::read_text(zip, 0x7fffffff), u"alpha");
    EXPECT_FALSE(zip.open_entry(u"c.txt"));
}

TEST(ZipFile, StopsAtTheFirstCompressedEntry) {
    ASSERT_TRUE(test::has_tool("zip"));
    const fs::path dir = test::make_temp_subdir("zip_mixed");
    test::write_file(dir / "first.txt", "stored");
    test::write_file(dir / "second.txt", std::string(4000, 'z'));  // deflates well
    test::write_file(dir / "third.txt", "stored too");
    const std::string zip_path = (dir / "mixed.zip").string();
    ASSERT_EQ(test::run({"zip", "-q", "-0", "-j", zip_path, (dir / "first.txt").string()}).exit_code, 0);
    ASSERT_EQ(test::run({"zip", "-q", "-9", "-j", zip_path, (dir / "second.txt").string()}).exit_code, 0);
    ASSERT_EQ(test::run({"zip", "-q", "-0", "-j", zip_path, (dir / "third.txt").string()}).exit_code, 0);

    liba::ZipFile zip(liba::from_utf8(zip_path));
    EXPECT_EQ(all_names(zip), (std::vector<std::u16string>{u"first.txt"}));
    // The selection is still the first entry, and it still reads its own bytes
    // although the scan moved on in the archive.
    EXPECT_EQ(read_all(zip), "stored");
    EXPECT_FALSE(zip.open_entry(u"third.txt"));
    EXPECT_TRUE(zip.open_entry(u"first.txt"));
    EXPECT_EQ(read_all(zip), "stored");
}

TEST(ZipFile, MatchesNamesAsPaths) {
    fs::path path = write_zip(
        "names.zip",
        {{"skins/Main.skin", "image"}, {"caf\xE9.bmp", "pic"}, {"zero", ""}, {"after", "x", "EXTRA"}});
    liba::ZipFile zip(u16(path));
    EXPECT_EQ(all_names(zip),
              (std::vector<std::u16string>{u"skins/Main.skin", u"caf\u00E9.bmp", u"zero", u"after"}));
    EXPECT_TRUE(zip.open_entry(u"skins\\Main.skin"));  // either separator
    EXPECT_EQ(read_all(zip), "image");
    EXPECT_TRUE(zip.open_entry(u"caf\u00E9.bmp"));  // an 8-bit name read as Windows-1252
    EXPECT_FALSE(zip.open_entry(u"skins/Main"));    // whole names only
    EXPECT_TRUE(zip.open_entry(u"zero"));
    EXPECT_EQ(zip.get_size(), 0);
    EXPECT_TRUE(zip.open_entry(u"after"));  // found right after the empty entry, extra field skipped
    EXPECT_EQ(read_all(zip), "x");
}

// A skin made on a case-blind system names its pictures in any ASCII case.
TEST(ZipFile, MatchesNamesInAnyAsciiCase) {
    fs::path path = write_zip("case.zip", {{"Skins/Play.BMP", "first"},
                                           {"skins/play.bmp", "second"},  // the first of a name wins
                                           {"caf\xE9.bmp", "accent"},
                                           {"Tail", "t"}});
    liba::ZipFile zip(u16(path));
    for (std::u16string_view name : {u"Skins/Play.BMP", u"skins\\PLAY.bmp", u"SKINS/play.Bmp"}) {
        ASSERT_TRUE(zip.open_entry(name));
        EXPECT_EQ(read_all(zip), "first");
        EXPECT_EQ(zip.next_entry(), u"skins/play.bmp");  // the walk goes on after the entry found
    }
    EXPECT_TRUE(zip.open_entry(u"CAF\u00E9.BMP"));
    EXPECT_FALSE(zip.open_entry(u"CAF\u00C9.BMP"));  // only ASCII letters fold
    EXPECT_EQ(read_all(zip), "t");                   // a failed search ends on the last entry
    EXPECT_EQ(zip.next_entry(), u"");
}

// The entries are indexed when the archive opens: rewriting the file afterwards
// changes the bytes read but not the names found. Entries larger than the reader's
// blocks put headers on and across block boundaries.
TEST(ZipFile, IndexesTheEntriesOnceWhenOpened) {
    std::vector<Entry> entries;
    std::vector<std::u16string> names;
    for (size_t size : {size_t(16384 - 40), size_t(5), size_t(40000), size_t(0), size_t(16300), size_t(70)}) {
        std::string name = "entry" + std::to_string(entries.size()) + std::string(entries.size() * 20, 'n');
        entries.push_back({name, std::string(size, char('a' + entries.size()))});
        names.push_back(liba::from_utf8(name));
    }
    fs::path path = write_zip("blocks.zip", entries);
    liba::ZipFile zip(u16(path));
    EXPECT_EQ(all_names(zip), names);
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(zip.open_entry(names[i]));
        EXPECT_EQ(read_all(zip), entries[i].data) << i;
    }
    std::string same_size(static_cast<size_t>(fs::file_size(path)), 'x');
    test::write_file(path, same_size);
    ASSERT_TRUE(zip.open_entry(names[5]));
    EXPECT_EQ(read_all(zip), std::string(70, 'x'));
    EXPECT_FALSE(liba::ZipFile(u16(path)).open_entry(names[5]));
}

// A settled archive's index is shared by later opens, and a replaced or changed
// archive is indexed again.
TEST(ZipFile, ReindexesAnArchiveThatChanged) {
    const auto settle = [](const fs::path& p) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    fs::path path = write_zip("kept.zip", {{"a.bmp", "one"}});
    settle(path);
    EXPECT_TRUE(liba::ZipFile(u16(path)).open_entry(u"a.bmp"));
    EXPECT_TRUE(liba::ZipFile(u16(path)).open_entry(u"a.bmp"));

    fs::path replacement = write_zip("new.zip", {{"b.bmp", "two"}});
    settle(replacement);
    fs::rename(replacement, path);
    liba::ZipFile replaced(u16(path));
    EXPECT_FALSE(replaced.open_entry(u"a.bmp"));
    ASSERT_TRUE(replaced.open_entry(u"b.bmp"));
    EXPECT_EQ(read_all(replaced), "two");

    // In place, and changed only a moment ago.
    write_zip("kept.zip", {{"c.bmp", "three"}});
    liba::ZipFile rewritten(u16(path));
    ASSERT_TRUE(rewritten.open_entry(u"c.bmp"));
    EXPECT_EQ(read_all(rewritten), "three");
}

// A settled archive's shared index serves only the bytes it was made from: an
// archive rewritten in place with the same size and modification time (only
// its change time differs) is indexed again. Every archive counts as settled
// here, since a test cannot wait for one to settle.
TEST(ZipFile, ASettledArchiveChangedInPlaceIsIndexedAgain) {
    struct Settled {
        Settled() { liba::ZipFile::set_settled_age_ns(0); }
        ~Settled() { liba::ZipFile::set_settled_age_ns(2'000'000'000); }
    } settled;
    fs::path path = write_zip("settled.zip", {{"a.bmp", "one"}});
    ASSERT_TRUE(liba::ZipFile(u16(path)).open_entry(u"a.bmp"));
    ASSERT_TRUE(liba::ZipFile(u16(path)).open_entry(u"a.bmp"));
    const auto modified = fs::last_write_time(path);
    const auto size = fs::file_size(path);
    // The same size, one more byte of name, one less of data.
    write_zip("settled.zip", {{"ab.bmp", "tw"}});
    fs::last_write_time(path, modified);
    ASSERT_EQ(fs::file_size(path), size);
    ASSERT_EQ(fs::last_write_time(path), modified);
    liba::ZipFile changed(u16(path));
    EXPECT_FALSE(changed.open_entry(u"a.bmp"));
    ASSERT_TRUE(changed.open_entry(u"ab.bmp"));
    EXPECT_EQ(read_all(changed), "tw");
}

TEST(ZipFile, RefusesDamagedArchives) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string tail;
        std::vector<std::u16string> names;
    };
    std::string truncated = local_header({"late", "data"});
    truncated.resize(34);  // inside the name
    const Case cases[] = {
        {"not a zip", {}, "plain text, not an archive", {}},
        {"empty file", {}, "", {}},
        {"truncated name", {{"ok", "1"}}, truncated, {u"ok"}},
        {"truncated header", {{"ok", "1"}}, std::string("PK\x03\x04\0\0", 6), {u"ok"}},
        {"size beyond the file", {{"big", "abc", "", 1000000, 1000000}}, "", {}},
        {"size wraps negative", {{"neg", "abc", "", 0xFFFFFFF0, 0xFFFFFFF0}}, "", {}},
        {"extra beyond the file",
         {{"ok", "1"}},
         local_header({"x", "", ""}).substr(0, 28) + "\xFF\x7F"
                                                     "x",
         {u"ok"}},
        {"compressed", {{"ok", "1"}, {"packed", "zz", "", 2, 9}, {"never", "1"}}, "", {u"ok"}},
        // A data-descriptor entry has zero sizes: selected empty, then its data is no header.
        {"data descriptor", {{"dd", "", "", 0, 0}}, "payload bytes", {u"dd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = write_zip("damaged.zip", c.entries, c.tail);
        liba::ZipFile zip(u16(path));
        EXPECT_EQ(all_names(zip), c.names);
        EXPECT_FALSE(zip.open_entry(u"never"));
    }
    liba::ZipFile missing(u16(test::temp_dir() / "missing.zip"));
    EXPECT_EQ(missing.next_entry(), u"");
    EXPECT_FALSE(missing.open_entry(u"a"));
    char c;
    EXPECT_EQ(missing.read(&c, 1), 0);
}

}  // namespace
