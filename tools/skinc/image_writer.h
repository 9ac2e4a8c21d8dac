// Lays a checked skin out as a compiled image: header, then the form tree and the
// kind tree, every tree balanced in UTF-16 code-unit order, every node followed by
// the trees it roots. The layout depends on the content only (not on the source's
// order, except for resolutions and declarations), so equal skins give equal bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/skinc/skin_source.h"

namespace skinc {

// The image of a skin that passed check_skin.
std::vector<uint8_t> write_image(const Skin& skin);

}  // namespace skinc
