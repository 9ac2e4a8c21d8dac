// The picture files of a compiled skin: PNG input turned into the 24-bit BMP the
// program loads, with an 8-bit alpha map ("_8.bmp") when the picture has partial
// transparency or a 1-bit mask ("_1.bmp", white = visible) when its pixels are
// only opaque or clear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skinc {

struct FileEntry {
    std::string name;  // relative, "/"-separated
    std::vector<uint8_t> bytes;
};

// An RGBA image, rows top to bottom.
struct Rgba {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes per pixel
};

// False with `error` when the file is no readable PNG.
bool read_png(const std::string& path, Rgba& image, std::string& error);

// Bottom-up BMP files: 24-bit colour, 8-bit grey with a grey palette, 1-bit black/white.
std::vector<uint8_t> bmp_24(const Rgba& image);
std::vector<uint8_t> bmp_grey_8(const Rgba& image);  // the alpha channel as grey
std::vector<uint8_t> bmp_mask_1(const Rgba& image);  // white where alpha is not 0

// The entries of one picture `name` found in `folder`: NAME.png converted, or
// NAME.bmp with its "_1.bmp" / "_8.bmp" companion copied as they are. False with
// `error` when neither exists or the PNG cannot be read.
bool picture_entries(const std::string& folder, const std::string& name, std::vector<FileEntry>& out,
                     std::string& error);

// A zip archive of stored (uncompressed) entries, in the given order, with its
// central directory; times fixed, so equal entries give equal bytes.
std::vector<uint8_t> write_stored_zip(const std::vector<FileEntry>& entries);

}  // namespace skinc
