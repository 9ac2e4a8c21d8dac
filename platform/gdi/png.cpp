// PNG files of bitmaps (screenshots, test output) and the program's bitmap resources,
// through libpng's simplified interface, which reports errors as results instead of
// jumping out of our frames.
#include <png.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/utf.h"

namespace platform {

// Packs the bitmap into three bytes a pixel (red, green, blue, dropping each word's top byte) and
// encodes it as PNG in memory; empty on a null bitmap or a libpng failure.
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
    // With a null buffer libpng only reports the size needed; the second call writes into that
    // much room and leaves in size the bytes actually written, hence the resize.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

bool write_png(const Bitmap* bitmap, std::u16string_view path) {
    std::vector<uint8_t> png = encode_png(bitmap);
    if (png.empty()) return false;
    // Early returns close through the deleter; on success the file is released and closed by hand
    // so that a failed close also makes the result false.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(to_utf8(path).c_str(), "wb"), &std::fclose);
    if (!file) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
    return std::fclose(file.release()) == 0 && ok;
}

// Opens folder/res/<id>.png, adding a slash when the folder lacks one: folder "skin" and id 7 give
// "skin/res/7.png". Ids of 0 or below give null.
BitmapPtr load_bitmap(std::u16string_view folder, int32_t id) {
    if (id <= 0) return nullptr;
    std::u16string path = std::u16string(folder);
    if (!path.empty() && path.back() != u'/') path += u'/';
    path += u"res/" + from_utf8(std::to_string(id)) + u".png";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, to_utf8(path).c_str())) return nullptr;
    // Only the header has been read, so a zero or oversized side is refused before the pixel
    // buffer is allocated.
    if (image.width == 0 || image.height == 0 || image.width > uint32_t(max_decoded_side) ||
        image.height > uint32_t(max_decoded_side)) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian words: blue, green, red, alpha
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return nullptr;
    BitmapPtr bitmap = create_compatible_bitmap(nullptr, int32_t(image.width), int32_t(image.height));
    if (!bitmap) return nullptr;
    // Clearing alpha leaves XRGB words with a zero top byte.
    for (int32_t y = 0; y < bitmap->height(); ++y) {
        uint32_t* row = bitmap->xrgb_row(y);
        for (int32_t x = 0; x < bitmap->width(); ++x)
            row[x] = pixels[size_t(y) * image.width + size_t(x)] & 0x00FFFFFFu;
    }
    return bitmap;
}

}  // namespace platform
