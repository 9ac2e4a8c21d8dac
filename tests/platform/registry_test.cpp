/*
 * Tests the registry store, which keeps keys and values in an XML file under a current-user root.
 * Each test points the store at a fresh file and works only through the registry_* functions.
 * reopen() drops what was read, so the checks after it see only what the file holds. The cases
 * cover name matching, value types, deletion, malformed paths and the file's behaviour on reads,
 * on saves by other writers and on content that fails to parse. They also cover concurrent
 * writers.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryType;

constexpr RegistryRoot kUser = RegistryRoot::current_user;

// Copies the bytes into a std::string, so the file's text can be searched and edited.
std::string as_string(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Each test gets its own registry file.
class Registry : public testing::Test {
  protected:
    void SetUp() override {
        // The directory is named after the running test, so no two tests share a file.
        file_ = test::make_temp_subdir(testing::UnitTest::GetInstance()->current_test_info()->name()) /
                "registry.xml";
        platform::set_registry_file(file_);
    }
    // Points the store back at the file that TOLVANE_REGISTRY names.
    void TearDown() override { platform::set_registry_file(std::getenv("TOLVANE_REGISTRY")); }

    // Forgets what was read, as a freshly started process would.
    void reopen() { platform::set_registry_file(file_); }

    // A key that cannot be created fails the current test, yet a default key is returned so the
    // test can go on.
    platform::RegistryKey create(std::u16string_view sub_key) {
        auto key = platform::registry_create_key(kUser, sub_key);
        EXPECT_TRUE(key.has_value());
        return key.value_or(platform::RegistryKey{});
    }

    // Returns nullopt for a missing key, a missing value or a value that is not a string, so
    // results compare directly with text.
    std::optional<std::u16string> text(std::u16string_view sub_key, std::u16string_view name) {
        auto key = platform::registry_open_key(kUser, sub_key);
        if (!key) return std::nullopt;
        auto value = platform::registry_query_value(*key, name);
        if (!value || value->type != RegistryType::sz) return std::nullopt;
        return value->text;
    }

    // Returns an empty list when the key is missing or the listing fails.
    std::vector<std::u16string> subkeys(std::u16string_view sub_key) {
        auto key = platform::registry_open_key(kUser, sub_key);
        if (!key) return {};
        return platform::registry_enum_keys(*key).value_or(std::vector<std::u16string>{});
    }

    std::filesystem::path file_;
};

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    auto key = create(u"SOFTWARE\\APPS");
    ASSERT_TRUE(platform::registry_set_string(key, u"InstallDir", u"/opt/skins"));
    EXPECT_EQ(text(u"Software\\Apps", u"INSTALLDIR"), u"/opt/skins");

    create(u"software\\apps\\c");
    create(u"Software\\Apps\\A");
    create(u"SOFTWARE\\apps\\b");
    // This call matches the existing "c", so no key is added and the listing keeps the spelling
    // "c".
    create(u"Software\\Apps\\C");  // the same key as "c"
    // The sub-keys come back in case-insensitive order (A, b, c), not in the order they were
    // created (c, A, b).
    const std::vector<std::u16string> expected = {u"A", u"b", u"c"};
    EXPECT_EQ(subkeys(u"software\\APPS"), expected);
    EXPECT_EQ(subkeys(u""), std::vector<std::u16string>{u"SOFTWARE"});
    create(u"\u00C4rger\\\u0416");  // beyond ASCII too
    // Case is folded beyond ASCII too: Ä matches ä and Ж matches ж.
    EXPECT_TRUE(platform::registry_open_key(kUser, u"\u00E4RGER\\\u0436"));

    // The spelling and order survive a reload, so they are stored in the file and not only held in
    // memory.
    reopen();
    EXPECT_EQ(subkeys(u"Software\\Apps"), expected);
    EXPECT_EQ(text(u"Software\\Apps", u"installdir"), u"/opt/skins");
}

TEST_F(Registry, DefaultValueIsTheUnnamedOne) {
    auto key = create(u"Classes\\.wav");
    // The empty name addresses the default value.
    ASSERT_TRUE(platform::registry_set_string(key, u"", u"wavfile"));
    ASSERT_TRUE(platform::registry_set_string(key, u"x", u"other"));
    EXPECT_EQ(text(u"Classes\\.wav", u""), u"wavfile");
    EXPECT_EQ(text(u"Classes\\.wav", u"X"), u"other");

    // A value changes type when written as the other type.
    ASSERT_TRUE(platform::registry_set_dword(key, u"", 7));
    auto value = platform::registry_query_value(key, u"");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, RegistryType::dword);
    EXPECT_EQ(value->number, 7u);
    EXPECT_FALSE(platform::registry_query_value(key, u"missing"));
}

TEST_F(Registry, ValuesSurviveTheFile) {
    struct Case {
        std::u16string name, written, read;
    };
    const Case cases[] = {
        {u"empty", u"", u""},
        {u"blanks", u"  two sides  ", u"  two sides  "},
        {u"lines", u"one\r\ntwo\tthree\n", u"one\r\ntwo\tthree\n"},
        {u"markup", u"<a href=\"x\">&amp;'</a>", u"<a href=\"x\">&amp;'</a>"},
        {u"unicode", u"caf\u00E9 \U0001F3B5 \u20AC", u"caf\u00E9 \U0001F3B5 \u20AC"},
        {u"nul", std::u16string(u"cut\0here", 8), u"cut"},  // read up to the NUL
    };
    auto key = create(u"Software\\Brask\\Tolvane");
    for (const auto& c : cases)
        ASSERT_TRUE(platform::registry_set_string(key, c.name, c.written));
    ASSERT_TRUE(platform::registry_set_dword(key, u"zero", 0));
    // The store round-trips the largest 32-bit number.
    ASSERT_TRUE(platform::registry_set_dword(key, u"max", 0xFFFFFFFFu));

    reopen();
    for (const auto& c : cases)
        EXPECT_EQ(text(u"Software\\Brask\\Tolvane", c.name), c.read) << liba::to_utf8(c.name);
    EXPECT_EQ(platform::registry_query_value(key, u"zero")->number, 0u);
    EXPECT_EQ(platform::registry_query_value(key, u"max")->number, 0xFFFFFFFFu);
    ASSERT_TRUE(test::has_tool("xmllint"));
    // xmllint confirms that the file stays well-formed XML after markup, control characters and
    // non-BMP text.
    EXPECT_EQ(test::run({"xmllint", "--noout", file_.string()}).exit_code, 0);
}

TEST_F(Registry, DeletingAKeyDeletesEverythingUnderIt) {
    auto deep = create(u"a\\b\\c");
    ASSERT_TRUE(platform::registry_set_string(deep, u"v", u"1"));
    create(u"a\\b2");
    create(u"keep");

    // The key's case differs from how it was created, yet it matches. b and c below it go, while
    // b2 and keep remain.
    EXPECT_TRUE(platform::registry_delete_key(kUser, u"A\\B"));
    EXPECT_FALSE(platform::registry_open_key(kUser, u"a\\b\\c"));
    EXPECT_EQ(subkeys(u"a"), std::vector<std::u16string>{u"b2"});

    // A handle to a deleted key refers to nothing, and writing through it creates nothing.
    EXPECT_FALSE(platform::registry_set_string(deep, u"v", u"2"));
    EXPECT_FALSE(platform::registry_query_value(deep, u"v"));
    EXPECT_FALSE(platform::registry_enum_keys(deep));
    EXPECT_FALSE(platform::registry_open_key(kUser, u"a\\b"));

    EXPECT_TRUE(platform::registry_delete_key(kUser, u"a"));
    EXPECT_FALSE(platform::registry_delete_key(kUser, u"a"));  // already gone
    EXPECT_FALSE(platform::registry_delete_key(kUser, u""));   // a root key stays
    reopen();
    // Deleting a also removed b2, so after the reload only keep is left under the root.
    EXPECT_EQ(subkeys(u""), std::vector<std::u16string>{u"keep"});
}

TEST_F(Registry, ValuesAreListedAndDeletedOneByOne) {
    auto key = create(u"System\\RunAtTime");
    ASSERT_TRUE(platform::registry_set_string(key, u"/b", u"two"));
    ASSERT_TRUE(platform::registry_set_dword(key, u"/a", 1));
    ASSERT_TRUE(platform::registry_set_string(key, u"/c", u"three"));
    create(u"System\\RunAtTime\\sub");  // sub-keys are not values
    auto values = platform::registry_enum_values(key);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3u);
    // Values are listed in the order they were written (/b, /a, /c), unlike sub-keys.
    EXPECT_EQ((*values)[0].name, u"/b");
    EXPECT_EQ((*values)[0].value.text, u"two");
    EXPECT_EQ((*values)[1].value.type, RegistryType::dword);

    // Deleting only while the text is unchanged: a claim that one caller wins.
    EXPECT_FALSE(platform::registry_delete_string_if(key, u"/b", u"TWO"));
    EXPECT_FALSE(platform::registry_delete_string_if(key, u"/a", u"1"));  // not a string
    // The value's name matches without regard to case, while the text must match exactly, which is
    // why "TWO" failed.
    EXPECT_TRUE(platform::registry_delete_string_if(key, u"/B", u"two"));
    // The value is already gone, so a second claim fails.
    EXPECT_FALSE(platform::registry_delete_string_if(key, u"/b", u"two"));
    EXPECT_TRUE(platform::registry_delete_value(key, u"/a"));
    EXPECT_FALSE(platform::registry_delete_value(key, u"/a"));

    reopen();
    values = platform::registry_enum_values(key);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ((*values)[0].name, u"/c");
    EXPECT_TRUE(platform::registry_open_key(kUser, u"System\\RunAtTime\\sub"));
    // Deleting System removes RunAtTime and its sub-key, and the handle held in key then refers to
    // nothing.
    EXPECT_TRUE(platform::registry_delete_key(kUser, u"System"));
    EXPECT_FALSE(platform::registry_enum_values(key));
    EXPECT_FALSE(platform::registry_delete_value(key, u"/c"));
}

TEST_F(Registry, MalformedSubKeyPathsAreRefused) {
    // The paths have a leading separator, a doubled separator inside, a doubled separator at the
    // end, a lone separator and an embedded NUL.
    const std::u16string bad[] = {u"\\lead", u"a\\\\b", u"a\\\\", u"\\", std::u16string(u"a\0b", 3)};
    for (const auto& path : bad) {
        EXPECT_FALSE(platform::registry_create_key(kUser, path)) << liba::to_utf8(path);
        EXPECT_FALSE(platform::registry_open_key(kUser, path)) << liba::to_utf8(path);
        EXPECT_FALSE(platform::registry_delete_key(kUser, path)) << liba::to_utf8(path);
    }
    // The refused calls never created the file.
    EXPECT_FALSE(std::filesystem::exists(file_));
    // One trailing separator names the same key.
    create(u"x\\y\\");
    EXPECT_TRUE(platform::registry_open_key(kUser, u"x\\y"));
}

TEST_F(Registry, OpeningOrReadingAnExistingKeyLeavesTheFileAlone) {
    auto key = create(u"Software\\Brask");
    ASSERT_TRUE(platform::registry_set_dword(key, u"Log", 1));
    struct stat before, after;
    ASSERT_EQ(stat(file_.c_str(), &before), 0);

    create(u"software\\brask");
    ASSERT_TRUE(platform::registry_set_dword(key, u"LOG", 1));  // the same value again
    (void)platform::registry_query_value(key, u"Log");
    (void)platform::registry_enum_keys(key);
    (void)platform::registry_change_stamp();

    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    // The same inode and modification time show that the file was neither rewritten nor replaced
    // by rename.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST_F(Registry, SeesAnotherProcessesSaveAndMovesTheStamp) {
    auto key = create(u"Software\\Brask");
    ASSERT_TRUE(platform::registry_set_dword(key, u"Log", 1));
    const uint64_t stamp = platform::registry_change_stamp();
    EXPECT_EQ(platform::registry_change_stamp(), stamp);  // nothing changed

    // Another writer replaces the file by rename, as our save does...
    std::string content = as_string(test::read_file(file_));
    // Log=1 appears in the file as data="1", 8 characters. Writing data="2" keeps the same length,
    // so at stays valid for the in-place edit below.
    auto at = content.find("data=\"1\"");
    ASSERT_NE(at, std::string::npos);
    content.replace(at, 8, "data=\"2\"");
    test::write_file(file_.string() + ".new", content);
    std::filesystem::rename(file_.string() + ".new", file_);
    // The new value is seen without reopen(), since the store notices the replaced file when it
    // reads.
    EXPECT_EQ(platform::registry_query_value(key, u"Log")->number, 2u);
    const uint64_t second = platform::registry_change_stamp();
    EXPECT_NE(second, stamp);

    // ...or rewrites it in place.
    content.replace(at, 8, "data=\"30\"");
    test::write_file(file_, content);
    EXPECT_EQ(platform::registry_query_value(key, u"Log")->number, 30u);
    // The stamp moves for an in-place rewrite too, although the inode is unchanged.
    EXPECT_NE(platform::registry_change_stamp(), second);

    std::filesystem::remove(file_);
    // Once the file is gone, its keys are gone as well.
    EXPECT_FALSE(platform::registry_open_key(kUser, u"Software\\Brask"));
}

TEST_F(Registry, AFileThatDoesNotParseIsKeptAside) {
    test::write_file(file_, std::string("<registry><key name="));
    EXPECT_FALSE(platform::registry_open_key(kUser, u"Software"));

    auto key = create(u"Software");
    ASSERT_TRUE(platform::registry_set_string(key, u"a", u"b"));
    reopen();
    EXPECT_EQ(text(u"Software", u"a"), u"b");
    // The file that failed to parse is kept byte for byte in a .bad file beside the new one.
    EXPECT_EQ(as_string(test::read_file(file_.string() + ".bad")), "<registry><key name=");
}

// Two helper processes and two threads of this one write different values into
// one store at once; every value must survive in a file that parses.
using RegistryConcurrency = Registry;

// Four writers add 25 values each, 100 values in all, under one key.
TEST_F(RegistryConcurrency, WritersInTwoProcessesAndTwoThreadsKeepEveryValue) {
    constexpr int kCount = 25;
    const std::string helper = std::string(TOLVANE_BIN_DIR) + "/registry_writer_helper";
    // The names of the values each writer makes: processes first, then threads.
    const std::string prefixes[] = {"p0_", "p1_", "t0_", "t1_"};
    std::vector<std::thread> writers;
    // Each process thread writes its own slot, and the slots are read only after join.
    int exit_codes[2] = {-1, -1};
    for (int p = 0; p < 2; ++p) {
        writers.emplace_back([&, p] {
            exit_codes[p] =
                test::run({helper, file_.string(), "Shared", prefixes[p], std::to_string(kCount)}).exit_code;
        });
    }
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kCount; ++i) {
                // The threads name the key "shared", which matches "Shared" without regard to
                // case, so all four writers share one key.
                auto key = platform::registry_create_key(kUser, u"shared");
                std::string name = prefixes[2 + t];
                name += std::to_string(i);
                EXPECT_TRUE(key && platform::registry_set_dword(*key, liba::from_utf8(name),
                                                                static_cast<uint32_t>(i)));
            }
        });
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(exit_codes[0], 0);
    EXPECT_EQ(exit_codes[1], 0);

    // Every value is read back from the file after the reload, and each must hold its own index.
    reopen();
    auto key = platform::registry_open_key(kUser, u"Shared");
    ASSERT_TRUE(key);
    for (const std::string& prefix : prefixes) {
        for (int i = 0; i < kCount; ++i) {
            auto value = platform::registry_query_value(*key, liba::from_utf8(prefix + std::to_string(i)));
            ASSERT_TRUE(value) << prefix << i;
            EXPECT_EQ(value->number, static_cast<uint32_t>(i));
        }
    }
    ASSERT_TRUE(test::has_tool("xmllint"));
    EXPECT_EQ(test::run({"xmllint", "--noout", file_.string()}).exit_code, 0);
}

}  // namespace
