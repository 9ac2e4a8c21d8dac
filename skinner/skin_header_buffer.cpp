/*
 * Reads skin bytes from a zip entry or a plain file, and judges how a skin's listed resolutions
 * fit a screen. The finder reads only the header through SkinHeaderBuffer and checks kind and
 * screen with match_skin_resolution, and only then reads and validates the whole image. A loaded
 * store instead calls choose_skin_resolution, which accepts an exact match through the same
 * matcher and otherwise picks the closest multiple that still fits.
 */
#include "skinner/skin_header_buffer.h"

#include <cstdint>
#include <limits>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"
#include "base/zip_file.h"

namespace skinner {

namespace {

bool is_skin_entry(std::u16string_view name) {
    // The name is normalized and its extension compared in lower case, so "Theme.SKIN" matches.
    return liba::to_lower(os::get_extension(os::normalize_path(name))) == u"skin";
}

// Reads up to `limit` bytes of the skin entry of an archive, else of the file, into
// `out` (all of it when limit < 0). Returns whether every wanted byte arrived;
// `from_archive` tells which source was read.
bool read_skin_bytes(std::u16string_view path, int64_t limit, std::vector<uint8_t>& out, bool& from_archive) {
    out.clear();
    from_archive = false;
    auto read_all = [&](liba::ResourceReader& reader) {
        int64_t size = reader.get_size() - reader.tell();
        if (size < 0) size = 0;
        int64_t want = limit < 0 ? size : (limit < size ? limit : size);
        // Offsets inside an image are 32-bit: a larger one cannot be a skin.
        if (want > int64_t(std::numeric_limits<int32_t>::max())) return false;
        out.resize(size_t(want));
        int64_t got = 0;
        while (got < want) {
            // Each read is capped at 2^30 bytes so the count fits an int. A read that returns
            // nothing or fails ends the loop early.
            int chunk = reader.read(out.data() + got, int(want - got > (1 << 30) ? (1 << 30) : want - got));
            if (chunk <= 0) break;
            got += chunk;
        }
        out.resize(size_t(got));
        // With a limit, a source shorter than the limit fails: 100 bytes against a limit of 200
        // reads 100 and returns false.
        return got == want && (limit < 0 || want == limit);
    };
    {
        liba::ZipFile zip(path);
        // The first entry with the skin extension wins. When the walk ends without one, the path
        // is read as a plain file.
        for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
            if (is_skin_entry(name)) {
                from_archive = true;
                return read_all(zip);
            }
        }
    }
    os::File file(path, os::File::MODE_READ);
    if (!file.is_ok()) return false;
    return read_all(file);
}

}  // namespace

bool read_skin_image(std::u16string_view skin_path, std::vector<uint8_t>& image) {
    bool from_archive = false;
    if (read_skin_bytes(skin_path, -1, image, from_archive)) return true;
    os::get_log() << u"Error: skin [" << skin_path
                  << (from_archive ? u"] failed to load from archive\n" : u"] failed to load\n");
    image.clear();
    return false;
}

SkinHeaderBuffer::SkinHeaderBuffer(std::u16string_view skin_path) {
    std::vector<uint8_t> bytes;
    bool from_archive = false;
    // Only the header's size is read, which keeps checking many candidates cheap. A short file
    // leaves valid_ false.
    if (!read_skin_bytes(skin_path, skin_layout::kHeaderSize, bytes, from_archive)) return;
    valid_ = SkinHeader::read(bytes.data(), bytes.size(), header_);
}

bool match_skin_resolution(const SkinHeader& header, std::u16string_view wanted_kind, Point screen,
                           double& scale, Point& resolution) {
    resolution = {0, 0};
    scale = 1.0;
    if (!wanted_kind.empty() && wanted_kind != header.kind) return false;
    // A 0 x 0 screen accepts any skin of the wanted kind, with scale 1.
    if (screen.x == 0 && screen.y == 0) return true;
    // k runs outermost, so every pair is tried at k = 1 before any at k = 2. For a 1600 x 1200
    // screen, a listed 1600 x 1200 wins over 800 x 600 at k = 2.
    for (int32_t k = 1; k <= 4; ++k) {
        for (const Point& r : header.resolutions) {
            // In 64 bits: a listed size times k must not wrap onto the screen size.
            if (int64_t(screen.x) == int64_t(k) * r.x && int64_t(screen.y) == int64_t(k) * r.y) {
                resolution = r;
                scale = k;
                return true;
            }
        }
    }
    // A first pair of 0 x 0 marks a skin that fits any screen; it matches with scale 1 and
    // resolution 0 x 0.
    return header.resolutions[0].x == 0 && header.resolutions[0].y == 0;
}

bool choose_skin_resolution(const SkinHeader& header, Point screen, double& scale, Point& resolution) {
    resolution = {0, 0};
    scale = 1.0;
    const int64_t w = screen.x, h = screen.y;
    // No choice is made for a 0 x 0 screen or for a skin whose first pair has a zero side, so the
    // store's suffix stays empty.
    if ((w == 0 && h == 0) || header.resolutions[0].x == 0 || header.resolutions[0].y == 0) return false;
    if (match_skin_resolution(header, u"", screen, scale, resolution)) return true;
    // dy is at most h and dx at most w, so a cost can only reach this start value when k * r is 0
    // x 0.
    int64_t best = h * (w + 1);
    bool found = false;
    for (int32_t k = 1; k <= 4; ++k) {
        for (const Point& r : header.resolutions) {
            int64_t dx = w - int64_t(k) * r.x;
            int64_t dy = h - int64_t(k) * r.y;
            if (dx < 0 || dy < 0) continue;
            // One pixel of unused width costs h, at least as much as all the unused height, so
            // width decides first and height breaks ties. On a 1920 x 1080 screen, 1024 x 768 at k
            // = 1 costs 312 + 1080 * 896, below 800 x 600's 480 + 1080 * 1120; every k of 2 or
            // more is too large for that screen.
            int64_t cost = dy + h * dx;
            // Strict less keeps the first pair found on a tie, so a smaller k wins.
            if (cost < best) {
                best = cost;
                resolution = r;
                scale = k;
                found = true;
            }
        }
    }
    return found;
}

bool skin_matches(std::u16string_view skin_path, std::u16string_view wanted_kind, Point screen) {
    SkinHeaderBuffer buffer(skin_path);
    const SkinHeader* header = buffer.get_header();
    // An unreadable header counts as no match.
    if (!header) return false;
    double scale = 1.0;
    Point resolution;
    if (!match_skin_resolution(*header, wanted_kind, screen, scale, resolution)) return false;
    std::vector<uint8_t> image;
    // The whole image is read only after the header has passed, so a mismatching file costs just
    // its first bytes.
    if (!read_skin_image(skin_path, image)) return false;
    std::string why;
    if (!validate_skin_image(image.data(), image.size(), why)) {
        os::get_log() << u"Error: skin [" << skin_path << u"] is damaged: " << liba::from_utf8(why) << u"\n";
        return false;
    }
    return true;
}

}  // namespace skinner
