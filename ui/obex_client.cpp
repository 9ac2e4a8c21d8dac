#include "ui/obex_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"

namespace ui {
namespace {

constexpr uint8_t OBEX_CONNECT = 0x80;
constexpr uint8_t OBEX_PUT = 0x02;
constexpr uint8_t OBEX_PUT_FINAL = 0x82;
constexpr uint8_t OBEX_CONTINUE = 0x90;
constexpr uint8_t OBEX_SUCCESS = 0xA0;
constexpr uint8_t OBEX_VERSION = 0x10;
constexpr uint8_t HEADER_NAME = 0x01;
constexpr uint8_t HEADER_LENGTH = 0xC3;
constexpr uint8_t HEADER_BODY = 0x48;
constexpr uint8_t HEADER_END_OF_BODY = 0x49;
constexpr int CONNECT_RESPONSE_SIZE = 7;
// A 256-byte enumeration buffer: a 4-byte count and 28-byte device records.
constexpr int MAX_DEVICES = (256 - 4) / 28;

void put_u16(uint8_t* p, unsigned value) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

}  // namespace

ObexClient::ObexClient() = default;

ObexClient::~ObexClient() = default;

bool ObexClient::fail(const char* text, int error) {
    os::get_log() << text << error << "\n";
    ok_ = false;
    return false;
}

void ObexClient::set_progress(double value) {
    liba::MutexLock hold(lock_);
    progress_ = value;
}

double ObexClient::get_progress() const {
    liba::MutexLock hold(lock_);
    return progress_;
}

void ObexClient::cancel() {
    liba::MutexLock hold(lock_);
    if (cancelled_) return;
    cancelled_ = true;
    if (socket_) socket_->cancel();
}

std::vector<ObexClient::Device> ObexClient::get_devices() const {
    liba::MutexLock hold(lock_);
    return devices_;
}

std::vector<std::u16string> ObexClient::get_device_names() const {
    liba::MutexLock hold(lock_);
    std::vector<std::u16string> names;
    for (const Device& d : devices_) names.push_back(d.name);
    return names;
}

bool ObexClient::discover() {
    ok_ = true;
    {
        liba::MutexLock hold(lock_);
        if (is_cancelled()) return false;
        socket_ = std::make_unique<platform::IrdaStream>();  // closes the previous one
        connected_ = false;
        if (!socket_->is_valid()) return fail("socket WSAGetLastError() ", errno);
    }
    std::array<platform::IrdaDeviceInfo, MAX_DEVICES> found{};
    int count = 0;
    for (int i = 0; i < SEARCH_TRIES; ++i) {
        set_progress(i * 0.1);
        if (is_cancelled()) return false;
        count = platform::irda_enum_devices(found);
        if (count < 0) {
            int error = errno;
            set_progress(0);
            return fail("getsockopt WSAGetLastError() ", error);
        }
        if (count > 0) break;
        // The pause ends at once on a cancel, so closing the form never waits for it.
        if (i + 1 < SEARCH_TRIES && !socket_->pause(SEARCH_PAUSE_MS)) return false;
    }
    {
        liba::MutexLock hold(lock_);
        devices_.clear();
    }
    for (int j = 0; j < count; ++j) {
        if (is_cancelled()) return false;
        int selector = 0;
        if (!platform::irda_query_ias(found[j].id, "OBEX", "IrDA:TinyTP:LsapSel", &selector)) {
            int error = errno;
            set_progress(0);
            return fail("getsockopt1 WSAGetLastError() ", error);
        }
        Device device;
        device.address.device_id = found[j].id;
        std::snprintf(device.address.service_name, sizeof device.address.service_name, "LSAP-SEL%d", selector);
        liba::ansi_to_wide(found[j].name, int(strnlen(found[j].name, sizeof found[j].name)), device.name);
        liba::MutexLock hold(lock_);
        devices_.push_back(std::move(device));
    }
    set_progress(1.0);
    return true;
}

int ObexClient::receive_response(uint8_t* out, int keep, int* length) {
    // One bound for the whole response: a peer that trickles its bytes must not
    // hold the transfer longer than one that sends nothing.
    const platform::IrdaDeadline deadline = platform::irda_deadline();
    uint8_t head[3];
    if (socket_->receive(head, 3, deadline) != 3) return errno;
    *length = head[1] << 8 | head[2];
    if (*length < 3) return EPROTO;
    std::memcpy(out, head, size_t(std::min(keep, 3)));
    // TCP keeps no message boundaries: the rest of the response is read whole, so
    // the next response starts where it should.
    uint8_t rest[256];
    int left = *length - 3;
    int at = 3;
    while (left > 0) {
        int n = std::min(left, int(sizeof rest));
        if (socket_->receive(rest, n, deadline) != n) return errno;
        for (int i = 0; i < n; ++i, ++at)
            if (at < keep) out[at] = rest[i];
        left -= n;
    }
    return 0;
}

bool ObexClient::connect(int device_index) {
    connected_ = false;
    if (is_cancelled() || !ok_) return false;
    Device device;
    {
        liba::MutexLock hold(lock_);
        if (device_index < 0 || size_t(device_index) >= devices_.size() || !socket_) {
            progress_ = 0;
            return fail("connect WSAGetLastError() ", ENODEV);
        }
        device = devices_[size_t(device_index)];
    }
    int error = 0;
    bool connected = false;
    // The attempts share one bound, so a slow lookup that fails is not waited out ten times.
    const platform::IrdaDeadline deadline = platform::irda_deadline();
    for (int i = 0; i < CONNECT_ATTEMPTS && !connected; ++i) {
        set_progress(i * 0.1);
        if (is_cancelled()) return false;
        connected = socket_->connect(device.address, deadline);
        if (!connected) error = errno;
        // Quick refusals are worth retrying; a peer that let a connect time out
        // would only make the user wait that long again.
        if (error == ETIMEDOUT) break;
    }
    if (is_cancelled()) return false;
    if (!connected) {
        set_progress(0);
        return fail("connect WSAGetLastError() ", error);
    }

    const uint8_t request[CONNECT_RESPONSE_SIZE] = {OBEX_CONNECT, 0x00, CONNECT_RESPONSE_SIZE, OBEX_VERSION, 0x00,
                                                    uint8_t(MAX_PACKET >> 8), uint8_t(MAX_PACKET & 0xFF)};
    if (socket_->send(request, sizeof request) != int(sizeof request)) {
        error = errno;
        if (is_cancelled()) return false;
        set_progress(0);
        return fail("send WSAGetLastError() ", error);
    }
    if (is_cancelled()) return false;

    uint8_t response[CONNECT_RESPONSE_SIZE] = {};
    int length = 0;
    error = receive_response(response, sizeof response, &length);
    if (error == 0) {
        unsigned peer_max = unsigned(response[5] << 8 | response[6]);
        // A short response or a maximum below OBEX's least would leave no room for
        // a body: the connection is refused rather than sending nothing for ever.
        if (response[0] != OBEX_SUCCESS || length < CONNECT_RESPONSE_SIZE || peer_max < MIN_PEER_PACKET)
            error = EPROTO;
        else
            peer_max_packet_ = uint16_t(std::min(peer_max, unsigned(MAX_PACKET)));
    }
    if (error != 0) {
        if (is_cancelled()) return false;
        set_progress(0);
        return fail("recv WSAGetLastError() ", error);
    }
    connected_ = true;
    set_progress(1.0);
    return true;
}

bool ObexClient::send_file(const std::u16string& path) {
    if (is_cancelled()) return false;
    // Over TCP a refused or unanswered CONNECT leaves the socket open: without an
    // accepted session (and the peer's maximum packet) nothing may be sent.
    if (!connected_) return fail("send WSAGetLastError() ", ENOTCONN);
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return fail("send WSAGetLastError() ", ENOENT);
    const int64_t size = file.get_size();
    const std::u16string name = os::get_file_name(path);

    // Opcode, packet length, the Name header and the Length header come before the body.
    const int64_t header_size = 13 + 2 * int64_t(name.size());
    const int64_t room = int64_t(peer_max_packet_) - header_size - 3;
    // A name so long that no body byte fits (or the headers alone overflow the
    // packet) cannot be sent within the peer's maximum.
    if (room < 0 || (room == 0 && size > 0)) return fail("send WSAGetLastError() ", EMSGSIZE);

    std::vector<uint8_t> packet(peer_max_packet_, 0);
    const int h = int(header_size);
    packet[3] = HEADER_NAME;
    put_u16(&packet[4], unsigned(3 + 2 * (name.size() + 1)));
    size_t at = 6;
    for (char16_t c : name) {
        put_u16(&packet[at], c);
        at += 2;
    }
    at += 2;  // the closing zero character
    packet[at] = HEADER_LENGTH;
    packet[at + 1] = uint8_t(size >> 24);
    packet[at + 2] = uint8_t(size >> 16);
    packet[at + 3] = uint8_t(size >> 8);
    packet[at + 4] = uint8_t(size);

    int64_t position = 0;
    do {
        if (is_cancelled()) return false;
        const int chunk = int(std::min(size - position, room));
        if (chunk > 0 && file.read(&packet[size_t(h) + 3], chunk) != chunk)
            return fail("send WSAGetLastError() ", EIO);
        position += chunk;
        const bool final = position >= size;
        set_progress(size > 0 ? double(position) / double(size) : 1.0);

        const int total = h + 3 + chunk;
        packet[0] = final ? OBEX_PUT_FINAL : OBEX_PUT;
        put_u16(&packet[1], unsigned(total));
        packet[size_t(h)] = final ? HEADER_END_OF_BODY : HEADER_BODY;
        put_u16(&packet[size_t(h) + 1], unsigned(chunk + 3));
        if (socket_->send(packet.data(), total) != total) {
            int error = errno;
            if (is_cancelled()) return false;
            return fail("send WSAGetLastError() ", error);
        }

        uint8_t response[3] = {};
        int length = 0;
        int error = receive_response(response, sizeof response, &length);
        // Every packet but the last must be answered Continue, the last Success;
        // anything else is the peer's refusal.
        if (error == 0 && response[0] != (final ? OBEX_SUCCESS : OBEX_CONTINUE)) error = EPROTO;
        if (error != 0) {
            if (is_cancelled()) return false;
            return fail("recv1 WSAGetLastError() ", error);
        }
    } while (position < size);
    set_progress(1.0);
    return true;
}

}  // namespace ui
