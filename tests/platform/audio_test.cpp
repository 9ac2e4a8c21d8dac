/*
 * Tests the wave input and output layer against a fake back end, a WAV-file back end, the null
 * device and SDL's disk driver, and then the memory status call. Each open device posts its open,
 * data or done, and close notifications to a ThreadQueue, and drain turns them into short strings
 * so that a whole sequence can be compared at once. The AudioDevice fixture installs the fake back
 * end for each test, and TearDown goes back to the default one. The file tests build a 440 Hz tone
 * with sox, and capture keeps several buffers queued, requeueing each one that comes back until
 * enough bytes arrive. Back ends are chosen by use_fake_audio, use_file_audio, or environment
 * variables read by use_default_audio.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/fake/fake_audio.h"
#include "platform/memory.h"
#include "support/test_support.h"

namespace {

using namespace platform;

// A header over its own memory.
struct Buffer {
    // The header points into this object's own vector, so a test that assigns new bytes must set
    // header.data again, as the 8-bit and SDL tests do.
    explicit Buffer(size_t n, uint8_t fill = 0) : bytes(n, fill) {
        header.data = bytes.data();
        // buffer_length is the whole capacity; the number of bytes actually filled comes back in
        // bytes_recorded.
        header.buffer_length = uint32_t(n);
    }
    std::vector<uint8_t> bytes;
    WaveHeader header;
};

// Takes the messages waiting on queue: "open", "data N" (header index and
// bytes), "done N", "close".
std::vector<std::string> drain(ThreadQueue& queue, const std::vector<Buffer*>& buffers) {
    std::vector<std::string> out;
    ThreadMessage m;
    // The loop ends when peek finds no waiting message.
    while (queue.peek(m)) {
        auto index = [&] {
            for (size_t i = 0; i < buffers.size(); ++i)
                if (m.lparam == reinterpret_cast<uintptr_t>(&buffers[i]->header)) return std::to_string(i);
            return std::string("?");
        };
        switch (m.message) {
            case MM_WIM_OPEN:
            case MM_WOM_OPEN:
                out.push_back("open");
                break;
            case MM_WIM_CLOSE:
            case MM_WOM_CLOSE:
                out.push_back("close");
                break;
            case MM_WIM_DATA:
                // bytes_recorded shows how full the buffer came back, so a half-filled buffer
                // reads as "data 2 2".
                out.push_back("data " + index() + " " +
                              std::to_string(reinterpret_cast<WaveHeader*>(m.lparam)->bytes_recorded));
                break;
            case MM_WOM_DONE:
                out.push_back("done " + index());
                break;
            // Any other message becomes "other", so an unexpected notification makes the sequence
            // comparison fail.
            default:
                out.push_back("other");
                break;
        }
    }
    return out;
}

class AudioDevice : public testing::Test {
  protected:
    void TearDown() override { use_default_audio(); }
    // The fake is installed when the fixture is built, before the test body runs, and TearDown
    // undoes it.
    std::shared_ptr<FakeAudio> fake = use_fake_audio();
    ThreadQueue queue;
};

TEST_F(AudioDevice, RefusesFormatsItCannotPlay) {
    struct Case {
        WaveFormat format;
        WaveResult expected;
    };
    WaveFormat mismatched = WaveFormat::pcm(2, 16, 22050);
    // pcm gives 2 channels at 16 bits and 22050 Hz an average of 88200 bytes per second (align 4
    // times the rate), so 22050 disagrees with the rest of the format.
    mismatched.avg_bytes_per_sec = 22050;
    WaveFormat adpcm = WaveFormat::pcm(1, 16, 8000);
    // This tag is not the PCM tag, so the format is refused even though its other fields agree.
    adpcm.format_tag = 2;
    // Taken together, the cases accept 1 or 2 channels, 8 or 16 bits, and 8000 to 48000 Hz.
    const Case cases[] = {
        {WaveFormat::pcm(1, 8, 8000), WaveResult::ok},
        {WaveFormat::pcm(2, 16, 48000), WaveResult::ok},
        {WaveFormat::pcm(1, 16, 7999), WaveResult::bad_format},
        {WaveFormat::pcm(1, 16, 48001), WaveResult::bad_format},
        {WaveFormat::pcm(3, 16, 22050), WaveResult::bad_format},
        {WaveFormat::pcm(0, 16, 22050), WaveResult::bad_format},
        {WaveFormat::pcm(1, 24, 22050), WaveResult::bad_format},
        {WaveFormat::pcm(1, 4, 22050), WaveResult::bad_format},
        {mismatched, WaveResult::bad_format},
        {adpcm, WaveResult::bad_format},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.channels) + "/" + std::to_string(c.format.bits_per_sample) +
                     "/" + std::to_string(c.format.samples_per_sec));
        // in starts as a non-null value so that the check below shows a refused open writes
        // nullptr back.
        WaveIn* in = reinterpret_cast<WaveIn*>(1);
        EXPECT_EQ(wave_in_open(&in, c.format, &queue, 0), c.expected);
        WaveOut* out = nullptr;
        EXPECT_EQ(wave_out_open(&out, c.format, &queue, 0), c.expected);
        EXPECT_EQ(in != nullptr, c.expected == WaveResult::ok);
        if (in) {
            EXPECT_EQ(wave_in_close(in), WaveResult::ok);
        }
        if (out) {
            EXPECT_EQ(wave_out_close(out), WaveResult::ok);
        }
    }
    // A back end may refuse more than the core does.
    fake->set_format_filter([](const WaveFormat& f) { return f.samples_per_sec == 8000; });
    WaveIn* in = nullptr;
    EXPECT_EQ(wave_in_open(&in, WaveFormat::pcm(1, 16, 22050), &queue, 0), WaveResult::bad_format);
    EXPECT_EQ(in, nullptr);
    // The recorded call shows the format reached the back end with its align (2) and average
    // (44100) derived by pcm.
    EXPECT_EQ(fake->calls().back(), "wave_in_open 1ch 16bit 22050Hz align 2 avg 44100");
    // Once all cases have run, every accepted device has been closed again.
    EXPECT_EQ(fake->open_inputs() + fake->open_outputs(), 0);
}

TEST_F(AudioDevice, InputFillsBuffersInOrderAndGivesBackPartlyFilledOnes) {
    WaveIn* in = nullptr;
    ASSERT_EQ(wave_in_open(&in, WaveFormat::pcm(1, 16, 8000), &queue, 0), WaveResult::ok);
    Buffer b0(4), b1(4), b2(4), b3(4), unprepared(4);
    std::vector<Buffer*> all{&b0, &b1, &b2, &b3};
    for (Buffer* b : all) {
        wave_in_prepare_header(in, &b->header);
        EXPECT_EQ(wave_in_add_buffer(in, &b->header), WaveResult::ok);
    }
    EXPECT_EQ(wave_in_add_buffer(in, &unprepared.header), WaveResult::unprepared);
    // A header already queued is refused, whether it is added again or unprepared.
    EXPECT_EQ(wave_in_add_buffer(in, &b0.header), WaveResult::still_playing);
    EXPECT_EQ(wave_in_unprepare_header(in, &b0.header), WaveResult::still_playing);

    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Before wave_in_start, no buffer offers room, so the fed bytes are dropped.
    EXPECT_EQ(fake->feed_input(bytes), 0u);  // not capturing yet: nothing is taken
    EXPECT_EQ(fake->input_room(), 0u);
    wave_in_start(in);
    // Four queued buffers of 4 bytes give 16 bytes of room.
    EXPECT_EQ(fake->input_room(), 16u);
    // The 10 bytes fill b0 with 1-4, b1 with 5-8 and b2 with 9-10, leaving 2 bytes in b2 and 4 in
    // b3.
    EXPECT_EQ(fake->feed_input(bytes), 10u);
    EXPECT_EQ(fake->input_room(), 6u);  // what b2 and b3 still hold free
    wave_in_stop(in);
    EXPECT_EQ(fake->feed_input(bytes), 0u);
    // Close is refused while a buffer is still queued; reset returns b2 with 2 bytes and b3 empty,
    // which gives "data 2 2" and "data 3 0".
    EXPECT_EQ(wave_in_close(in), WaveResult::still_playing);  // b3 is still queued
    wave_in_reset(in);
    EXPECT_EQ(wave_in_close(in), WaveResult::ok);

    EXPECT_EQ(drain(queue, all),
              (std::vector<std::string>{"open", "data 0 4", "data 1 4", "data 2 2", "data 3 0", "close"}));
    EXPECT_EQ(b1.bytes, (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(b2.bytes, (std::vector<uint8_t>{9, 10, 0, 0}));
    for (Buffer* b : all)
        EXPECT_EQ(b->header.flags, WHDR_DONE | WHDR_PREPARED);
}

TEST_F(AudioDevice, OutputPlaysInOrderPausesResetsAndAppliesTheVolume) {
    WaveOut* out = nullptr;
    ASSERT_EQ(wave_out_open(&out, WaveFormat::pcm(2, 16, 8000), &queue, 0), WaveResult::ok);
    // Stereo frames: left 1000, right -1000.
    Buffer a(8), b(8), c(8);
    for (Buffer* buf : {&a, &b, &c})
        for (int i = 0; i < 8; i += 4) {
            // Little endian: 1000 is 0x03E8 and -1000 is 0xFC18.
            buf->bytes[i] = 0xE8, buf->bytes[i + 1] = 0x03;      // 1000
            buf->bytes[i + 2] = 0x18, buf->bytes[i + 3] = 0xFC;  // -1000
        }
    for (Buffer* buf : {&a, &b, &c}) {
        wave_out_prepare_header(out, &buf->header);
        wave_out_write(out, &buf->header);
    }
    // Six bytes are the whole first frame and the left sample of the second.
    EXPECT_EQ(fake->play_output(6), 6u);
    wave_out_pause(out);
    // While paused, the back end takes nothing.
    EXPECT_EQ(fake->play_output(100), 0u);
    wave_out_restart(out);
    // Left at half, right muted, from the next byte on (mid-sample included).
    wave_out_set_volume(out, 0x00007FFF);
    uint32_t volume = 0;
    wave_out_get_volume(out, &volume);
    EXPECT_EQ(volume, 0x7FFFu);
    EXPECT_EQ(fake->play_output(6), 6u);
    wave_out_reset(out);
    // After reset nothing is left to play; c never sounded, yet drain still shows it returned as
    // done, and there is no close because the device is still open.
    EXPECT_EQ(fake->play_output(100), 0u);
    EXPECT_EQ(drain(queue, {&a, &b, &c}), (std::vector<std::string>{"open", "done 0", "done 1", "done 2"}));

    const std::vector<uint8_t> played = fake->played();
    const std::vector<uint8_t> expected{0xE8, 0x03, 0x18, 0xFC, 0xE8, 0x03,  // full volume
                                        0x00, 0x00,                          // right half of -1000, muted
                                        0xF3, 0x01, 0x00, 0x00};             // left 499, right 0
    EXPECT_EQ(played, expected);
    EXPECT_EQ(fake->calls().back(), "wave_out_reset");
    EXPECT_NE(std::find(fake->calls().begin(), fake->calls().end(), "wave_out_set_volume 00007FFF"),
              fake->calls().end());
    EXPECT_EQ(wave_out_close(out), WaveResult::ok);
}

TEST_F(AudioDevice, EightBitVolumeScalesAroundTheMidpoint) {
    WaveOut* out = nullptr;
    ASSERT_EQ(wave_out_open(&out, WaveFormat::pcm(1, 8, 8000), &queue, 0), WaveResult::ok);
    Buffer a(3);
    // Assigning new bytes swaps the vector's storage, hence the next line; the length stays at 3,
    // so buffer_length still fits.
    a.bytes = {0, 128, 255};
    a.header.data = a.bytes.data();
    // With mono, only the low word 0x7FFF is used, which is about half volume.
    wave_out_set_volume(out, 0xFFFF7FFF);  // mono: the left half counts
    wave_out_prepare_header(out, &a.header);
    wave_out_write(out, &a.header);
    fake->play_output(3);
    // Samples are scaled around 128: 0 is -128, which becomes about -63.998, kept as -63, giving
    // 65; 255 is +127, which becomes 63, giving 191; 128 stays.
    EXPECT_EQ(fake->played(), (std::vector<uint8_t>{65, 128, 191}));
    EXPECT_EQ(wave_out_close(out), WaveResult::ok);
}

// A PCM WAV made by sox: its raw data and the file.
struct Tone {
    std::filesystem::path wav;
    std::vector<uint8_t> data;
};

Tone make_tone(const std::string& name, int rate, int channels, double seconds) {
    EXPECT_TRUE(test::has_tool("sox"));
    Tone tone;
    const auto dir = test::make_temp_subdir(name);
    tone.wav = dir / "tone.wav";
    const auto raw = dir / "tone.raw";
    const std::string r = std::to_string(rate), c = std::to_string(channels), s = std::to_string(seconds);
    // The tone is a 16-bit signed sine; the second run strips the WAV header so data holds only
    // the sample bytes.
    EXPECT_EQ(test::run({"sox", "-n", "-r", r, "-c", c, "-b", "16", "-e", "signed", tone.wav.string(),
                         "synth", s, "sine", "440"})
                  .exit_code,
              0);
    EXPECT_EQ(test::run({"sox", tone.wav.string(), "-t", "raw", raw.string()}).exit_code, 0);
    tone.data = test::read_file(raw);
    return tone;
}

// Collects everything an input device captures in buffers of buffer_bytes,
// requeueing each, until want bytes came or nothing came for 10 s.
std::vector<uint8_t> capture(WaveIn* in, ThreadQueue& queue, size_t want, size_t buffer_bytes,
                             int buffer_count = 4) {
    std::vector<Buffer> buffers;
    for (int i = 0; i < buffer_count; ++i)
        buffers.emplace_back(buffer_bytes);
    for (Buffer& b : buffers) {
        wave_in_prepare_header(in, &b.header);
        wave_in_add_buffer(in, &b.header);
    }
    wave_in_start(in);
    std::vector<uint8_t> got;
    ThreadMessage m;
    auto last = std::chrono::steady_clock::now();
    // The 10-second limit restarts on any message, data or not, and the loop stops once want bytes
    // are collected, possibly overshooting by part of a buffer.
    while (got.size() < want && std::chrono::steady_clock::now() - last < std::chrono::seconds(10)) {
        if (!queue.peek(m)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        last = std::chrono::steady_clock::now();
        if (m.message != MM_WIM_DATA) continue;
        auto* h = reinterpret_cast<WaveHeader*>(m.lparam);
        got.insert(got.end(), h->data, h->data + h->bytes_recorded);
        // The same header is queued again at once so that capture never runs out of room.
        wave_in_add_buffer(in, h);
    }
    // Reset gives back the buffers still queued so that close can succeed.
    wave_in_reset(in);
    EXPECT_EQ(wave_in_close(in), WaveResult::ok);
    return got;
}

TEST(AudioFile, InputReadsTheWavFileAndOutputWritesOne) {
    const Tone tone = make_tone("file_backend", 22050, 2, 0.3);
    const auto out_path = test::make_temp_subdir("file_out") / "out.wav";
    use_file_audio(tone.wav, out_path, Pacing::unpaced);

    ThreadQueue queue;
    WaveIn* in = nullptr;
    ASSERT_EQ(wave_in_open(&in, WaveFormat::pcm(2, 16, 22050), &queue, 0), WaveResult::ok);
    // 0.3 s of 22050 Hz stereo is 15 buffers of a fiftieth of a second.
    std::vector<uint8_t> got = capture(in, queue, tone.data.size(), 1764);
    EXPECT_EQ(got, tone.data);

    // Played back through the short-sound call and judged by sox.
    ASSERT_TRUE(play_sound(tone.wav, SoundMode::wait));
    EXPECT_EQ(
        test::run({"sox", out_path.string(), "-t", "raw", (out_path.parent_path() / "out.raw").string()})
            .exit_code,
        0);
    // The file played back through play_sound must hold exactly the tone's samples.
    EXPECT_EQ(test::read_file(out_path.parent_path() / "out.raw"), tone.data);
    // A file that does not exist makes play_sound fail.
    EXPECT_FALSE(play_sound(out_path.parent_path() / "missing.wav", SoundMode::wait));
    use_default_audio();
}

// The file microphone delivers any format asked of it, as a sound card's driver
// does: channels mixed down or copied, the nearest earlier frame for the rate.
TEST(AudioFile, InputConvertsTheFileToTheFormatAsked) {
    const Tone tone = make_tone("file_convert", 22050, 2, 0.1);
    // One stereo 16-bit frame takes 4 bytes.
    const size_t frames = tone.data.size() / 4;
    auto sample = [&](size_t frame, int channel) {
        // Builds a signed 16-bit sample from its low and high bytes.
        return int(int16_t(uint16_t(tone.data[frame * 4 + size_t(channel) * 2] |
                                    (tone.data[frame * 4 + size_t(channel) * 2 + 1] << 8))));
    };
    const struct {
        int channels, bits, rate;
        size_t frames;
    } cases[] = {
        {1, 16, 22050, frames},
        {2, 8, 11025, (frames + 1) / 2},
        {1, 8, 44100, frames * 2},
    };
    use_file_audio(tone.wav, {}, Pacing::unpaced);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.rate) + " Hz");
        const WaveFormat format = WaveFormat::pcm(c.channels, c.bits, c.rate);
        std::vector<uint8_t> want;
        for (size_t i = 0; i < c.frames; ++i) {
            // For example, at 11025 Hz frame 3 reads source 3*22050/11025 = 6, the nearest earlier
            // frame.
            const size_t source = i * 22050 / size_t(c.rate);
            for (int ch = 0; ch < c.channels; ++ch) {
                // Mono averages both channels with integer division.
                const int value = c.channels == 1 ? (sample(source, 0) + sample(source, 1)) / 2 : sample(source, ch);
                if (c.bits == 8) {
                    // Eight-bit output keeps the high byte and moves it to the unsigned range
                    // centered on 128.
                    want.push_back(uint8_t((value >> 8) + 128));
                } else {
                    want.push_back(uint8_t(value & 0xFF));
                    want.push_back(uint8_t((value >> 8) & 0xFF));
                }
            }
        }
        ThreadQueue queue;
        WaveIn* in = nullptr;
        ASSERT_EQ(wave_in_open(&in, format, &queue, 0), WaveResult::ok);
        // One buffer of exactly the expected size takes the whole conversion.
        EXPECT_EQ(capture(in, queue, want.size(), want.size(), 1), want);
    }
    use_default_audio();
}

TEST(AudioFile, AsyncSoundIsCutShortByTheNext) {
    const Tone tone = make_tone("async_sound", 8000, 1, 0.2);
    const auto out_path = test::make_temp_subdir("async_out") / "out.wav";
    // Paced: the first sound is still playing when the second comes.
    use_file_audio({}, out_path, Pacing::paced);
    EXPECT_TRUE(play_sound(tone.wav, SoundMode::async));
    // The file must hold exactly one tone's samples after the async sound is followed by a waited
    // one.
    EXPECT_TRUE(play_sound(tone.wav, SoundMode::wait));
    use_default_audio();
    const auto raw = out_path.parent_path() / "out.raw";
    EXPECT_EQ(test::run({"sox", out_path.string(), "-t", "raw", raw.string()}).exit_code, 0);
    EXPECT_EQ(test::read_file(raw), tone.data);
}

TEST(AudioFile, EnvironmentPicksTheBackEndOnce) {
    const Tone tone = make_tone("env_backend", 8000, 1, 0.1);
    const auto out_path = test::make_temp_subdir("env_out") / "out.wav";
    // The value names the input WAV and the output file after "file:", separated by a comma.
    setenv("TOLVANE_AUDIO", ("file:" + tone.wav.string() + "," + out_path.string()).c_str(), 1);
    use_default_audio();
    ThreadQueue queue;
    WaveIn* in = nullptr;
    ASSERT_EQ(wave_in_open(&in, WaveFormat::pcm(1, 16, 8000), &queue, 0), WaveResult::ok);
    EXPECT_EQ(wave_in_close(in), WaveResult::ok);
    WaveOut* out = nullptr;
    ASSERT_EQ(wave_out_open(&out, WaveFormat::pcm(1, 16, 8000), &queue, 0), WaveResult::ok);
    EXPECT_EQ(wave_out_close(out), WaveResult::ok);
    // 44 bytes is a bare WAV header: the output was opened and closed with no samples written.
    EXPECT_EQ(test::read_file(out_path).size(), 44u);  // a header, no data

    // A name no back end has gives silence rather than a real device.
    setenv("TOLVANE_AUDIO", "speakers", 1);
    use_default_audio();
    ASSERT_EQ(wave_in_open(&in, WaveFormat::pcm(1, 16, 22050), &queue, 0), WaveResult::ok);
    EXPECT_EQ(wave_in_close(in), WaveResult::ok);
    setenv("TOLVANE_AUDIO", "null", 1);
    use_default_audio();
}

// The user's null device plays in real time, so a player's clock runs with no
// sound card; the tests' main makes it unpaced for every other test.
TEST(AudioNull, PlaysAtTheFormatsRateWhenPaced) {
    const Tone tone = make_tone("null_paced", 8000, 1, 0.3);
    // Pacing is set before use_default_audio, which builds the device with it.
    set_null_audio_pacing(Pacing::paced);
    use_default_audio();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(play_sound(tone.wav, SoundMode::wait));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    set_null_audio_pacing(Pacing::unpaced);
    use_default_audio();
    // 0.3 s of sound must take at least 250 ms, which leaves room for timer slack.
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
}

TEST(AudioSdl, DiskDriverCapturesTheInputFileAndWritesWhatIsPlayed) {
    const auto dir = test::make_temp_subdir("sdl_disk");
    std::vector<uint8_t> input(8000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i * 7 + i / 256);
    test::write_file(dir / "in.raw", input);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir / "in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    setenv("TOLVANE_AUDIO", "sdl", 1);
    use_default_audio();

    ThreadQueue queue;
    WaveIn* in = nullptr;
    ASSERT_EQ(wave_in_open(&in, WaveFormat::pcm(1, 16, 8000), &queue, 0), WaveResult::ok);
    // SDL's disk driver reads as fast as it is asked, so on a loaded machine it
    // can run past a test thread that requeues slowly: queue room for it all.
    std::vector<uint8_t> got = capture(in, queue, input.size(), 1000, int(input.size() / 1000) + 2);
    // Anything captured beyond the input file is trimmed before the comparison.
    got.resize(std::min(got.size(), input.size()));
    EXPECT_EQ(got, input);

    // Output: the disk driver writes what the callback rendered (silence
    // around our buffer, which must appear whole and unchanged).
    WaveOut* out = nullptr;
    ASSERT_EQ(wave_out_open(&out, WaveFormat::pcm(1, 16, 8000), &queue, 0), WaveResult::ok);
    Buffer played(4000);
    played.bytes = std::vector<uint8_t>(input.begin(), input.begin() + 4000);
    played.header.data = played.bytes.data();
    wave_out_prepare_header(out, &played.header);
    wave_out_write(out, &played.header);
    ThreadMessage m;
    // Messages are taken until the header is marked done or get reports failure.
    while (!(wave_header_flags(played.header) & WHDR_DONE) && queue.get(m)) {
    }
    wave_out_unprepare_header(out, &played.header);
    EXPECT_EQ(wave_out_close(out), WaveResult::ok);
    const std::vector<uint8_t> written = test::read_file(dir / "out.raw");
    // The buffer must appear as one unbroken run somewhere in the driver's output.
    EXPECT_NE(std::search(written.begin(), written.end(), played.bytes.begin(), played.bytes.end()),
              written.end());

    setenv("TOLVANE_AUDIO", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    use_default_audio();
}

TEST(Memory, StatusComesFromTheSystemOrTheInstalledSource) {
    const MemoryStatus real = global_memory_status();
    EXPECT_GT(real.total_phys, 0u);
    EXPECT_LE(real.avail_phys, real.total_phys);
    // While installed, the source replaces the system figures; nullptr puts the system call back.
    set_memory_status_source([] { return MemoryStatus{2000000, 999999}; });
    EXPECT_EQ(global_memory_status().avail_phys, 999999u);
    set_memory_status_source(nullptr);
    EXPECT_EQ(global_memory_status().total_phys, real.total_phys);
}

}  // namespace
