// The ID3v1 reader on any file, and writing back what it read: no read past a
// buffer; a tag found has its 125 bytes and is no APEv2 block's "APETAGEX"; a
// save changes only the found tag's 125 bytes or adds a tag after every byte of
// the file; a written tag reads back field by field as the writer stores it
// (Windows-1252, cut to the field's width), with its track and genre, and
// saving it again adds nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/codecs/id3v1_tag.h"
#include "base/file.h"
#include "base/text.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

// The text a field of `width` bytes gives back after the writer stored `text` in it.
std::u16string stored(const std::u16string& text, size_t width) {
    std::string bytes = liba::wide_to_cp1252(text);
    bytes.resize(std::min(bytes.size(), width));
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    std::u16string out;
    if (!liba::convert_to_wide(out, bytes.data(), bytes.data() + bytes.size())) out.clear();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::temp_folder() / "sound.mp3").string();
    fuzz::write_file(path, data, size);
    const std::u16string wpath = liba::from_utf8(path);
    const audio::ID3Tag tag = audio::read_id3v1_tag(wpath);
    if (tag.present && (tag.track < 0 || tag.track > 255 || tag.genre < 0 || tag.genre > 255)) __builtin_trap();
    const int64_t at = [&] {
        os::File file(wpath, os::File::MODE_READ);
        return audio::find_id3v1_tag(file);
    }();
    if (tag.present != (at >= 0) || (at >= 0 && size_t(at) + 125 > size) ||
        (at >= 6 && std::memcmp(data + at - 6, "APETAGEX", 8) == 0))
        __builtin_trap();
    if (audio::write_id3v1_tag(tag, wpath)) {
        const std::vector<uint8_t> written = fuzz::read_file(path);
        const bool in_place = at >= 0 && written.size() == size && std::equal(data, data + at, written.begin()) &&
                              std::equal(data + at + 125, data + size, written.begin() + at + 125);
        const bool added = written.size() == size + 128 && std::equal(data, data + size, written.begin());
        if (!in_place && !added) __builtin_trap();
        const audio::ID3Tag back = audio::read_id3v1_tag(wpath);
        if (!back.present || back.title != stored(tag.title, 30) || back.artist != stored(tag.artist, 30) ||
            back.album != stored(tag.album, 30) || back.year != stored(tag.year, 4) ||
            back.comment != stored(tag.comment, 28) || back.track != tag.track || back.genre != tag.genre)
            __builtin_trap();
        // The tag written is the one found again: saving it once more edits it in place.
        const auto size = std::filesystem::file_size(path);
        if (!audio::write_id3v1_tag(back, wpath) || std::filesystem::file_size(path) != size) __builtin_trap();
    }
    return 0;
}
