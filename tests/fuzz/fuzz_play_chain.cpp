// Any bytes as a sound file under each extension the program opens: the play-chain
// factory tries every reader in turn (as opening a file does), and whatever chain it
// builds serves PCM, reports its times, seeks and serves again without reading past
// a buffer, hanging or overflowing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/chain_factory.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Pulls PCM as the player does (and with a few odd counts), bounded.
void pull(audio::PlayChain& chain) {
    const int counts[] = {8192, 1, 4410, 0, -7, 777};
    for (int round = 0; round < 48; ++round) {
        audio::PCMData block;
        chain.get_provider()->get_data(block, counts[round % 6]);
        if (block.data.size() == 0 && chain.get_reader()->at_end()) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const extensions[] = {".wav", ".mp3", ".ogg", ".WAV", ".txt"};
    const std::filesystem::path file = fuzz::temp_folder() / (std::string("sound") + extensions[data[0] % 5]);
    fuzz::write_file(file, data + 1, size - 1);
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(liba::from_utf8(file.string()));
    if (chain) {
        audio::FileReader* reader = chain->get_reader();
        const std::u16string format = chain->get_format_name();
        if (!reader || !chain->get_provider() || !reader->is_open() ||
            (format != u"PCM" && format != u"ADPCM" && format != u"GSM" && format != u"Vorbis" && format != u"mp3"))
            __builtin_trap();
        (void)reader->get_duration();
        (void)chain->get_display_name();
        pull(*chain);
        const int length = reader->get_length();
        for (int to : {length / 2, length, length < INT32_MAX ? length + 1 : length, -1, 0}) {
            reader->seek(to);
            (void)reader->get_time();
            pull(*chain);
        }
        reader->seek_time(1e12);
        reader->seek_time(-1.0);
        (void)reader->time_to_position(1e300);
    }
    std::filesystem::remove(file);
    return 0;
}
