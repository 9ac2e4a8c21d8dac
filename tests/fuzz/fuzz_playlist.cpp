// Any bytes as a playlist file of any format: the loader must refuse or load
// without reading past the document, and a loaded list must save and load
// again in the same format with the same number of tracks.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/playlist.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path in = fuzz::temp_folder() / "in.list";
    fuzz::write_file(in, data, size);
    std::unique_ptr<playlist::List> list = playlist::load_list(liba::from_utf8(in.string()));
    if (!list) return 0;
    if (!list->is_loaded()) abort();

    const std::u16string again_path = liba::from_utf8((fuzz::temp_folder() / "again.list").string());
    if (!list->save(again_path)) abort();
    std::unique_ptr<playlist::List> again = playlist::load_list(again_path);
    if (!again || again->format() != list->format() || again->items().size() != list->items().size()) abort();
    return 0;
}
