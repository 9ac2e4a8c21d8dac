/*
 * Closes the owned descriptor at destruction unless it holds INVALID.
 */
#include "base/socket.h"

#include <unistd.h>

namespace os {

Socket::~Socket() {
    if (is_valid()) ::close(handle_);
}

}  // namespace os
