// Any bytes as an M3U playlist: reading must refuse or load without reading past
// the text, and a loaded list must save and read back with the same paths and
// its durations truncated to whole seconds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/list_m3u.h"
#include "base/int_range.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path in = fuzz::temp_folder() / "in.m3u";
    fuzz::write_file(in, data, size);
    playlist::ListM3U list(liba::from_utf8(in.string()));
    if (!list.is_loaded()) return 0;

    const std::u16string again_path = liba::from_utf8((fuzz::temp_folder() / "again.m3u").string());
    if (!list.save(again_path)) abort();
    playlist::ListM3U again(again_path);
    if (!again.is_loaded() || again.items().size() != list.items().size()) abort();
    for (size_t i = 0; i < list.items().size(); ++i) {
        const TrackInfo& a = list.items()[i];
        const TrackInfo& b = again.items()[i];
        // An unpaired surrogate of a UTF-16 file is written as U+FFFD.
        if (liba::to_utf8(a.path) != liba::to_utf8(b.path)) abort();
        if (b.duration != double(liba::truncate_to_int(a.duration))) abort();
    }
    return 0;
}
