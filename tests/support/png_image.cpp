/*
 * Decodes PNG bytes into tightly packed 8-bit RGB with libpng's simplified read API, and compares
 * a produced picture with a stored golden one pixel by pixel. expect_matches_golden decodes both
 * files through decode_png and treats a zero width as a picture that did not decode.
 */
#include "support/png_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

#include "support/test_support.h"

namespace test {

Image decode_png(const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGB;
    // With the format now RGB, PNG_IMAGE_SIZE gives 3 bytes per pixel with rows packed without
    // padding, matching the row stride 0 passed below.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    return out;
}

void expect_matches_golden(const std::filesystem::path& actual, const std::string& name) {
    std::filesystem::path golden = std::filesystem::path(TOLVANE_FIXTURES_DIR) / "golden" / name;
    if (const char* update = std::getenv("TOLVANE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        std::filesystem::copy_file(actual, golden, std::filesystem::copy_options::overwrite_existing);
        // GTEST_SKIP returns from this function, so a rewrite never also compares.
        GTEST_SKIP() << "golden rewritten: " << golden;
    }
    Image want = decode_png(read_file(golden));
    Image got = decode_png(read_file(actual));
    ASSERT_GT(want.width, 0) << "no golden " << golden;
    ASSERT_GT(got.width, 0) << "no picture " << actual;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int32_t differing = 0;
    // Equal sizes were asserted above, so both buffers have the same length. The count is of
    // pixels, not bytes.
    for (size_t i = 0; i < want.rgb.size(); i += 3)
        if (want.rgb[i] != got.rgb[i] || want.rgb[i + 1] != got.rgb[i + 1] || want.rgb[i + 2] != got.rgb[i + 2])
            ++differing;
    EXPECT_EQ(differing, 0) << "pixels differ from " << golden << "; see " << actual;
}

}  // namespace test
