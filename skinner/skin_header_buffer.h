// The cheap check that the skin finder runs on every candidate file, and the
// choice of a skin's resolution and scale for a screen size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skinner/point.h"
#include "skinner/skin_image.h"

namespace skinner {

// The first 200 bytes of a skin: those of the first zip entry whose extension is
// "skin" (any letter case), else of the plain file.
class SkinHeaderBuffer {
  public:
    explicit SkinHeaderBuffer(std::u16string_view skin_path);

    // Null when fewer than 200 bytes could be read or the kind is not terminated.
    const SkinHeader* get_header() const { return valid_ ? &header_ : nullptr; }

  private:
    SkinHeader header_;
    bool valid_ = false;
};

// Whether the header is of the wanted kind (any kind when empty) and fits the
// screen: a size of 0 x 0, an exact multiple k = 1..4 of a listed resolution
// (k = 1 over all pairs first), or a skin whose first pair is 0 x 0 (any screen).
// Out: the matched resolution and scale, else {0, 0} and 1.0.
bool match_skin_resolution(const SkinHeader& header, std::u16string_view wanted_kind, Point screen,
                           double& scale, Point& resolution);

// The resolution a loaded skin is drawn at for the screen: the exact match, else
// the best fit (the least unused height, then width, over k = 1..4); false (scale
// 1.0) when no choice is to be made or nothing fits.
bool choose_skin_resolution(const SkinHeader& header, Point screen, double& scale, Point& resolution);

// The finder's check: the header reads, matches kind and screen, and the whole
// image behind it is well formed (a damaged skin is refused as not matching and
// logged). False when unreadable. UI thread.
bool skin_matches(std::u16string_view skin_path, std::u16string_view wanted_kind, Point screen);

// Reads the skin image of a file: the first zip entry whose extension is "skin"
// (walking stops at a compressed entry), else the whole file. False, and an entry
// in the log, when the file cannot be read whole.
bool read_skin_image(std::u16string_view skin_path, std::vector<uint8_t>& image);

}  // namespace skinner
