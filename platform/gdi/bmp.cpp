// BMP decoding, fed in chunks: the headers are checked field by field against each
// other and against the data before a pixel is kept, and rows are converted as they
// arrive, so a file that lies about its size never makes us allocate what it claims.
#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/gdi/surface.h"

namespace platform {

using platform::load_le16;
using platform::load_le32;

// The caller's limits can only narrow max_decoded_side. An unsupported depth fails at once, so
// feed returns false and finish returns null.
BmpDecoder::BmpDecoder(int32_t depth, int32_t max_width, int32_t max_height)
    : depth_(depth),
      max_width_(std::min(max_width, max_decoded_side)),
      max_height_(std::min(max_height, max_decoded_side)) {
    if (depth != 16 && depth != 24 && depth != 32) fail("output depth must be 16, 24 or 32");
}

// `offset_` minus the bytes still pending is where the current structure starts. Only the first
// reason is kept, decoded rows are freed, and the result is always false, so callers can write
// `return fail(...)`.
bool BmpDecoder::fail(std::string why) {
    if (step_ != Step::Failed) {
        uint64_t at = offset_ - pending_.size();  // where the structure being read starts
        error_ = "BMP refused at byte " + std::to_string(at) + ": " + why;
    }
    step_ = Step::Failed;
    out_.clear();
    out_.shrink_to_fit();
    return false;
}

bool BmpDecoder::feed(std::span<const uint8_t> bytes) {
    while (!bytes.empty() && step_ != Step::Failed && step_ != Step::Done) {
        // The step takes only what it still needs, so a 14-byte file header arriving as 10 bytes
        // and then 4 is completed by the second call.
        size_t n = std::min(need_ - pending_.size(), bytes.size());
        offset_ += n;
        if (step_ == Step::Gap) {
            // Bytes between the headers and the pixels are skipped, not kept.
            need_ -= n;
        } else {
            pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + ptrdiff_t(n));
        }
        bytes = bytes.subspan(n);
        // Steps that need no bytes (an empty colour table, no gap) follow at once.
        while (pending_.size() == need_ && step_ != Step::Failed && step_ != Step::Done) {
            take(pending_);
            pending_.clear();
        }
    }
    return step_ != Step::Failed;
}

// The current step's bytes are all in `bytes`: act on them and set up the next step.
bool BmpDecoder::take(std::span<const uint8_t> bytes) {
    switch (step_) {
        case Step::FileHeader:
            return on_file_header();
        case Step::InfoSize:
            // The size field has already been read, so the rest of the header is the size minus 4.
            info_size_ = load_le32(bytes.data());
            if (info_size_ != 40 && info_size_ != 52 && info_size_ != 56 && info_size_ != 108 &&
                info_size_ != 124)
                return fail("unsupported info header size " + std::to_string(info_size_));
            step_ = Step::Info;
            need_ = info_size_ - 4;
            return true;
        case Step::Info:
            return on_info();
        case Step::Masks:
            return on_masks();
        case Step::Palette:
            return on_palette();
        case Step::Gap:
            return begin_rows();
        case Step::Rows:
            on_row();
            return true;
        default:
            return false;
    }
}

// The file size is at byte 2 and the pixel data offset at byte 10; bytes 6 to 9 are skipped.
bool BmpDecoder::on_file_header() {
    const uint8_t* p = pending_.data();
    if (p[0] != 'B' || p[1] != 'M') return fail("not a BMP file (no \"BM\")");
    file_size_ = load_le32(p + 2);
    data_offset_ = load_le32(p + 10);
    step_ = Step::InfoSize;
    need_ = 4;
    return true;
}

// Field offsets are counted after the size field: width 0, height 4, planes 8, bit count 10,
// compression 12, image size 16, colours used 28.
bool BmpDecoder::on_info() {
    const uint8_t* p = pending_.data();  // the info header after its size field
    info_.width = int32_t(load_le32(p));
    info_.height = int32_t(load_le32(p + 4));
    info_.planes = load_le16(p + 8);
    info_.bit_count = load_le16(p + 10);
    uint32_t compression = load_le32(p + 12);
    image_size_ = load_le32(p + 16);
    colours_used_ = load_le32(p + 28);

    // Computed in 64 bits, so a height of INT32_MIN negates without overflow.
    int64_t rows = info_.height < 0 ? -int64_t(info_.height) : info_.height;
    if (info_.width <= 0 || info_.width > max_width_) return fail("width out of range");
    if (rows == 0 || rows > max_height_) return fail("height out of range");
    if (info_.planes != 1) return fail("planes must be 1");
    // Compression 3 is accepted only for 16 and 32 bits; with any other bit count it is refused
    // like any other compression.
    if (compression == 3 && (info_.bit_count == 16 || info_.bit_count == 32)) {
        info_.compression = Compression::Bitfields;
    } else if (compression != 0) {
        return fail("compression " + std::to_string(compression) + " is not supported");
    }
    switch (info_.bit_count) {
        case 1:
        case 4:
        case 8:
            if (colours_used_ > (1u << info_.bit_count))
                return fail("more colours than the bit count allows");
            // Zero means a full table: an 8-bit file then needs 256 entries (1024 bytes).
            if (colours_used_ == 0) colours_used_ = 1u << info_.bit_count;
            break;
        case 16:
        case 24:
        case 32:
            // A colour table of a true-colour image is only a hint; it is skipped.
            colours_used_ = 0;
            break;
        default:
            return fail("unsupported bit count " + std::to_string(info_.bit_count));
    }
    // Example: width 10 at 24 bpp gives a 32-byte stride, so 5 rows need 160 bytes, and an image
    // size of 100 is refused. Zero size fields skip their check, and the sum is taken in 64 bits.
    uint64_t data_size = uint64_t(dib_stride(info_.width, info_.bit_count)) * uint64_t(rows);
    if (image_size_ != 0 && image_size_ < data_size) return fail("image size smaller than its pixel rows");
    if (file_size_ != 0 && file_size_ < uint64_t(data_offset_) + data_size)
        return fail("file size smaller than the pixel data");

    // A 40-byte header has no room for the masks; headers of 52 bytes or more carry them at
    // offsets 36 to 44 after the size field.
    if (info_.compression == Compression::Bitfields && info_size_ == 40) {
        // The three masks follow the header.
        step_ = Step::Masks;
        need_ = 12;
        return true;
    }
    if (info_.compression == Compression::Bitfields) {
        info_.red_mask = load_le32(p + 36);
        info_.green_mask = load_le32(p + 40);
        info_.blue_mask = load_le32(p + 44);
    }
    return on_masks();
}

