// The MP3 reader and its play chain on any file: it opens or refuses, then
// serves, seeks, converts times and pumps without reading past a buffer,
// hanging or leaving the file, whatever a leading tag or an Info / Xing / VBRI
// frame claims. Then the MP3 writer appends frames to the same file, and
// writes a new file that begins with its first bytes, keeping whatever Info
// frame it finds current (and the length an ID3v2 tag tells), and the reader
// opens the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/codecs/decoder_mp3.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_writer_mp3.h"
#include "audio/codecs/id3v2_length.h"
#include "audio/play_chain.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// Takes every pushed block and drops it.
class Drop : public audio::Consumer<audio::MP3Data> {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = fuzz::temp_folder() / "sound.mp3";
    fuzz::write_file(path, data, size);
    const std::u16string name = liba::from_utf8(path.string());
    {
        auto reader = new audio::FileReaderMP3(name);
        audio::PlayChainReaderDecoder<audio::FileReaderMP3, audio::DecoderMP3> chain(reader, name, u"mp3");
        audio::PCMData block;
        for (int round = 0; round < 64; ++round) {
            chain.get_provider()->get_data(block, 2500);
            if (block.data.size() == 0 && reader->at_end()) break;
        }
        const double length = reader->get_duration();
        for (double fraction : {0.0, 0.3, 0.5, 0.99, 1.0, 2.0, -1.0}) {
            reader->seek_time(length * fraction);
            const int position = reader->get_position();
            if (position < 0 || position > reader->get_length()) __builtin_trap();
            chain.get_provider()->get_data(block, 100);
            (void)reader->get_time();
        }
        for (size_t i = 0; i + 4 <= size && i < 32; i += 4) {
            int position;
            std::memcpy(&position, data + i, 4);
            reader->seek(position);
            chain.get_provider()->get_data(block, 100);
            const int bytes = reader->time_to_position(reader->position_to_time(position));
            if (reader->get_frame_count() > 0 && (bytes < 0 || bytes > reader->get_length())) __builtin_trap();
        }
        Drop sink;
        audio::connect<audio::MP3Data>(reader, &sink);
        reader->seek(0);
        (void)reader->pump(reader->get_length());
        audio::connect<audio::MP3Data>(reader, nullptr);
    }
    {
        // A 128 kbit/s frame of silence, handed as a recording would.
        SharedBuffer frame(417);
        frame.fill(0);
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
        std::memcpy(frame.get_writable(), header, 4);
        const int head = int(std::min<size_t>(size, 3000));
        const std::filesystem::path copy = fuzz::temp_folder() / "sound.mp3.new";
        for (bool append : {true, false}) {
            const std::u16string written = liba::from_utf8((append ? path : copy).string());
            audio::FileWriterMP3 writer(written, append);
            if (!append && head > 0) writer.on_data(audio::MP3Data(SharedBuffer(head, data), head));
            for (int i = 0; i < 300; ++i)
                writer.on_data(audio::MP3Data(frame, 417));
            (void)writer.close();
            audio::FileReaderMP3 reader(written);
            (void)reader.get_duration();
        }
        std::filesystem::remove(copy);
    }
    // The length an ID3v2 tag at the start tells, brought up to the frames counted.
    (void)audio::update_id3v2_length(name);
    std::filesystem::remove(path);
    return 0;
}
