// A scripted OBEX peer on a loopback port for the client's tests: it accepts one
// connection at a time, reads every request whole (by its 2-byte length), records
// its bytes and answers from a script.
#pragma once

#include "platform/irda.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

class ObexPeer {
  public:
    // Reply i answers request i (the CONNECT is request 0). Without bytes the peer
    // answers as a willing receiver; `close` closes the connection after the bytes.
    // `drip_ms`: the bytes go one at a time that far apart, and then nothing more
    // (a peer that trickles a long response).
    struct Reply {
        std::optional<Bytes> bytes;
        bool close = false;
        int drip_ms = 0;
    };
    // `answered`: after answering that many requests the peer still reads and
    // records requests but answers none, leaving the client blocked; -1: no limit.
    struct Script {
        uint16_t max_packet = 0x0400;
        std::vector<Reply> replies = {};
        int answered = -1;
    };

    explicit ObexPeer(Script script) : script_(std::move(script)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 4);
        socklen_t len = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &len);
        port_ = ntohs(address.sin_port);
        ::pipe(stop_pipe_);
        thread_ = std::thread([this] { serve(); });
    }

    ~ObexPeer() {
        char c = 1;
        (void)!::write(stop_pipe_[1], &c, 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(stop_pipe_[0]);
        ::close(stop_pipe_[1]);
    }

    int port() const { return port_; }
    // "name=127.0.0.1:port", an entry of TOLVANE_IRDA_PEERS.
    std::string entry(const std::string& name) const { return name + "=127.0.0.1:" + std::to_string(port_); }

    // Every request received, whole, in order.
    std::vector<Bytes> requests() const {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

  private:
    // Waits for fd (-1: none) or the stop pipe, at most timeout_ms (-1: no limit);
    // false on stop.
    bool wait(int fd, int timeout_ms = -1) {
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        return ::poll(fds, 2, timeout_ms) >= 0 && !fds[0].revents;
    }

    bool read_exactly(int fd, uint8_t* p, size_t n) {
        while (n > 0) {
            if (!wait(fd)) return false;
            ssize_t k = ::recv(fd, p, n, 0);
            if (k <= 0) return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }

    void serve() {
        while (wait(listen_fd_)) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            serve_one(fd);
            ::close(fd);
        }
    }

    void serve_one(int fd) {
        for (size_t i = 0;; ++i) {
            Bytes request(3);
            if (!read_exactly(fd, request.data(), 3)) return;
            size_t length = size_t(request[1] << 8 | request[2]);
            if (length < 3) return;
            request.resize(length);
            if (!read_exactly(fd, request.data() + 3, length - 3)) return;
            {
                std::lock_guard<std::mutex> hold(lock_);
                requests_.push_back(request);
            }
            if (script_.answered >= 0 && i >= size_t(script_.answered)) continue;
            Reply scripted = i < script_.replies.size() ? script_.replies[i] : Reply{};
            Bytes reply;
            if (scripted.bytes) {
                reply = *scripted.bytes;
            } else if (request[0] == 0x80) {
                reply = {0xA0, 0x00, 0x07, 0x10, 0x00, uint8_t(script_.max_packet >> 8),
                         uint8_t(script_.max_packet)};
            } else {
                reply = {uint8_t(request[0] == 0x82 ? 0xA0 : 0x90), 0x00, 0x03};
            }
            if (scripted.drip_ms > 0) {
                for (uint8_t byte : reply)
                    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || !wait(-1, scripted.drip_ms)) return;
                wait(-1);  // until stopped
                return;
            }
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size())) return;
            if (scripted.close) return;
        }
    }

    Script script_;
    int listen_fd_ = -1;
    int port_ = 0;
    int stop_pipe_[2] = {-1, -1};
    mutable std::mutex lock_;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

// A short idle time-out for one scope, so that stalled peers fail fast; well-behaved
// peers are tested with the real one.
struct ShortIdleTimeout {
    explicit ShortIdleTimeout(int ms) { platform::set_irda_idle_timeout(ms); }
    ~ShortIdleTimeout() { platform::set_irda_idle_timeout(platform::IRDA_IDLE_TIMEOUT_MS); }
};

// A reply that announces a long response and then trickles it: one byte every
// `drip_ms`, the first three being the code and the 64 KB length, for `bytes` bytes.
inline ObexPeer::Reply drip(uint8_t code, int drip_ms, size_t bytes) {
    Bytes reply(bytes, 0);
    reply[0] = code;
    reply[1] = reply[2] = 0xFF;
    return {reply, false, drip_ms};
}

}  // namespace test