// Reached from the Masks step or directly from on_info; `pending_` holds the masks only in the
// first case. A one-row copy is checked, so the byte limit applies to a single row, while the
// height was already checked against the decoder's limits.
bool BmpDecoder::on_masks() {
    if (step_ == Step::Masks) {
        info_.red_mask = load_le32(pending_.data());
        info_.green_mask = load_le32(pending_.data() + 4);
        info_.blue_mask = load_le32(pending_.data() + 8);
    }
    BitmapInfo row_info = info_;
    row_info.height = 1;
    std::string why = check_bitmap_info(row_info);
    if (!why.empty()) return fail(why);
    step_ = Step::Palette;
    need_ = size_t(colours_used_) * 4;
    return true;
}

// Table entries are stored blue, green, red, reserved, and the reserved byte is dropped. `offset_`
// is now the end of the table, so a data offset before it is refused, and the bytes in between are
// skipped as the gap.
bool BmpDecoder::on_palette() {
    for (size_t i = 0; i < pending_.size(); i += 4)
        info_.colours.push_back({pending_[i], pending_[i + 1], pending_[i + 2], 0});
    if (data_offset_ < offset_) return fail("pixel data offset inside the headers");
    step_ = Step::Gap;
    need_ = data_offset_ - offset_;
    return true;
}

// A one-row DIB in the file's own format receives each row, so read_xrgb does every conversion.
// `need_` is the file's row stride.
bool BmpDecoder::begin_rows() {
    BitmapInfo row_info = info_;
    row_info.height = 1;
    row_ = create_dib_section(nullptr, row_info, nullptr);
    if (!row_) return fail("bitmap description refused");
    line_.assign(size_t(info_.width), 0);
    step_ = Step::Rows;
    need_ = size_t(row_->stride());
    return true;
}

// Each output row takes the output stride in words; resize zero-fills the row, so the padding
// stays 0. Width 3 at depth 16 is 6 bytes of pixels in 2 words.
void BmpDecoder::on_row() {
    std::memcpy(row_->bits(), pending_.data(), pending_.size());
    row_->read_xrgb(0, 0, info_.width, line_.data());
    size_t words = size_t(dib_stride(info_.width, depth_)) / 4;
    out_.resize(out_.size() + words);
    pack_row(line_.data(), info_.width, depth_,
             reinterpret_cast<uint8_t*>(out_.data() + out_.size() - words));
    int32_t rows = info_.height < 0 ? -info_.height : info_.height;
    if (++rows_done_ == rows) step_ = Step::Done;
}

// Rows were kept in file order, so keeping the file's height sign keeps the image upright. Depth
// 16 needs explicit 5-6-5 masks, because Bitmap would otherwise read 16 bits as 5-5-5.
BitmapPtr BmpDecoder::finish() {
    if (step_ == Step::Failed) return nullptr;
    if (step_ != Step::Done) {
        fail(step_ == Step::Rows ? "truncated: " + std::to_string(rows_done_) + " pixel rows arrived"
                                 : "truncated in the headers");
        return nullptr;
    }
    BitmapInfo out;
    out.width = info_.width;
    out.height = info_.height;  // rows stay in the file's order
    out.bit_count = uint16_t(depth_);
    if (depth_ == 16) {
        out.compression = Compression::Bitfields;
        out.red_mask = 0xF800;
        out.green_mask = 0x07E0;
        out.blue_mask = 0x001F;
    }
    step_ = Step::Failed;  // a decoder hands out its image once
    return BitmapPtr(new Bitmap(out, std::move(out_)));
}

// A depth of 0 means the screen's depth, and an unsupported depth fails inside the decoder.
// Reading stops once the decoder settles or get_data returns 0 or less; counts larger than the
// buffer are capped. Every failure returns -1.
int32_t decompress_image(const DecompressRequest& request, BitmapPtr* result, std::string* why) {
    if (result) result->reset();
    if (!result || !request.get_data) return -1;
    int32_t depth = request.bit_depth ? request.bit_depth : get_screen_config().bits_per_pixel;
    BmpDecoder decoder(depth, request.max_width, request.max_height);
    std::vector<uint8_t> buffer(size_t(request.buffer_size > 0 ? request.buffer_size : 4096));
    while (!decoder.is_settled()) {
        int32_t n = request.get_data(buffer.data(), int32_t(buffer.size()));
        if (n <= 0) break;
        decoder.feed(std::span(buffer.data(), std::min(size_t(n), buffer.size())));
    }
    *result = decoder.finish();
    if (!*result) {
        if (why) *why = decoder.error();
        return -1;
    }
    return 0;
}

}  // namespace platform
