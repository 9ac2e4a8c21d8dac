// The recovery notes of kept chunks following what the explorer left on disk.
#include "app/recovery_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string u(const fs::path& path) {
    return liba::from_utf8(path.string());
}

// A folder that came through a copy or move: each WAV file in it, however deep,
// with its kept chunks beside it is noted; a kept file whose WAV file is not
// there (left by an earlier version) is not, as no start could mend it and every
// start would tell of it.
TEST(FollowKeptChunks, AFolderNotesTheFilesItHoldsWithTheirKeptChunks) {
    const fs::path dir = test::make_temp_subdir("follow_kept_chunks");
    test::OwnRegistry registry(dir / "registry.xml");
    const fs::path folder = dir / "F";
    fs::create_directories(folder / "sub");
    for (const fs::path& file : {folder / "a.wav", folder / "sub" / "b.wav"}) {
        test::write_file(file, std::string("RIFF"));
        test::write_file(file.string() + ".chunks", std::string("TVK2"));
    }
    test::write_file(folder / "gone.wav.chunks", std::string("TVK2"));
    test::write_file(folder / "plain.wav", std::string("RIFF"));
    recovery::follow_kept_chunks(u(folder));
    std::vector<std::u16string> noted = recovery::notes(recovery::Note::kept_chunks);
    std::sort(noted.begin(), noted.end());
    EXPECT_EQ(noted, (std::vector<std::u16string>{u(folder / "a.wav"), u(folder / "sub" / "b.wav")}));
    // Gone with its kept files, the folder takes its notes along.
    fs::remove_all(folder);
    recovery::follow_kept_chunks(u(folder));
    EXPECT_EQ(recovery::notes(recovery::Note::kept_chunks), std::vector<std::u16string>{});
}

}  // namespace
