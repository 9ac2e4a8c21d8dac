#include "skinner/picture.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "support/bmp_builder.h"
#include "support/test_support.h"

namespace {

using skinner::Picture;
using skinner::PictureDesc;
using skinner::PictureImpl;
using skinner::Point;

// The XRGB word at (x, y) of a 32-bit top-down bitmap.
uint32_t word_at(platform::Bitmap* bitmap, int32_t x, int32_t y) {
    platform::BitmapDesc d;
    EXPECT_TRUE(platform::get_object(bitmap, &d));
    return reinterpret_cast<const uint32_t*>(d.bits + y * d.width_bytes)[x];
}

Point size_of(platform::Bitmap* bitmap) {
    platform::BitmapDesc d;
    if (!platform::get_object(bitmap, &d)) return {};
    return {d.width, d.height};
}

// Colours of the 4 × 2 test image: a distinct one per pixel.
uint32_t image_colour(int32_t x, int32_t y) {
    return 0x102030u + uint32_t(x) * 0x200000u + uint32_t(y) * 0x000040u;
}

std::vector<uint8_t> image_bmp() {
    test::BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.pixel = image_colour;
    return test::make_bmp(s);
}

// 1-bit mask: white (visible) in the left half, black (transparent) in the right.
std::vector<uint8_t> mask_bmp() {
    test::BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = 1;
    s.palette = {0x000000, 0xFFFFFF};
    s.pixel = [](int32_t x, int32_t) { return x < 2 ? 1u : 0u; };
    return test::make_bmp(s);
}

// 8-bit grey alpha map: opacity 0, 85, 170, 255 across each row.
std::vector<uint8_t> alpha_bmp() {
    test::BmpSpec s;
    s.width = 4;
    s.height = -2;
    s.bits = 8;
    for (uint32_t g = 0; g < 256; ++g)
        s.palette.push_back(g * 0x010101u);
    s.pixel = [](int32_t x, int32_t) { return uint32_t(x) * 85; };
    return test::make_bmp(s);
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::make_temp_subdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The archive itself does not exist: every picture comes from the folder beside it.
        archive_ = liba::from_utf8((dir_ / "main.skin").string());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::write_file(dir_ / name, bytes);
    }
    std::unique_ptr<Picture> parse(const std::u16string& text, double scale) {
        auto p = std::make_unique<Picture>();
        EXPECT_NE(p->parse(text.data(), text.data() + text.size(), archive_, scale), nullptr)
            << liba::to_utf8(text);
        return p;
    }

    std::filesystem::path dir_;
    std::u16string archive_;
};

