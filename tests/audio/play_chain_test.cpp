/*
 * Tests the WAV play chains: plain PCM through the reader alone, and MS ADPCM and GSM through a
 * reader followed by a decoder. sox creates the test files and also decodes them, and the bytes
 * pulled through each chain's provider must equal sox's output. Further tests check that the
 * display name is taken from the path after either kind of separator. They also check that a chain
 * hands its reader only to a record chain that accepts its codec.
 */
#include "audio/play_chain.h"

#include <gtest/gtest.h>

#include <functional>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/file_reader_wav.h"
#include "base/utf.h"
#include "codec_test_util.h"
#include "sox_test_util.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PCMChain = audio::PlayChainReaderOnly<audio::FileReaderWAVPCM>;
using ADPCMChain = audio::PlayChainReaderDecoder<audio::FileReaderWAVADPCM, audio::DecoderADPCM>;
using GSMChain = audio::PlayChainReaderDecoder<audio::FileReaderWAVGSM, audio::DecoderGSM>;

// Everything the chain's PCM source gives, pulled as the player pulls.
Bytes pull_all(audio::PlayChain& chain, int frames_per_pull) {
    // Pulls until the provider returns an empty block. frames_per_pull lets callers compare
    // different pull sizes on the same file.
    Bytes out;
    for (;;) {
        audio::PCMData block;
        chain.get_provider()->get_data(block, frames_per_pull);
        if (block.data.size() == 0) return out;
        out.insert(out.end(), block.data.data(), block.data.data() + block.data.size());
    }
}

// Every chain's PCM equals sox's decoding of its file, and the chain answers
// the player's and the display's questions the same way.
TEST(PlayChain, PlaysEachWAVEncodingAsSoxDecodesIt) {
    // sox both creates the fixtures and decodes them for the reference.
    ASSERT_TRUE(test::has_tool("sox"));
    // The three files are 16-bit stereo PCM at 11025 Hz, MS ADPCM stereo at 22050 Hz and GSM mono
    // at 8000 Hz.
    const std::string pcm = test::sox_file("memo.wav", 11025, 2, {"-b", "16"});
    const std::string adpcm = test::sox_file("adpcm.wav", 22050, 2, {"-e", "ms-adpcm"});
    const std::string gsm = test::sox_file("gsm.wav", 8000, 1, {"-e", "gsm-full-rate"});
    auto u = [](const std::string& s) { return liba::from_utf8(s); };
    using Make = std::function<std::unique_ptr<audio::PlayChain>()>;
    // make builds a new chain on each call, so a second complete pull starts again from the file's
    // beginning.
    const struct {
        Make make;
        std::string path;
        std::u16string format_name;
    } cases[] = {
        {[&] { return std::make_unique<PCMChain>(new audio::FileReaderWAVPCM(u(pcm)), u(pcm), u"PCM"); }, pcm,
         u"PCM"},
        {[&] {
             return std::make_unique<ADPCMChain>(new audio::FileReaderWAVADPCM(u(adpcm)), u(adpcm), u"ADPCM");
         },
         adpcm, u"ADPCM"},
        {[&] { return std::make_unique<GSMChain>(new audio::FileReaderWAVGSM(u(gsm)), u(gsm), u"GSM"); }, gsm,
         u"GSM"},
    };
    for (const auto& c : cases) {
        auto made = c.make();
        audio::PlayChain& chain = *made;
        audio::FileReader* reader = chain.get_reader();
        ASSERT_TRUE(reader && reader->is_open()) << c.path;
        EXPECT_EQ(chain.get_format_name(), c.format_name);
        EXPECT_EQ(chain.get_display_name(),
                  liba::from_utf8(std::filesystem::path(c.path).filename().string()));
        // The reported duration equals the time of the reader's last position.
        EXPECT_DOUBLE_EQ(reader->get_duration(), reader->position_to_time(reader->get_length()));
        EXPECT_TRUE(chain.uses_player());
        // A chain that uses the player refuses set_paused and stays unpaused.
        EXPECT_FALSE(chain.set_paused(true));
        EXPECT_FALSE(chain.is_paused());
        // All three encodings are read as 16-bit samples.
        EXPECT_EQ(reader->get_bits(), 16);
        // The player's first pull asks for 2500 frames, later ones for a fifth
        // of a second; the amounts asked for change nothing in what comes.
        // sox decodes a partly filled last block whole; the file's fact chunk says
        // how many of its frames are real, and only those play.
        const Bytes decoded = pull_all(chain, 2500);
        Bytes expected = test::sox_decode(c.path);
        // Trims sox's output to the fact chunk's frame count times 2 bytes per sample times the
        // channel count: 2 for the stereo ADPCM file and 1 for the mono GSM file. PCM needs no
        // trim.
        if (c.format_name != u"PCM") expected.resize(size_t(test::wav_fact_samples(c.path)) * 2 * (c.path == adpcm ? 2 : 1));
        EXPECT_TRUE(decoded == expected) << c.path;
        EXPECT_TRUE(reader->at_end());
        // A fresh chain pulled one frame at a time must give the same bytes as pulls of 2500.
        EXPECT_TRUE(pull_all(*c.make(), 1) == decoded) << c.path;
    }
}

TEST(PlayChain, DisplayNameIsTheFileNameAfterEitherSeparator) {
    const struct {
        std::u16string path, name;
    } cases[] = {{u"/home/me/memo.wav", u"memo.wav"},
                 {u"\\My Documents\\memo.wav", u"memo.wav"},
                 {u"memo.wav", u"memo.wav"}};
    // Both forward and back slashes split the path, and a bare name is kept whole.
    for (const auto& c : cases) {
        PCMChain chain(new audio::FileReaderWAVPCM(c.path), c.path, u"PCM");
        EXPECT_EQ(chain.get_display_name(), c.name);
    }
}

// A record chain that takes only ADPCM readers.
class ADPCMRecordChain : public audio::RecordChain {
  public:
    audio::Encoder* get_encoder() override { return nullptr; }
    audio::Consumer<audio::PCMData>* get_input() override { return nullptr; }
    audio::FileWriter* get_writer() override { return nullptr; }
    std::u16string get_codec_name() override { return u"ADPCM"; }
    bool connect_adpcm_reader(audio::FileReaderWAVADPCM* reader) override {
        connected = reader;
        return true;
    }
    audio::FileReaderWAVADPCM* connected = nullptr;
};

TEST(PlayChain, HandsItsReaderOnlyToTheRecordChainOfItsCodec) {
    // These paths are never written. Only the routing of readers to record chains is checked.
    ADPCMChain adpcm(new audio::FileReaderWAVADPCM(u"a.wav"), u"a.wav", u"ADPCM");
    PCMChain pcm(new audio::FileReaderWAVPCM(u"b.wav"), u"b.wav", u"PCM");
    GSMChain gsm(new audio::FileReaderWAVGSM(u"c.wav"), u"c.wav", u"GSM");
    ADPCMRecordChain record;
    // The ADPCM-only record chain refuses the PCM and GSM chains, and its connected pointer stays
    // null.
    EXPECT_FALSE(pcm.connect_reader_to(&record));
    EXPECT_FALSE(gsm.connect_reader_to(&record));
    EXPECT_EQ(record.connected, nullptr);
    EXPECT_TRUE(adpcm.connect_reader_to(&record));
    // The ADPCM chain hands over exactly the reader it owns.
    EXPECT_EQ(record.connected, static_cast<audio::FileReader*>(adpcm.get_reader()));
    // A null record chain is refused.
    EXPECT_FALSE(adpcm.connect_reader_to(nullptr));
}

}  // namespace
