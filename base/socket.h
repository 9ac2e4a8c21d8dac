// The owner of one socket descriptor: closes it on destruction.
#pragma once

namespace os {

class Socket {
  public:
    static constexpr int INVALID = -1;  // no socket (INVALID_SOCKET)

    explicit Socket(int handle) : handle_(handle) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool is_valid() const { return handle_ != INVALID; }
    int get_handle() const { return handle_; }

  private:
    int handle_;
};

}  // namespace os
