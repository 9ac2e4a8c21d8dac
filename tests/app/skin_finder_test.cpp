// Skin discovery and the choice of the main window's skin: skins compiled at test
// time by the skin compiler in temporary trees, registered folders in the test
// registry, and the store checked for what it loaded.
#include "app/skin_finder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/registry.h"
#include "skinner/framework_fixture.h"

namespace {

namespace fs = std::filesystem;
using skinner::Point;

const std::u16string kKey = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Brask\\Tolvane\\skins";

fs::path env_dir(const char* name) {
    return fs::path(std::getenv(name));
}

// A compiled skin of the kind for one resolution (none when width is 0), whose form
// "Main" has the caption "Skin"; compiled once per kind and size, then copied.
void make_skin(const fs::path& to, const std::string& kind, int width, int height) {
    fs::path cache = test::temp_dir() / "skin_cache";
    fs::create_directories(cache);
    std::string stem = kind + "_" + std::to_string(width) + "x" + std::to_string(height);
    fs::path compiled = cache / (stem + ".skin");
    if (!fs::exists(compiled)) {
        std::string resolution = width == 0 ? std::string()
                                            : "<resolution width=\"" + std::to_string(width) + "\" height=\"" +
                                                  std::to_string(height) + "\"/>";
        test::write_file(cache / (stem + ".xml"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin kind=\"" + kind + "\">" + resolution +
                             "<form name=\"Main\"><point name=\"Size\" value=\"10 10\"/>"
                             "<string name=\"Caption\" value=\"Skin\"/></form></skin>\n");
        auto result = test::run({std::string(TOLVANE_BIN_DIR) + "/tolvane-skinc", (cache / (stem + ".xml")).string(),
                                 "-o", compiled.string(), "--image"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }
    fs::create_directories(to.parent_path());
    fs::copy_file(compiled, to, fs::copy_options::overwrite_existing);
}

std::u16string u(const fs::path& p) {
    return liba::from_utf8(p.string());
}

std::vector<std::string> names(const SkinFinder& finder) {
    std::vector<std::string> out;
    for (const auto& skin : finder.skins) out.push_back(fw::narrow(skin.name));
    return out;
}

class SkinFinderTest : public fw::FrameworkTest {
  protected:
    // One process runs many tests: the shared folders are empty when a test starts,
    // and left empty when it ends; the skin folders it registers go with its registry.
    void SetUp() override {
        FrameworkTest::SetUp();
        clear_shared();
    }
    void TearDown() override {
        clear_shared();
        FrameworkTest::TearDown();
    }
    static void clear_shared() {
        for (const char* name : {"TOLVANE_APP_DIR", "TOLVANE_WINDOWS_DIR"}) {
            fs::remove_all(env_dir(name));
            fs::create_directories(env_dir(name));
        }
    }

    test::OwnRegistry registry_{test::make_temp_subdir("skin_finder") / "registry.xml"};
};

TEST_F(SkinFinderTest, FindsTheRootTreeTheSystemFolderItselfAndEveryLevelOfARegisteredFolder) {
    fs::path root = test::make_temp_subdir("root");
    make_skin(root / "a.skin", "Tolvane_500", 240, 320);
    make_skin(root / "sub" / "b.SKIN", "Tolvane_500", 240, 320);
    make_skin(root / "sub" / "other.skin", "TolvaneToday_500", 240, 320);
    make_skin(root / "sub" / "landscape.skin", "Tolvane_500", 320, 240);
    test::write_file(root / "junk.skin", std::string("not a skin"));
    fs::path windows = env_dir("TOLVANE_WINDOWS_DIR");
    make_skin(windows / "w.skin", "Tolvane_500", 240, 320);
    make_skin(windows / "deep" / "v.skin", "Tolvane_500", 240, 320);
    fs::path registered = test::make_temp_subdir("registered");
    make_skin(registered / "x.skin", "Tolvane_500", 0, 0);  // lists no resolution: fits every screen
    make_skin(registered / "l1" / "y.skin", "Tolvane_500", 240, 320);
    make_skin(registered / "l1" / "l2" / "z.skin", "Tolvane_500", 240, 320);
    fs::create_directory_symlink(registered, registered / "l1" / "loop");  // a walk that followed it would not end
    ASSERT_TRUE(os::write_registry_string(kKey + u"\\One", u"", u(registered)));
    ASSERT_TRUE(os::write_registry_string(kKey + u"\\NoDefault", u"Other", u(root)));  // skipped

    SkinFinder finder(u(root), u"Tolvane_500", 240, 320, kKey);
    EXPECT_EQ(names(finder), (std::vector<std::string>{"a", "b", "w", "x", "y", "z"}));
    for (const auto& skin : finder.skins) {
        EXPECT_EQ(skin.kind, u"Tolvane_500");
        EXPECT_EQ(skin.width, 0);
    }
    EXPECT_EQ(finder.skins[1].path, u(root / "sub" / "b.SKIN"));
    EXPECT_EQ(finder.skins[2].path, os::combine_path(u"%windows%", u"w.skin"));  // the macro stays in front

    // Every size and every kind; a root that names one file is tested as a skin.
    SkinFinder any(u(root / "sub"), u"", 0, 0, u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Nowhere");
    EXPECT_EQ(any.skins.size(), 4u);  // b, other, landscape, w
    SkinFinder one(u(root / "a.skin"), u"Tolvane_500", 480, 640, u"");
    EXPECT_EQ(names(one), (std::vector<std::string>{"a", "w"}));  // 480 x 640 is twice 240 x 320

    // index_of: the same path (macros expanded, a trailing separator dropped), else 0.
    EXPECT_EQ(finder.index_of(u(windows / "w.skin")), 2);
    EXPECT_EQ(finder.index_of(finder.skins[4].path), 4);
    EXPECT_EQ(finder.index_of(u(root / "sub" / "b.skin")), 0);  // another letter case is another file here
    EXPECT_EQ(finder.index_of(u"Tolvane"), 0);
    SkinFinder none(u(root), u"Missing", 240, 320, kKey);
    EXPECT_EQ(none.index_of(u"Tolvane"), -1);
}

TEST_F(SkinFinderTest, SelectSkinLoadsTheStoredSkinForTheOrientationElseTheFirstThatFits) {
    fs::path app = env_dir("TOLVANE_APP_DIR");
    make_skin(app / "Portrait.skin", "Tolvane_500", 240, 320);
    make_skin(app / "Landscape.skin", "Tolvane_500", 320, 240);
    make_skin(app / "Other.skin", "TolvaneToday_500", 240, 320);
    const std::u16string portrait = u"%app_path%/Portrait.skin";
    struct Case {
        const char* what;
        int width, height;
        std::u16string kind, portrait, landscape;
        bool found;
        const char* loaded;  // file name, or "" for a store left without a skin
    } cases[] = {
        {"portrait with the macro", 240, 320, u"Tolvane_500", portrait, u"", true, "Portrait.skin"},
        {"portrait expanded", 240, 320, u"Tolvane_500", u(app / "Portrait.skin"), u"Tolvane", true, "Portrait.skin"},
        {"landscape naming no skin", 320, 240, u"Tolvane_500", portrait, u"TolvaneLandcape", true, "Landscape.skin"},
        {"landscape stored", 640, 480, u"Tolvane_500", u"", u"%app_path%/Landscape.skin", true, "Landscape.skin"},
        {"twice the listed size", 480, 640, u"Tolvane_500", u"Tolvane", u"", true, "Portrait.skin"},
        {"only other kinds", 240, 320, u"Missing_500", portrait, u"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_screen(c.width, c.height);
        skinner::Properties store;
        EXPECT_EQ(select_skin(store, u"%app_path%", c.kind, kKey, c.portrait, c.landscape), c.found);
        EXPECT_EQ(store.has_skin(), c.found);
        EXPECT_EQ(fs::path(fw::narrow(store.get_skin_path())).filename().string(), c.loaded);
        if (!c.found) continue;
        EXPECT_EQ(store.get_scale(), c.width >= 480 ? 2.0 : 1.0);
        // The same skin again: nothing is loaded (the store stays the same object).
        const skinner::PropertiesImpl* before = &store.get_impl();
        EXPECT_TRUE(select_skin(store, u"%app_path%", c.kind, kKey, c.portrait, c.landscape));
        EXPECT_EQ(&store.get_impl(), before);
    }
}

TEST_F(SkinFinderTest, NoSkinFitsTheScreenSoAnySkinOfTheKindIsTaken) {
    fs::path app = env_dir("TOLVANE_APP_DIR");
    make_skin(app / "Landscape.skin", "Tolvane_500", 320, 240);
    skinner::Properties store;  // on the portrait screen
    EXPECT_TRUE(select_skin(store, u"%app_path%", u"Tolvane_500", kKey, u"Tolvane", u""));
    EXPECT_EQ(fs::path(fw::narrow(store.get_skin_path())).filename(), "Landscape.skin");
}

TEST_F(SkinFinderTest, AfterARotationTheLandscapeSkinKeepsTheLanguageAndItsOverrides) {
    fs::path app = env_dir("TOLVANE_APP_DIR");
    make_skin(app / "Portrait.skin", "Tolvane_500", 240, 320);
    make_skin(app / "Landscape.skin", "Tolvane_500", 320, 240);
    test::write_file(app / "Test.ln1", std::string("menuCut Schneiden\nform.Main.Caption Haut\n"));
    skinner::Properties store;
    ASSERT_TRUE(select_skin(store, u"%app_path%", u"Tolvane_500", kKey, u"", u""));
    ASSERT_TRUE(store.load_language(u"%app_path%/Test.ln1"));
    EXPECT_EQ(store.get_string(u"", u"Main", u"Main", u"Caption", u""), u"Haut");

    open_screen(320, 240);
    ASSERT_TRUE(select_skin(store, u"%app_path%", u"Tolvane_500", kKey, u"", u""));
    EXPECT_EQ(fs::path(fw::narrow(store.get_skin_path())).filename(), "Landscape.skin");
    EXPECT_EQ(store.translate(u"menuCut"), u"Schneiden");
    EXPECT_EQ(store.get_string(u"", u"Main", u"Main", u"Caption", u""), u"Haut");
}

}  // namespace
