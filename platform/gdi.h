// Drawing: bitmaps (1/4/8 bpp with palettes, 16, 24 and 32 bpp, either row order),
// device contexts with one clip rectangle, fills, one-pixel lines, blits and stretch
// blits with four raster operations, pixel reads, BMP decoding and PNG writing.
//
// Every surface that is drawn on is 32-bit XRGB (blue in bits 0-7, green 8-15, red
// 16-23); the drawing calls keep the top byte 0, except that SRCPAINT leaves the
// destination's top byte as it was, so code that keeps an alpha byte in a 32-bit DIB
// section can OR colours under it. Colours given to and returned by the calls are
// colour values (red in bits 0-7, green 8-15, blue 16-23).
//
// Drawing objects are used by one thread at a time (the interface thread in practice).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class Bitmap;
class Dc;

struct BitmapDeleter {
    void operator()(Bitmap* bitmap) const;
};
struct DcDeleter {
    void operator()(Dc* dc) const;
};
// Owning handles: destroying one is the handheld's DeleteObject / DeleteDC / ReleaseDC.
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;
using DcPtr = std::unique_ptr<Dc, DcDeleter>;

// A colour value: red + 256 × green + 65536 × blue.
using Colour = uint32_t;
constexpr Colour rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}
// What a pixel read outside the bitmap or the clip rectangle returns.
inline constexpr Colour invalid_colour = 0xFFFFFFFF;

// The raster operations of blits, with the handheld's codes.
enum class RasterOp : uint32_t {
    SrcCopy = 0x00CC0020,     // destination = source
    SrcAnd = 0x008800C6,      // destination = destination AND source
    SrcPaint = 0x00EE0086,    // destination = destination OR source
    NotSrcCopy = 0x00330008,  // destination = NOT source
};

enum class BkMode : int32_t { Transparent = 1, Opaque = 2 };

enum class DeviceCap { HorzRes, VertRes, BitsPixel, Planes, LogPixelsX, LogPixelsY };

struct Brush {
    Colour colour = 0;
};
enum class PenStyle : int32_t { Solid = 0, Null = 5 };
struct Pen {
    PenStyle style = PenStyle::Solid;
    int32_t width = 0;  // 0 and 1 draw one pixel wide
    Colour colour = 0;
};

// One entry of a colour table.
struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

enum class Compression : uint32_t { Rgb = 0, Bitfields = 3 };

// The description of a DIB: the header of a BMP file and its colour table.
struct BitmapInfo {
    int32_t width = 0;
    int32_t height = 0;  // positive: rows stored bottom-up; negative: top-down
    uint16_t planes = 1;
    uint16_t bit_count = 0;  // 1, 4, 8, 16, 24 or 32
    Compression compression = Compression::Rgb;
    // Channel masks of 16- and 32-bit pixels with Compression::Bitfields; with Rgb,
    // 16-bit pixels are 5-5-5 and 32-bit pixels are 8-8-8 with the top byte unused.
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    std::vector<RgbQuad> colours;  // 1/4/8 bpp; indices past the end read black
};

// What GetObject tells of a bitmap.
struct BitmapDesc {
    int32_t width = 0;
    int32_t height = 0;
    int32_t width_bytes = 0;  // bytes per row
    uint16_t planes = 1;
    uint16_t bits_pixel = 0;
    uint8_t* bits = nullptr;  // the pixels of a DIB section, first row in memory first
};

// The largest width and height of any bitmap (so a lying header cannot claim gigabytes).
inline constexpr int32_t max_bitmap_side = 16384;
// The largest image the BMP decoder accepts.
inline constexpr int32_t max_decoded_side = 4096;

// ---- screen -------------------------------------------------------------------------

