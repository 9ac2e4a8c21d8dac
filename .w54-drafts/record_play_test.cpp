// End to end, headless: the program records from a WAV file standing in for the
// microphone, stops, and plays the recording into a WAV file standing in for the
// speaker; outside tools judge both files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "audio/sox_test_util.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Bytes are read as little-endian pairs, so {0x34, 0x12} gives 0x1234. An odd last byte is
// dropped.
std::vector<int16_t> samples16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// The one file the recording made in the documents folder.
fs::path only_recording(const fs::path& documents) {
    // Every .mp3 or .wav anywhere under the folder is counted. Anything other than exactly one
    // gives an empty path, and the extension checks then fail.
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(documents))
        if (e.is_regular_file() && (e.path().extension() == ".mp3" || e.path().extension() == ".wav"))
            found.push_back(e.path());
    return found.size() == 1 ? found[0] : fs::path();
}

// Eight seconds of a sweep and a tone, 16-bit mono, standing in for the microphone.
fs::path make_microphone(int rate) {
    const fs::path path = test::temp_dir() / "microphone.wav";
    // Two generators are mixed over eight seconds: a sweep from 300 to 3000 Hz and a steady 1234
    // Hz tone, lowered by 3 dB.
    test::RunResult r = test::run({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", path.string(),
                                   "synth", "8", "sine", "300-3000", "sine", "1234", "gain", "-3"});
    // A failure is reported, but the path is still returned.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return path;
}

class RecordPlay : public testing::Test {
  protected:
    void SetUp() override {
        // Without either tool the test stops here.
        for (const char* tool : {"sox", "mpg123"}) ASSERT_TRUE(test::has_tool(tool)) << tool;
        app_ = std::getenv("TOLVANE_APP_DIR");
        documents_ = std::getenv("TOLVANE_MY_DOCUMENTS_DIR");
        // Skins, .ln1 and .wav files and the res folder are copied into the program folder, so the
        // program finds what the build produced.
        for (const auto& entry : fs::directory_iterator(TOLVANE_BIN_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".skin" || ext == ".ln1" || ext == ".wav"))
                fs::copy_file(entry.path(), app_ / entry.path().filename(), fs::copy_options::overwrite_existing);
        }
        fs::copy(fs::path(TOLVANE_BIN_DIR) / "res", app_ / "res",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // Records about two seconds, stops, plays the recording and closes.
    test::RunResult record_and_play(const fs::path& microphone, const fs::path& speaker) {
        const fs::path script = app_.parent_path() / "record_play.script";
        // Timeline: the recording starts after one second, stops two seconds later, and playback
        // starts one second after that and runs for four seconds before the close.
        test::write_file(script,
                         "wait 1\ntap btnRecord\nwait 2\ntap btnStop\nwait 1\ntap btnPlay\nwait 4\nclose\n");
        // TOLVANE_AUDIO names the input file and the output file, separated by a comma.
        return test::run({"env", "TOLVANE_SCRIPT=" + script.string(),
                          "TOLVANE_AUDIO=file:" + microphone.string() + "," + speaker.string(), TOLVANE_PROGRAM});
    }

    fs::path app_;
    fs::path documents_;
};

TEST_F(RecordPlay, TheDefaultMp3RecordingDecodesAndPlaysAsMpg123DecodesIt) {
    // The settings' default format: 22050 Hz, 16 bits, mono.
    const fs::path microphone = make_microphone(22050);
    const fs::path speaker = app_.parent_path() / "speaker.wav";
    test::RunResult r = record_and_play(microphone, speaker);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const fs::path recording = only_recording(documents_);
    ASSERT_EQ(recording.extension(), ".mp3") << recording;
    // A first run with -t decodes without output and must succeed; -s then writes raw samples to
    // stdout.
    ASSERT_EQ(test::run({"mpg123", "-q", "-t", recording.string()}).exit_code, 0);
    test::RunResult decoded = test::run({"mpg123", "-q", "--no-gapless", "-s", recording.string()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    const std::vector<int16_t> theirs = samples16(std::vector<uint8_t>(decoded.out.begin(), decoded.out.end()));
    const std::vector<int16_t> played = samples16(test::sox_decode(speaker.string()));
    // 22050 samples is one second of mono sound at 22050 Hz.
    ASSERT_GT(theirs.size(), 22050u);  // more than a second was recorded
    // The program's playback must have the same length as mpg123's decode and differ by at most 1
    // in any sample.
    ASSERT_EQ(played.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < played.size(); ++i) worst = std::max(worst, std::abs(played[i] - theirs[i]));
    EXPECT_LE(worst, 1);
}

TEST_F(RecordPlay, APcmRecordingIsTheStartOfTheMicrophoneAndPlaysBackBitForBit) {
    AppSettings settings;
    settings.codec = u"PCM";
    settings.bits = 16;
    settings.samples = 11025;
    settings.bitrate = 176000;
    // The PCM settings are written to Tolvane.xml in the program folder before launch, so the
    // program records in this format.
    ASSERT_TRUE(settings.save(liba::from_utf8((app_ / "Tolvane.xml").string())));
    const fs::path microphone = make_microphone(11025);
    const fs::path speaker = app_.parent_path() / "speaker.wav";
    test::RunResult r = record_and_play(microphone, speaker);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const fs::path recording = only_recording(documents_);
    ASSERT_EQ(recording.extension(), ".wav") << recording;
    const std::vector<uint8_t> recorded = test::sox_decode(recording.string());
    const std::vector<uint8_t> source = test::sox_decode(microphone.string());
    // 11025 × 2 bytes is one second of 16-bit mono sound at 11025 Hz.
    ASSERT_GT(recorded.size(), 11025u * 2);
    ASSERT_LE(recorded.size(), source.size());
    // The recording must be an exact prefix of the microphone's bytes, starting at its very first
    // sample.
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin()));
    // The speaker file must match the recording byte for byte.
    EXPECT_TRUE(test::sox_decode(speaker.string()) == recorded);
}

}  // namespace
