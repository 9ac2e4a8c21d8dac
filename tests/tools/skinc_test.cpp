// The skin compiler as a program: what it writes is judged by the program's own
// loader, by unzip and by ffmpeg; what it refuses is refused with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The compiler binary in the build's bin folder; every test runs it as its own process through
// test::run, so only exit codes, output streams and written files are judged.
const std::string kSkinc = std::string(TOLVANE_BIN_DIR) + "/tolvane-skinc";
// Holds lookup.xml and the PNGs it names; the round-trip test copies them so that everything it
// writes lands in a temp folder.
const fs::path kFixtures = fs::path(TOLVANE_FIXTURES_DIR) / "skins";

// Compile, dump to XML, compile the dump: byte-identical archives mean the dump keeps all the
// compiler stores, and the output does not depend on the source's order or comments.
TEST(Skinc, CompilingTheDumpGivesTheSameBytes) {
    fs::path dir = test::make_temp_subdir("roundtrip");
    for (const char* name : {"lookup.xml", "glow.png", "mask.png", "solid.png"})
        fs::copy_file(kFixtures / name, dir / name);
    // The folders a, b and bare are never made here, so each run must create its output's folder;
    // bare adds --image.
    auto compile = [](const fs::path& source, const fs::path& out, bool bare) {
        std::vector<std::string> argv{kSkinc, source.string(), "-o", out.string()};
        if (bare) argv.push_back("--image");
        test::RunResult r = test::run(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    };
    // The fixture is written in another order than the dump prints, with a comment.
    compile(dir / "lookup.xml", dir / "a" / "lookup.skin", false);
    // Archive a's dump becomes the source for b, so an empty dump from a failed run would spoil
    // everything after it; hence ASSERT.
    test::RunResult dump = test::run({kSkinc, "--dump", (dir / "a" / "lookup.skin").string()});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    test::write_file(dir / "dumped.xml", dump.out);
    compile(dir / "dumped.xml", dir / "b" / "lookup.skin", false);
    EXPECT_EQ(test::read_file(dir / "a" / "lookup.skin"), test::read_file(dir / "b" / "lookup.skin"));

    // The bare image is the archive's first entry; its pictures go beside it, with a
    // companion only for pictures that are not wholly opaque.
    compile(dir / "dumped.xml", dir / "bare" / "lookup.skin", true);
    // The bare image dumps exactly as the archive did, so --image changes where the pictures go,
    // not what the skin holds.
    EXPECT_EQ(test::run({kSkinc, "--dump", (dir / "bare" / "lookup.skin").string()}).out, dump.out);
    // Each companion's suffix follows its alpha: glow's graded alpha gives glow_8, mask's on-off
    // alpha gives mask_1, as the picture test checks by decoding them.
    for (const char* name : {"glow.bmp", "glow_8.bmp", "mask.bmp", "mask_1.bmp", "solid.bmp"}) {
        EXPECT_TRUE(fs::exists(dir / "bare" / name)) << name;
    }
    // solid.png is wholly opaque, so neither companion may exist for it.
    EXPECT_FALSE(fs::exists(dir / "bare" / "solid_1.bmp"));
    EXPECT_FALSE(fs::exists(dir / "bare" / "solid_8.bmp"));
}

// This reads the skin the build put in test_skins, not one compiled here.
TEST(Skinc, TheArchiveIsAStoredZipWithTheImageFirst) {
    ASSERT_TRUE(test::has_tool("unzip"));
    fs::path skin = fs::path(TOLVANE_BIN_DIR) / "test_skins" / "lookup.skin";
    // unzip -t reads every entry and checks its CRC.
    test::RunResult check = test::run({"unzip", "-t", skin.string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // -Z1 prints names in archive order, so the image must come first, then the pictures and
    // companions.
    test::RunResult list = test::run({"unzip", "-Z1", skin.string()});
    EXPECT_EQ(list.out, "lookup.skin\nglow.bmp\nglow_8.bmp\nmask.bmp\nmask_1.bmp\nsolid.bmp\n");
    test::RunResult verbose = test::run({"unzip", "-Zv", skin.string()});
    // -Zv reports each entry's method; no "deflated" anywhere means every entry is stored.
    EXPECT_EQ(verbose.out.find("deflated"), std::string::npos);
}

// The BMPs decode to the PNG's colours, and the companions to its alpha.
TEST(Skinc, PicturesKeepTheirColoursAndAlpha) {
    ASSERT_TRUE(test::has_tool("ffmpeg"));
    fs::path dir = test::make_temp_subdir("pictures");
    ASSERT_EQ(
        test::run({kSkinc, (kFixtures / "lookup.xml").string(), "-o", (dir / "x.skin").string(), "--image"})
            .exit_code,
        0);
    // ffmpeg writes the raw pixels to stdout, which becomes the result's out; errors alone go to
    // stderr.
    auto decode = [](const fs::path& file, const char* format) {
        return test::run(
                   {"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", format, "-"})
            .out;
    };
    for (const char* name : {"glow", "mask", "solid"}) {
        std::string png_rgba = decode(kFixtures / (std::string(name) + ".png"), "rgba");
        std::string bmp_rgb = decode(dir / (std::string(name) + ".bmp"), "rgb24");
        // RGBA has 4 bytes a pixel and rgb24 3, so equal pixel counts match here: 100 pixels give
        // 400 and 300.
        ASSERT_EQ(png_rgba.size() / 4 * 3, bmp_rgb.size()) << name;
        ASSERT_FALSE(bmp_rgb.empty()) << name;
        std::string png_rgb, png_alpha;
        // Splits the interleaved RGBA into RGB triples and one alpha byte per pixel, for comparing
        // with the BMP and its companions.
        for (size_t i = 0; i < png_rgba.size(); i += 4) {
            png_rgb.append(png_rgba, i, 3);
            png_alpha += png_rgba[i + 3];
        }
        EXPECT_EQ(bmp_rgb, png_rgb) << name;
        // Companions read through RGB: a palette's grey level comes back exactly.
        auto red_of = [&](const char* file) {
            std::string rgb = decode(dir / file, "rgb24"), red;
            for (size_t i = 0; i < rgb.size(); i += 3)
                red += rgb[i];
            return red;
        };
        if (std::string(name) == "glow") {
            EXPECT_EQ(red_of("glow_8.bmp"), png_alpha);
        }
        if (std::string(name) == "mask") {
            // Any nonzero alpha becomes 255 and zero stays 0: the 1-bit companion records only
            // whether a pixel shows.
            std::string visible;
            for (char a : png_alpha)
                visible += a ? char(255) : char(0);
            EXPECT_EQ(red_of("mask_1.bmp"), visible);
        }
    }
}

// Every case must exit 1, name the problem on stderr, and leave no out.skin behind, not even a
// partial one.
TEST(Skinc, RefusesWhatTheProgramWouldChokeOn) {
    fs::path dir = test::make_temp_subdir("refused");
    fs::copy_file(kFixtures / "solid.png", dir / "solid.png");
    // Thirty-two characters, one more than the 31 the message names.
    const std::string long_name(32, 'n');
    struct Case {
        const char* name;
        std::string body;  // inside <skin kind="T">
        const char* message;
    } cases[] = {
        {"long name", "<kind name=\"" + long_name + "\"/>", "longer than 31"},
        {"long kind", "", "longer than 31"},  // set below through the kind attribute
        {"empty name", "<kind name=\"\"/>", "empty name"},
        {"duplicate kind", "<kind name=\"A\"/><kind name=\"A\"/>", "duplicate kind"},
        {"duplicate control", "<form name=\"F\"><control name=\"c\"/><control name=\"c\"/></form>",
         "duplicate control"},
        {"duplicate property",
         "<kind name=\"A\"><int name=\"X\" value=\"1\"/><int name=\"X\" value=\"2\"/></kind>",
         "duplicate int property"},
        {"base cycle", "<kind name=\"A\" base=\"B\"/><kind name=\"B\" base=\"A\"/>", "cycle"},
        {"base on itself", "<kind name=\"A\" base=\"A\"/>", "cycle"},
        {"unknown base", "<form name=\"F\" base=\"Nope\"/>", "no kind"},
        {"declared without node", "<form name=\"F\"><declare name=\"btn\" type=\"Button\"/></form>",
         "has no <control>"},
        {"missing picture", "<kind name=\"A\"><picture name=\"P\" value=\"0 0 0 0 1 1 1 1 s gone\"/></kind>",
         "not found"},
        {"picture leaving its folder",
         "<kind name=\"A\"><picture name=\"P\" value=\"0 0 0 0 1 1 1 1 s ../solid\"/></kind>",
         "leaves the picture folder"},
        {"picture without points", "<kind name=\"A\"><picture name=\"P\" value=\"0 0 1 s solid\"/></kind>",
         "four points"},
        {"font without flags", "<kind name=\"A\"><font name=\"F\" value=\"12 Tahoma\"/></kind>",
         "size, bold"},
        {"int out of range", "<kind name=\"A\"><int name=\"X\" value=\"2147483648\"/></kind>",
         "whole number"},
        {"point with one number", "<kind name=\"A\"><point name=\"X\" value=\"3\"/></kind>",
         "two whole numbers"},
        {"unknown element", "<kind name=\"A\"><size name=\"X\" value=\"3 4\"/></kind>", "unknown element"},
        {"seventeen resolutions", "", "at most 16"},
        {"malformed XML", "<kind name=\"A\">", "line"},
    };
    // Not const, because the seventeen-resolutions case builds its body inside the loop.
    for (Case& c : cases) {
        // The long-kind case puts the 32-character name in the root's kind attribute and leaves
        // the body empty.
        std::string kind = std::string(c.name) == "long kind" ? long_name : "T";
        if (std::string(c.name) == "seventeen resolutions") {
            // Seventeen resolution elements, one past the limit of 16.
            for (int i = 0; i < 17; ++i)
                c.body += "<resolution width=\"1\" height=\"1\"/>";
        }
        test::write_file(dir / "skin.xml", "<skin kind=\"" + kind + "\">\n" + c.body + "\n</skin>\n");
        // Cleared before each run so the existence check cannot see a file left by an earlier
        // case; fs::remove does not throw when the file is absent.
        fs::remove(dir / "out.skin");
        test::RunResult r =
            test::run({kSkinc, (dir / "skin.xml").string(), "-o", (dir / "out.skin").string()});
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.skin")) << c.name;
    }
    // A damaged image is refused by the dump, and usage errors are told.
    test::write_file(dir / "junk.skin", std::string(300, '\x7f'));
    test::RunResult junk = test::run({kSkinc, "--dump", (dir / "junk.skin").string()});
    EXPECT_EQ(junk.exit_code, 1);
    EXPECT_NE(junk.err.find("damaged"), std::string::npos) << junk.err;
    // A usage error exits 2, apart from the 1 given for refused input.
    EXPECT_EQ(test::run({kSkinc}).exit_code, 2);
}

}  // namespace