TEST_F(PictureTest, ParsesPictureTexts) {
    struct Case {
        std::u16string text;
        double scale;
        bool ok;
        Point source_min, centre_min, centre_max, source_max;
        bool stretch;
        std::u16string name;  // the name looked up ("" when the parse fails)
    };
    const Case cases[] = {
        {u"0 0 2 2 8 8 10 10 stretch btn", 1.0, true, {0, 0}, {2, 2}, {8, 8}, {10, 10}, true, u"btn"},
        {u"0 0 2 2 8 8 10 10 Stretch btn", 1.0, true, {0, 0}, {2, 2}, {8, 8}, {10, 10}, true, u"btn"},
        {u"0 0 2 2 8 8 10 10 tile btn", 1.0, true, {0, 0}, {2, 2}, {8, 8}, {10, 10}, false, u"btn"},
        {u"0 0 2 2 8 8 10 10 x btn", 1.0, true, {0, 0}, {2, 2}, {8, 8}, {10, 10}, false, u"btn"},
        // Nothing after the numbers: stretched, with the empty name.
        {u"0 0 2 2 8 8 10 10", 1.0, true, {0, 0}, {2, 2}, {8, 8}, {10, 10}, true, u""},
        // A name with inner and trailing blanks is read whole.
        {u"1 2 3 4 5 6 7 8   s   my  pic  ", 1.0, true, {1, 2}, {3, 4}, {5, 6}, {7, 8}, true, u"my  pic  "},
        // A single-pixel centre stays single when scaled; a wider one scales.
        {u"0 0 10 10 11 11 20 20 s a", 2.0, true, {0, 0}, {20, 20}, {21, 21}, {40, 40}, true, u"a"},
        {u"0 0 10 10 12 12 20 20 s a", 2.0, true, {0, 0}, {20, 20}, {24, 24}, {40, 40}, true, u"a"},
        {u"3 3 5 5 7 7 9 9 s a", 1.5, true, {4, 4}, {7, 7}, {10, 10}, {13, 13}, true, u"a"},
        // A missing number fails; the points read before it stay.
        {u"1 2 3 4 5 6 7", 1.0, false, {1, 2}, {3, 4}, {5, 6}, {0, 0}, false, u""},
        {u"", 1.0, false, {0, 0}, {0, 0}, {0, 0}, {0, 0}, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(liba::to_utf8(c.text));
        Picture p;
        const char16_t* end = p.parse(c.text.data(), c.text.data() + c.text.size(), archive_, c.scale);
        ASSERT_EQ(end != nullptr, c.ok);
        EXPECT_EQ(p.source_min, c.source_min);
        EXPECT_EQ(p.centre_min, c.centre_min);
        EXPECT_EQ(p.centre_max, c.centre_max);
        EXPECT_EQ(p.source_max, c.source_max);
        if (!c.ok) {
            EXPECT_EQ(p.get_impl(), nullptr);
            continue;
        }
        EXPECT_EQ(end, c.text.data() + c.text.size());
        EXPECT_EQ(p.stretch, c.stretch);
        EXPECT_EQ(Picture::cache_references({archive_, c.name, c.scale}), 1);
        EXPECT_EQ(p.get_size(), c.source_max - c.source_min);
    }
    EXPECT_EQ(Picture::cache_size(), 0u);

    Picture p;
    std::u16string text = u"0 0 2 3 8 7 10 10 s x";
    p.parse(text.data(), text.data() + text.size(), archive_, 1.0);
    EXPECT_EQ(p.get_border_size(), (Point{4, 6}));
}

TEST_F(PictureTest, HandlesShareOneImagePerKeyAndScale) {
    write("pic.bmp", image_bmp());
    auto a = parse(u"0 0 1 1 3 1 4 2 s pic", 1.0);
    auto b = parse(u"0 0 1 1 3 1 4 2 s pic", 1.0);
    ASSERT_NE(a->get_impl(), nullptr);
    EXPECT_EQ(a->get_impl(), b->get_impl());
    EXPECT_TRUE(a->get_impl()->is_loaded());
    EXPECT_EQ(a->get_impl()->mask, nullptr);
    const PictureDesc key{archive_, u"pic", 1.0};
    EXPECT_EQ(Picture::cache_references(key), 2);

    // Another scale is another entry, scaled once at load.
    auto big = parse(u"0 0 1 1 3 1 4 2 s pic", 2.0);
    EXPECT_NE(big->get_impl(), a->get_impl());
    EXPECT_EQ(Picture::cache_size(), 2u);
    PictureImpl* impl = big->get_impl();
    EXPECT_EQ(impl->width, 4);
    EXPECT_EQ(size_of(impl->bitmap.get()), (Point{8, 4}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(word_at(impl->bitmap.get(), x, y), image_colour(x / 2, y / 2));
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(word_at(a->get_impl()->bitmap.get(), x, 1), image_colour(x, 1));

    // Copies and assignments count their references; the last handle frees the entry.
    {
        Picture copy(*a);
        Picture assigned;
        assigned = *big;
        EXPECT_EQ(Picture::cache_references(key), 3);
        assigned = copy;
        EXPECT_EQ(Picture::cache_references(key), 4);
        EXPECT_EQ(Picture::cache_references({archive_, u"pic", 2.0}), 1);
        assigned = assigned;
        EXPECT_EQ(Picture::cache_references(key), 4);
    }
    EXPECT_EQ(Picture::cache_references(key), 2);
    a.reset();
    EXPECT_TRUE(b->get_impl()->is_loaded());
    b.reset();
    EXPECT_EQ(Picture::cache_references(key), 0);
    EXPECT_EQ(Picture::cache_size(), 1u);

    // A bound handle keeps its image when parsed anew; only its geometry changes.
    std::u16string other = u"0 0 0 0 1 1 1 1 s nothing";
    PictureImpl* before = big->get_impl();
    big->parse(other.data(), other.data() + other.size(), archive_, 1.0);
    EXPECT_EQ(big->get_impl(), before);
    EXPECT_EQ(big->source_max, (Point{1, 1}));
}

TEST_F(PictureTest, ChoosesTheCompanion) {
    write("masked.bmp", image_bmp());
    write("masked_1.bmp", mask_bmp());
    write("alpha.bmp", image_bmp());
    write("alpha_8.bmp", alpha_bmp());
    write("both.bmp", image_bmp());
    write("both_1.bmp", mask_bmp());
    write("both_8.bmp", alpha_bmp());

    for (const char16_t* name : {u"masked", u"both"}) {
        Picture p(archive_, name, true);
        PictureImpl* impl = p.get_impl();
        ASSERT_TRUE(impl && impl->is_loaded());
        EXPECT_FALSE(impl->alpha);
        ASSERT_NE(impl->mask, nullptr);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                bool visible = x < 2;
                // mask white where transparent; image black there.
                EXPECT_EQ(word_at(impl->mask.get(), x, y), visible ? 0u : 0x00FFFFFFu);
                EXPECT_EQ(word_at(impl->bitmap.get(), x, y), visible ? image_colour(x, y) : 0u);
            }
        }
        EXPECT_EQ(p.source_max, (Point{4, 2}));
        EXPECT_EQ(p.centre_max, (Point{4, 2}));
        EXPECT_EQ(p.get_border_size(), (Point{0, 0}));
    }

    Picture p(archive_, u"alpha", false);
    PictureImpl* impl = p.get_impl();
    ASSERT_TRUE(impl && impl->is_loaded());
    EXPECT_TRUE(impl->alpha);
    EXPECT_FALSE(p.stretch);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(word_at(impl->mask.get(), x, 1), uint32_t(x) * 85 * 0x010101u);
        EXPECT_EQ(word_at(impl->bitmap.get(), x, 1), image_colour(x, 1));
    }
}

