/*
 * Tests os::FileInfo, a snapshot of one path taken when it is constructed, along with the free
 * functions for file identity, folder resolution, forced copy on rename and free space. Each test
 * builds its files in its own temporary subfolder through the test support helpers and passes the
 * UTF-16 form of each path to the code under test. Getters are checked against the snapshot, while
 * the changing calls (set_read_only, create_folder, remove, rename) are checked against the disk
 * and against the errno kept by get_last_error. The process-wide TZ variable and the
 * copy-on-rename switch are both changed inside one test and restored before it ends.
 */
#include "base/file_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// FileInfo and the free functions take UTF-16 text, so each path goes through its UTF-8 string
// form first.
std::u16string u(const fs::path& path) {
    return liba::from_utf8(path.string());
}

// A time zone two hours east of UTC for the life of the object, so a time left
// in UTC shows.
struct EastZone {
    // Together with `had`, this keeps the TZ value from before, so an empty TZ and a missing TZ
    // are restored differently.
    std::string saved;
    bool had = false;
    EastZone() {
        if (const char* tz = std::getenv("TZ")) saved = tz, had = true;
        // In POSIX TZ syntax the offset sign is inverted, so "UTC-2" is two hours east. tzset
        // makes the local-time functions read TZ again.
        setenv("TZ", "UTC-2", 1);
        tzset();
    }
    ~EastZone() {
        // TZ is unset only if it was missing before, so the environment ends up exactly as it
        // started.
        had ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
};

TEST(FileInfo, SnapshotsAFileAFolderAndNothing) {
    EastZone zone;
    const fs::path dir = test::make_temp_subdir("snapshot");
    test::write_file(dir / "take.wav", std::string(1234, 'x'));
    // The clock is read right after the write, so the file's modification time should fall close
    // to this value.
    const os::DateTime before = os::DateTime::now();

    os::FileInfo file(u(dir / "take.wav"));
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.is_folder());
    EXPECT_FALSE(file.is_read_only());
    EXPECT_EQ(file.get_size(), 1234);
    EXPECT_EQ(file.get_last_error(), 0u);
    // Local time: within a minute of the clock read just after writing.
    const uint64_t minute = 60ull * 10'000'000, now = before.get_file_time().count();
    const uint64_t time = file.get_time().get_file_time().count();
    EXPECT_LT(now - minute, time);
    EXPECT_LT(time, now + minute);

    EXPECT_TRUE(os::FileInfo(u(dir)).is_folder());
    // The path macro is expanded before the folder test.
    EXPECT_TRUE(os::FileInfo(u"%my_documents%").is_folder());

    os::FileInfo missing(u(dir / "missing.wav"));
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.is_folder());
    EXPECT_FALSE(missing.is_read_only());
    // A missing path gives zero size, a default DateTime and ENOENT. It is not a folder and not
    // read-only.
    EXPECT_EQ(missing.get_size(), 0);
    EXPECT_TRUE(missing.get_time() == os::DateTime());
    EXPECT_EQ(missing.get_last_error(), static_cast<uint32_t>(ENOENT));
}

TEST(FileInfo, SizesPastFourGibibytesAreWhole) {
    const fs::path file = test::make_temp_subdir("large") / "long.wav";
    test::write_file(file, std::string());
    // 5 GiB + 7 is 5,368,709,127 bytes. A size cut to 32 bits would report 1,073,741,831.
    fs::resize_file(file, (int64_t{5} << 30) + 7);  // sparse: nothing is written
    EXPECT_EQ(os::FileInfo(u(file)).get_size(), (int64_t{5} << 30) + 7);
}

