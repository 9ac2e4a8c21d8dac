// Another copy of the program recording after a file, as far as the Document goes:
//   record_after_helper FILE
// starts a Record After on FILE (a WAV file with chunks after its audio) and
// feeds the input until those chunks are kept beside it, says
// "recording", records on until its standard input ends, then stops and ends
// with 0. The folders and the registry come from the environment the test hands
// on; the input is the fake back end's.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/document.h"
#include "audio/codecs/file_writer_wav.h"
#include "base/file_info.h"
#include "base/utf.h"
#include "platform/audio/fake/fake_audio.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::u16string file = liba::from_utf8(argv[1]);
    const std::shared_ptr<platform::FakeAudio> fake = platform::use_fake_audio();
    Document document;
    document.set_input_enabled(true);
    document.set_input(0.5);
    if (!document.append_recording(file)) return 3;
    // The file's later chunks go aside when the first new block goes over them.
    const std::vector<uint8_t> block(512, 0);
    for (int i = 0; !os::FileInfo(audio::kept_chunks_path(file)).exists(); ++i) {
        if (i > 60000) return 4;  // only against a hang
        if (fake->input_room() > block.size()) (void)fake->feed_input(block);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("recording\n");
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return document.stop(nullptr) ? 0 : 5;
}
