// Validation of compiled skin images: the test skin compiled from
// tests/fixtures/skins/lookup.xml is well formed; damaged copies of it are refused
// without reading outside the block (ASan) or walking forever.
#include "skinner/skin_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "skinner/properties.h"
#include "skinner/skin_header_buffer.h"
#include "support/test_support.h"

namespace {

using namespace skinner::skin_layout;
using skinner::PropertyType;
using skinner::SkinImage;

// Reads the compiled test skin from the build directory. A failed read fails the calling test, but
// the vector is still returned.
std::vector<uint8_t> lookup_image() {
    std::vector<uint8_t> image;
    EXPECT_TRUE(skinner::read_skin_image(
        liba::from_utf8(std::string(TOLVANE_BIN_DIR) + "/test_skins/lookup.skin"), image));
    return image;
}

// Writes 4 bytes at byte offset `at`, low byte first, so -8 becomes F8 FF FF FF. No bounds are
// checked: at+4 must lie within the image.
void put_i32(std::vector<uint8_t>& image, int64_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        image[size_t(at) + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A name padded with NULs to its 32 units.
void put_name(std::vector<uint8_t>& image, int64_t at, std::u16string_view name) {
    // Units past the end of the name are written as 0, each low byte first. A name of kNameUnits
    // units or more gets no terminator.
    for (int i = 0; i < kNameUnits; ++i) {
        char16_t c = size_t(i) < name.size() ? name[size_t(i)] : 0;
        image[size_t(at) + 2 * i] = uint8_t(c);
        image[size_t(at) + 2 * i + 1] = uint8_t(c >> 8);
    }
}

// Offsets of named nodes in the intact image.
struct Nodes {
    // The offsets come from the header's two roots and find_node, which returns 0 for a name it
    // does not find.
    explicit Nodes(const std::vector<uint8_t>& bytes) : image(bytes.data(), bytes.size()) {
        skinner::SkinHeader header;
        EXPECT_TRUE(skinner::SkinHeader::read(bytes.data(), bytes.size(), header));
        kinds_root = header.kinds_root;
        button = image.find_node(header.kinds_root, u"Button");
        base = image.find_node(header.kinds_root, u"Base");
        main = image.find_node(header.forms_root, u"Main");
        // Text and Depth are looked up in Base's string and int property trees, so text is a
        // string value node and depth is an int node.
        text = image.find_node(image.root_of(base, PropertyType::STRING), u"Text");
        depth = image.find_node(image.root_of(base, PropertyType::INT), u"Depth");
    }
    SkinImage image;
    int32_t kinds_root, button, base, main, text, depth;
};

TEST(SkinImage, TheCompiledTestSkinIsWellFormed) {
    std::vector<uint8_t> image = lookup_image();
    std::string why;
    EXPECT_TRUE(skinner::validate_skin_image(image.data(), image.size(), why)) << why;
    Nodes n(image);
    EXPECT_NE(n.button, 0);
    EXPECT_EQ(n.image.base_of(n.button), n.base);
    EXPECT_EQ(n.image.find_node(n.kinds_root, u"Butto"), 0);  // a prefix is another name
    // Root 0 stands for no tree, so a lookup from it finds nothing.
    EXPECT_EQ(n.image.find_node(0, u"Button"), 0);
}

// Each case damages a fresh copy of the intact image. The copy must be refused with a reason
// containing the case's word. The offsets in n stay those of the intact image.
TEST(SkinImage, DamagedImagesAreRefused) {
    const std::vector<uint8_t> intact = lookup_image();
    const Nodes n(intact);
    const int64_t size = int64_t(intact.size());
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* why;
    } cases[] = {
        {"forms root past the end", [&](auto& b) { put_i32(b, kHeaderFormsRoot, int32_t(size)); }, "outside"},
        {"kinds root negative", [&](auto& b) { put_i32(b, kHeaderKindsRoot, -8); }, "outside"},
        {"node straddling the end", [&](auto& b) { put_i32(b, kHeaderKindsRoot, int32_t(size - 40)); },
         "outside"},
        {"base on itself", [&](auto& b) { put_i32(b, n.button + kObjectBase, n.button); }, "cycle"},
        {"bases in a ring", [&](auto& b) { put_i32(b, n.base + kObjectBase, n.button); }, "cycle"},
        {"base outside", [&](auto& b) { put_i32(b, n.button + kObjectBase, 0x7ffffff0); }, "outside"},
        {"tree link back to the root", [&](auto& b) { put_i32(b, n.button + kNodeLeft, n.kinds_root); },
         "cycle"},
        {"negative text length", [&](auto& b) { put_i32(b, n.text + kValue, -1); }, "negative"},
        {"huge text length", [&](auto& b) { put_i32(b, n.text + kValue, 0x7fffffff); }, "outside"},
        {"huge declaration count", [&](auto& b) { put_i32(b, n.main + kFormDeclCount, 0x7fffffff); },
         "declarations"},
        {"negative declaration count", [&](auto& b) { put_i32(b, n.main + kFormDeclCount, -1); },
         "declarations"},
        {"extra text outside",
         [&](auto& b) { put_i32(b, n.main + kFormDecls + kDeclExtra, int32_t(size - 2)); }, "outside"},
        {"unterminated node name",
         [&](auto& b) {
             // 64 bytes of 'x' fill all 32 units of Base's name with the nonzero unit 0x7878,
             // leaving no NUL.
             for (int i = 0; i < 64; ++i)
                 b[size_t(n.base) + i] = 'x';
         },
         "name not terminated"},
        {"unterminated declared type",
         [&](auto& b) {
             for (int i = 0; i < 64; ++i)
                 b[size_t(n.main) + kFormDecls + kDeclType + i] = 'x';
         },
         "type not terminated"},
        {"unterminated kind",
         [&](auto& b) {
             // Overwrites the first 64 bytes of the image, at the start of the header.
             for (int i = 0; i < 64; ++i)
                 b[size_t(i)] = 'x';
         },
         "kind"},
        // Bytes that two nodes would read: a value read as two types, a name inside
        // a form's declarations, a node in the header.
        {"an int node also in a string tree",
         [&](auto& b) { put_i32(b, n.base + kObjectRoots + 4 * int32_t(PropertyType::STRING), n.depth); },
         "overlaps another node"},
        {"extra text inside a form node",
         [&](auto& b) { put_i32(b, n.main + kFormDecls + kDeclExtra, n.main + kFormDecls + kDeclName); },
         "overlaps another node"},
        {"extra text in the header",
         [&](auto& b) { put_i32(b, n.main + kFormDecls + kDeclExtra, kHeaderResolutions + 16); },
         "overlaps the header"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = intact;
        c.damage(image);
        std::string why;
        EXPECT_FALSE(skinner::validate_skin_image(image.data(), image.size(), why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }

    // Every truncation is refused without a read past the block; only the last
    // node's padding may go.
    for (size_t length = 0; length < intact.size(); ++length) {
        std::string why;
        bool valid = skinner::validate_skin_image(intact.data(), length, why);
        if (length + 4 <= intact.size()) {
            EXPECT_FALSE(valid) << length;
        }
    }
}

// A string node whose length field is the start of kind "A"'s name: an override
// of that string would write minus an index there and leave no kind "A" for the
// next lookup to find, which ends the program. Such an image is refused whole.
TEST(SkinImage, AStringSharingBytesWithAKindIsRefusedBeforeAnOverrideRenamesTheKind) {
    std::vector<uint8_t> image = lookup_image();
    // Rounds the size up to a multiple of 4, so the new nodes start aligned: 1001 becomes 1004.
    image.resize((image.size() + 3) & ~size_t(3));
    const int32_t text = int32_t(image.size());
    const int32_t kind = text + kValue;  // the kind's name is the text's length
    // Grows the image just enough that 65 units of text after the 4-byte length field end at the
    // last byte. The string alone stays inside the image, so only the overlap makes it invalid.
    image.resize(size_t(kind) + 4 + 2 * u'A', 0);
    put_name(image, text, u"Text");
    put_name(image, kind, u"A");  // read as a length: 'A' = 65 units, inside the image
    // Kind A's string tree holds the text node. Pointing the header's kinds root at A makes A the
    // only kind.
    put_i32(image, kind + kObjectRoots + 4 * int32_t(PropertyType::STRING), text);
    put_i32(image, kHeaderKindsRoot, kind);
    std::string why;
    ASSERT_FALSE(skinner::validate_skin_image(image.data(), image.size(), why));
    // The reason names the byte where the kind begins.
    EXPECT_EQ(why, "node overlaps another node at byte " + std::to_string(kind));

    const std::filesystem::path dir = test::make_temp_subdir("overlap");
    test::write_file(dir / "overlap.skin", image);
    test::write_file(dir / "overlap.lng", std::string("kind.A.Text Translated\n"));
    // With the image refused, the properties have no skin. The language line for kind A's Text
    // then has nothing to write into, and the lookup returns the caller's default.
    skinner::Properties p(liba::from_utf8((dir / "overlap.skin").string()), {240, 320});
    EXPECT_FALSE(p.has_skin());
    ASSERT_TRUE(p.load_language(liba::from_utf8((dir / "overlap.lng").string())));
    EXPECT_EQ(p.get_string(u"A", u"", u"", u"Text", u"default"), u"default");
}

TEST(SkinImage, ADamagedSkinFileLoadsAsNoSkinAndDoesNotMatch) {
    std::vector<uint8_t> image = lookup_image();
    Nodes n(image);
    put_i32(image, n.base + kObjectBase, n.button);
    std::filesystem::path path = test::make_temp_subdir("damaged") / "ring.skin";
    test::write_file(path, image);
    std::u16string skin = liba::from_utf8(path.string());
    // skin_matches refuses the damaged image just as validation does.
    EXPECT_FALSE(skinner::skin_matches(skin, u"Test", {240, 320}));
    skinner::Properties p(skin, {240, 320});
    EXPECT_FALSE(p.has_skin());
    EXPECT_EQ(p.get_string(u"Button", u"", u"", u"Only", u"default"), u"default");
}

TEST(SkinImage, RefusedSkinsAreLogged) {
    constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Brask";
    // A Log value of 1 turns logging on for the two loads below; it is set back to 0 before the
    // log is read.
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 1));
    std::vector<uint8_t> image = lookup_image();
    Nodes n(image);
    put_i32(image, n.button + kObjectBase, n.button);
    std::filesystem::path path = test::make_temp_subdir("logged") / "self.skin";
    test::write_file(path, image);
    // Both loads log an error: one for a base on itself, one for a path with no file.
    skinner::Properties damaged(liba::from_utf8(path.string()), {0, 0});
    skinner::Properties missing(u"/no/such/skin.skin", {0, 0});
    ASSERT_TRUE(os::write_registry_dword(kKey, u"Log", 0));
    os::get_log() << "";  // closes the file

    ASSERT_TRUE(test::has_tool("iconv"));
    // The log is UTF-16LE; iconv turns it into UTF-8 so find can match the messages.
    test::RunResult log = test::run({"iconv", "-f", "UTF-16LE", "-t", "UTF-8",
                                     liba::to_utf8(os::expand_path_macros(u"%app_full_name%.txt"))});
    EXPECT_NE(
        log.out.find("Error: skin [" + path.string() + "] is damaged: base chain closes a cycle at byte "),
        std::string::npos)
        << log.out;
    EXPECT_NE(log.out.find("Error: skin [/no/such/skin.skin] failed to load\n"), std::string::npos)
        << log.out;
}

}  // namespace
