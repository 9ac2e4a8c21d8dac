// Reads a compiled image back into the compiler's model and prints it as source
// text, which compiles to the same image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skinc/skin_source.h"

namespace skinc {

// The model of a well-formed image (validate_skin_image first). False with
// `error` for what the source format cannot say: a base that is no kind of the
// kind tree.
bool read_image(const std::vector<uint8_t>& image, Skin& skin, std::string& error);

// The skin as source text (UTF-8 XML): kinds and forms in name order, their
// properties by type and name, declarations in order.
std::string format_source(const Skin& skin);

}  // namespace skinc
