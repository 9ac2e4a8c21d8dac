// Bytes as everything a peer answers: the client searches, connects, sends its
// CONNECT and PUTs a small file to a loopback peer that replies with the input
// (while it takes whatever the client sends) and then closes. Whatever the
// bytes, the client neither crashes, reads past a buffer, hangs, nor reports a
// send the peer did not accept with a Success as its last answer.
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"
#include "ui/obex_client.h"

namespace {

constexpr size_t kFileSize = 3000;  // several packets at the smallest peer maximum

const std::u16string& sample_file() {
    static const std::u16string path = [] {
        const std::filesystem::path& folder = fuzz::temp_folder();
        // Failures go to the log, which reads its switch from the registry: a store of our own.
        setenv("TOLVANE_REGISTRY", (folder / "registry.xml").c_str(), 1);
        const std::string bytes(kFileSize, 'x');
        fuzz::write_file(folder / "f.wav", bytes.data(), bytes.size());
        return liba::from_utf8((folder / "f.wav").string());
    }();
    return path;
}

// The peer: writes the answers as the socket takes them and reads (and drops)
// the client's requests meanwhile, so neither side waits on a full buffer; ends
// its writing once the answers are out and returns when the client has closed.
void serve(int fd, const uint8_t* data, size_t size) {
    size_t sent = 0;
    bool writing = true;
    if (size == 0) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
    }
    char sink[4096];
    for (;;) {
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 10000) <= 0) return;  // a client that neither reads nor closes: the fuzzer sees the hang
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
        }
        if (writing && (p.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            if (n > 0) sent += size_t(n);
            if (sent == size) {
                ::shutdown(fd, SHUT_WR);
                writing = false;
            }
        }
    }
}

// What the client must conclude from the answers: the CONNECT answered Success
// whole, with a maximum that leaves room for a body, then one whole answer per
// packet of the file, Continue for each but the last and Success for the last.
bool peer_accepts(const uint8_t* data, size_t size) {
    auto length_at = [&](size_t at) { return size_t(data[at + 1] << 8 | data[at + 2]); };
    if (size < 7 || data[0] != 0xA0 || length_at(0) < 7 || length_at(0) > size) return false;
    const size_t peer_max = size_t(data[5] << 8 | data[6]);
    if (peer_max < ui::ObexClient::MIN_PEER_PACKET) return false;
    // The packet: opcode and length, the Name header of "f.wav" with its closing
    // zero, the Length header, and the body header.
    const size_t room = std::min<size_t>(peer_max, ui::ObexClient::MAX_PACKET) - 3 - (3 + 2 * 6) - 5 - 3;
    const size_t packets = (kFileSize + room - 1) / room;
    size_t at = length_at(0);
    for (size_t k = 1; k <= packets; ++k) {
        if (at + 3 > size || length_at(at) < 3 || at + length_at(at) > size) return false;
        if (data[at] != (k == packets ? 0xA0 : 0x90)) return false;
        at += length_at(at);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string& file = sample_file();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    const std::string peers = "fuzz=127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setenv("TOLVANE_IRDA_PEERS", peers.c_str(), 1);

    std::thread peer([&] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;  // the client never came: the listener was shut
        serve(fd, data, size);
        ::close(fd);
    });
    bool sent = false;
    {
        ui::ObexClient client;
        sent = client.discover() && client.connect(0) && client.send_file(file);
    }  // closes the connection: the peer's reading ends
    ::shutdown(listener, SHUT_RDWR);  // wakes an accept still waiting
    peer.join();
    ::close(listener);

    if (sent != peer_accepts(data, size)) abort();
    return 0;
}
