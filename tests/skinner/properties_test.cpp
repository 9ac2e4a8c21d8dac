// The skin property store over the test skin compiled from
// tests/fixtures/skins/lookup.xml (see that file for the nodes the cases name).
#include "skinner/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/utf.h"
#include "skinner/skin_header_buffer.h"
#include "support/test_support.h"

namespace {

using skinner::Point;
using skinner::Properties;

std::u16string test_skin(const std::string& title) {
    return liba::from_utf8(std::string(TOLVANE_BIN_DIR) + "/test_skins/" + title + ".skin");
}

constexpr Point kPortrait{240, 320};

// The table runs the lookup order row by row, and each trailing note names the step that row
// reaches. A row that expects "default" shows that nothing along the allowed chain held the
// property. The Caption row shows that a control never falls back to its form's values.
TEST(Properties, StringLookupFollowsControlThenKindThenBaseChainNeverTheForm) {
    // A {0, 0} screen chooses no listed resolution (see the SkinResolution rows), so forms are
    // looked up under their plain names with no suffix.
    Properties p(test_skin("lookup"), {0, 0});
    ASSERT_TRUE(p.has_skin());
    struct Case {
        const char16_t *kind, *control, *form, *property, *expected;
    } cases[] = {
        {u"Button", u"btnOK", u"Main", u"Text", u"OK"},              // the control's own node
        {u"Button", u"lblInfo", u"Main", u"Text", u"from Button"},   // node without it: the kind
        {u"Button", u"btnOK", u"Main", u"Only", u"only in Base"},    // the kind's base chain
        {u"Button", u"btnOK", u"Main", u"Caption", u"default"},      // never the form's own
        {u"", u"btnOK", u"Main", u"Only", u"default"},               // no kind: the node only
        {u"", u"Main", u"Main", u"Caption", u"Main plain"},          // the form itself
        {u"Button", u"Main", u"Main", u"Title", u"from FormKind"},   // the form's base, not the kind
        {u"Button", u"", u"", u"Text", u"from Button"},              // no control, no form: the kind
        {u"", u"", u"", u"Text", u"default"},                        // nothing to search
        {u"", u"Other", u"Other", u"Tabbed", u"a\tb\nc & \"d\"  "},  // text kept as written
    };
    // The control and property names are streamed after each check so that a failing row can be
    // identified in the output.
    for (const Case& c : cases) {
        EXPECT_EQ(p.get_string(c.kind, c.control, c.form, c.property, u"default"), c.expected)
            << liba::to_utf8(c.control) << "." << liba::to_utf8(c.property);
    }
}

TEST(Properties, ScaledValuesAtTwiceTheListedResolution) {
    // 480 x 640 is exactly twice the 240 x 320 the skin lists, so the store runs at scale 2 and
    // tries the "_240_320" form names first.
    Properties p(test_skin("lookup"), {480, 640});
    EXPECT_EQ(p.get_scale(), 2.0);
    EXPECT_EQ(p.get_impl().get_resolution_suffix(), u"_240_320");
    // The suffixed form is preferred; the plain one still serves other screens.
    EXPECT_EQ(p.get_string(u"", u"Main", u"Main", u"Caption", u""), u"Main portrait");
    EXPECT_EQ(p.get_string(u"", u"Other", u"Other", u"Caption", u""), u"Other");

    // A found point comes back multiplied by the scale of 2, while a missing one returns its
    // default as given.
    EXPECT_EQ(p.get_point(u"Button", u"btnOK", u"Main", u"Size", {1, 1}), (Point{240, 90}));
    EXPECT_EQ(p.get_point(u"Button", u"btnOK", u"Main", u"Missing", {5, 7}),
              (Point{5, 7}));  // default unscaled
    // Margin is listed as 7 (the get_int row below reads it unscaled), so the scaled read gives 7
    // * 2 = 14. The missing property returns the default 3 without doubling it.
    EXPECT_EQ(p.get_scaled_int(u"Base", u"", u"", u"Margin", 3), 14);
    EXPECT_EQ(p.get_scaled_int(u"Base", u"", u"", u"Missing", 3), 3);
    EXPECT_EQ(p.get_int(u"Base", u"", u"", u"Margin", 3), 7);   // plain integers are not scaled
    // Both Button and a kind in its base chain give Depth, and Button's own value of 2 is the one
    // returned.
    EXPECT_EQ(p.get_int(u"Button", u"", u"", u"Depth", 0), 2);  // the nearer kind wins

    // A default Picture has a null impl, which is how the missing-property check below tells that
    // nothing was found.
    skinner::Picture picture = p.get_picture(u"Button", u"", u"", u"Normal", skinner::Picture());
    ASSERT_NE(picture.get_impl(), nullptr);
    EXPECT_TRUE(picture.get_impl()->is_loaded());  // mask.bmp + mask_1.bmp from the skin's zip
    EXPECT_EQ(picture.source_max, (Point{6, 4}));
    EXPECT_EQ(p.get_picture(u"Button", u"", u"", u"Missing", skinner::Picture()).get_impl(), nullptr);

    // "12 1 0 0 DejaVu Sans" at scale 2: one cached font of that spec and scale, shared.
    skinner::Font font = p.get_font(u"Button", u"", u"", u"Font", skinner::Font());
    // Asking through the btnOK node still reaches the kind's Font, so both reads share one cache
    // entry keyed by spec and scale.
    skinner::Font again = p.get_font(u"Button", u"btnOK", u"Main", u"Font", skinner::Font());
    ASSERT_NE(font.get_handle(), nullptr);
    EXPECT_EQ(font.get_handle(), again.get_handle());
    EXPECT_EQ(font.get_scale(), 2.0);
    // The count is 2 because font and again each hold a reference to the same cached entry.
    EXPECT_EQ(skinner::Font::cache_references({u"12 1 0 0 DejaVu Sans", 2.0}), 2);
    EXPECT_EQ(p.get_font(u"Button", u"", u"", u"Missing", skinner::Font()).get_handle(), nullptr);
}

TEST(Properties, ColoursCursorsKindsAndDeclarations) {
    Properties p(test_skin("lookup"), kPortrait);
    // A found colour replaces the default in all four components, including the last.
    EXPECT_EQ(p.get_colour(u"Button", u"", u"", u"Colour", {1, 2, 3, 4}), (skinner::Colour{10, 20, 30, 255}));
    EXPECT_EQ(p.get_colour(u"Button", u"", u"", u"Missing", {1, 2, 3, 4}), (skinner::Colour{1, 2, 3, 4}));

    os::Cursor hand;
    const std::u16string name = u"HAND";
    // The reference cursor is parsed from the same name the skin gives, passed as a begin/end
    // range of the string.
    os::Cursor::parse(hand, name.data(), name.data() + name.size());
    ASSERT_NE(hand.get_handle(), nullptr);
    EXPECT_EQ(p.get_cursor(u"Button", u"", u"", u"Cursor", {}).get_handle(), hand.get_handle());
    // A property that is present but does not parse gives a null handle, not the caller's default;
    // only a missing property gives the default.
    EXPECT_EQ(p.get_cursor(u"Button", u"", u"", u"BadCursor", hand).get_handle(),
              nullptr);  // arrow, not default
    EXPECT_EQ(p.get_cursor(u"Button", u"", u"", u"Missing", hand).get_handle(), hand.get_handle());

    EXPECT_EQ(p.get_kind_name(u"Main", u"Main"), u"FormKind");
    EXPECT_EQ(p.get_kind_name(u"Main", u"btnOK"), u"Button");
    // Other names no kind, so its kind name is empty.
    EXPECT_EQ(p.get_kind_name(u"Other", u"Other"), u"");

    // At 240 x 320 "Main" is Main_240_320, which declares nothing.
    EXPECT_EQ(p.get_control_decl_count(u"Main"), 0);
    // At 240 x 320 the suffixed form shadows Main, so a store at {0, 0} is needed to read the
    // plain form's declarations.
    Properties plain(test_skin("lookup"), {0, 0});
    ASSERT_EQ(plain.get_control_decl_count(u"Main"), 2);
    skinner::ControlDecl first = plain.get_control_decl(u"Main", 0);
    skinner::ControlDecl second = plain.get_control_decl(u"Main", 1);
    EXPECT_EQ(first.name + u"," + first.type + u"," + first.extra, u"btnOK,Button,Play");
    EXPECT_EQ(second.name + u"," + second.type + u"," + second.extra, u"lblInfo,Frame,");
    // An index equal to the count returns an empty declaration instead of ending the program.
    EXPECT_EQ(plain.get_control_decl(u"Main", 2).name, u"");  // outside the count: empty
}

TEST(Properties, AStoreWithoutASkinAnswersDefaults) {
    Properties empty;
    // A path that does not exist leaves the store just like the default-constructed one: every
    // getter below returns its default.
    Properties missing(u"/no/such/skin.skin", kPortrait);
    for (Properties* p : {&empty, &missing}) {
        EXPECT_FALSE(p->has_skin());
        EXPECT_EQ(p->get_string(u"Button", u"btnOK", u"Main", u"Text", u"d"), u"d");
        EXPECT_EQ(p->get_point(u"Button", u"", u"", u"Size", {3, 4}), (Point{3, 4}));
        EXPECT_EQ(p->get_control_decl_count(u"Main"), 0);
        EXPECT_EQ(p->get_kind_name(u"Main", u"Main"), u"");
    }
    // The requested path is kept even though no skin was loaded from it.
    EXPECT_EQ(missing.get_skin_path(), u"/no/such/skin.skin");
}

TEST(PropertiesDeathTest, MissingFormControlOrKindEndsTheProgram) {
    // The "fast" style forks without re-executing the binary, so the child process uses the store
    // p already built here.
    GTEST_FLAG_SET(death_test_style, "fast");
    Properties p(test_skin("lookup"), kPortrait);
    auto code = testing::ExitedWithCode(liba::kFatalExitCode);
    // The form lookup tries the suffixed name and then the plain one, and the message joins both
    // with a bar, which the pattern escapes.
    EXPECT_EXIT(p.get_string(u"", u"Nope", u"Nope", u"Caption", u""), code,
                "Varir: Nope_240_320\\|Nope @ find_in_tree_with_exception2");
    // Unlike a missing property, a missing control or kind is fatal and exits with
    // liba::kFatalExitCode.
    EXPECT_EXIT(p.get_string(u"Button", u"btnGone", u"Main", u"Text", u""), code,
                "Varir: btnGone @ find_in_tree_with_exception\n");
    EXPECT_EXIT(p.get_string(u"NoKind", u"", u"", u"Text", u""), code,
                "Varir: NoKind @ find_in_tree_with_exception\n");
}

std::u16string write_language(const std::string& name, const std::string& text) {
    std::filesystem::path path = test::temp_dir() / name;
    test::write_file(path, text);
    return liba::from_utf8(path.string());
}

// The lambda handed to set_form_reloader captures nothing, so its count and the store it received
// are kept in these file-scope variables.
int reloads = 0;
Properties* reloaded = nullptr;

TEST(Properties, LanguageOverridesReplaceSkinStrings) {
    // The form registry's walk is put back at the end, however the test ends.
    struct Restore {
        skinner::FormReloader was;
        // set_form_reloader returns the reloader it replaces, and the destructor puts that one
        // back even when an ASSERT leaves the test early.
        ~Restore() { skinner::set_form_reloader(was); }
    } restore{skinner::set_form_reloader([](Properties& handle) {
        ++reloads;
        reloaded = &handle;
    })};
    Properties p(test_skin("lookup"), {0, 0});
    // load_skin calls the reloader too (see the end of this test), so the count is reset here to
    // count only the language loads.
    reloads = 0;
    // Keys starting with form. or kind. are matched without regard to case and replace skin
    // strings. Entries naming a missing property, form or control are skipped rather than fatal.
    ASSERT_TRUE(p.load_language(write_language("first.lng",
                                               "Form.Main.Caption Main translated\n"
                                               "form.Main.btnOK.Text Okay\n"
                                               "kind.Button.Text Button translated\n"
                                               "kind.Button.Missing ignored\n"
                                               "form.Nope.Caption ignored\n"
                                               "form.Main.btnGone.Text ignored\n"
                                               "Main.Caption ignored\n"
                                               "form.Main_240_320.Size ignored\n")));
    // One successful load runs the reloader once and passes it the store that changed.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(reloaded, &p);
    EXPECT_EQ(p.get_string(u"", u"Main", u"Main", u"Caption", u""), u"Main translated");
    EXPECT_EQ(p.get_string(u"Button", u"btnOK", u"Main", u"Text", u""), u"Okay");
    EXPECT_EQ(p.get_string(u"Button", u"", u"", u"Text", u""), u"Button translated");
    // The plain form's override does not reach the suffixed form, whose caption stays as the skin
    // gives it.
    EXPECT_EQ(p.get_string(u"", u"Main_240_320", u"Main_240_320", u"Caption", u""), u"Main portrait");
    // Every entry can be read by key through translate, including those that changed no skin
    // string. An unknown key comes back as itself, or as the fallback when translate_or is used.
    EXPECT_EQ(p.translate(u"Main.Caption"), u"ignored");
    EXPECT_EQ(p.translate(u"no.such.key"), u"no.such.key");
    EXPECT_EQ(p.translate_or(u"no.such.key", u"fallback"), u"fallback");

    // A second file re-applies every override; texts only the first file set stay.
    ASSERT_TRUE(p.load_language(write_language("second.lng", "form.Main.Caption Second\n")));
    EXPECT_EQ(p.get_string(u"", u"Main", u"Main", u"Caption", u""), u"Second");
    EXPECT_EQ(p.get_string(u"Button", u"btnOK", u"Main", u"Text", u""), u"Okay");

    EXPECT_FALSE(p.load_language(u"/no/such/file.lng"));
    // Two loads succeeded, so there were two reloads; the missing file returned false without
    // calling the reloader.
    EXPECT_EQ(reloads, 2);
    // A new store built with the language name takes the same overrides path.
    p.load_skin(test_skin("lookup"), kPortrait);
    EXPECT_EQ(reloads, 3);
    // After load_skin the kind's Text is the skin's own value again.
    EXPECT_EQ(p.get_string(u"Button", u"", u"", u"Text", u""), u"from Button");
}

TEST(SkinResolution, ExactMultipleThenBestFit) {
    struct Case {
        Point screen;
        std::vector<Point> listed;
        bool exact;   // match_skin_resolution
        bool chosen;  // choose_skin_resolution
        Point resolution;
        double scale;
    } cases[] = {
        {{480, 640}, {{240, 320}}, true, true, {240, 320}, 2},
        {{480, 640}, {{240, 320}, {480, 640}}, true, true, {480, 640}, 1},  // k = 1 over all pairs first
        {{240, 320}, {{240, 320}, {320, 240}}, true, true, {240, 320}, 1},
        {{320, 240}, {{240, 320}}, false, false, {0, 0}, 1},                 // nothing fits both ways
        {{480, 800}, {{240, 320}, {480, 640}}, false, true, {480, 640}, 1},  // tie: the earlier candidate
        {{500, 700}, {{240, 320}, {320, 240}}, false, true, {240, 320}, 2},
        {{240, 320}, {}, true, false, {0, 0}, 1},  // a skin for any screen
        {{0, 0}, {{240, 320}}, true, false, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        skinner::SkinHeader header;
        for (size_t i = 0; i < c.listed.size(); ++i)
            header.resolutions[i] = c.listed[i];
        double scale = 0;
        // Both outputs start at values no row expects, which shows that even a failing call writes
        // {0, 0} and scale 1.
        Point resolution{-1, -1};
        // Both functions write the same two variables, so the checks below see the values from
        // choose_skin_resolution.
        EXPECT_EQ(skinner::match_skin_resolution(header, u"", c.screen, scale, resolution), c.exact)
            << c.screen.x << "x" << c.screen.y;
        EXPECT_EQ(skinner::choose_skin_resolution(header, c.screen, scale, resolution), c.chosen)
            << c.screen.x << "x" << c.screen.y;
        EXPECT_EQ(resolution, c.resolution) << c.screen.x << "x" << c.screen.y;
        EXPECT_EQ(scale, c.scale) << c.screen.x << "x" << c.screen.y;
    }
    skinner::SkinHeader header;
    header.kind = u"Main";
    double scale = 0;
    Point resolution;
    // A header that names a kind matches only that kind. The earlier rows, which have an empty
    // kind, matched any kind.
    EXPECT_FALSE(skinner::match_skin_resolution(header, u"Today", {0, 0}, scale, resolution));
    EXPECT_TRUE(skinner::match_skin_resolution(header, u"Main", {0, 0}, scale, resolution));
}

TEST(SkinResolution, SkinMatchesReadsHeaderOfZipOrPlainImage) {
    const std::u16string skin = test_skin("lookup");
    EXPECT_TRUE(skinner::skin_matches(skin, u"Test", kPortrait));
    EXPECT_TRUE(skinner::skin_matches(skin, u"", {480, 640}));
    EXPECT_TRUE(skinner::skin_matches(skin, u"Test", {0, 0}));
    EXPECT_FALSE(skinner::skin_matches(skin, u"Other", kPortrait));
    // The best fit would find 480 x 800 (as in the tie row), but skin_matches needs an exact
    // multiple.
    EXPECT_FALSE(skinner::skin_matches(skin, u"Test", {480, 800}));
    EXPECT_FALSE(skinner::skin_matches(u"/no/such.skin", u"", {0, 0}));

    // The image alone, and in a zip whose entry is named in capitals.
    std::vector<uint8_t> image;
    ASSERT_TRUE(skinner::read_skin_image(skin, image));
    std::filesystem::path folder = test::make_temp_subdir("matches");
    test::write_file(folder / "MAIN.SKIN", image);
    ASSERT_TRUE(test::has_tool("zip"));
    // zip -0 stores the entry uncompressed and -j drops the folder from its name, so the archive
    // holds MAIN.SKIN at its top level.
    ASSERT_EQ(test::run({"zip", "-q", "-0", "-j", (folder / "capitals.zip").string(),
                         (folder / "MAIN.SKIN").string()})
                  .exit_code,
              0);
    for (const char* name : {"MAIN.SKIN", "capitals.zip"}) {
        std::u16string path = liba::from_utf8((folder / name).string());
        EXPECT_TRUE(skinner::skin_matches(path, u"Test", {320, 240})) << name;
        Properties p(path, {320, 240});
        // The skin also lists 320 x 240, so a landscape screen picks the "_320_240" suffix whether
        // the image is read from a plain file or from the zip.
        EXPECT_EQ(p.get_impl().get_resolution_suffix(), u"_320_240") << name;
    }
    // Shorter than a header, and a kind field without its NUL.
    test::write_file(folder / "short.skin", std::vector<uint8_t>(image.begin(), image.begin() + 199));
    std::vector<uint8_t> unterminated = image;
    for (int i = 0; i < 64; i += 2)
        unterminated[size_t(i)] = 'x';
    test::write_file(folder / "unterminated.skin", unterminated);
    for (const char* name : {"short.skin", "unterminated.skin"}) {
        std::u16string path = liba::from_utf8((folder / name).string());
        EXPECT_FALSE(skinner::skin_matches(path, u"", {0, 0})) << name;
        // Both broken files make skin_matches return false and leave a store without a skin,
        // rather than ending the program.
        EXPECT_FALSE(Properties(path, {0, 0}).has_skin()) << name;
    }
}

}  // namespace
