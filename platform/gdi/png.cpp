// PNG files of bitmaps (screenshots, test output), written with libpng's simplified
// interface, which reports errors as results instead of jumping out of our frames.
#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/gdi/surface.h"
#include "platform/utf.h"

namespace platform {

std::vector<uint8_t> encode_png(const Bitmap* bitmap) {
    if (!bitmap) return {};
    int32_t w = bitmap->width(), h = bitmap->height();
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    std::vector<uint32_t> line(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        bitmap->read_xrgb(y, 0, w, line.data());
        uint8_t* out = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int32_t x = 0; x < w; ++x) {
            out[3 * x] = uint8_t(line[x] >> 16);
            out[3 * x + 1] = uint8_t(line[x] >> 8);
            out[3 * x + 2] = uint8_t(line[x]);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

bool write_png(const Bitmap* bitmap, std::u16string_view path) {
    std::vector<uint8_t> png = encode_png(bitmap);
    if (png.empty()) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(to_utf8(path).c_str(), "wb"), &std::fclose);
    if (!file) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace platform
