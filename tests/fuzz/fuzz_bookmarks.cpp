// Bytes as a ".bm" file left beside an audio file: reading must give a list
// that keeps its own rules, saves and reads back the same, takes new bookmarks,
// and plays its ranges over a small WAV file to an end, whatever the positions.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "audio/bookmark_list.h"
#include "audio/router.h"
#include "base/utf.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

constexpr int kDataBytes = 4000;  // 1000 stereo 16-bit frames

void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(char(v >> (8 * i)));
}

const std::u16string& wav_file() {
    static const std::u16string path = [] {
        std::string b = "RIFF";
        put(b, 36 + kDataBytes, 4);
        b += "WAVEfmt ";
        put(b, 16, 4);
        put(b, 1, 2);
        put(b, 2, 2);
        put(b, 8000, 4);
        put(b, 32000, 4);
        put(b, 4, 2);
        put(b, 16, 2);
        b += "data";
        put(b, kDataBytes, 4);
        b.append(size_t(kDataBytes), '\x11');
        const std::filesystem::path file = fuzz::temp_folder() / "audio.wav";
        fuzz::write_file(file, b.data(), b.size());
        return liba::from_utf8(file.string());
    }();
    return path;
}

void check(const BookmarkList& list) {
    int unplayed = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list.item(i).position < 0) abort();
        if (i > 0 && list.item(i - 1).position > list.item(i).position) abort();
        unplayed += list.item(i).order == -1;
        if (list.duration(i, kDataBytes) < 0) abort();
    }
    if (unplayed + list.played_count() != list.size()) abort();
    for (int k = 0; k < list.played_count(); ++k)
        if (list.played_item(k).order == -1) abort();
}

// Position, name and whether played, of every bookmark, in one order.
std::vector<std::tuple<int, std::u16string, bool>> contents(const BookmarkList& list) {
    std::vector<std::tuple<int, std::u16string, bool>> out;
    for (int i = 0; i < list.size(); ++i)
        out.emplace_back(list.item(i).position, list.item(i).name, list.item(i).order != -1);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path bm = fuzz::temp_folder() / "audio.wav.bm";
    fuzz::write_file(bm, data, size);
    const std::u16string path = liba::from_utf8(bm.string());
    BookmarkList list(path);
    check(list);

    if (!list.save(path)) abort();
    const BookmarkList again(path);
    // Bookmarks at one position may come back in another order among themselves.
    if (contents(again) != contents(list)) abort();
    if (again.played_count() != list.played_count()) abort();
    for (int k = 0; k < list.played_count(); ++k)
        if (again.played_item(k).position != list.played_item(k).position ||
            again.played_item(k).name != list.played_item(k).name)
            abort();

    {
        Router<audio::FileReaderWAVPCM> router(wav_file(), list);
        int64_t served = 0;
        for (;;) {
            audio::PCMData block;
            router.get_data(block, 333);
            if (block.data.size() == 0) break;
            served += block.data.size();
            if (served > int64_t(kDataBytes) * (list.played_count() + 1)) abort();
        }
        if (!router.at_end()) abort();
    }

    const int at = list.size() > 0 ? list.item(list.size() - 1).position / 2 : 7;
    BookmarkList changed = list;
    changed.add_and_play(at, u"Bookmark");
    changed.splice(at, 1000, list);
    check(changed);
    return 0;
}
