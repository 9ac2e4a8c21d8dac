// WAV fixtures made by sox and sox's own decoding, shared by the codec tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_util.h"
#include "support/test_support.h"

namespace test {

// A path in the test's temporary folder.
inline std::string temp_path(const std::string& name) {
    return (temp_dir() / name).string();
}

// A WAV file of test::signal in sox's encoding of the given arguments.
inline std::string sox_file(const std::string& name, int rate, int channels,
                            const std::vector<std::string>& encoding) {
    const std::string raw = temp_path(name + ".raw"), wav = temp_path(name);
    write_file(raw, le_bytes(signal(rate / 2 + 123, channels, rate)));
    std::vector<std::string> argv = {
        "sox", "-t", "raw",    "-r", std::to_string(rate), "-c", std::to_string(channels), "-b",
        "16",  "-e", "signed", raw};
    argv.insert(argv.end(), encoding.begin(), encoding.end());
    argv.push_back(wav);
    auto r = run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return wav;
}

// sox's decoding of a file to raw 16-bit samples.
inline std::vector<uint8_t> sox_decode(const std::string& path) {
    const std::string out = path + ".out.raw";
    auto r = run({"sox", path, "-t", "raw", "-e", "signed", "-b", "16", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(out);
}

}  // namespace test