struct ScreenConfig {
    int32_t width = 240;
    int32_t height = 320;
    int32_t bits_per_pixel = 32;
    int32_t dpi = 96;
};
// The screen's size, depth and dots per inch, as the device capabilities report them.
// Any thread.
void set_screen_config(const ScreenConfig& config);
ScreenConfig get_screen_config();
// The framebuffer that screen device contexts draw on (not owned; null: none, and
// drawing on a screen context does nothing). Returns the surface it replaces.
Bitmap* set_screen_surface(Bitmap* surface);

// ---- bitmaps ------------------------------------------------------------------------

// A 32-bit XRGB bitmap (all black) of the given size; null when a side is not
// positive or too large. `dc` is not consulted: every device is 32-bit here.
BitmapPtr create_compatible_bitmap(Dc* dc, int32_t width, int32_t height);

// A DIB section described by `info`; `*bits` (when given) receives its pixel memory
// (|height| rows of `width_bytes`, in the order the height's sign says). Null (and
// *bits null) when the description is invalid; check_bitmap_info says why.
BitmapPtr create_dib_section(Dc* dc, const BitmapInfo& info, uint8_t** bits);

// Empty when `info` describes a DIB that create_dib_section accepts, else the reason.
std::string check_bitmap_info(const BitmapInfo& info);

// Bytes per row of a DIB: rows are padded to 32 bits.
int32_t dib_stride(int32_t width, int32_t bit_count);

// Fills `desc` from the bitmap; false for a null bitmap.
bool get_object(const Bitmap* bitmap, BitmapDesc* desc);

// ---- device contexts ----------------------------------------------------------------

// The screen's device context (GetDC of no window).
DcPtr get_dc();
// A memory device context holding its own 1 × 1 bitmap until another is selected.
DcPtr create_compatible_dc(Dc* dc);
// A context that draws on `target` (not owned) at an offset, never outside `limit`
// (target coordinates): what windows paint through. Bitmaps cannot be selected into it.
DcPtr create_surface_dc(Bitmap* target, Point origin, Rect limit);

// Selects a bitmap into a memory device context; returns the one selected before,
// or null (nothing changed) when `dc` is not a memory context, or the bitmap is null
// or selected in another context.
Bitmap* select_bitmap(Dc* dc, Bitmap* bitmap);
// The bitmap a context draws on, or null.
Bitmap* get_current_bitmap(Dc* dc);

int32_t get_device_caps(Dc* dc, DeviceCap cap);

// With null: removes the clip rectangle; else clips to `*rect` (replacing any clip).
bool select_clip_rgn(Dc* dc, const Rect* rect);
// Narrows the clip to its common part with `rect`.
bool intersect_clip_rect(Dc* dc, const Rect& rect);
// The drawable area (the clip, the surface and the limit), in the context's coordinates.
bool get_clip_box(Dc* dc, Rect* box);

// Each returns the previous value.
Colour set_text_color(Dc* dc, Colour colour);
Colour get_text_color(Dc* dc);
BkMode set_bk_mode(Dc* dc, BkMode mode);
BkMode get_bk_mode(Dc* dc);
Pen select_pen(Dc* dc, const Pen& pen);

// ---- drawing (false when nothing could be drawn: no surface, bad arguments) ---------

bool fill_rect(Dc* dc, const Rect& rect, const Brush& brush);

// Lines through the points with the selected pen; the last point itself is not drawn.
bool polyline(Dc* dc, std::span<const Point> points);

// Copies w × h pixels from (sx, sy) of `src` to (x, y) of `dst` with a raster operation,
// clipped to the destination, the source and the destination's clip rectangle.
bool bit_blt(Dc* dst, int32_t x, int32_t y, int32_t w, int32_t h, Dc* src, int32_t sx, int32_t sy,
             RasterOp rop);
// Copies the sw × sh source rectangle onto the w × h destination rectangle, sampling
// the nearest source pixel (the one under each destination pixel's centre). Sizes
// must be positive.
bool stretch_blt(Dc* dst, int32_t x, int32_t y, int32_t w, int32_t h, Dc* src, int32_t sx, int32_t sy,
                 int32_t sw, int32_t sh, RasterOp rop);

