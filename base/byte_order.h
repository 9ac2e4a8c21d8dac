// Little-endian loads, stores and appenders under the base library's names;
// the platform layer holds the one implementation.
#pragma once

#include "platform/byte_order.h"

namespace liba {

using platform::append_le16;
using platform::append_le32;
using platform::load_le16;
using platform::load_le32;
using platform::store_le16;
using platform::store_le32;

}  // namespace liba
