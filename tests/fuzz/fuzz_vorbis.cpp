// Any bytes as an Ogg Vorbis file: the decoder opens or refuses it, then decodes,
// seeks by frame and by time and pushes PCM to a consumer, as the player and a
// conversion would, without reading past a buffer, hanging or overflowing. Every
// block it serves holds whole frames of its stream's format.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "audio/codecs/decoder_vorbis.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Takes every pushed block and checks it.
class Check : public audio::Consumer<audio::PCMData> {
  public:
    void on_data(const audio::PCMData& block) override { check(block); }
    static void check(const audio::PCMData& block) {
        const int bytes = block.data.size();
        const int frame = block.format.bytes_per_frame();
        if (bytes > 0 && (block.format.channels < 1 || block.format.bits != 16 || frame <= 0 || bytes % frame != 0))
            __builtin_trap();
    }
};

void pull(audio::DecoderVorbis& decoder) {
    const int counts[] = {8192, 1, 4410, 0, -7, 100000};
    for (int round = 0; round < 48; ++round) {
        audio::PCMData block;
        decoder.get_data(block, counts[round % 6]);
        Check::check(block);
        if (block.data.size() == 0 && decoder.at_end()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::temp_folder() / "sound.ogg";
    fuzz::write_file(file, data, size);
    audio::DecoderVorbis decoder(liba::from_utf8(file.string()));
    Check sink;
    audio::connect<audio::PCMData>(&decoder, &sink);
    pull(decoder);
    const int length = decoder.get_length();
    (void)decoder.get_duration();
    (void)decoder.get_bitrate();
    for (int to : {length / 3, length, -5, 0}) {
        decoder.seek(to);
        (void)decoder.get_time();
        pull(decoder);
    }
    decoder.seek_time(0.25);
    (void)decoder.pump_time(0.5);
    (void)decoder.pump(5000);
    audio::connect<audio::PCMData>(&decoder, nullptr);
    return 0;
}
