// The ID3v1 reader on any file, and writing back what it read: no read past a
// buffer, and a written tag always reads back as present.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/codecs/id3v1_tag.h"
#include "base/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_id3v1_" + std::to_string(getpid()) + ".mp3";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::u16string wpath = liba::from_utf8(path);
    const audio::ID3Tag tag = audio::read_id3v1_tag(wpath);
    if (audio::write_id3v1_tag(tag, wpath) && !audio::read_id3v1_tag(wpath).present) __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
