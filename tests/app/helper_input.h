// What the helper programs (the copies of the program that tests start) record:
// the raw bytes of a file, handed to the fake input as the device takes them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/audio/fake/fake_audio.h"

namespace test {

inline void feed_file_to_input(platform::FakeAudio& fake, const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The last free byte of the queued buffers waits for the recorder to give one
    // back, so a late recorder thread never finds them all full at once.
    for (size_t done = 0; done < bytes.size();) {
        const size_t room = fake.input_room();
        if (room > 1)
            done += fake.feed_input(bytes.data() + done, std::min({bytes.size() - done, room - 1, size_t(4096)}));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test
