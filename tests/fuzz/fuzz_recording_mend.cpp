// Bytes as a file that a recording left when a crash cut it off, mended as the
// next start does. Whatever they hold: a file that is not mended stays as it
// was; a mended one grows by no more than a tag it moves, and a second mend
// changes nothing more.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/recording_mend.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> before(data, data + size);
    const std::filesystem::path path = fuzz::temp_folder() / "take";
    const std::u16string path16 = liba::from_utf8(path.string());
    fuzz::write_file(path, data, size);
    const audio::Mend mend = audio::mend_recording(path16);
    const std::vector<uint8_t> after = fuzz::read_file(path);
    if (mend != audio::Mend::mended) {
        if (mend != audio::Mend::failed && after != before) abort();
    } else if (after.size() > before.size() + 128) {
        abort();
    } else {
        // Mended once, a file is left as it is by every later start.
        const audio::Mend again = audio::mend_recording(path16);
        if (again == audio::Mend::mended || again == audio::Mend::failed || fuzz::read_file(path) != after) abort();
    }
    return 0;
}
