// PNG pictures read back for checks: the screen's dumps and the programs' screenshots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/geometry.h"

namespace test {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    platform::Colour at(platform::Point p) const {
        size_t i = (static_cast<size_t>(p.y) * static_cast<size_t>(width) + static_cast<size_t>(p.x)) * 3;
        return platform::rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

// The picture as 8-bit RGB; empty (0 × 0) when the bytes are no PNG.
Image decode_png(const std::vector<uint8_t>& bytes);

// The PNG at `actual` compared pixel by pixel with tests/fixtures/golden/NAME.
// TOLVANE_UPDATE_GOLDEN=1 rewrites the golden instead and skips (review it by eye).
void expect_matches_golden(const std::filesystem::path& actual, const std::string& name);

}  // namespace test
