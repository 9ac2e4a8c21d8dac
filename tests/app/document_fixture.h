// A Document in test folders: the path macros and the registry point inside the
// test process's temporary folder (test_main), the clock behind tick_count() and
// os::DateTime::now is the fixture's, and audio goes to the file back end
// (unpaced output to one WAV file per output open) unless a test installs the
// fake. Tests call Document operations directly and wait on predicates, never
// on durations.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/document.h"
#include "app/track_info.h"
#include "base/path.h"
#include "base/utf.h"
#include "platform/audio.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/registry.h"
#include "platform/system_time.h"
#include "platform/tick_count.h"
#include "support/held_audio.h"
#include "support/test_support.h"

namespace test {

// The fixture's one clock, in milliseconds: tick_count() (and with it every
// meter and stopwatch) reads it, and so does os::DateTime::now, as that many
// milliseconds after Monday 2 March 2026, 09:00:00.
inline std::atomic<uint32_t>& fake_ticks() {
    static std::atomic<uint32_t> ticks{0};
    return ticks;
}

inline platform::SystemTime fake_local_time() {
    platform::FileTime start;
    platform::system_time_to_file_time({2026, 3, 1, 2, 9, 0, 0, 0}, start);
    platform::SystemTime now;
    platform::file_time_to_system_time(
        platform::FileTime::from_count(start.count() + uint64_t(fake_ticks().load()) * 10'000), now);
    return now;
}

inline std::u16string u16(const std::filesystem::path& path) {
    const std::string s = path.string();
    return std::u16string(s.begin(), s.end());  // the test folders are ASCII
}

// A PCM WAV file of the given samples (8-bit: unsigned bytes; 16-bit: little endian).
inline void write_pcm_wav(const std::filesystem::path& path, int channels, int bits, int rate,
                          const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const int align = channels * bits / 8;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(uint32_t(36 + data.size()), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(uint32_t(channels), 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate * align), 4);
    put(uint32_t(align), 2);
    put(uint32_t(bits), 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(data.size()), 4);
    b.insert(b.end(), data.begin(), data.end());
    write_file(path, b);
}

// Distinct bytes that never form a long repeat, so a dropped or doubled piece shows.
inline std::vector<uint8_t> ramp_bytes(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& v : out) {
        x = x * 1103515245u + 12345;
        v = uint8_t(x >> 16);
    }
    return out;
}

// The data chunk of a PCM WAV file (empty when there is none).
inline std::vector<uint8_t> wav_data(const std::filesystem::path& path) {
    const std::vector<uint8_t> b = read_file(path);
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = uint32_t(b[at + 4]) | uint32_t(b[at + 5]) << 8 | uint32_t(b[at + 6]) << 16 |
                              uint32_t(b[at + 7]) << 24;
        if (std::string(b.begin() + long(at), b.begin() + long(at) + 4) == "data") {
            const size_t end = std::min(b.size(), at + 8 + size);
            return std::vector<uint8_t>(b.begin() + long(at) + 8, b.begin() + long(end));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

class DocumentFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_subdir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        out_wav = dir / "out.wav";
        // Each test starts from the default settings, whatever an earlier test of
        // this process saved: its own program folder and registry. The documents
        // folder is the process's (the path macros are looked up once).
        app_dir = dir / "app";
        use_folders(app_dir, dir / "registry.xml");
        fake_ticks() = 0;
        platform::set_tick_source([] { return fake_ticks().load(); });
        platform::set_local_time_source(&fake_local_time);
        platform::use_file_audio({}, out_wav, platform::Pacing::unpaced);
    }

    void TearDown() override {
        doc.reset();
        platform::use_default_audio();
        platform::set_tick_source(nullptr);
        platform::set_local_time_source(nullptr);
        use_folders(temp_dir() / "app", temp_dir() / "registry.xml");
    }

    static void use_folders(const std::filesystem::path& app, const std::filesystem::path& registry) {
        std::filesystem::create_directories(app);
        setenv("TOLVANE_APP_DIR", app.c_str(), 1);
        platform::set_registry_file(registry);
    }

    // "%my_documents%": shared by the process's tests, so a test removes what it puts there.
    static std::filesystem::path documents() {
        return std::filesystem::path(liba::to_utf8(os::expand_path_macros(u"%my_documents%")));
    }

    Document& make_document() {
        doc = std::make_unique<Document>();
        return *doc;
    }

    static TrackInfo track(const std::filesystem::path& path) {
        TrackInfo t;
        t.path = u16(path);
        return t;
    }

    // Plays the files as a queue from entry index.
    bool play(const std::vector<std::filesystem::path>& files, int index = 0) {
        std::vector<TrackInfo> tracks;
        for (const auto& f : files) tracks.push_back(track(f));
        return doc->play_queue(u16(dir), tracks, index, false, 0);
    }

    // Makes a Document and plays the file into a fake device that refuses every
    // format (test::HeldAudio): from then on only the Document's own calls move the reader.
    void play_held(const std::filesystem::path& file) {
        held_audio.emplace();
        make_document();
        ASSERT_TRUE(play({file}));
        ASSERT_TRUE(held_audio->wait_held(doc->get_player()));
    }

    // Waits until the player has played everything and closed its device.
    void wait_played_out() {
        ASSERT_TRUE(wait_until([this] { return !doc->get_player().is_active(); }));
    }

    // Plays one file to its end and returns what reached the output.
    std::vector<uint8_t> play_through(const std::filesystem::path& file) {
        EXPECT_TRUE(play({file}));
        wait_played_out();
        return wav_data(out_wav);
    }

    std::filesystem::path dir;
    std::filesystem::path app_dir;  // "%app_path%"
    std::filesystem::path out_wav;
    std::unique_ptr<Document> doc;
    std::optional<HeldAudio> held_audio;
};

}  // namespace test
