#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

std::u16string wide(const std::filesystem::path& p) {
    return liba::from_utf8(p.string());
}

std::string contents(const std::filesystem::path& p) {
    auto bytes = test::read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

TEST(File, ModesOpenCreateTruncateAppendAsTabled) {
    struct Case {
        int mode;
        bool exists;
        bool opens;
        int written;  // of "XY"
        std::string after;
    };
    const Case cases[] = {
        {os::File::MODE_READ, true, true, 0, "abcdef"},  // a read-only file takes no bytes
        {os::File::MODE_READ, false, false, 0, ""},
        {os::File::MODE_WRITE, true, true, 2, "XY"},
        {os::File::MODE_WRITE, false, true, 2, "XY"},
        {os::File::MODE_APPEND, true, true, 2, "abcdefXY"},
        {os::File::MODE_APPEND, false, true, 2, "XY"},
        {os::File::MODE_READ_WRITE, true, true, 2, "XYcdef"},
        {os::File::MODE_READ_WRITE, false, true, 2, "XY"},
        {7, true, true, 2, "XYcdef"},  // any other mode reads and writes
    };
    auto dir = test::make_temp_subdir("modes");
    int i = 0;
    for (const auto& c : cases) {
        auto path = dir / "f";
        path += std::to_string(i++);
        if (c.exists) test::write_file(path, std::string("abcdef"));
        {
            os::File f(wide(path), c.mode);
            EXPECT_EQ(f.is_ok(), c.opens) << c.mode;
            EXPECT_EQ(f.write("XY", 2), c.written) << c.mode;
        }
        EXPECT_EQ(std::filesystem::exists(path), c.exists || c.opens) << c.mode;
        if (c.exists || c.opens) {
            EXPECT_EQ(contents(path), c.after) << c.mode;
        }
    }
}

TEST(File, FailedOpenDoesNothing) {
    auto dir = test::make_temp_subdir("failed");
    for (auto path : {dir / "missing", dir}) {  // a folder is not a file
        os::File f(wide(path), os::File::MODE_READ);
        ASSERT_FALSE(f.is_ok());
        EXPECT_EQ(f.errors().front(), u"can't open file");
        char buf[4];
        EXPECT_EQ(f.read(buf, 4), 0);
        EXPECT_EQ(f.get_size(), 0);
        EXPECT_EQ(f.tell(), 0);
        EXPECT_FALSE(f.seek(0));
        EXPECT_FALSE(f.set_size(0));
        // Reached through the writer side, the failure is just as visible.
        liba::ResourceWriter& writer = f;
        EXPECT_FALSE(writer.is_ok());
        EXPECT_EQ(writer.write("a", 1), 0);
    }
}

// Nothing but a regular file opens, and never by blocking: a FIFO has no writer
// (a blocking open for reading would wait for one forever) and no reader.
TEST(File, OnlyRegularFilesOpenAndNothingBlocks) {
    auto dir = test::make_temp_subdir("special");
    ASSERT_EQ(mkfifo((dir / "a.wav").c_str(), 0666), 0);
    for (int mode : {os::File::MODE_READ, os::File::MODE_WRITE, os::File::MODE_APPEND, os::File::MODE_READ_WRITE}) {
        for (auto path : {dir / "a.wav", std::filesystem::path("/dev/null")}) {
            os::File f(wide(path), mode);
            EXPECT_FALSE(f.is_ok()) << path << " " << mode;
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "a.wav"));
}

// The owner's write bit is the read-only attribute: a file without it keeps its
// bytes whichever mode asks to write, also when the test runs as root (CI does).
TEST(File, ReadOnlyFilesNeverOpenForWriting) {
    auto dir = test::make_temp_subdir("read_only");
    auto path = dir / "locked.wav";
    test::write_file(path, std::string("keep"));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    for (int mode : {os::File::MODE_WRITE, os::File::MODE_APPEND, os::File::MODE_READ_WRITE, 7}) {
        os::File f(wide(path), mode);
        EXPECT_FALSE(f.is_ok()) << mode;
    }
    EXPECT_EQ(contents(path), "keep");
    os::File reader(wide(path), os::File::MODE_READ);
    EXPECT_TRUE(reader.is_ok());
    EXPECT_EQ(reader.get_size(), 4);
}

TEST(File, PositionsSkipAndSize) {
    auto path = test::make_temp_subdir("pos") / "f";
    test::write_file(path, std::string("0123456789"));
    os::File f(wide(path), os::File::MODE_READ_WRITE);
    char buf[8] = {};
    EXPECT_EQ(f.read(buf, 0), 0);
    EXPECT_EQ(f.read(buf, -3), 0);
    EXPECT_EQ(f.write(buf, 0), 0);
    EXPECT_EQ(f.tell(), 0);

    EXPECT_EQ(f.skip(4), 4);
    EXPECT_EQ(f.read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "456");
    EXPECT_EQ(f.skip(-2), 0);  // only forward
    EXPECT_FALSE(f.seek(-1));
    EXPECT_EQ(f.tell(), 7);
    EXPECT_EQ(f.read(buf, 8), 3);  // short at the end
    EXPECT_EQ(f.skip(20), 20);     // past the end is allowed
    EXPECT_EQ(f.tell(), 30);
    EXPECT_EQ(f.get_size(), 10);

    EXPECT_TRUE(f.set_size(4));  // cut
    EXPECT_EQ(f.get_size(), 4);
    EXPECT_EQ(f.tell(), 4);
    EXPECT_TRUE(f.set_size(6));  // extend with zeros
    EXPECT_EQ(f.get_size(), 6);
    EXPECT_FALSE(f.set_size(-1));
    ASSERT_TRUE(f.seek(0));
    EXPECT_EQ(f.read(buf, 8), 6);
    EXPECT_EQ(std::string(buf, 6), std::string("0123\0\0", 6));
}

TEST(File, PositionsPassFourGigabytes) {
    // A sparse file: nothing near this size is actually written.
    auto path = test::make_temp_subdir("big") / "f";
    const int64_t far = (int64_t{1} << 32) + 5;
    os::File f(wide(path), os::File::MODE_WRITE);
    ASSERT_TRUE(f.seek(far));
    EXPECT_EQ(f.write("Z", 1), 1);
    EXPECT_EQ(f.tell(), far + 1);
    EXPECT_EQ(f.get_size(), far + 1);
    EXPECT_EQ(f.skip(far), far);
    EXPECT_TRUE(f.set_size(0));
}

TEST(File, ExpandsPathMacros) {
    {
        os::File f(u"%app_path%/macro.bin", os::File::MODE_WRITE);
        EXPECT_EQ(f.write("m", 1), 1);
    }
    EXPECT_EQ(contents(std::filesystem::path(getenv("TOLVANE_APP_DIR")) / "macro.bin"), "m");
}

TEST(File, InjectedShortWriteActsLikeAFullDisk) {
    auto dir = test::make_temp_subdir("short");
    auto path = wide(dir / "f");
    os::inject_short_write(path, 10);
    {
        os::File f(path, os::File::MODE_WRITE);
        EXPECT_EQ(f.write("12345678", 8), 8);
        EXPECT_EQ(f.write("12345678", 8), 2);
        EXPECT_EQ(f.write("1", 1), 0);
        EXPECT_TRUE(f.is_ok());  // a short write is only a count
        // Bytes over the file's own still go in (a header rewritten in place),
        // up to its end.
        ASSERT_TRUE(f.seek(0));
        EXPECT_EQ(f.write("ab", 2), 2);
        ASSERT_TRUE(f.seek(8));
        EXPECT_EQ(f.write("xyz", 3), 2);
        // A hole that set_size made needs room as much as the end does.
        ASSERT_TRUE(f.set_size(12));
        ASSERT_TRUE(f.seek(10));
        EXPECT_EQ(f.write("h", 1), 0);
    }
    EXPECT_EQ(contents(dir / "f"), std::string("ab345678xy\0\0", 12));
    {
        os::File other(wide(dir / "g"), os::File::MODE_WRITE);  // other paths are untouched
        EXPECT_EQ(other.write("12345678", 8), 8);
    }
    os::clear_short_writes();
    os::File f(path, os::File::MODE_WRITE);
    EXPECT_EQ(f.write("12345678", 8), 8);
    EXPECT_EQ(f.write("12345678", 8), 8);
}

}  // namespace
