// The MP3 and Ogg Vorbis readers while the player's thread pulls PCM and the
// user-interface thread seeks and reads positions, as in playback.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/decoder_vorbis.h"
#include "audio/codecs/file_reader_mp3.h"
#include "mp3_test_util.h"

namespace {

// Pulls from source on a second thread while this one seeks around the reader.
void pull_while_seeking(audio::Provider<audio::PCMData>& source, audio::FileReader& reader) {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread player([&] {
        while (!stop.load()) {
            audio::PCMData d;
            source.get_data(d, 1500);
            if (d.data.size() != 0) blocks.fetch_add(1);
        }
    });
    const int length = reader.get_length();
    // At least 200 seeks, and on until the player has had some blocks in between.
    for (int i = 0; i < 200 || (blocks.load() < 20 && i < 100000); ++i) {
        reader.seek(length / 200 * ((i * 37) % 200));
        EXPECT_LE(reader.get_position(), length);
        (void)reader.at_end();
        (void)reader.get_time();
        std::this_thread::yield();
    }
    stop.store(true);
    player.join();
    EXPECT_GT(blocks.load(), 0);
}

TEST(DecodeReadersConcurrency, SeekingWhilePlayerPulls) {
    const std::string mp3 = test::lame_file("concurrent.mp3", 22050, 2, 1.0, {"-b", "64"});
    ASSERT_FALSE(mp3.empty());
    audio::FileReaderMP3 reader(test::u16(mp3));
    ASSERT_TRUE(reader.is_open());
    audio::DecoderMP3 decoder;
    audio::connect<audio::MP3Data>(&reader, &decoder);
    pull_while_seeking(decoder, reader);
    audio::connect<audio::MP3Data>(&reader, nullptr);

    const std::string wav = (test::temp_dir() / "concurrent.wav").string();
    const std::string ogg = (test::temp_dir() / "concurrent.ogg").string();
    ASSERT_EQ(test::run({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "500"})
                  .exit_code,
              0);
    ASSERT_EQ(test::run({"oggenc", "-Q", "-o", ogg, wav}).exit_code, 0);
    audio::DecoderVorbis vorbis(test::u16(ogg));
    ASSERT_TRUE(vorbis.is_open());
    pull_while_seeking(vorbis, vorbis);
}

}  // namespace