TEST_F(PictureTest, PicturesThatCannotLoadStayInTheCacheUnloaded) {
    // A truncated file, a header that lies about its size, an image over 4096 wide
    // and a missing file all give an entry that is not loaded.
    std::vector<uint8_t> truncated = image_bmp();
    truncated.resize(truncated.size() - 3);
    std::vector<uint8_t> lying = image_bmp();
    test::put_u32(lying, 22, 3000);  // height
    test::BmpSpec wide_spec;
    wide_spec.width = 4097;
    wide_spec.bits = 1;
    write("truncated.bmp", truncated);
    write("lying.bmp", lying);
    write("wide.bmp", test::make_bmp(wide_spec));
    write("garbage.bmp", std::vector<uint8_t>{'B', 'M', 1, 2, 3});
    for (const char16_t* name : {u"truncated", u"lying", u"wide", u"garbage", u"missing"}) {
        Picture p(archive_, name, true);
        ASSERT_NE(p.get_impl(), nullptr) << liba::to_utf8(name);
        EXPECT_FALSE(p.get_impl()->is_loaded());
        EXPECT_EQ(p.get_impl()->width, 0);
        EXPECT_EQ(p.get_size(), (Point{0, 0}));
        EXPECT_EQ(Picture::cache_size(), 1u);
    }
    // A companion that cannot be decoded is simply absent.
    write("img.bmp", image_bmp());
    write("img_1.bmp", truncated);
    Picture p(archive_, u"img", true);
    ASSERT_TRUE(p.get_impl()->is_loaded());
    EXPECT_EQ(p.get_impl()->mask, nullptr);
    // A scale that leaves no pixel cannot make the scaled bitmap.
    auto tiny = parse(u"0 0 0 0 1 1 1 1 s img", 0.1);
    EXPECT_FALSE(tiny->get_impl()->is_loaded());
}

