#include "audio/recorder_pcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/active_buffer.h"
#include "audio/level_meter_record.h"
#include "audio/record_level_control.h"
#include "base/fatal_error.h"
#include "platform/audio/fake/fake_audio.h"
#include "support/test_support.h"

namespace {

using audio::PCMData;

// Keeps every block pushed to it; safe to read from the test thread.
class Collector : public audio::Consumer<PCMData> {
  public:
    void on_data(const PCMData& block) override {
        std::lock_guard lock(guard);
        blocks.push_back(block);
    }
    std::vector<uint8_t> bytes() {
        std::lock_guard lock(guard);
        std::vector<uint8_t> out;
        for (const PCMData& b : blocks)
            out.insert(out.end(), b.data.data(), b.data.data() + b.data.size());
        return out;
    }
    size_t size() {
        std::lock_guard lock(guard);
        size_t n = 0;
        for (const PCMData& b : blocks)
            n += size_t(b.data.size());
        return n;
    }
    std::vector<PCMData> copy() {
        std::lock_guard lock(guard);
        return blocks;
    }
    std::mutex guard;
    std::vector<PCMData> blocks;
};

class Recorder : public testing::Test {
  protected:
    void TearDown() override { platform::use_default_audio(); }

    // Feeds bytes to the open input as the microphone would, waiting while the
    // recorder's thread gives buffers back to the device. With arrived (the
    // bytes that reached the end of the chain) no more than ahead bytes are
    // fed beyond them, as a device in real time would: the recorder takes all
    // 20 buffers out at once as an overrun.
    void feed_all(const uint8_t* bytes, size_t n, size_t step, std::function<size_t()> arrived = {},
                  size_t ahead = 0) {
        size_t done = 0;
        auto idle_since = std::chrono::steady_clock::now();
        while (done < n) {
            const size_t want = std::min(step, n - done);
            const size_t taken =
                arrived && done + want > arrived() + ahead ? 0 : fake->feed_input(bytes + done, want);
            done += taken;
            if (taken > 0) {
                idle_since = std::chrono::steady_clock::now();
            } else {
                ASSERT_LT(std::chrono::steady_clock::now() - idle_since, std::chrono::seconds(10));
                std::this_thread::yield();
            }
        }
    }

    std::shared_ptr<platform::FakeAudio> fake = platform::use_fake_audio();
};

// Also run under ThreadSanitizer: three threads share the chain.
class RecorderConcurrency : public Recorder {};

TEST_F(RecorderConcurrency, ToneThroughGainMeterAndBufferArrivesByteForByte) {
    ASSERT_TRUE(test::has_tool("sox"));
    const auto dir = test::make_temp_subdir("recorder_tone");
    const auto raw = dir / "tone.raw";
    // 3 s of 44100 Hz stereo: 529200 bytes, more than the 20 buffers hold, so
    // every buffer goes round at least once.
    ASSERT_EQ(test::run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw",
                         raw.string(), "synth", "3", "sine", "440"})
                  .exit_code,
              0);
    const std::vector<uint8_t> tone = test::read_file(raw);
    ASSERT_EQ(tone.size(), 529200u);

    auto recorder = std::make_unique<audio::RecorderPCM>(2, 44100, 16);
    ASSERT_TRUE(recorder->is_ok());
    audio::RecordLevelControl gain;
    audio::LevelMeterRecord meter(2.0);
    audio::ActiveBuffer buffer;
    Collector sink;
    audio::connect(recorder.get(), &gain);
    audio::connect(&gain, &meter);
    audio::connect(&meter, &buffer);
    audio::connect(&buffer, &sink);

    ASSERT_TRUE(recorder->start());
    // Odd steps, across buffer ends, at most 5 buffers ahead of the sink.
    feed_all(
        tone.data(), tone.size(), 7777, [&] { return sink.size(); }, 100000);
    // 529200 = 26 buffers of 20000 and 9200 bytes: the stop hands on the last part.
    EXPECT_TRUE(recorder->stop());
    EXPECT_TRUE(recorder->is_stopped());
    recorder.reset();  // the thread has pushed everything when it ends
    ASSERT_TRUE(buffer.wait_until_drained(10000));
    EXPECT_EQ(sink.bytes(), tone);

    const std::vector<PCMData> blocks = sink.copy();
    ASSERT_GE(blocks.size(), 27u);
    EXPECT_EQ(blocks[25].data.size(), 20000);
    EXPECT_EQ(blocks[26].data.size(), 9200);
    EXPECT_EQ(blocks[26].format, audio::PCMFormat(2, 16, 44100));
    // What the reset at destruction gave back carries nothing.
    for (size_t i = 27; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].data.size(), 0);
    EXPECT_GT(meter.get_level(), 0.0);
}

