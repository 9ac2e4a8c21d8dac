/*
 * Produces the picture files of a compiled skin and packs entries into an uncompressed zip.
 * picture_entries prefers NAME.png. read_png decodes it through libpng's simplified API into
 * top-down RGBA, bmp_24 writes the colour, and a scan of the alpha bytes picks a 1-bit mask, an
 * 8-bit alpha map, or no companion. Without a PNG, NAME.bmp and any companions are copied
 * unchanged. write_stored_zip gives each entry a local header followed by its bytes, then appends
 * a central directory pointing back at them.
 */
#include "tools/skinc/picture_files.h"

#include <png.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/byte_order.h"

namespace skinc {

namespace {

// Keeps only the low 16 bits of v.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    liba::append_le16(out, uint16_t(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    liba::append_le32(out, v);
}

// File header, info header and palette of a bottom-up BMP; `stride` bytes per row.
std::vector<uint8_t> bmp_start(const Rgba& image, int bits, const std::vector<uint32_t>& palette,
                               size_t stride) {
    std::vector<uint8_t> out;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette colour: the 256-colour grey map gives 14 + 40 + 1024 = 1078.
    uint32_t data_offset = uint32_t(14 + 40 + 4 * palette.size());
    uint32_t data_size = uint32_t(stride * size_t(image.height));
    out.push_back('B');
    out.push_back('M');
    put32(out, data_offset + data_size);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, 40);
    put32(out, uint32_t(image.width));
    // A positive height marks a bottom-up BMP, which is why bmp emits the last row first.
    put32(out, uint32_t(image.height));
    put16(out, 1);
    put16(out, uint32_t(bits));
    put32(out, 0);  // BI_RGB
    put32(out, data_size);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    // Colours used equals the palette size, 0 for the 24-bit file, which has no palette.
    put32(out, uint32_t(palette.size()));
    put32(out, 0);
    for (uint32_t c : palette)
        put32(out, c);
    return out;
}

size_t stride_of(const Rgba& image, int bits) {
    // Rows are padded to whole 32-bit words: width 5 at 24 bits is 120 bits, giving 16 bytes; at 1
    // bit it gives 4.
    return ((size_t(image.width) * size_t(bits) + 31) / 32) * 4;
}

