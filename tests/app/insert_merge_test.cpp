// The merge that ends a Record Into, on MP3 files that lame and ffmpeg made;
// mpg123, ffprobe and sox judge the merged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/insert_merge.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/mp3_test_util.h"
#include "audio/wav_test_util.h"
#include "audio/play_chain.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The merged file holds the target's frames and the recording's: its Info
// frame counts exactly those (the writer that continued the target's start
// once took the Info frame for audio when the split came early, before its
// count could be believed), and a length in its ID3v2 tag is the merged
// audio's, so sox decodes it to its end. The tag is otherwise kept byte for byte.
TEST(InsertMerge, TheMergedFileCountsItsFramesAndTellsItsLengthWhereverTheSplitFalls) {
    for (const char* tool : {"sox", "lame", "ffmpeg", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    constexpr int rate = 44100, channels = 2;
    const fs::path dir = test::make_temp_subdir("merge");
    std::string why;
    struct Target {
        const char* name;
        std::string path;
    } targets[] = {
        {"lame CBR", test::lame_file("cbr.mp3", rate, channels, 4.0, {"-b", "128", "--tt", "Kept"})},
        {"lame VBR", test::lame_file("vbr.mp3", rate, channels, 4.0, {"-V", "4", "--tt", "Kept"})},
        {"ffmpeg CBR", test::ffmpeg_tagged_file("ffcbr.mp3", 4.0, {"-b:a", "128k"}, &why)},
        {"ffmpeg VBR", test::ffmpeg_tagged_file("ffvbr.mp3", 4.0, {"-q:a", "4"}, &why)},
    };
    // The recording as the writer makes it: frames without an Info frame or a tag.
    const std::string recording = test::lame_file("rec.mp3", rate, channels, 1.0, {"-b", "128", "-t"});
    ASSERT_FALSE(recording.empty());
    for (const Target& t : targets) {
        ASSERT_FALSE(t.path.empty()) << t.name << ": " << why;
        const std::vector<uint8_t> original = test::read_file(t.path);
        int64_t first = 0;
        {
            audio::FileReaderMP3 reader(test::u16(t.path));
            ASSERT_GE(reader.get_info_offset(), 0) << t.name;
            first = reader.get_info_offset() + reader.get_first_header().frame_bytes;
        }
        const bool has_length = !test::tag_length(original).text.empty();
        for (double where : {0.0, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE(std::string(t.name) + " split at " + std::to_string(where));
            const fs::path target = dir / "target.mp3", output = dir / "merged.mp3";
            test::write_file(target, original);
            test::write_file(output, std::vector<uint8_t>());
            InsertMerge m;
            {
                std::unique_ptr<audio::PlayChain> head = audio::open_play_chain(test::u16(target.string()));
                std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain(test::u16(recording));
                ASSERT_TRUE(head && middle);
                const int position = int(first + where * double(int64_t(original.size()) - first));
                m = merge_insert_files(*head, *middle, test::u16(target.string()), test::u16(recording),
                                       test::u16(output.string()), position);
            }
            ASSERT_TRUE(m.error.empty()) << liba::to_utf8(m.error);
            audio::FileReaderMP3 merged(test::u16(output.string()));
            ASSERT_GE(merged.get_info_offset(), 0);
            const size_t frames = test::read_frames(merged).size();
            EXPECT_EQ(test::mpg123_whole_frames(output.string(), channels), frames * 1152);
            EXPECT_EQ(merged.get_frame_count(), int64_t(frames));

            const std::vector<uint8_t> after = test::read_file(output);
            const test::TagLength length = test::tag_length(after);
            std::vector<uint8_t> expected(original.begin(), original.begin() + merged.get_info_offset());
            if (has_length) {
                const int64_t ms = (int64_t(frames) * 1152 * 1000 + rate - 1) / rate;
                EXPECT_EQ(std::stoll(length.text), ms) << length.text;
                ASSERT_EQ(length.text.size(), test::tag_length(original).text.size());
                std::copy(length.text.begin(), length.text.end(), expected.begin() + long(length.at));
                // sox takes the length, and decodes to the audio's end (it
                // decodes the Info frame as a silent frame); in a VBR stream
                // it drops frames whose bit reservoir a join cut, length or not.
                const auto samples = test::run({"soxi", "-s", output.string()});
                EXPECT_EQ(samples.out, std::to_string(ms * rate / 1000) + "\n") << samples.err;
                const size_t decoded = test::sox_decoded_frames(output.string(), channels);
                EXPECT_LE(decoded, size_t(ms * rate / 1000));
                if (std::string(t.name).find("CBR") != std::string::npos) {
                    EXPECT_GE(decoded, frames * 1152);
                }
            }
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
        }
    }
}

// A WAV target whose data chunk is empty, a LIST chunk after it: the
// recording goes into the data chunk and the LIST stays after the audio, whole
// (it was once taken for audio of unknown length). A target whose count is 0
// with audio after it runs to the end: its whole frames are kept, the part of
// one after them goes.
TEST(InsertMerge, AWAVTargetKeepsItsChunksAndItsWholeFrames) {
    using namespace wavtest;
    const fs::path dir = test::make_temp_subdir("merge_wav");
    const Chunk mono16 = fmt(1, 1, 8000, 2, 16);
    Bytes streamed = riff({mono16, data(41, 0, 0x22)});
    streamed.resize(44 + 41);  // 20 frames and a part of one, no pad byte
    Bytes split_at_4(4, 0x22);
    split_at_4.insert(split_at_4.end(), 40, 0x33);
    split_at_4.insert(split_at_4.end(), 36, 0x22);
    struct Case {
        const char* name;
        Bytes target;
        int position;
        std::vector<Chunk> merged;
    } cases[] = {
        {"empty data, then LIST", riff({mono16, data(0), list(26)}), 0, {mono16, data(40, -1, 0x33), list(26)}},
        {"count 0, audio to the end", streamed, 4, {mono16, {"data", split_at_4}}},
    };
    const fs::path recording = dir / "insert1.tmp", output = dir / "insert2.tmp", target = dir / "target.wav";
    test::write_file(recording, riff({mono16, data(40, -1, 0x33)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(target, c.target);
        test::write_file(output, Bytes());
        InsertMerge m;
        {
            std::unique_ptr<audio::PlayChain> head = audio::open_play_chain(test::u16(target.string()));
            std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain(test::u16(recording.string()));
            ASSERT_TRUE(head && middle);
            m = merge_insert_files(*head, *middle, test::u16(target.string()), test::u16(recording.string()),
                                   test::u16(output.string()), c.position);
        }
        ASSERT_TRUE(m.error.empty()) << liba::to_utf8(m.error);
        const std::vector<Chunk> got = chunks_of(test::read_file(output));
        ASSERT_EQ(got.size(), c.merged.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.merged[i].id) << i;
            EXPECT_TRUE(got[i].body == c.merged[i].body) << i;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
