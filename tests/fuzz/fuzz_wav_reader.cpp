// The WAV readers and their play chains on any file: every chain opens or
// refuses, then serves, seeks and pumps without reading past a buffer, hanging
// or overflowing, as the player and the record chains would use it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "audio/codecs/decoder_adpcm.h"
#include "audio/codecs/decoder_gsm.h"
#include "audio/codecs/file_reader_wav.h"
#include "audio/play_chain.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Takes every pushed block and drops it.
template <class T>
class Drop : public audio::Consumer<T> {};

template <class R>
void exercise(audio::PlayChain& chain, R& reader, const uint8_t* data, size_t size) {
    audio::PCMData block;
    // Pull sizes as the player asks them, then a few odd ones.
    const int counts[] = {2500, 1, 8820, 0, -3, 777};
    for (int round = 0; round < 64; ++round) {
        chain.get_provider()->get_data(block, counts[round % 6]);
        if (block.data.size() == 0 && reader.at_end()) break;
    }
    for (size_t i = 0; i + 4 <= size && i < 32; i += 4) {
        int position;
        std::memcpy(&position, data + i, 4);
        reader.seek(position);
        chain.get_provider()->get_data(block, 100);
        (void)reader.get_time();
        (void)reader.time_to_position(double(position) / 7);
    }
    reader.seek(0);
    (void)reader.pump(reader.get_length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::temp_folder() / "sound.wav").string();
    fuzz::write_file(path, data, size);
    const std::u16string name = liba::from_utf8(path);
    {
        auto reader = new audio::FileReaderWAVPCM(name);
        audio::PlayChainReaderOnly<audio::FileReaderWAVPCM> chain(reader, name, u"PCM");
        Drop<audio::PCMData> sink;
        audio::connect(reader, &sink);
        exercise(chain, *reader, data, size);
        audio::connect(reader, nullptr);
    }
    {
        auto reader = new audio::FileReaderWAVADPCM(name);
        audio::PlayChainReaderDecoder<audio::FileReaderWAVADPCM, audio::DecoderADPCM> chain(reader, name,
                                                                                            u"ADPCM");
        exercise(chain, *reader, data, size);
    }
    {
        auto reader = new audio::FileReaderWAVGSM(name);
        audio::PlayChainReaderDecoder<audio::FileReaderWAVGSM, audio::DecoderGSM> chain(reader, name, u"GSM");
        exercise(chain, *reader, data, size);
    }
    return 0;
}