template <class Pixel>
std::vector<uint8_t> bmp(const Rgba& image, int bits, const std::vector<uint32_t>& palette, Pixel put_pixel) {
    size_t stride = stride_of(image, bits);
    std::vector<uint8_t> out = bmp_start(image, bits, palette, stride);
    // Walks from the bottom row up to match the bottom-up header.
    for (int32_t y = image.height - 1; y >= 0; --y) {
        // Each row starts zeroed, so the padding and unset mask bits stay 0.
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < image.width; ++x) {
            // pixels is top-down with 4 bytes per pixel, so p points at R, G, B, A of pixel (x,
            // y).
            put_pixel(row, x, &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t crc32(const std::vector<uint8_t>& bytes) {
    // Built once, on the first call.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;  // reflected 0x04C11DB7
            t[i] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts at the end, as zip's CRC-32 does; an empty input gives 0.
    uint32_t c = 0xffffffffu;
    for (uint8_t b : bytes)
        c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

}  // namespace

bool read_png(const std::string& path, Rgba& image, std::string& error) {
    png_image png{};
    // The simplified reader needs the version set in a zeroed struct.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    // libpng converts whatever colour type the file has to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    image.width = int32_t(png.width);
    image.height = int32_t(png.height);
    // PNG_IMAGE_SIZE uses the format just set, so the buffer is width × height × 4 bytes.
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // Row stride 0 asks for rows packed top to bottom at the natural width, matching Rgba.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

std::vector<uint8_t> bmp_24(const Rgba& image) {
    return bmp(image, 24, {}, [](std::vector<uint8_t>& row, int32_t x, const uint8_t* p) {
        // BMP stores blue, green, red; alpha is dropped here and carried by a companion file.
        row[size_t(x) * 3] = p[2];
        row[size_t(x) * 3 + 1] = p[1];
        row[size_t(x) * 3 + 2] = p[0];
    });
}

std::vector<uint8_t> bmp_grey_8(const Rgba& image) {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i)
        palette.push_back(i | i << 8 | i << 16);
    return bmp(image, 8, palette,
               [](std::vector<uint8_t>& row, int32_t x, const uint8_t* p) { row[size_t(x)] = p[3]; });
}

std::vector<uint8_t> bmp_mask_1(const Rgba& image) {
    return bmp(image, 1, {0x000000, 0xffffff}, [](std::vector<uint8_t>& row, int32_t x, const uint8_t* p) {
        // Bits fill from the most significant end: x = 9 sets 0x40 in row byte 1.
        if (p[3] != 0) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    });
}

bool picture_entries(const std::string& folder, const std::string& name, std::vector<FileEntry>& out,
                     std::string& error) {
    std::filesystem::path base = std::filesystem::path(folder) / name;
    std::filesystem::path png = base.string() + ".png";
    if (std::filesystem::is_regular_file(png)) {
        Rgba image;
        if (!read_png(png.string(), image, error)) return false;
        // The colour file is added for every PNG; a companion follows only when some alpha is
        // below 255.
        out.push_back({name + ".bmp", bmp_24(image)});
        bool opaque = true, two_level = true;
        // The alpha byte is at index 3 and every fourth byte after it.
        for (size_t i = 3; i < image.pixels.size(); i += 4) {
            opaque = opaque && image.pixels[i] == 255;
            two_level = two_level && (image.pixels[i] == 255 || image.pixels[i] == 0);
        }
        // Example: alphas {255, 0} are two-level but not opaque, giving a _1 mask; any 128 gives
        // an _8 map. A picture with no pixels counts as opaque and gets no companion.
        if (opaque) return true;
        if (two_level) {
            out.push_back({name + "_1.bmp", bmp_mask_1(image)});
        } else {
            out.push_back({name + "_8.bmp", bmp_grey_8(image)});
        }
        return true;
    }
    // Without a PNG, the BMP is copied as it is, without conversion.
    FileEntry entry{name + ".bmp", {}};
    if (!read_file(base.string() + ".bmp", entry.bytes)) {
        error =
            "picture \"" + name + "\" not found: neither " + png.string() + " nor " + base.string() + ".bmp";
        return false;
    }
    out.push_back(std::move(entry));
    // Each companion is optional; if both exist, both are copied.
    for (const char* suffix : {"_1.bmp", "_8.bmp"}) {
        FileEntry companion{name + suffix, {}};
        if (read_file(base.string() + suffix, companion.bytes)) out.push_back(std::move(companion));
    }
    return true;
}

std::vector<uint8_t> write_stored_zip(const std::vector<FileEntry>& entries) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> directory;
    const uint32_t dos_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest zip date
    for (const FileEntry& e : entries) {
        // The offset of this entry's local header, which its central directory record points to.
        uint32_t offset = uint32_t(out.size());
        uint32_t crc = crc32(e.bytes);
        // Fields shared by the local header and the central directory record, written in the same
        // order in both.
        auto common = [&](std::vector<uint8_t>& v) {
            put16(v, 10);  // version needed: stored
            put16(v, 0);   // flags
            put16(v, 0);   // method: stored
            put16(v, 0);   // time
            put16(v, dos_date);
            put32(v, crc);
            // Both sizes equal the data length because method 0 stores the bytes unchanged.
            put32(v, uint32_t(e.bytes.size()));  // compressed size = uncompressed size
            put32(v, uint32_t(e.bytes.size()));
            put16(v, uint32_t(e.name.size()));
            put16(v, 0);  // extra field length
        };
        put32(out, 0x04034b50);
        common(out);
        // Name and data follow the header directly; with flags 0 there is no data descriptor after
        // them.
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());

        // Central directory records are collected apart and appended after all entry data.
        put32(directory, 0x02014b50);
        put16(directory, 10);  // made by
        common(directory);
        put16(directory, 0);  // comment length
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    uint32_t directory_offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    // End record: disk numbers 0, the entry count on this disk and in total, the directory size
    // and offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace skinc
