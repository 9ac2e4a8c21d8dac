// Bytes read as the WAV file of a short sound or of the file audio back end:
// the reader must refuse or read within the file, never past it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/audio/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    platform::audio_core::WavReader reader;
    if (!reader.open(file)) return 0;
    uint8_t chunk[4096];
    size_t total = 0;
    while (size_t got = reader.read(chunk, sizeof chunk))
        total += got;
    if (total > size) __builtin_trap();
    return 0;
}