TEST_F(RecorderConcurrency, StopReturnsOnceTheLastPartialBufferHasBeenPushed) {
    // The application unlinks the chain right after stop(): what the device
    // gave back for the stop must already be downstream by then.
    for (int round = 0; round < 20; ++round) {
        auto recorder = std::make_unique<audio::RecorderPCM>(1, 8000, 16);
        Collector sink;
        audio::connect(recorder.get(), &sink);
        ASSERT_TRUE(recorder->start());
        std::vector<uint8_t> bytes(10000 + 2 * round + 2);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + round);
        feed_all(bytes.data(), bytes.size(), bytes.size());
        EXPECT_TRUE(recorder->stop());
        audio::connect(recorder.get(), nullptr);
        EXPECT_EQ(sink.bytes(), bytes) << "round " << round;
        recorder.reset();
    }
}

TEST_F(Recorder, OpensTheDeviceWithItsFormatAndAllBuffersQueued) {
    {
        audio::RecorderPCM recorder(2, 44100, 16);
        EXPECT_TRUE(recorder.is_ok());
        EXPECT_FALSE(recorder.is_stopped());
        EXPECT_EQ(recorder.get_bitrate(), 1411200);
    }
    const std::vector<std::string> calls = fake->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "wave_in_open 2ch 16bit 44100Hz align 4 avg 176400");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "wave_in_add_buffer 20000"), 20);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "wave_in_reset"), 1);
    EXPECT_EQ(calls.back(), "wave_in_close");

    audio::RecorderPCM mono(1, 22050, 16);
    EXPECT_EQ(mono.get_bitrate(), 352800);
    EXPECT_EQ(mono.get_channels(), 1);
    EXPECT_EQ(mono.get_bits(), 16);
    EXPECT_EQ(mono.get_rate(), 22050);
}

TEST_F(Recorder, RefusedFormatLeavesARecorderThatCannotStart) {
    fake->set_format_filter([](const platform::WaveFormat& f) { return f.samples_per_sec != 11025; });
    audio::RecorderPCM refused(1, 11025, 16);
    EXPECT_FALSE(refused.is_ok());
    EXPECT_FALSE(refused.start());
    // No buffer was made for a device that does not exist.
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"wave_in_open 1ch 16bit 11025Hz align 2 avg 22050"});
    audio::RecorderPCM odd_bits(1, 22050, 12);
    EXPECT_FALSE(odd_bits.is_ok());
}

TEST_F(Recorder, StopTwiceAsksTheDeviceOnceAndAnEmptyRecordingEndsTheStream) {
    auto recorder = std::make_unique<audio::RecorderPCM>(1, 8000, 8);
    Collector sink;
    audio::connect(recorder.get(), &sink);
    ASSERT_TRUE(recorder->start());
    EXPECT_TRUE(recorder->stop());
    EXPECT_TRUE(recorder->stop());
    const std::vector<std::string> calls = fake->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "wave_in_stop"), 1);
    // Unlinked before destruction, as the application does: the reset's empty
    // buffers go nowhere, the stop's empty block was pushed before.
    for (int i = 0; i < 1000 && sink.copy().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    audio::connect(recorder.get(), nullptr);
    recorder.reset();
    const std::vector<PCMData> blocks = sink.copy();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data.size(), 0);
}

TEST_F(Recorder, DestructionWithoutStopStillPushesWhatWasCaptured) {
    auto recorder = std::make_unique<audio::RecorderPCM>(1, 8000, 16);
    Collector sink;
    audio::connect(recorder.get(), &sink);
    ASSERT_TRUE(recorder->start());
    std::vector<uint8_t> bytes(2 * 10000 + 6);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);
    feed_all(bytes.data(), bytes.size(), bytes.size());
    recorder.reset();
    EXPECT_EQ(sink.bytes(), bytes);
}

TEST_F(Recorder, IsNotOkOnceEveryBufferCameBackBeforeItCouldBeRequeued) {
    // The sink holds the recorder's thread in the first push while the device
    // fills all 20 buffers: an overrun, which is_ok() reports.
    struct HeldSink : audio::Consumer<PCMData> {
        void on_data(const PCMData&) override {
            std::unique_lock lock(guard);
            ++entered;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
        }
        std::mutex guard;
        std::condition_variable changed;
        int entered = 0;
        bool open = false;
    } sink;
    auto recorder = std::make_unique<audio::RecorderPCM>(1, 8000, 8);
    audio::connect(recorder.get(), &sink);
    ASSERT_TRUE(recorder->start());
    const std::vector<uint8_t> all(20 * 5000, 128);
    EXPECT_EQ(fake->feed_input(all), all.size());
    {
        std::unique_lock lock(sink.guard);
        sink.changed.wait(lock, [&] { return sink.entered == 1; });
        sink.open = true;
        sink.changed.notify_all();
    }
    // Once the thread has seen every buffer done, nothing goes back to the device.
    for (int i = 0; i < 2000 && fake->feed_input(all) == 0 && recorder->is_ok(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(recorder->is_ok());
    EXPECT_EQ(fake->feed_input(all), 0u);
    audio::connect(recorder.get(), nullptr);
}

TEST(RecorderDeathTest, PullingFromTheRecorderEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            platform::use_fake_audio();
            audio::RecorderPCM recorder(1, 8000, 16);
            PCMData out;
            recorder.get_data(out, 100);
        },
        testing::ExitedWithCode(liba::kFatalExitCode),
        "Varir: get_data unexpected - recorder is active object @ RecorderPCM::get_data");
}

}  // namespace
