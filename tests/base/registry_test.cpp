/*
 * Tests registry access backed by the process's registry file: splitting a path into a root and a
 * sub-key, writing and reading string and DWORD values, keys created by reads, listing sub-keys
 * and recursive deletion. Because the file lasts for the whole process, the fixture deletes every
 * key the tests touch after each test. Key and value names match without regard to case, while
 * root names must match exactly.
 */
#include "base/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace {

using platform::RegistryRoot;

TEST(RegistryPath, SplitsAfterTheRootNameAndOneSeparator) {
    struct Case {
        std::u16string path;
        std::optional<RegistryRoot> root;
        std::u16string sub_key;
    };
    // Only exact-case root names match, and HKEY_CURRENT_CONFIG is not one of them. The single
    // character after the root name is dropped whatever it is, and a path without a recognised
    // root leaves sub_key empty.
    const Case cases[] = {
        {u"HKEY_CURRENT_USER\\Software\\Brask", RegistryRoot::current_user, u"Software\\Brask"},
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins", RegistryRoot::local_machine,
         u"SOFTWARE\\Brask\\Tolvane\\skins"},
        {u"HKEY_CLASSES_ROOT\\.mp3", RegistryRoot::classes_root, u".mp3"},
        {u"HKEY_USERS/x", RegistryRoot::users, u"x"},  // the separator may be any character
        {u"HKEY_LOCAL_MACHINE", RegistryRoot::local_machine, u""},
        {u"HKEY_CURRENT_USER\\", RegistryRoot::current_user, u""},
        {u"HKEY_CURRENT_CONFIG\\Software", std::nullopt, u""},
        {u"hkey_current_user\\Software", std::nullopt, u""},  // root names are exact-case
        {u"Software\\Brask", std::nullopt, u""},
        {u"", std::nullopt, u""},
    };
    for (const auto& c : cases) {
        os::RegistryPath split = os::split_registry_path(c.path);
        EXPECT_EQ(split.root, c.root) << liba::to_utf8(c.path);
        EXPECT_EQ(split.sub_key, c.sub_key) << liba::to_utf8(c.path);
    }
}

constexpr std::u16string_view kBrask = u"HKEY_CURRENT_USER\\Software\\Brask";

