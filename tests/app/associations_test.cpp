#include "app/associations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "base/path.h"
#include "base/registry.h"

namespace {

const std::u16string kRoot = u"HKEY_CLASSES_ROOT";

std::u16string value(const std::u16string& key) {
    std::u16string text;
    os::read_registry_string(kRoot + u"\\" + key, u"", text);
    return text;
}

void set(const std::u16string& key, const std::u16string& text) {
    ASSERT_TRUE(os::write_registry_string(kRoot + u"\\" + key, u"", text));
}

bool has_key(const std::u16string& name) {
    auto names = os::list_registry_subkeys(kRoot);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One type's registration: the extension's class, then that class's
// description, command and icon.
struct Registration {
    std::u16string class_name, description, command, icon;
    bool operator==(const Registration&) const = default;
};

Registration registration(const std::u16string& extension) {
    Registration r;
    r.class_name = value(u"." + extension);
    r.description = value(r.class_name);
    r.command = value(r.class_name + u"\\Shell\\Open\\Command");
    r.icon = value(r.class_name + u"\\DefaultIcon");
    return r;
}

void register_type(const std::u16string& extension, const Registration& r) {
    set(u"." + extension, r.class_name);
    set(r.class_name, r.description);
    set(r.class_name + u"\\Shell\\Open\\Command", r.command);
    set(r.class_name + u"\\DefaultIcon", r.icon);
}

class Associations : public testing::Test {
  protected:
    void SetUp() override {
        for (const char16_t* key : {u".wav", u".mp3", u".m3u", u".ogg", u".wma", u"wavfile", u"mp3sound",
                                    u"m3ulists", u"oggfiles", u"wmafiles", u"Other.Player"})
            os::delete_registry_key(kRoot + u"\\" + key);
    }

    // What the program registers for itself.
    const std::u16string command = std::u16string(u"\"").append(os::get_module_path()).append(u"\" %1");
    const std::u16string icon = os::get_module_path() + u",-0";
    AppSettings settings;
};

}  // namespace

TEST_F(Associations, TheProgramsOwnCommandAndIcon) {
    ASSERT_FALSE(os::get_module_path().empty());
    apply_file_associations(settings, true, false, false, false, false);
    EXPECT_EQ(registration(u"wav"), (Registration{u"wavfile", u"Voice Recording", command, icon}));
    EXPECT_EQ(command.front(), u'"');
    EXPECT_TRUE(command.ends_with(u"\" %1"));
    // The other types were not touched.
    EXPECT_FALSE(has_key(u"mp3sound"));
    EXPECT_TRUE(settings.associate_mp3_cmd.empty());
}

TEST_F(Associations, AnUnownedTypeIsTakenAndGivenBack) {
    apply_file_associations(settings, false, false, true, false, false);
    EXPECT_EQ(registration(u"m3u"), (Registration{u"m3ulists", u"M3U lists", command, icon}));
    // Nobody had it: the program's own command marks it as taken.
    EXPECT_EQ(settings.associate_m3u_cmd, command);
    EXPECT_EQ(settings.associate_m3u_icon, u"");

    // Released: the saved texts go back, so the keys stay the program's command
    // and an empty icon.
    apply_file_associations(settings, false, false, false, false, false);
    EXPECT_EQ(registration(u"m3u"), (Registration{u"m3ulists", u"M3U lists", command, u""}));
    EXPECT_EQ(settings.associate_m3u_cmd, u"");
}

TEST_F(Associations, AnotherProgramsTypeIsSavedAndRestoredVerbatim) {
    // A class of its own, with switches and backslashes that path expansion
    // would rewrite.
    const Registration other{u"Other.Player", u"Other's sound", u"\"\\Program Files\\Other\\o.exe\" /x /q \"%1\"",
                             u"\\Windows\\other.dll,-3"};
    register_type(u"mp3", other);

    apply_file_associations(settings, false, true, false, false, false);
    // The class the extension names is used and its description replaced.
    EXPECT_EQ(registration(u"mp3"), (Registration{u"Other.Player", u"MP3 sound", command, icon}));
    EXPECT_FALSE(has_key(u"mp3sound"));
    EXPECT_EQ(settings.associate_mp3_cmd, other.command);
    EXPECT_EQ(settings.associate_mp3_icon, other.icon);

    // The next start finds the program's registration: nothing changes.
    set(u"Other.Player", u"Edited");
    apply_file_associations(settings, false, true, false, false, false);
    EXPECT_EQ(value(u"Other.Player"), u"Edited");
    EXPECT_EQ(settings.associate_mp3_cmd, other.command);

    // Released: the other program's command and icon come back exactly.
    apply_file_associations(settings, false, false, false, false, false);
    EXPECT_EQ(registration(u"mp3"), (Registration{u"Other.Player", u"MP3 sound", other.command, other.icon}));
    EXPECT_EQ(settings.associate_mp3_cmd, u"");
    EXPECT_EQ(settings.associate_mp3_icon, u"");
}

TEST_F(Associations, TakenAgainAfterAnotherProgramTookItOver) {
    apply_file_associations(settings, false, false, false, true, false);
    ASSERT_EQ(settings.associate_ogg_cmd, command);

    const std::u16string thief = u"thief.exe %1";
    set(u"oggfiles\\Shell\\Open\\Command", thief);
    set(u"oggfiles\\DefaultIcon", u"thief.exe,0");
    apply_file_associations(settings, false, false, false, true, false);
    EXPECT_EQ(registration(u"ogg").command, command);
    EXPECT_EQ(registration(u"ogg").icon, icon);
    EXPECT_EQ(settings.associate_ogg_cmd, thief);
    EXPECT_EQ(settings.associate_ogg_icon, u"thief.exe,0");
}

TEST_F(Associations, AnEmptyClassValueNamesNoClass) {
    set(u".wma", u"");
    std::u16string found_command = u"kept", found_icon = u"kept";
    EXPECT_FALSE(read_file_association(u"wma", found_command, found_icon));

    apply_file_associations(settings, false, false, false, false, true);
    EXPECT_EQ(registration(u"wma"), (Registration{u"wmafiles", u"Windows Media Audio file", command, icon}));
    // Nothing was written under the root itself.
    EXPECT_FALSE(has_key(u"Shell"));
    EXPECT_FALSE(has_key(u"DefaultIcon"));
    std::u16string root_value;
    os::read_registry_string(kRoot, u"", root_value);
    EXPECT_EQ(root_value, u"");
}

TEST_F(Associations, ATickOnTheProgramsOwnRegistrationLasts) {
    // The type is registered to the program but nothing is saved (a release
    // wrote the program's own command and icon back).
    register_type(u"wav", {u"wavfile", u"Mine", command, icon});
    apply_file_associations(settings, true, false, false, false, false);
    EXPECT_EQ(registration(u"wav"), (Registration{u"wavfile", u"Mine", command, icon}));  // nothing written
    EXPECT_EQ(settings.associate_wav_cmd, command);  // so the next start keeps the tick
    EXPECT_EQ(settings.associate_wav_icon, u"");
}

TEST_F(Associations, ReadNeedsTheCommandButNotTheIcon) {
    std::u16string found_command, found_icon = u"kept";
    EXPECT_FALSE(read_file_association(u"wav", found_command, found_icon));  // nothing registered

    set(u".wav", u"wavfile");
    set(u"wavfile\\Shell\\Open\\Command", u"x %1");
    EXPECT_TRUE(read_file_association(u"wav", found_command, found_icon));
    EXPECT_EQ(found_command, u"x %1");
    EXPECT_EQ(found_icon, u"kept");
}
