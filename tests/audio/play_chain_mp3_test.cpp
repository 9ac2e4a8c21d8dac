// The MP3 and Ogg Vorbis play chains: display names, the PCM they serve, and
// handing their readers to a record chain of the same codec.
#include <gtest/gtest.h>

#include <string>

#include "audio/codecs/decoder_vorbis.h"
#include "audio/codecs/id3v1_tag.h"
#include "audio/play_chain_mp3.h"
#include "audio/record_chain.h"
#include "mp3_test_util.h"

namespace {

// Header bytes of one MPEG-1 frame, which mp3_frames repeats to build the test files.
const std::vector<uint8_t> kMpeg1 = {0xFF, 0xFB, 0x90, 0x64};

// Notes which connect operation the chain called.
class RecordChainSpy : public audio::RecordChain {
  public:
    // Only the two connect hooks matter to these tests. The other members return null or a fixed
    // name.
    audio::Encoder* get_encoder() override { return nullptr; }
    audio::Consumer<audio::PCMData>* get_input() override { return nullptr; }
    audio::FileWriter* get_writer() override { return nullptr; }
    std::u16string get_codec_name() override { return u"spy"; }
    // Records the reader it is handed, so the test can see which hook the chain called and with
    // what pointer.
    bool connect_mp3_reader(audio::FileReaderMP3* reader) override {
        mp3 = reader;
        return true;
    }
    bool connect_vorbis_reader(audio::DecoderVorbis* reader) override {
        vorbis = reader;
        return true;
    }
    audio::FileReaderMP3* mp3 = nullptr;
    audio::DecoderVorbis* vorbis = nullptr;
};

TEST(PlayChainMP3, ShownByItsTitleElseByItsFileName) {
    struct {
        const char* name;
        const char16_t* title;  // null: no tag
        const char16_t* shown;
    } cases[] = {
        {"titled.mp3", u"Morning Memo", u"Morning Memo"},
        {"untitled.mp3", u"", u"untitled.mp3"},
        {"plain.mp3", nullptr, u"plain.mp3"},
    };
    for (const auto& c : cases) {
        // Each case writes its own file, so a tag from one case cannot leak into another.
        const auto path = test::temp_dir() / c.name;
        test::write_file(path, test::mp3_frames(kMpeg1, 4));
        const std::u16string wpath = test::u16(path.string());
        if (c.title) {
            audio::ID3Tag tag;
            tag.title = c.title;
            tag.artist = u"Someone";
            // The empty-title case still gets a tag, and the display name falls back to the file
            // name.
            ASSERT_TRUE(audio::write_id3v1_tag(tag, wpath));
        }
        // The reader is passed as a raw new pointer, and the test does not delete it itself.
        audio::PlayChainMP3 chain(new audio::FileReaderMP3(wpath), wpath, u"mp3");
        EXPECT_EQ(chain.get_display_name(), c.shown);
        EXPECT_EQ(chain.get_format_name(), u"mp3");
        ASSERT_TRUE(chain.get_reader()->is_open());
        // Four silent frames of stereo PCM come out of the decoder.
        int frames = 0;
        for (;;) {
            audio::PCMData d;
            chain.get_provider()->get_data(d, 1000);
            // An empty block marks the end of the decoded stream.
            if (d.data.size() == 0) break;
            EXPECT_EQ(d.format, audio::PCMFormat(2, 16, 44100));
            frames += d.get_frames();
        }
        // An MPEG-1 Layer III frame decodes to 1152 samples per channel, so four frames give 4608.
        EXPECT_EQ(frames, 4 * 1152);
        EXPECT_TRUE(chain.get_reader()->at_end());
    }
}

TEST(PlayChainMP3, ReadersGoToTheRecordChainOfTheirCodec) {
    const auto mp3 = test::temp_dir() / "copy.mp3";
    test::write_file(mp3, test::mp3_frames(kMpeg1, 3));
    const std::u16string mp3_path = test::u16(mp3.string());
    auto* reader = new audio::FileReaderMP3(mp3_path);
    audio::PlayChainMP3 mp3_chain(reader, mp3_path, u"mp3");
    RecordChainSpy spy;
    // The chain calls the MP3 hook with the very reader it was built with.
    EXPECT_TRUE(mp3_chain.connect_reader_to(&spy));
    EXPECT_EQ(spy.mp3, reader);
    // A null record chain is refused.
    EXPECT_FALSE(mp3_chain.connect_reader_to(nullptr));

    // The Vorbis chain is its reader alone: the reader serves the PCM.
    const std::u16string ogg = test::u16((test::temp_dir() / "none.ogg").string());
    auto* vorbis = new audio::DecoderVorbis(ogg);
    audio::PlayChainReaderOnly<audio::DecoderVorbis> vorbis_chain(vorbis, ogg, u"Vorbis");
    // With no separate decoder stage, the provider is the reader object itself.
    EXPECT_EQ(vorbis_chain.get_provider(), vorbis);
    // The file is never written, yet the display name still comes from the path.
    EXPECT_EQ(vorbis_chain.get_display_name(), u"none.ogg");
    EXPECT_TRUE(vorbis_chain.connect_reader_to(&spy));
    EXPECT_EQ(spy.vorbis, vorbis);
}

}  // namespace
