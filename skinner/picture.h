// Skin pictures: a value-like handle on a region of a shared, loaded image, with the
// nine-slice geometry that draws the region into any rectangle. Images are loaded
// once per (scale, archive path, name) from the skin archive or the folder beside
// it, scaled once, and shared through a process-wide cache while any handle names
// them. Interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/nocopy.h"
#include "platform/gdi.h"
#include "skinner/point.h"

namespace skinner {

class Canvas;
class Picture;

// The cache key: ordered by scale, then archive path, then name (code-unit order).
struct PictureDesc {
    std::u16string path;  // skin archive as the skin gives it (may hold path macros)
    std::u16string name;  // picture name without extension
    double scale = 1.0;

    bool operator<(const PictureDesc& o) const;
};

// One loaded image, owned by its cache entry.
class PictureImpl : private liba::Nocopy {
  public:
    // Loads the image named by the key and scales it; failure leaves it not loaded.
    explicit PictureImpl(const PictureDesc& key);
    ~PictureImpl();

    bool is_loaded() const { return bitmap != nullptr; }

    // Draws the handle's region into top_left .. bottom_right (picture_render.cpp).
    void draw(Canvas& canvas, Point top_left, Point bottom_right, const Picture& picture) const;
    // Whether the mask leaves the point uncovered; false for a picture without a mask.
    bool is_transparent_at(Point point, Point top_left, Point bottom_right, const Picture& picture) const;

    int32_t width = 0;  // size as loaded, before scaling; 0 when loading failed
    int32_t height = 0;
    platform::BitmapPtr bitmap;         // the image at the skin scale
    platform::BitmapPtr loaded_bitmap;  // as decoded; only during construction
    platform::BitmapPtr mask;           // scaled companion (inverted 1-bit mask or alpha map)
    platform::BitmapPtr loaded_mask;    // companion as decoded; only during construction
    bool alpha = false;                 // the companion is an 8-bit alpha map ("_8.bmp")
    double scale = 1.0;

  private:
    bool load(const PictureDesc& key);
    bool prepare(platform::Dc* dc, double scale);
};

class Picture {
  public:
    // Unbound, all points (0,0).
    Picture();
    // The whole image at scale 1.0 as its centre.
    Picture(std::u16string_view archive_path, std::u16string_view name, bool stretch);
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    ~Picture();

    // One live handle more / less: the first creates the cache, the last frees it.
    static void add_cache_user();
    static void remove_cache_user();

    // Drops this handle's reference (the last one frees the image); leaves it unbound.
    void release();

    // Reads a picture text (source_min, centre_min, centre_max, source_max, mode word,
    // name), scales its points and loads the picture. Returns the position after the
    // text, or null when a number is missing (the points read so far stay).
    const char16_t* parse(const char16_t* first, const char16_t* last, std::u16string_view archive_path,
                          double scale);

    // Binds an unbound handle to the key's image (loading it when no handle holds it).
    void load(const PictureDesc& key);

    // The image of a bound handle, null when unbound.
    PictureImpl* get_impl() const;
    // The cache key of a bound handle's image, null when unbound.
    const PictureDesc* get_desc() const;
    Point get_size() const { return source_max - source_min; }
    // (left + right border, top + bottom border): the smallest size showing every border.
    Point get_border_size() const;

    // Draws the picture into position .. position + size; nothing when unbound or not
    // loaded, or for an empty rectangle.
    void draw(Canvas& canvas, Point position, Point size) const;
    // Whether the point shows what is under the picture drawn at position .. position +
    // size: true outside it and for an unbound handle; a picture that did not load is
    // opaque.
    bool is_transparent_at(Point point, Point position, Point size) const;
    // The pixel of the scaled bitmap drawn at the point; a coordinate is -1 outside.
    Point map_to_source(Point point, Point top_left, Point bottom_right) const;

    // In the coordinates of the scaled bitmap.
    Point source_min;  // top-left of the used region
    Point centre_min;  // top-left of the stretchable centre
    Point centre_max;  // bottom-right (exclusive) of the centre
    Point source_max;  // bottom-right (exclusive) of the used region
    bool stretch = false;

    // Test view of the cache: entries alive, and the references on a key's entry
    // (0 when it has none).
    static size_t cache_size();
    static int32_t cache_references(const PictureDesc& key);

  private:
    struct Entry {
        int32_t count = 0;
        std::unique_ptr<PictureImpl> impl;
    };
    using Cache = std::map<PictureDesc, Entry>;

    static Cache::iterator acquire_entry(const PictureDesc& key);
    bool is_bound() const;

    static Cache* cache_;
    static int32_t users_;

    Cache::iterator entry_;
};

}  // namespace skinner
