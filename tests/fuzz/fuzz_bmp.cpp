// The BMP decoder fed in chunks whose size the first byte chooses: any input must
// end in an image or a refusal, never in a read outside a buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t chunk = size_t(data[0] % 64) + 1;
    const int32_t depths[] = {16, 24, 32};
    platform::BmpDecoder decoder(depths[data[0] % 3]);
    std::span<const uint8_t> bytes(data + 1, size - 1);
    for (size_t at = 0; at < bytes.size(); at += chunk)
        decoder.feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
    platform::BitmapPtr bitmap = decoder.finish();
    if (bitmap) {
        platform::BitmapDesc desc;
        platform::get_object(bitmap.get(), &desc);
        platform::DcPtr dc = platform::create_compatible_dc(nullptr);
        platform::select_bitmap(dc.get(), bitmap.get());
        platform::get_pixel(dc.get(), desc.width - 1, desc.height - 1);
    }
    return 0;
}
