// Any bytes as a skin compiler's XML source: the reader refuses with a reason, or
// builds a skin whose image the program's validator accepts; that image printed back
// as source compiles to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "skinner/skin_image.h"
#include "tests/fuzz/fuzz_files.h"
#include "tools/skinc/image_dump.h"
#include "tools/skinc/image_writer.h"
#include "tools/skinc/skin_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path source = fuzz::temp_folder() / "skin.xml";
    fuzz::write_file(source, data, size);
    skinc::Skin skin;
    std::string error;
    if (!skinc::read_source(source.string(), skin, error)) {
        if (error.empty()) __builtin_trap();  // a refusal says why
        return 0;
    }
    const std::vector<uint8_t> image = skinc::write_image(skin);
    std::string why;
    if (!skinner::validate_skin_image(image.data(), image.size(), why)) __builtin_trap();

    skinc::Skin back;
    if (!skinc::read_image(image, back, error)) __builtin_trap();
    const std::string dumped = skinc::format_source(back);
    const std::filesystem::path again = fuzz::temp_folder() / "dumped.xml";
    fuzz::write_file(again, dumped.data(), dumped.size());
    skinc::Skin reread;
    if (!skinc::read_source(again.string(), reread, error) || skinc::write_image(reread) != image)
        __builtin_trap();
    return 0;
}
