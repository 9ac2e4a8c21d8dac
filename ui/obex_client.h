// Sends one file to a nearby device: finds the devices in range, asks each for its
// OBEX service, connects to one, and performs an OBEX CONNECT and a PUT of the file.
// Driven by the beam worker's thread; cancel, get_progress and is_ok from any
// thread. Failures go to the program log with the system's error code.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "platform/irda.h"
#include "ui/beam_transport.h"

namespace ui {

class ObexClient : public BeamTransport {
  public:
    // A device found by a search: the address to connect to and the device's name.
    struct Device {
        platform::IrdaAddress address;
        std::u16string name;
    };

    static constexpr uint16_t MAX_PACKET = 2048;     // the largest packet we offer and send
    static constexpr uint16_t MIN_PEER_PACKET = 255;  // the least a peer may announce
    static constexpr int SEARCH_TRIES = 10;
    static constexpr int SEARCH_PAUSE_MS = 200;
    static constexpr int CONNECT_ATTEMPTS = 10;

    ObexClient();
    ~ObexClient() override;

    // Searches for devices (up to 10 tries 200 ms apart) and asks each for its OBEX
    // service; true when the search finished, also with no device found.
    bool discover() override;
    // Connects to the device at the index of the last search and performs the OBEX
    // CONNECT; true when the peer accepted it.
    bool connect(int device_index) override;
    // PUTs the file; true when the peer accepted every packet. Fails at once, sending
    // nothing, unless the last connect succeeded.
    bool send_file(const std::u16string& path) override;
    void cancel() override;
    double get_progress() const override;
    bool is_ok() const override { return ok_.load(); }

    std::vector<Device> get_devices() const;
    std::vector<std::u16string> get_device_names() const override;
    uint16_t get_peer_max_packet() const { return peer_max_packet_; }

  private:
    // Logs `text` with the error code, clears ok, and returns false.
    bool fail(const char* text, int error);
    void set_progress(double value);
    bool is_cancelled() const { return cancelled_.load(); }
    // Reads one whole response (its length says how much) within one idle time-out;
    // keeps its code and up to `keep` bytes of it in `out`. Returns the error code,
    // 0 on success.
    int receive_response(uint8_t* out, int keep, int* length);

    std::atomic<bool> ok_{true};
    std::atomic<bool> cancelled_{false};
    double progress_ = 0;
    std::unique_ptr<platform::IrdaStream> socket_;  // the stream of the last search
    std::vector<Device> devices_;
    uint16_t peer_max_packet_ = MAX_PACKET;
    bool connected_ = false;    // the peer accepted our CONNECT on the current stream; worker thread only
    mutable liba::Mutex lock_;  // guards progress, the cancel step, the stream's replacement and the devices
};

}  // namespace ui