// The registry file is the process's: what a test writes goes again, or a later test
// would find it (the "Log" value written here switches the log on).
class RegistryAccess : public testing::Test {
  protected:
    // Deletes every key the tests create, including keys that reads create, so each test starts
    // from the same store; the results are ignored, so a key that is already gone does no harm.
    void TearDown() override {
        using namespace std::string_view_literals;
        for (std::u16string_view key :
             {kBrask, u"HKEY_CLASSES_ROOT\\.wav"sv, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created"sv,
              u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys"sv})
            os::delete_registry_key(key);
    }
};

TEST_F(RegistryAccess, WritesAndReadsBothTypes) {
    EXPECT_TRUE(os::write_registry_string(kBrask, u"Skin", u"%app_path%\\skins\\Default"));
    EXPECT_TRUE(os::write_registry_string(kBrask, u"Empty", u""));
    // A negative number comes back from the DWORD type as the same signed int.
    EXPECT_TRUE(os::write_registry_dword(kBrask, u"Log", -5));

    std::u16string text = u"unchanged";
    // Both the key path and the value name differ in case from what was written, and the value is
    // still found.
    EXPECT_TRUE(os::read_registry_string(u"HKEY_CURRENT_USER\\SOFTWARE\\BRASK", u"skin", text));
    EXPECT_EQ(text, u"%app_path%\\skins\\Default");
    EXPECT_TRUE(os::read_registry_string(kBrask, u"Empty", text));
    EXPECT_EQ(text, u"");

    int number = 0;
    EXPECT_TRUE(os::read_registry_dword(kBrask, u"Log", number));
    EXPECT_EQ(number, -5);

    // Each reader leaves its output alone for a value of the other type or none.
    text = u"unchanged";
    // A string read fails both for a DWORD value and for a missing value, leaving text as it was.
    EXPECT_FALSE(os::read_registry_string(kBrask, u"Log", text));
    EXPECT_FALSE(os::read_registry_string(kBrask, u"Missing", text));
    EXPECT_EQ(text, u"unchanged");
    number = 42;
    // The DWORD reader reports success for a string value and for a missing one, yet leaves number
    // alone, so a caller's default survives.
    EXPECT_TRUE(os::read_registry_dword(kBrask, u"Skin", number));
    EXPECT_TRUE(os::read_registry_dword(kBrask, u"Missing", number));
    EXPECT_EQ(number, 42);

    // The default value, as the file associations use it.
    EXPECT_TRUE(os::write_registry_string(u"HKEY_CLASSES_ROOT\\.wav", u"", u"wavfile"));
    // An empty value name addresses the key's default value.
    EXPECT_TRUE(os::read_registry_string(u"HKEY_CLASSES_ROOT\\.wav", u"", text));
    EXPECT_EQ(text, u"wavfile");
}

TEST_F(RegistryAccess, ReadingAMissingKeyCreatesItEmpty) {
    const std::u16string_view parent = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created";
    std::u16string text = u"unchanged";
    // Reading a missing key creates it empty. The string reader then returns false and the DWORD
    // reader true, and neither touches its output.
    EXPECT_FALSE(os::read_registry_string(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created\\ByString", u"x", text));
    EXPECT_EQ(text, u"unchanged");
    int number = 3;
    EXPECT_TRUE(os::read_registry_dword(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created\\ByDword", u"x", number));
    EXPECT_EQ(number, 3);
    // Sub-keys are listed in name order, not creation order: ByString was created first.
    EXPECT_EQ(os::list_registry_subkeys(parent), (std::vector<std::u16string>{u"ByDword", u"ByString"}));
    EXPECT_TRUE(os::list_registry_subkeys(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created\\ByDword").empty());
    // Listing does not create.
    EXPECT_TRUE(os::list_registry_subkeys(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Created\\Nothing").empty());
    // The listing of a missing key above did not add it, so the parent still has two sub-keys.
    EXPECT_EQ(os::list_registry_subkeys(parent).size(), 2u);
}

TEST_F(RegistryAccess, PathsWithoutARootFailEveryOperation) {
    // None of these has a recognised root, so every operation fails and every output keeps its
    // starting value.
    for (std::u16string_view path : {u"HKEY_CURRENT_CONFIG\\Software", u"Software\\Brask", u""}) {
        std::u16string text = u"unchanged";
        int number = 9;
        EXPECT_FALSE(os::write_registry_string(path, u"a", u"b"));
        EXPECT_FALSE(os::write_registry_dword(path, u"a", 1));
        EXPECT_FALSE(os::read_registry_string(path, u"a", text));
        EXPECT_FALSE(os::read_registry_dword(path, u"a", number));
        EXPECT_FALSE(os::delete_registry_key(path));
        EXPECT_TRUE(os::list_registry_subkeys(path).empty());
        EXPECT_EQ(text, u"unchanged");
        EXPECT_EQ(number, 9);
    }
}

TEST_F(RegistryAccess, ListsLongNamesAndDeletesRecursively) {
    const std::u16string base = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shell\\Keys";
    const std::u16string long_name(300, u'k');  // longer than the handheld's 255-character buffer
    EXPECT_TRUE(os::write_registry_string(base + u"\\40C1", u"Name", u"Button 1"));
    EXPECT_TRUE(os::write_registry_string(base + u"\\" + long_name, u"Name", u"long"));
    EXPECT_TRUE(os::write_registry_string(base + u"\\40C2\\Deeper", u"Name", u"Button 2"));
    // The 300-character name is listed whole, after 40C2 in name order.
    EXPECT_EQ(os::list_registry_subkeys(base), (std::vector<std::u16string>{u"40C1", u"40C2", long_name}));

    // Deletion matches the key name without regard to case and removes the Deeper sub-key with it.
    EXPECT_TRUE(os::delete_registry_key(base + u"\\40c2"));
    EXPECT_EQ(os::list_registry_subkeys(base), (std::vector<std::u16string>{u"40C1", long_name}));
    // A second deletion of the same key fails, and a bare root can't be deleted.
    EXPECT_FALSE(os::delete_registry_key(base + u"\\40C2"));
    EXPECT_FALSE(os::delete_registry_key(u"HKEY_LOCAL_MACHINE"));
}

}  // namespace
