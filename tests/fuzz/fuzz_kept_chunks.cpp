// Bytes as a WAV file and the chunks a Record After kept beside it (the first
// two bytes give the WAV file's length, the rest is the kept file), restored as
// the next start does after a crash. Whatever the kept file's offsets and
// lengths say: a restore that is not done leaves both files as they were; one
// that is done removes the kept file, and leaves the file's bytes up to the end
// of the audio it names as they were (but for the sizes and the fact count),
// at least the old audio and all that the file's header counted within it
// (whichever file it is), and the kept chunks after it.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "audio/codecs/file_writer_wav.h"
#include "base/byte_order.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

using fuzz::read_file;

int64_t field(const Bytes& kept, int i) {
    const uint8_t* at = kept.data() + 4 + 8 * i;
    return int64_t(uint64_t(liba::load_le32(at)) | uint64_t(liba::load_le32(at + 4)) << 32);
}

// Whether the first `to` bytes of a and b are the same but for the 4-byte
// fields at the positions given (negative: none).
bool same_but(const Bytes& a, const Bytes& b, size_t to, std::initializer_list<int64_t> fields) {
    if (a.size() < to || b.size() < to) return false;
    for (size_t i = 0; i < to; ++i) {
        bool in_field = false;
        for (int64_t f : fields)
            in_field = in_field || (f >= 0 && int64_t(i) >= f && int64_t(i) < f + 4);
        if (!in_field && a[i] != b[i]) return false;
    }
    return true;
}

// What a restore that was done may leave in the WAV file: after.
void check_done(const Bytes& wav, const Bytes& kept, const Bytes& after) {
    if (after == wav) return;  // stopped before the chunks left the file
    // A kept file that loads has its magic and fields.
    const bool tied = kept.size() >= 4 + 13 * 8 && std::memcmp(kept.data(), "TVK2", 4) == 0;
    if (!tied && (kept.size() < 4 + 11 * 8 || std::memcmp(kept.data(), "TVKC", 4) != 0)) abort();
    const int64_t data_offset = field(kept, 0), old_size = field(kept, 1), align = field(kept, 3);
    const bool counted = field(kept, 4) > 0;
    const int64_t tail_fact = counted ? field(kept, 6) : -1;
    // A fact count before the audio changes only in the file's own fact chunk.
    int64_t header_fact = counted ? field(kept, 5) : -1;
    if (header_fact < 8 || header_fact - 4 > int64_t(wav.size()) ||
        std::memcmp(wav.data() + header_fact - 8, "fact", 4) != 0)
        header_fact = -1;
    const int64_t tail_at = tied ? 4 + 13 * 8 + field(kept, 12) : 4 + 11 * 8;
    if (data_offset < 8 || align <= 0 || tail_at < 0 || tail_at > int64_t(kept.size())) abort();
    const Bytes tail(kept.begin() + tail_at, kept.end());
    if (int64_t(wav.size()) < data_offset || int64_t(after.size()) < data_offset) abort();
    const int64_t data_size = liba::load_le32(after.data() + data_offset - 4);
    const int64_t held =
        std::min<int64_t>(liba::load_le32(wav.data() + data_offset - 4), int64_t(wav.size()) - data_offset);
    // At least the old audio and the audio the file held, in whole units, all
    // of it from the file as it was.
    if (data_size < old_size || data_size < held || data_size % align != 0) abort();
    const int64_t audio_end = data_offset + data_size;
    if (!same_but(wav, after, size_t(audio_end), {4, data_offset - 4, header_fact})) abort();
    // The kept chunks after it, with the audio's pad byte, and nothing more.
    const int64_t at = audio_end + (tail.empty() ? 0 : data_size & 1);
    if (int64_t(after.size()) != at + int64_t(tail.size())) abort();
    const Bytes there(after.begin() + at, after.end());
    if (!same_but(tail, there, tail.size(), {tail_fact})) abort();
    if (liba::load_le32(after.data() + 4) != after.size() - 8) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t split = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    const Bytes wav(data + 2, data + 2 + split), kept(data + 2 + split, data + size);
    const fs::path folder = fuzz::temp_folder();
    const fs::path wav_path = folder / "take.wav";
    const std::u16string wav16 = liba::from_utf8(wav_path.string());
    const fs::path kept_path = liba::to_utf8(audio::kept_chunks_path(wav16));
    fuzz::write_file(wav_path, wav.data(), wav.size());
    fuzz::write_file(kept_path, kept.data(), kept.size());

    const audio::KeptRestore result = audio::restore_kept_chunks(wav16);
    const Bytes after = read_file(wav_path);
    if (result == audio::KeptRestore::done) {
        if (fs::exists(kept_path)) abort();
        check_done(wav, kept, after);
        // Once done, a further restore has nothing to do.
        if (audio::restore_kept_chunks(wav16) != audio::KeptRestore::done || read_file(wav_path) != after)
            abort();
    } else if (after != wav || read_file(kept_path) != kept) {
        abort();
    }
    // Nothing else is left beside them (a half-written copy of the kept file).
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path() != wav_path && entry.path() != kept_path) abort();
    fs::remove(kept_path, ec);
    return 0;
}