// The colour at a point; invalid_colour outside the bitmap or the clip rectangle.
Colour get_pixel(Dc* dc, int32_t x, int32_t y);

// ---- BMP decoding -------------------------------------------------------------------

// A BMP file decoded as it arrives in chunks of any size. Accepts uncompressed 1, 4,
// 8, 16, 24 and 32-bit files with either row order (and BITFIELDS masks), header sizes
// 40 to 124; every header field is checked against the data, and images larger than
// max_decoded_side or the caller's limits are refused. Output depth 16 (5-6-5),
// 24 or 32 (XRGB).
class BmpDecoder {
  public:
    BmpDecoder(int32_t depth, int32_t max_width = max_decoded_side, int32_t max_height = max_decoded_side);

    // Takes the next bytes; false once the file has been refused.
    bool feed(std::span<const uint8_t> bytes);
    // After the last byte: the image, or null when refused or incomplete.
    BitmapPtr finish();
    // Why the file was refused (with the byte offset), empty otherwise.
    const std::string& error() const { return error_; }
    // True once every pixel row has arrived (later bytes are ignored) or the file was refused.
    bool is_settled() const { return step_ == Step::Done || step_ == Step::Failed; }

  private:
    enum class Step { FileHeader, InfoSize, Info, Masks, Palette, Gap, Rows, Done, Failed };

    bool fail(std::string why);
    bool take(std::span<const uint8_t> bytes);
    bool on_file_header();
    bool on_info();
    bool on_masks();
    bool on_palette();
    bool begin_rows();
    void on_row();

    int32_t depth_;
    int32_t max_width_;
    int32_t max_height_;
    Step step_ = Step::FileHeader;
    uint64_t offset_ = 0;  // bytes consumed
    size_t need_ = 14;     // bytes the current step waits for
    std::vector<uint8_t> pending_;
    uint32_t data_offset_ = 0;
    uint32_t file_size_ = 0;
    uint32_t info_size_ = 0;
    BitmapInfo info_;
    uint32_t colours_used_ = 0;
    uint32_t image_size_ = 0;
    int32_t rows_done_ = 0;
    std::vector<uint32_t> out_;   // decoded rows in file order
    std::vector<uint32_t> line_;  // one row as XRGB
    BitmapPtr row_;               // one file row, read through the bitmap's conversions
    std::string error_;
};

// The handheld's image decoder request: data comes from `get_data` (which fills up
// to `max` bytes of the buffer and returns the count, 0 at the end) through a
// buffer of `buffer_size` bytes.
struct DecompressRequest {
    int32_t bit_depth = 0;  // 0: the screen's depth
    int32_t max_width = 10000;
    int32_t max_height = 10000;
    int32_t buffer_size = 4096;
    std::function<int32_t(uint8_t* buffer, int32_t max)> get_data;
};
// Decodes an image into `*result`; returns 0 on success and a negative value (with
// `*result` null and the reason in `*why` when given) on failure.
int32_t decompress_image(const DecompressRequest& request, BitmapPtr* result, std::string* why = nullptr);

// ---- PNG ----------------------------------------------------------------------------

// The bitmap as an 8-bit RGB PNG file; empty on failure.
std::vector<uint8_t> encode_png(const Bitmap* bitmap);
// Writes encode_png's bytes to a file; false when it cannot be written.
bool write_png(const Bitmap* bitmap, std::u16string_view path);

// LoadBitmap of a program's bitmap resource: resource `id` is the PNG file
// "res/<id>.png" in the program's folder `folder`, laid out there by the build. A
// 32-bit XRGB bitmap (alpha dropped); null when the file is missing, unreadable or
// larger than max_decoded_side. Any thread.
BitmapPtr load_bitmap(std::u16string_view folder, int32_t id);

}  // namespace platform
