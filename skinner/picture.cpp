/*
 * Loads skin images and shares them between picture handles through a reference-counted map keyed
 * by scale, archive path and name. The first handle that asks for a key builds a PictureImpl,
 * which decodes the base image from the archive entry or the loose file, then an optional 1-bit
 * mask or 8-bit alpha companion, scales them into screen-compatible bitmaps and drops the decoded
 * copies. Each handle holds a map iterator, the map's end meaning unbound, and each entry counts
 * the handles on it; the last release erases it. The map itself exists only while some Picture
 * object lives.
 */
#include "skinner/picture.h"

#include <cmath>
#include <limits>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/stopwatch.h"
#include "base/text.h"
#include "base/zip_file.h"
#include "skinner/canvas.h"

namespace skinner {

namespace {

using platform::BitmapPtr;

// A trace line of the loader starts with the seconds since start-up; use the result
// within one statement (the log may switch between calls).
liba::WideOStream& trace() {
    return os::get_log() << liba::seconds_since_start();
}

// The "bmp: Width=..." description of a loaded image, or the warning when it has none.
void trace_bitmap(const char* label, const platform::Bitmap* bitmap) {
    platform::BitmapDesc d;
    if (platform::get_object(bitmap, &d))
        os::get_log() << label << d.width << " Height=" << d.height << " bmBitsPixel=" << int(d.bits_pixel)
                      << " bmPlanes=" << int(d.planes) << "\n";
    else
        os::get_log() << "WARN: bitmap dimension unavailable: \n";
}

// The size of a scaled side, truncated toward zero; out-of-range products become 0,
// which no bitmap accepts.
int32_t scaled_side(int32_t side, double scale) {
    double v = side * scale;
    // The negated test also rejects NaN. Side 40 at scale 1.5 gives 60, and side 3 at 0.5 gives
    // 1.5, which truncates to 1.
    if (!(v >= 0) || v > double(std::numeric_limits<int32_t>::max())) return 0;
    return int32_t(v);
}

// The platform decoder's request as the skin loader makes it: a 4096-byte buffer,
// the depth asked for (0: the screen's), at most 10000 × 10000 pixels.
int32_t decode_image(int32_t depth, std::function<int32_t(uint8_t*, int32_t)> get_data, BitmapPtr* result) {
    platform::DecompressRequest request;
    request.bit_depth = depth;
    request.max_width = 10000;
    request.max_height = 10000;
    request.buffer_size = 4096;
    request.get_data = std::move(get_data);
    return platform::decompress_image(request, result);
}

// Decodes an archive entry. False only when the entry exists and the decoder refused
// it: then nothing else is tried for that file.
bool load_zipped_compressed_image(liba::ZipFile& archive, const std::u16string& file, int32_t depth,
                                  BitmapPtr& slot) {
    // A missing entry is not a failure: the slot stays empty and the caller goes on to the loose
    // file.
    if (!archive.open_entry(file)) return true;
    return decode_image(
               depth, [&](uint8_t* buffer, int32_t max) { return archive.read(buffer, max); }, &slot) >= 0;
}

// Decodes a loose file; null when it cannot be opened or decoded.
BitmapPtr load_file_image(const std::u16string& path, int32_t depth) {
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return nullptr;
    BitmapPtr result;
    decode_image(
        depth, [&](uint8_t* buffer, int32_t max) { return file.read(buffer, max); }, &result);
    return result;
}

// The archive entry, else the loose file in the folder. False only when an archive
// entry exists that the decoder refused. (The decoder reads every BMP an entry can
// hold, and refusing one ends the search, so no raw-BMP reading follows it.)
bool load_image_any(const std::u16string& file, const std::u16string& folder, liba::ZipFile& archive,
                    int32_t depth, BitmapPtr& slot) {
    trace() << " load_image_any 1\n";
    if (slot) return true;
    trace() << " load_image_any 2\n";
    if (!load_zipped_compressed_image(archive, file, depth, slot)) return false;
    if (slot) return true;
    trace() << " load_image_any 3\n";  // the log keeps its four stage marks
    trace() << " load_image_any 4\n";
    // The loose file is always decoded at depth 0, whatever depth the archive entry was asked for.
    slot = load_file_image(os::expand_path(os::combine_path(folder, file)), 0);
    return true;
}

// Copies width × height from the source's (0,0): a plain blit at scale 1.0 exactly,
// else stretched to the scaled size.
void scale_blit(platform::Dc* dst, double scale, platform::Dc* src, int32_t width, int32_t height,
                platform::RasterOp rop) {
    if (scale == 1.0) {
        platform::bit_blt(dst, 0, 0, width, height, src, 0, 0, rop);
    } else {
        platform::stretch_blt(dst, 0, 0, scaled_side(width, scale), scaled_side(height, scale), src, 0, 0,
                              width, height, rop);
    }
}

}  // namespace

// ---- PictureDesc --------------------------------------------------------------------

bool PictureDesc::operator<(const PictureDesc& o) const {
    if (scale != o.scale) return scale < o.scale;
    if (path != o.path) return path < o.path;
    return name < o.name;
}

// ---- PictureImpl --------------------------------------------------------------------

PictureImpl::PictureImpl(const PictureDesc& key) : scale(key.scale) {
    // The screen's device context is taken before loading so that prepare can create bitmaps
    // compatible with it. When load fails, prepare never runs, bitmap stays null and is_loaded
    // answers false.
    platform::DcPtr dc = platform::get_dc();
    if (load(key)) prepare(dc.get(), scale);
}

PictureImpl::~PictureImpl() = default;

bool PictureImpl::load(const PictureDesc& key) {
    trace() << " PictureImpl::load 1\n";
    liba::ZipFile archive(os::expand_path(key.path));
    std::u16string folder = os::get_folder_part(key.path);
    trace() << " PictureImpl::load 2\n";
    if (!loaded_bitmap) {
        // The base image is "<name>.bmp". Without it, any companion is dropped and the picture
        // counts as not loaded.
        load_image_any(key.name + u".bmp", folder, archive, 0, loaded_bitmap);
        if (!loaded_bitmap) {
            loaded_mask.reset();
            return false;
        }
    }
    trace() << " PictureImpl::load 3\n";
    // Companions are tried in order. For name "btn": first "btn_1.bmp" at depth 0, then, only if
    // that is absent, "btn_8.bmp" at depth 24, which alone sets alpha.
    if (!loaded_mask) load_image_any(key.name + u"_1.bmp", folder, archive, 0, loaded_mask);
    trace() << " PictureImpl::load 4\n";
    if (!loaded_mask) {
        load_image_any(key.name + u"_8.bmp", folder, archive, 24, loaded_mask);
        if (loaded_mask) alpha = true;
    }
    trace() << " PictureImpl::load 5\n";
    platform::BitmapDesc desc;
    if (platform::get_object(loaded_bitmap.get(), &desc)) {
        width = desc.width;
        height = desc.height;
    }
    trace_bitmap("bmp: Width=", loaded_bitmap.get());
    trace() << " PictureImpl::load 6\n";
    trace_bitmap("bmp_a: Width=", loaded_mask.get());
    trace() << " PictureImpl::load 7\n";
    return true;
}

bool PictureImpl::prepare(platform::Dc* dc, double scale) {
    using platform::RasterOp;
    platform::BitmapDesc loaded;
    if (platform::get_object(loaded_bitmap.get(), &loaded))
        os::get_log() << "bitmap_info: bmBitsPixel=" << int(loaded.bits_pixel)
                      << " bmPlanes=" << int(loaded.planes) << "\n";
    trace_bitmap("bmp: Width=", loaded_bitmap.get());
    // The target size is the loaded size scaled: 40 × 20 at scale 1.5 gives 60 × 30.
    bitmap = platform::create_compatible_bitmap(dc, scaled_side(width, scale), scaled_side(height, scale));
    platform::BitmapDesc companion;
    if (bitmap && platform::get_object(loaded_mask.get(), &companion)) {
        os::get_log() << "bitmap_info_a: bmBitsPixel=" << int(companion.bits_pixel)
                      << " bmPlanes=" << int(companion.planes) << "\n";
        mask = platform::create_compatible_bitmap(dc, scaled_side(companion.width, scale),
                                                  scaled_side(companion.height, scale));
    }
    // Blitting happens only when every target exists: the image bitmap, and also the mask if a
    // companion was loaded.
    if (bitmap && (!loaded_mask || mask)) {
        HDCSelector image(dc, loaded_bitmap.get());
        HDCSelector target(dc, bitmap.get());
        if (loaded_mask) {
            HDCSelector source_mask(dc, loaded_mask.get());
            HDCSelector target_mask(dc, mask.get());
            if (alpha) {
                // An alpha map needs no inversion: both are copied plainly, and the grey levels
                // are used as alpha when drawn.
                scale_blit(target_mask.get_dc(), scale, source_mask.get_dc(), width, height,
                           RasterOp::SrcCopy);
                scale_blit(target.get_dc(), scale, image.get_dc(), width, height, RasterOp::SrcCopy);
            } else {
                // mask white where transparent; bitmap black there.
                scale_blit(target_mask.get_dc(), scale, source_mask.get_dc(), width, height,
                           RasterOp::NotSrcCopy);
                // The decoded mask is black where transparent. Copying it first and ANDing the
                // image onto it leaves the bitmap black there, as BlitContext's OR step needs.
                scale_blit(target.get_dc(), scale, source_mask.get_dc(), width, height, RasterOp::SrcCopy);
                scale_blit(target.get_dc(), scale, image.get_dc(), width, height, RasterOp::SrcAnd);
            }
        } else {
            scale_blit(target.get_dc(), scale, image.get_dc(), width, height, RasterOp::SrcCopy);
        }
    }
    bool needs_mask = loaded_mask != nullptr;
    loaded_bitmap.reset();
    loaded_mask.reset();
    // A half-built result is discarded whole, so a loaded picture always has its mask when it had
    // a companion.
    if (!bitmap || (needs_mask && !mask)) {
        bitmap.reset();
        mask.reset();
        return false;
    }
    return true;
}

// ---- Picture ------------------------------------------------------------------------

Picture::Cache* Picture::cache_ = nullptr;
int32_t Picture::users_ = 0;

void Picture::add_cache_user() {
    // Post-increment: the map is created only when the count goes from 0 to 1.
    if (users_++ == 0) cache_ = new Cache;
}

void Picture::remove_cache_user() {
    if (--users_ == 0) {
        delete cache_;
        cache_ = nullptr;
    }
}

Picture::Picture() {
    add_cache_user();
    // An unbound handle holds the map's end, so the map must exist first; add_cache_user ensures
    // that.
    entry_ = cache_->end();
}

Picture::Picture(std::u16string_view archive_path, std::u16string_view name, bool stretch) : Picture() {
    load({std::u16string(archive_path), std::u16string(name), 1.0});
    this->stretch = stretch;
    // The centre and the used region both span the whole image from (0,0), so the picture has no
    // borders. A picture that failed to load has width and height 0, so they stay (0,0).
    if (PictureImpl* impl = get_impl()) source_max = centre_max = {impl->width, impl->height};
}

Picture::Picture(const Picture& other)
    : source_min(other.source_min),
      centre_min(other.centre_min),
      centre_max(other.centre_max),
      source_max(other.source_max),
      stretch(other.stretch) {
    add_cache_user();
    entry_ = other.entry_;
    // The copy shares the other handle's entry and adds one to its count. The cache user is added
    // first, so the end comparison has a map.
    if (is_bound()) ++entry_->second.count;
}

Picture& Picture::operator=(const Picture& other) {
    // Rebinding only when the entries differ matters: releasing a shared entry first could drop
    // its count to 0 and erase it before it is taken again.
    if (entry_ != other.entry_) {
        release();
        entry_ = other.entry_;
        if (is_bound()) ++entry_->second.count;
    }
    source_min = other.source_min;
    centre_min = other.centre_min;
    centre_max = other.centre_max;
    source_max = other.source_max;
    stretch = other.stretch;
    return *this;
}

Picture::~Picture() {
    // release needs the map, so it runs before the user count drops and possibly deletes the map.
    release();
    remove_cache_user();
}

bool Picture::is_bound() const {
    return entry_ != cache_->end();
}

void Picture::release() {
    if (!is_bound()) return;
    // Erasing the entry destroys its PictureImpl, and with it the scaled bitmaps.
    if (--entry_->second.count == 0) cache_->erase(entry_);
    entry_ = cache_->end();
}

const char16_t* Picture::parse(const char16_t* first, const char16_t* last, std::u16string_view archive_path,
                               double scale) {
    const char16_t* p = first;
    for (Point* point : {&source_min, &centre_min, &centre_max, &source_max}) {
        p = read_point(*point, p, last);
        if (!p) return nullptr;
    }
    p = liba::skip_spaces(p, last);
    const char16_t* word_end = p;
    while (word_end != last && !liba::is_space(*word_end))
        ++word_end;
    // An absent mode word, or one starting with s or S, means stretch; any other word, such as
    // "tile", means tile.
    stretch = word_end == p || *p == u's' || *p == u'S';
    p = liba::skip_spaces(word_end, last);
    // Everything after the mode word up to last, inner spaces included, is the name.
    std::u16string name(p, last);

    // A single-pixel centre stays a single pixel at any scale.
    bool single_pixel_centre = centre_max == centre_min + Point{1, 1};
    scale_point(source_min, scale);
    scale_point(centre_min, scale);
    if (single_pixel_centre)
        centre_max = centre_min + Point{1, 1};
    else
        scale_point(centre_max, scale);
    scale_point(source_max, scale);

    // Binds only when unbound, so a handle parsed again keeps its old image but takes the new
    // points.
    load({std::u16string(archive_path), std::move(name), scale});
    return last;
}

void Picture::load(const PictureDesc& key) {
    if (!is_bound()) entry_ = acquire_entry(key);
}

Picture::Cache::iterator Picture::acquire_entry(const PictureDesc& key) {
    auto it = cache_->find(key);
    if (it == cache_->end()) {
        Entry entry;
        // The entry is stored even when loading fails, so a missing image is not searched for
        // again while any handle holds its key.
        entry.impl = std::make_unique<PictureImpl>(key);
        it = cache_->emplace(key, std::move(entry)).first;
    }
    ++it->second.count;
    return it;
}

PictureImpl* Picture::get_impl() const {
    return is_bound() ? entry_->second.impl.get() : nullptr;
}

Point Picture::get_border_size() const {
    // For source (0,0)-(16,12) with centre (4,3)-(12,9), the result is (4,3) + (4,3) = (8,6).
    return (centre_min - source_min) + (source_max - centre_max);
}

size_t Picture::cache_size() {
    return cache_ ? cache_->size() : 0;
}

int32_t Picture::cache_references(const PictureDesc& key) {
    if (!cache_) return 0;
    auto it = cache_->find(key);
    return it == cache_->end() ? 0 : it->second.count;
}

}  // namespace skinner
