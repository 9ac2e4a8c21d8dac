// MP3 files whose picture tag is much of the file, made by the outside encoders: on
// them a place among the file's bytes and the same share of its audio's time differ most.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace test {

enum class TaggedMp3 {
    lame,    // lame's own tags, its Info frame before the audio
    ffmpeg,  // tagged by ffmpeg over a lame file without an Info frame: constant bit rate
};

// Writes `seconds` of a 300 Hz tone (22050 Hz mono, 64 kbit/s) between an ID3v2.3 tag
// holding a 129 KB cover picture and an ID3v1 tag. Its side files are removed.
inline testing::AssertionResult make_tagged_mp3(const std::filesystem::path& mp3, TaggedMp3 how, double seconds) {
    const std::filesystem::path source = mp3.string() + ".src.wav", plain = mp3.string() + ".plain.mp3",
                                cover = mp3.string() + ".cover.png";
    // Noise does not compress: the picture stays near 129 KB.
    std::vector<std::vector<std::string>> steps = {
        {"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", source.string(), "synth", std::to_string(seconds),
         "sine", "300", "vol", "0.5"},
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "color=c=gray:s=256x200,format=rgb24,noise=alls=100:allf=u:all_seed=7", "-frames:v", "1", cover.string()}};
    if (how == TaggedMp3::lame) {
        steps.push_back({"lame", "--quiet", "-b", "64", "--ti", cover.string(), "--tt", "Tagged", source.string(),
                         mp3.string()});
    } else {
        steps.push_back({"lame", "--quiet", "-t", "-b", "64", source.string(), plain.string()});
        steps.push_back({"ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-i", cover.string(), "-map", "0",
                         "-map", "1", "-c", "copy", "-id3v2_version", "3", "-write_xing", "0", "-write_id3v1", "1",
                         "-metadata", "title=Tagged", mp3.string()});
    }
    for (const std::vector<std::string>& argv : steps) {
        const RunResult r = run(argv);
        if (r.exit_code != 0) return testing::AssertionFailure() << argv[0] << ": " << r.err;
    }
    for (const auto& side : {source, plain, cover}) std::filesystem::remove(side);
    return testing::AssertionSuccess();
}

}  // namespace test
