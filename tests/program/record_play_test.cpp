// End to end, headless: the program, driven by a script, records from a WAV file
// standing in for the microphone, stops, and plays the recording into a WAV file
// standing in for the speaker; outside tools judge both files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "audio/sox_test_util.h"
#include "base/utf.h"
#include "program_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> samples16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

class RecordPlay : public program_test::ProgramTest {
  protected:
    // Taps record, about two seconds later stop, then play, and closes once the
    // recording has played.
    fs::path record_and_play(const fs::path& microphone) {
        const fs::path speaker = work_ / "speaker.wav";
        test::RunResult r = test::run(command(
            {"TOLVANE_AUDIO=file:" + microphone.string() + "," + speaker.string(),
             script("record_play.script",
                    "wait 1\ntap btnRecord\nwait 2\ntap btnStop\nwait 1\ntap btnPlay\nwait 4\nclose\n")},
            {}));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return speaker;
    }

    // The one recording; empty (with a failure) when there is not exactly one.
    fs::path only_recording() {
        const std::vector<fs::path> found = recordings();
        EXPECT_EQ(found.size(), 1u);
        return found.size() == 1 ? found[0] : fs::path();
    }
};

TEST_F(RecordPlay, TheDefaultMp3RecordingDecodesAndPlaysAsMpg123DecodesIt) {
    ASSERT_TRUE(test::has_tool("mpg123"));
    // The settings' default format: 22050 Hz, 16 bits, mono.
    const fs::path speaker = record_and_play(sox_sound("microphone.wav", 22050, 8));
    const fs::path recording = only_recording();
    ASSERT_EQ(recording.extension(), ".mp3") << recording;
    ASSERT_EQ(test::run({"mpg123", "-q", "-t", recording.string()}).exit_code, 0);
    const test::RunResult decoded = test::run({"mpg123", "-q", "--no-gapless", "-s", recording.string()});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    const std::vector<int16_t> theirs = samples16(std::vector<uint8_t>(decoded.out.begin(), decoded.out.end()));
    const std::vector<int16_t> played = samples16(test::sox_decode(speaker.string()));
    ASSERT_GT(theirs.size(), 22050u);  // more than a second was recorded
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
    ASSERT_TRUE(settings.save(liba::from_utf8((app_ / "Tolvane.xml").string())));
    const fs::path microphone = sox_sound("microphone.wav", 11025, 8);
    const fs::path speaker = record_and_play(microphone);

    const fs::path recording = only_recording();
    ASSERT_EQ(recording.extension(), ".wav") << recording;
    const std::vector<uint8_t> recorded = test::sox_decode(recording.string());
    const std::vector<uint8_t> source = test::sox_decode(microphone.string());
    ASSERT_GT(recorded.size(), 11025u * 2);  // more than a second
    ASSERT_LE(recorded.size(), source.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin()));
    EXPECT_TRUE(test::sox_decode(speaker.string()) == recorded);
}

}  // namespace