TEST(FileInfo, ReadOnlyKeepsTheOtherBits) {
    const fs::path file = test::make_temp_subdir("read_only") / ".hidden";
    test::write_file(file, std::string("x"));
    os::FileInfo info(u(file));
    // A name that starts with a dot reads as the hidden attribute, and the ASSERT requires that to
    // be its only attribute.
    ASSERT_EQ(info.get_attributes(), os::FileInfo::FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(info.set_read_only(true));
    EXPECT_EQ(info.get_attributes(),
              os::FileInfo::FILE_ATTRIBUTE_HIDDEN | os::FileInfo::FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(os::FileInfo(u(file)).is_read_only());
    // Removing every write bit leaves the permissions unchanged, so no owner, group or others
    // write bit is left.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all & ~fs::perms::owner_write &
                  ~fs::perms::group_write & ~fs::perms::others_write,
              fs::status(file).permissions() & fs::perms::all);

    os::FileInfo again(u(file));
    EXPECT_TRUE(again.set_read_only(false));
    EXPECT_FALSE(os::FileInfo(u(file)).is_read_only());

    // Already writable: true without touching the file (here: one that is gone).
    os::FileInfo writable(u(file));
    // The snapshot still says writable after the file is gone. Clearing read-only is then a no-op
    // that succeeds, but setting it must touch the file and fails.
    fs::remove(file);
    EXPECT_TRUE(writable.set_read_only(false));
    EXPECT_FALSE(writable.set_read_only(true));
    EXPECT_FALSE(os::FileInfo(u(file)).set_read_only(true));  // nothing there to change
}

TEST(FileInfo, CreatesFoldersByOneNameOnly) {
    const fs::path dir = test::make_temp_subdir("create");
    os::FileInfo folder(u(dir));
    EXPECT_TRUE(folder.create_folder(u"New folder"));
    EXPECT_TRUE(fs::is_directory(dir / "New folder"));
    EXPECT_FALSE(folder.create_folder(u"New folder"));
    EXPECT_EQ(folder.get_last_error(), static_cast<uint32_t>(EEXIST));
    // Each name is empty, a dot name, or holds a slash or a backslash. Every one is refused with
    // EINVAL, and the checks below show that nothing was created, not even beside the folder.
    for (std::u16string_view name : {u"", u".", u"..", u"a/b", u"..\\escape"}) {
        EXPECT_FALSE(folder.create_folder(name)) << liba::to_utf8(name);
        EXPECT_EQ(folder.get_last_error(), static_cast<uint32_t>(EINVAL));
    }
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
}

TEST(FileInfo, RemovesFilesEmptyFoldersAndLinksOnly) {
    const fs::path dir = test::make_temp_subdir("remove");
    fs::create_directory(dir / "full");
    test::write_file(dir / "full" / "keep.wav", std::string("x"));
    fs::create_directory(dir / "empty");
    fs::create_directory_symlink(dir / "full", dir / "link");

    EXPECT_TRUE(os::FileInfo(u(dir / "empty")).remove());
    os::FileInfo full(u(dir / "full"));
    EXPECT_FALSE(full.remove());
    // Removal does not recurse: a folder with contents fails with ENOTEMPTY.
    EXPECT_EQ(full.get_last_error(), static_cast<uint32_t>(ENOTEMPTY));
    // A link to a folder is an entry of its own: removing it leaves the folder.
    os::FileInfo link(u(dir / "link"));
    // The link is not followed, so it does not count as a folder.
    EXPECT_FALSE(link.is_folder());
    EXPECT_TRUE(link.remove());
    EXPECT_TRUE(fs::exists(dir / "full" / "keep.wav"));
    EXPECT_TRUE(os::FileInfo(u(dir / "full" / "keep.wav")).remove());
    EXPECT_FALSE(fs::exists(dir / "full" / "keep.wav"));
}

TEST(FileInfo, RenameMovesButNeverReplaces) {
    const fs::path dir = test::make_temp_subdir("rename");
    test::write_file(dir / "a.wav", std::string("aaa"));
    test::write_file(dir / "b.wav", std::string("b"));

    os::FileInfo a(u(dir / "a.wav"));
    // Rename refuses an existing target with EEXIST and leaves that target's single byte as it
    // was.
    EXPECT_FALSE(a.rename(u(dir / "b.wav")));
    EXPECT_EQ(a.get_last_error(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(test::read_file(dir / "b.wav").size(), 1u);

    fs::create_directory(dir / "sub");
    EXPECT_TRUE(a.rename(u(dir / "sub" / "moved.wav")));
    // After the move the snapshot still reports the old path, and still reports that it exists.
    EXPECT_EQ(a.get_path(), u(dir / "a.wav"));  // the snapshot keeps what it saw
    EXPECT_TRUE(a.exists());
    EXPECT_FALSE(os::FileInfo(u(dir / "a.wav")).exists());
    EXPECT_EQ(os::FileInfo(u(dir / "sub" / "moved.wav")).get_size(), 3);

    os::FileInfo folder(u(dir / "sub"));
    EXPECT_TRUE(folder.rename(u(dir / "renamed")));
    EXPECT_TRUE(fs::exists(dir / "renamed" / "moved.wav"));
}

// /dev/shm is a file system of its own (tmpfs): a file moves by copy and delete.
TEST(FileInfo, RenameAcrossFileSystemsCopiesThenDeletes) {
    const fs::path dir = test::make_temp_subdir("across");
    struct stat here, there;
    ASSERT_EQ(stat(dir.c_str(), &here), 0);
    ASSERT_EQ(stat("/dev/shm", &there), 0);
    // The temporary folder and /dev/shm must be on different devices, or this test would only try
    // a plain rename.
    ASSERT_NE(here.st_dev, there.st_dev);

    test::write_file(dir / "take.wav", std::string(100000, 'w'));
    // The file's mode is set to 0600 so that the check below can show the copy keeps it.
    fs::permissions(dir / "take.wav", fs::perms::owner_read | fs::perms::owner_write);
    // The process id keeps parallel runs apart in /dev/shm, which all of them share.
    const fs::path target = fs::path("/dev/shm") / ("tolvane-move-" + std::to_string(getpid()) + ".wav");
    os::FileInfo file(u(dir / "take.wav"));
    ASSERT_TRUE(file.rename(u(target)));
    EXPECT_FALSE(fs::exists(dir / "take.wav"));
    EXPECT_EQ(test::read_file(target), std::vector<uint8_t>(100000, 'w'));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Not over an existing file, and not a folder.
    test::write_file(dir / "other.wav", std::string("o"));
    // The copy path also refuses an existing target, and the target keeps its 100000 bytes.
    EXPECT_FALSE(os::FileInfo(u(dir / "other.wav")).rename(u(target)));
    EXPECT_EQ(test::read_file(target).size(), 100000u);
    fs::create_directory(dir / "folder");
    const fs::path folder_target = target.string() + ".folder";
    // A folder is not copied across file systems, and nothing appears at the target.
    EXPECT_FALSE(os::FileInfo(u(dir / "folder")).rename(u(folder_target)));
    EXPECT_FALSE(fs::exists(folder_target));
    // /dev/shm is outside the temporary folder, so the moved file is removed here.
    fs::remove(target);
}

// Hard links and symbolic links give one file several names; a folder reached
// through a link is the same place.
TEST(FileInfo, SameFilesAndPlacesUnderOtherNames) {
    const fs::path dir = test::make_temp_subdir("identity");
    fs::create_directories(dir / "real");
    test::write_file(dir / "real" / "a.wav", std::string("a"));
    test::write_file(dir / "real" / "b.wav", std::string("a"));
    // POSIX link makes a hard link: a second name for the same file.
    ASSERT_EQ(link((dir / "real" / "a.wav").c_str(), (dir / "hard.wav").c_str()), 0);
    fs::create_symlink(dir / "real" / "a.wav", dir / "soft.wav");
    fs::create_directory_symlink(dir / "real", dir / "linked");

    struct Case {
        fs::path a, b;
        bool same_file, same_entry;
    };
    // same_file follows links to the file itself. same_entry holds for a hard link and for a path
    // through a folder link, but not for a symbolic link's own name. A missing path matches
    // nothing.
    const Case cases[] = {
        {dir / "real" / "a.wav", dir / "hard.wav", true, true},
        {dir / "real" / "a.wav", dir / "soft.wav", true, false},
        {dir / "real" / "a.wav", dir / "linked" / "a.wav", true, true},
        {dir / "real" / "a.wav", dir / "real" / "b.wav", false, false},
        {dir / "real" / "a.wav", dir / "missing.wav", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::is_same_file(u(c.a), u(c.b)), c.same_file) << c.b;
        EXPECT_EQ(os::is_same_entry(u(c.a), u(c.b)), c.same_entry) << c.b;
    }
    // The folders are resolved, the last name is kept, also when it is a link.
    EXPECT_EQ(os::resolve_folder_part(u(dir / "linked" / "." / "x.wav")), u(dir / "real" / "x.wav"));
    // The ".." is taken after the link is resolved, which leads to dir. soft.wav, the last name,
    // stays unresolved.
    EXPECT_EQ(os::resolve_folder_part(u(dir / "linked" / "..") + u"/soft.wav"), u(dir / "soft.wav"));
    // Folders that can't be resolved leave the text exactly as it was given.
    EXPECT_EQ(os::resolve_folder_part(u"/no/such/folder/x.wav"), u"/no/such/folder/x.wav");
}

TEST(FileInfo, ForcedCopyOnRenameActsLikeAnotherFileSystem) {
    const fs::path dir = test::make_temp_subdir("forced");
    test::write_file(dir / "a.wav", std::string(70000, 'f'));
    fs::create_directories(dir / "folder");
    // The switch is process-wide, so it is turned off again before the checks. While it is on, a
    // file moves by copy and a folder rename fails, just as across file systems.
    os::force_copy_on_rename(true);
    EXPECT_TRUE(os::FileInfo(u(dir / "a.wav")).rename(u(dir / "b.wav")));
    EXPECT_FALSE(os::FileInfo(u(dir / "folder")).rename(u(dir / "moved")));
    os::force_copy_on_rename(false);
    EXPECT_EQ(test::read_file(dir / "b.wav"), std::vector<uint8_t>(70000, 'f'));
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    // With the switch off, the same folder rename succeeds.
    EXPECT_TRUE(os::FileInfo(u(dir / "folder")).rename(u(dir / "moved")));
}

TEST(FileInfo, FreeSpaceOfAVolumeOrNothing) {
    EXPECT_GT(os::get_free_space(u(test::temp_dir())), 0.0);
    EXPECT_GT(os::get_free_space(u"%my_documents%"), 0.0);
    // A path with no volume behind it reports zero free space.
    EXPECT_EQ(os::get_free_space(u"/no/such/card"), 0.0);
}

}  // namespace
