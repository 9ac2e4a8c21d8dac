// A copy of the program killed while it records, as far as the Document goes:
//   document_record_helper REGISTRY_FILE KIND PATH INPUT LIMIT
// KIND "new" records a new numbered file into the folder PATH in the settings'
// format, "given" a new file at PATH as the link's record command does, "over"
// records over the file PATH, "after" after its end, "into" into it at its
// start; a KIND ending in "-marked" adds a bookmark before any audio, as a
// voice-activated pause on a silent input does. It says the path of the file
// it writes and records the raw bytes of the file INPUT (in the recorder's
// format), with files that cannot grow past LIMIT bytes once the recording
// runs: the first write past it stops the process (the part of it below LIMIT
// written), which says "full" first, for the test to kill it there. LIMIT 0:
// no limit; once the writer has every whole device buffer of the input, a tick
// runs as the main window's timer runs them, and the process says "recorded"
// and waits, still recording, to be killed.
// The folders come from the environment the test hands on; the input is the
// fake back end's.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/document.h"
#include "audio/chain_factory.h"
#include "base/utf.h"
#include "helper_input.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/registry.h"

namespace {

void stop_when_full(int) {
    static const char line[] = "full\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
    ::raise(SIGSTOP);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    platform::set_registry_file(argv[1]);
    const std::shared_ptr<platform::FakeAudio> fake = platform::use_fake_audio();
    Document document;
    document.set_input_enabled(true);
    document.set_input(0.5);
    std::string kind = argv[2];
    const bool marked = kind.ends_with("-marked");
    if (marked) kind.resize(kind.size() - 7);
    const std::u16string path = liba::from_utf8(argv[3]);
    const AppSettings& s = document.get_settings();
    const bool started =
        kind == "new"     ? document.start_new_recording(path)
        : kind == "given" ? document.start_recording(audio::make_record_chain(path, s.codec, s.channels, s.bits,
                                                                              s.samples, s.bitrate, false),
                                                     path)
        : kind == "over"  ? document.overwrite_recording(path)
        : kind == "after" ? document.append_recording(path)
        : kind == "into"  ? document.insert_recording(path, 0)
                          : false;
    if (!started || (marked && !document.add_bookmark())) return 3;
    std::cout << liba::to_utf8(document.get_record_path()) << std::endl;
    const long long bytes = std::atoll(argv[5]);
    if (bytes > 0) {
        signal(SIGXFSZ, stop_when_full);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    }
    test::feed_file_to_input(*fake, argv[4]);
    if (bytes == 0) {
        // The recorder hands on whole buffers of 5000 frames; the rest waits for a stop.
        const int64_t frames = int64_t(std::filesystem::file_size(argv[4])) /
                               ((document.is_stereo() ? 2 : 1) * document.get_bits() / 8);
        const double whole = double(frames / 5000 * 5000) / document.get_sample_rate();
        while (document.get_position() < whole - 1e-9 || document.get_record_buffer().get_queued_count() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        document.on_tick();
        std::cout << "recorded" << std::endl;
    }
    for (;;) ::pause();  // the limit was not reached: the test's wait fails
}
