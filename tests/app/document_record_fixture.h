// A Document ready to record from the fake audio input: the start and end sounds
// where the program looks for them, the input switched on at unity gain, new
// recordings named "Memo" + number in the folder the caller names, 16-bit mono
// PCM at 11025 Hz. Tests feed sox-made tones to the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/notices.h"
#include "document_fixture.h"
#include "platform/audio/fake/fake_audio.h"

namespace test {

class DocumentRecordFixture : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        fake = platform::use_fake_audio();
        // The start and end sounds where the handheld keeps them.
        const std::filesystem::path sounds = temp_dir() / "windows";
        std::filesystem::create_directories(sounds);
        write_pcm_wav(sounds / "Voicbeep.wav", 1, 8, 8000, std::vector<uint8_t>(200, 0x90));
        write_pcm_wav(sounds / "RecEnd.wav", 1, 8, 8000, std::vector<uint8_t>(200, 0x70));
        make_document();
        doc->set_input_enabled(true);
        doc->set_input(0.5);
        use_format(u"PCM", 1, 16, 11025);
        AppSettings& s = doc->get_settings();
        s.prefix = u"Memo";
        s.use_default_folder = false;
        s.date_folder = false;
        s.bitrate = 32000;
    }

    void TearDown() override {
        platform::set_local_time_source(nullptr);
        DocumentFixture::TearDown();
    }

    // Starts the program again: a new Document, whose start recovers what a
    // crash left; returns what that start tells, and only that.
    std::vector<Notice> restart() {
        (void)take_notices();
        doc.reset();
        make_document();
        return take_notices();
    }

    void use_format(const std::u16string& codec, int channels, int bits, int rate) {
        AppSettings& s = doc->get_settings();
        s.codec = codec;
        s.channels = channels;
        s.bits = bits;
        s.samples = rate;
    }

    // A sine tone made by sox as raw samples (8-bit unsigned, 16-bit signed).
    std::vector<uint8_t> tone(int channels, int bits, int rate, int frames, int hz = 440) {
        const std::filesystem::path raw = dir / ("tone" + std::to_string(++tones) + ".raw");
        const auto r = run({"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b",
                            std::to_string(bits), "-e", bits == 8 ? "unsigned" : "signed", "-t", "raw", raw.string(),
                            "synth", std::to_string(double(frames) / rate), "sine", std::to_string(hz), "vol", "0.5"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<uint8_t> bytes = read_file(raw);
        bytes.resize(size_t(frames * channels * bits / 8), bits == 8 ? 0x80 : 0);
        return bytes;
    }

    // Hands the bytes to the fake input as the device takes them. The fake
    // takes them faster than real time: a recorder thread that a busy machine
    // runs late would find every buffer back at once, an overrun after which
    // nothing is requeued. So the last free byte of the queued buffers is only
    // filled once the recorder has given another buffer back.
    void feed(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        const bool all = wait_until([&] {
            const size_t room = fake->input_room();
            if (room > 1)
                done += fake->feed_input(bytes.data() + done,
                                         std::min({bytes.size() - done, room - 1, size_t(4096)}));
            return done == bytes.size();
        });
        ASSERT_TRUE(all) << done << " of " << bytes.size() << " bytes taken";
    }

    // The recorder hands on device buffers of this many frames, whole; the part
    // of a buffer fed after them waits for the stop.
    static constexpr int kBufferFrames = 5000;

    // Waits until every whole buffer of the `frames` fed since the start went
    // through the recorder, on its thread, and the writer took it.
    void wait_recorded(int64_t frames, int rate) {
        const double whole = double(frames / kBufferFrames * kBufferFrames) / rate;
        ASSERT_TRUE(wait_until([&] {
            return doc->get_position() >= whole - 1e-9 && doc->get_record_buffer().get_queued_count() == 0;
        }));
    }

    std::shared_ptr<platform::FakeAudio> fake;
    int tones = 0;
};

}  // namespace test
