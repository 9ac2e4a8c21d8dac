// The text conversions at the UTF-8 boundary, as the base library's callers
// name them; the platform layer holds the one implementation.
#pragma once

#include "platform/utf.h"

namespace liba {

using platform::from_utf8;
using platform::is_valid_utf8;
using platform::next_code_point;
using platform::to_utf8;

}  // namespace liba
