// The default resources as the build lays them out in the program folder: each skin
// a stored zip with its image first, found for the screens it was drawn for, with a
// preview picture of its own; and the English language file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/path.h"
#include "skinner/framework_fixture.h"
#include "skinner/skin_header_buffer.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

struct SkinFile {
    const char* file;
    const char16_t* kind;
    std::vector<Point> fits;
    Point preview;  // the preview picture's size
};
const SkinFile kSkins[] = {
    {"Tolvane.skin", u"Tolvane_500", {{240, 320}, {480, 640}}, {120, 160}},
    {"TolvaneLandscape.skin", u"Tolvane_500", {{320, 240}, {640, 480}}, {160, 120}},
    {"Settings.skin", u"TolvaneSettings", {{240, 320}, {320, 240}, {480, 640}, {640, 480}}, {120, 160}},
    {"Today Classic.skin", u"TolvaneToday_500", {{240, 320}, {320, 240}, {480, 640}, {640, 480}}, {160, 40}},
};

std::u16string bin_file(const std::string& file) {
    return liba::from_utf8((fs::path(TOLVANE_BIN_DIR) / file).string());
}

class DefaultResourcesTest : public fw::FrameworkTest {};

TEST_F(DefaultResourcesTest, EachSkinIsAZipWithItsImageFirstAndFitsItsScreens) {
    ASSERT_TRUE(test::has_tool("unzip"));
    for (const SkinFile& s : kSkins) {
        SCOPED_TRACE(s.file);
        auto listed = test::run({"unzip", "-Z1", (fs::path(TOLVANE_BIN_DIR) / s.file).string()});
        ASSERT_EQ(listed.exit_code, 0) << listed.err;
        std::string first;
        std::getline(std::istringstream(listed.out), first);
        EXPECT_EQ(first, s.file);
        for (Point p : s.fits) EXPECT_TRUE(skinner::skin_matches(bin_file(s.file), s.kind, p)) << fw::str(p);
    }
    // The home-screen skin is never taken for the main window, nor a main skin for it.
    EXPECT_FALSE(skinner::skin_matches(bin_file("Today Classic.skin"), u"Tolvane_500", Point{240, 320}));
    EXPECT_FALSE(skinner::skin_matches(bin_file("Tolvane.skin"), u"TolvaneToday_500", Point{240, 320}));
    EXPECT_TRUE(fs::is_regular_file(fs::path(TOLVANE_BIN_DIR) / "English.ln1"));
}

TEST_F(DefaultResourcesTest, EveryPreviewPictureLoadsFromItsArchive) {
    for (const SkinFile& s : kSkins) {
        SCOPED_TRACE(s.file);
        const std::u16string path = bin_file(s.file);
        skinner::Picture preview(path, os::get_file_title(path) + u"_preview", true);
        ASSERT_NE(preview.get_impl(), nullptr);
        EXPECT_TRUE(preview.get_impl()->is_loaded());
        EXPECT_EQ(preview.get_size(), s.preview);
    }
    EXPECT_TRUE(platform::modal_history().empty());
}

}  // namespace
