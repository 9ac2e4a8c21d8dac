// A copy of the program killed during a Record Into, as far as the Document goes:
//   document_insert_helper REGISTRY_FILE TARGET POSITION
//     starts Record Into TARGET at POSITION and kills itself before any audio;
//   document_insert_helper REGISTRY_FILE TARGET POSITION INPUT LIMIT
//     records the raw bytes of the file INPUT, then stops with files that
//     cannot grow past LIMIT bytes: the merge's first write past it stops the
//     process, which says "merging" first, for the test to kill it there.
// The folders come from the environment the test hands on; the input is the
// fake back end's.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "app/document.h"
#include "helper_input.h"
#include "platform/audio/fake/fake_audio.h"
#include "platform/registry.h"

namespace {

void stop_in_merge(int) {
    static const char line[] = "merging\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
    ::raise(SIGSTOP);
}

std::u16string u16(const char* text) {
    const std::string s = text;
    return std::u16string(s.begin(), s.end());  // the test folders are ASCII
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) return 2;
    platform::set_registry_file(argv[1]);
    const std::shared_ptr<platform::FakeAudio> fake = platform::use_fake_audio();
    Document document;
    document.set_input_enabled(true);
    document.set_input(0.5);
    if (!document.insert_recording(u16(argv[2]), std::atoi(argv[3]))) return 3;
    if (argc == 4) ::raise(SIGKILL);

    test::feed_file_to_input(*fake, argv[4]);
    signal(SIGXFSZ, stop_in_merge);
    const rlimit limit{rlim_t(std::atoll(argv[5])), rlim_t(std::atoll(argv[5]))};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
    (void)document.stop(nullptr);
    return 5;  // the merge did not reach the limit
}
