// The merge that ends a Record Into, on a target of any bytes: both files open
// in play chains, the formats must agree and the writer must take the target
// for appending, as the stop checks before it merges; then the merge writes
// the output beside them. The recording is either of any bytes too or one our
// writer made in the target's format, as a Record Into makes it, and the split
// is any number. Nothing reads past a buffer, hangs or overflows, and the
// target and the recording are left as they were.
//
// Input: a flags byte (bit 0: the writer makes the recording), the split (4
// bytes, little-endian), the target's length (2 bytes, little-endian), the
// target's bytes, then the recording's bytes (or, with bit 0, the samples our
// writer records, at most 4000 frames of them).
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/insert_merge.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_writer.h"
#include "audio/data.h"
#include "audio/file_reader.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The format a record chain for the file would write, as the recording's chain
// and the stop's writer check take it from the file.
struct Format {
    std::u16string codec;
    int channels = 0, bits = 0, rate = 0, bitrate = 0;
};

bool format_of(const std::u16string& path, Format& out) {
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain_with_bookmarks(path, nullptr);
    if (!chain || !chain->get_reader()) return false;
    audio::FileReader* reader = chain->get_reader();
    out = {chain->get_format_name(), reader->get_channels(), reader->get_bits(), reader->get_rate(),
           reader->get_bitrate()};
    return true;
}

// A record chain for destination in the source's format, when its writer is ok.
std::unique_ptr<audio::RecordChain> record_chain_for(const std::u16string& source, const std::u16string& destination,
                                                     bool append) {
    Format f;
    if (!format_of(source, f)) return nullptr;
    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(destination, f.codec, f.channels, f.bits, f.rate, f.bitrate, append);
    if (!chain || !chain->get_writer() || !chain->get_writer()->is_ok()) return nullptr;
    return chain;
}

// Records the samples into recorded in the target's format, as a Record Into
// does; false when the target has no format a recording can take.
bool record(const std::u16string& target, const std::u16string& recorded, const uint8_t* samples, size_t size) {
    Format f;
    if (!format_of(target, f)) return false;
    std::unique_ptr<audio::RecordChain> chain = record_chain_for(target, recorded, false);
    if (!chain) return false;
    const int frame = std::max(f.channels * f.bits / 8, 1);
    const int frames = int(std::min<size_t>(size / size_t(frame), 4000));
    if (frames > 0)
        chain->get_input()->on_data(audio::PCMData(SharedBuffer(frames * frame, samples),
                                                   audio::PCMFormat(f.channels, f.bits, f.rate)));
    (void)chain->finish();
    return true;
}

void clear(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const bool writer_records = data[0] & 1;
    int32_t position;
    std::memcpy(&position, data + 1, 4);
    const size_t split = std::min<size_t>(size_t(data[5] | data[6] << 8), size - 7);
    const uint8_t* rest = data + 7 + split;
    const size_t rest_size = size - 7 - split;

    const fs::path folder = fuzz::temp_folder();
    clear(folder);
    const std::u16string target = liba::from_utf8((folder / "target.snd").string());
    const std::u16string recorded = liba::from_utf8((folder / "insert1.tmp").string());
    const std::u16string output = liba::from_utf8((folder / "insert2.tmp").string());
    fuzz::write_file(liba::to_utf8(target), data + 7, split);
    if (writer_records) {
        if (!record(target, recorded, rest, rest_size)) return 0;
    } else {
        fuzz::write_file(liba::to_utf8(recorded), rest, rest_size);
    }
    const Bytes target_bytes = fuzz::read_file(liba::to_utf8(target));
    const Bytes recorded_bytes = fuzz::read_file(liba::to_utf8(recorded));
    if (recorded_bytes.empty()) return 0;  // nothing was recorded: no merge

    {
        std::unique_ptr<audio::PlayChain> head = audio::open_play_chain_with_bookmarks(target, nullptr);
        std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain_with_bookmarks(recorded, nullptr);
        if (!head || !head->get_reader() || !middle || !middle->get_reader()) return 0;
        audio::FileReader* t = head->get_reader();
        audio::FileReader* r = middle->get_reader();
        if (head->get_format_name() != middle->get_format_name() || t->get_channels() != r->get_channels() ||
            t->get_rate() != r->get_rate() || t->get_bits() != r->get_bits())
            return 0;
        if (!record_chain_for(target, target, true)) return 0;
        fuzz::write_file(liba::to_utf8(output), nullptr, 0);
        const InsertMerge merged = merge_insert_files(*head, *middle, target, recorded, output, position);
        if (merged.error.empty() && (merged.split < 0 || merged.inserted < 0 || merged.recording_start < 0))
            abort();
    }
    if (fuzz::read_file(liba::to_utf8(recorded)) != recorded_bytes) abort();
    if (fuzz::read_file(liba::to_utf8(target)) != target_bytes) abort();
    clear(folder);
    return 0;
}
