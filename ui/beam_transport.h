// What the beam worker needs of the thing that sends a file to a device: the
// OBEX client, or a stand-in in tests.
#pragma once

#include <string>
#include <vector>

namespace ui {

class BeamTransport {
  public:
    virtual ~BeamTransport() = default;

    // Searches for devices; false when cancelled or failed (see is_ok).
    virtual bool discover() = 0;
    // The names of the devices the last search found, in search order.
    virtual std::vector<std::u16string> get_device_names() const = 0;
    virtual bool connect(int device_index) = 0;
    virtual bool send_file(const std::u16string& path) = 0;
    // Stops every step at once, also one blocked now. Any thread.
    virtual void cancel() = 0;
    virtual double get_progress() const = 0;  // 0..1; any thread
    virtual bool is_ok() const = 0;           // any thread
};

}  // namespace ui
