// The no-copy base under the base library's name; the platform layer holds it.
#pragma once

#include "platform/nocopy.h"

namespace liba {

using platform::Nocopy;

}  // namespace liba