// A stored zip made by the zip tool holds some pictures; loose files beside it
// fill in what the archive lacks, but never replace an entry the archive has.
TEST_F(PictureTest, LoadsFromTheStoredZipBeforeTheFolder) {
    ASSERT_TRUE(test::has_tool("zip"));
    auto packed = dir_ / "packed";
    std::filesystem::create_directories(packed);
    test::BmpSpec red;
    red.width = 2;
    red.height = 2;
    red.pixel = [](int32_t, int32_t) { return 0xFF0000u; };
    test::write_file(packed / "img.bmp", image_bmp());
    test::write_file(packed / "img_1.bmp", mask_bmp());
    test::write_file(packed / "glow.bmp", image_bmp());
    test::write_file(packed / "bad.bmp", std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0});
    std::vector<std::string> argv = {"zip", "-q", "-0", "-j", (dir_ / "main.skin").string()};
    for (const char* f : {"img.bmp", "img_1.bmp", "glow.bmp", "bad.bmp"})
        argv.push_back((packed / f).string());
    auto r = test::run(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Beside the archive: an image with the same name as an entry, the alpha map of
    // an archived image, a picture the archive lacks and a good twin of a bad entry.
    write("img.bmp", test::make_bmp(red));
    write("glow_8.bmp", alpha_bmp());
    write("loose.bmp", test::make_bmp(red));
    write("bad.bmp", image_bmp());

    Picture img(archive_, u"img", true);
    ASSERT_TRUE(img.get_impl() && img.get_impl()->is_loaded());
    EXPECT_EQ(img.get_size(), (Point{4, 2}));  // the archived image, not the loose one
    EXPECT_FALSE(img.get_impl()->alpha);
    EXPECT_EQ(word_at(img.get_impl()->bitmap.get(), 0, 0), image_colour(0, 0));
    EXPECT_EQ(word_at(img.get_impl()->mask.get(), 3, 0), 0x00FFFFFFu);

    Picture glow(archive_, u"glow", true);
    ASSERT_TRUE(glow.get_impl() && glow.get_impl()->is_loaded());
    EXPECT_TRUE(glow.get_impl()->alpha);  // the companion came from the folder
    EXPECT_EQ(word_at(glow.get_impl()->mask.get(), 1, 0), 85 * 0x010101u);

    Picture loose(archive_, u"loose", true);
    ASSERT_TRUE(loose.get_impl() && loose.get_impl()->is_loaded());
    EXPECT_EQ(loose.get_size(), (Point{2, 2}));
    EXPECT_EQ(word_at(loose.get_impl()->bitmap.get(), 1, 1), 0x00FF0000u);

    // An entry the decoder refuses is not retried as a loose file.
    Picture bad(archive_, u"bad", true);
    ASSERT_NE(bad.get_impl(), nullptr);
    EXPECT_FALSE(bad.get_impl()->is_loaded());

    // Path macros in the archive path are expanded; the key keeps the path as given.
    std::filesystem::create_directories(test::temp_dir() / "app" / "skins");
    test::PlacedFiles placed;
    placed.copy(dir_ / "main.skin", test::temp_dir() / "app" / "skins" / "main.skin");
    Picture macro(u"%app_path%/skins/main.skin", u"img", true);
    ASSERT_TRUE(macro.get_impl() && macro.get_impl()->is_loaded());
    EXPECT_EQ(Picture::cache_references({u"%app_path%/skins/main.skin", u"img", 1.0}), 1);
}

}  // namespace
