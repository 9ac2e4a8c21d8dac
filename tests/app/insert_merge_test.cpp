// The merge that ends a Record Into, on MP3 files that lame and ffmpeg made;
// mpg123, ffprobe and sox judge the merged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/insert_merge.h"
#include "audio/chain_factory.h"
#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/file_writer.h"
#include "audio/mp3_test_util.h"
#include "audio/play_chain.h"
#include "audio/record_chain.h"
#include "audio/wav_test_util.h"
#include "base/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The merged file holds the target's frames and the recording's: its Info
// frame counts exactly those (the writer that continued the target's start
// once took the Info frame for audio when the split came early, before its
// count could be believed; lame's in a file with CRCs was not found), and a
// length in its ID3v2 tag is the merged audio's, so sox decodes it to its end.
// The tag is otherwise kept byte for byte. Where the target's last frames still
// end the file, the encoder's padding in them is still cut off by decoders
// that read the Info frame (it was once played as audio).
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
        {"lame CBR CRC", test::lame_file("crc.mp3", rate, channels, 4.0, {"-b", "128", "-p", "--tt", "Kept"})},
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
        // Samples that mpg123 plays, trimming as the Info frame tells.
        auto gapless = [&](const std::string& path) {
            return test::run({"mpg123", "-q", "-s", path}).out.size() / (2 * channels);
        };
        const size_t target_samples = gapless(t.path);
        size_t target_frames = 0;
        {
            audio::FileReaderMP3 reader(test::u16(t.path));
            target_frames = test::read_frames(reader).size();
        }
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
            if (where < 1.0) {
                EXPECT_EQ(gapless(output.string()), target_samples + (frames - target_frames) * 1152);
            }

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

// Interleaved 16-bit samples of a whole MP3 file, as the program plays it
// (its reader and decoder) or as mpg123 decodes it (every frame whole).
std::vector<int16_t> decode(const std::string& path, bool own) {
    std::vector<int16_t> samples;
    auto append = [&](const uint8_t* bytes, size_t n) {
        for (size_t i = 0; i + 1 < n; i += 2)
            samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    };
    if (!own) {
        const auto r = test::run({"mpg123", "-q", "-s", "--no-gapless", path});
        append(reinterpret_cast<const uint8_t*>(r.out.data()), r.out.size());
        return samples;
    }
    std::unique_ptr<audio::PlayChain> chain = audio::open_play_chain(test::u16(path));
    if (!chain) return samples;
    for (;;) {
        audio::PCMData d;
        chain->get_provider()->get_data(d, 4096);
        if (d.data.size() == 0) break;
        append(d.data.data(), size_t(d.data.size()));
    }
    return samples;
}

// A tone recorded through the program's own MP3 record chain.
std::string own_recording(const std::string& path, int rate, int channels, int bitrate, double seconds, double hz) {
    std::unique_ptr<audio::RecordChain> chain =
        audio::make_record_chain(test::u16(path), u"mp3", channels, 16, rate, bitrate, false);
    if (!chain) return {};
    const int frames = int(seconds * rate);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(9000 * std::sin(2 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c) {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    const int block = 4096 * channels * 2;
    for (size_t at = 0; at < bytes.size(); at += size_t(block)) {
        const int n = int(std::min(bytes.size() - at, size_t(block)));
        chain->get_input()->on_data(
            audio::PCMData(SharedBuffer(n, bytes.data() + at), audio::PCMFormat(channels, 16, rate)));
    }
    return chain->finish() && chain->get_writer()->is_ok() ? path : std::string();
}

// The ends of the target's frames, in order.
std::vector<int64_t> frame_ends(const std::string& path) {
    audio::FileReaderMP3 reader(test::u16(path));
    std::vector<int64_t> ends;
    for (;;) {
        audio::MP3Data d;
        reader.get_data(d, 1);
        if (d.data.size() == 0) break;
        ends.push_back(reader.get_position());
    }
    return ends;
}

// A Layer III frame may take the start of its audio from the frames before it.
// A recording put into the middle of an MP3 file leaves the target's frames
// after it their audio: played by the program and by mpg123, the old audio
// after the insert is the target's, from the second granule of its first frame
// on, and neither join holds a silence longer than one frame.
TEST(InsertMerge, TheAudioAfterAnMP3InsertDecodesAsItDidInTheTarget) {
    for (const char* tool : {"sox", "lame", "ffmpeg", "mpg123"})
        ASSERT_TRUE(test::has_tool(tool)) << tool;
    const fs::path dir = test::make_temp_subdir("join");
    std::string why;
    struct Target {
        const char* name;
        std::string path;
        // Lame's recording ends with too little room: a frame without audio
        // carries the bytes. The program's own leaves room for them.
        bool lame_insert = false;
    } targets[] = {
        {"lame 64k 22050 mono", test::lame_file("m2mono.mp3", 22050, 1, 3.0, {"-b", "64"})},
        {"lame 128k 44100 joint", test::lame_file("joint.mp3", 44100, 2, 3.0, {"-b", "128"})},
        {"lame 128k 44100 joint, lame's insert", test::lame_file("joint.mp3", 44100, 2, 3.0, {"-b", "128"}), true},
        {"lame 128k 44100 stereo", test::lame_file("stereo.mp3", 44100, 2, 3.0, {"-b", "128", "-m", "s"})},
        {"lame 64k 44100", test::lame_file("m1low.mp3", 44100, 2, 3.0, {"-b", "64"})},
        {"lame 128k CRC", test::lame_file("crc.mp3", 44100, 2, 3.0, {"-b", "128", "-p"})},
        {"lame 64k 22050 mono CRC", test::lame_file("m2crc.mp3", 22050, 1, 3.0, {"-b", "64", "-p"})},
        {"lame 64k 22050 stereo", test::lame_file("m2stereo.mp3", 22050, 2, 3.0, {"-b", "64"})},
        {"ffmpeg 128k", test::ffmpeg_tagged_file("ff.mp3", 3.0, {"-b:a", "128k"}, &why)},
        {"own 96k", own_recording((dir / "own.mp3").string(), 44100, 2, 96000, 3.0, 1000)},
        {"own 32k 22050 mono", own_recording((dir / "ownmono.mp3").string(), 22050, 1, 32000, 3.0, 1000)},
    };
    for (const Target& t : targets) {
        ASSERT_FALSE(t.path.empty()) << t.name << ": " << why;
        const fs::path target = dir / "target.mp3", output = dir / "merged.mp3";
        test::write_file(target, test::read_file(t.path));
        test::write_file(output, std::vector<uint8_t>());
        audio::MPEGAudioHeader h;
        {
            audio::FileReaderMP3 reader(test::u16(t.path));
            h = reader.get_first_header();
        }
        // The recording as Record Into makes it: the program's encoder at the target's format.
        const std::string recording =
            t.lame_insert ? test::lame_file("insert.mp3", h.rate, h.channels, 0.5,
                                            {"-b", std::to_string(h.bitrate), "-t"})
                          : own_recording((dir / "insert.mp3").string(), h.rate, h.channels, h.bitrate * 1000, 0.5, 440);
        ASSERT_FALSE(recording.empty()) << t.name;
        {
            audio::FileReaderMP3 reader(test::u16(recording));
            ASSERT_EQ(reader.get_first_header().rate, h.rate) << t.name;
        }
        const std::vector<int64_t> ends = frame_ends(t.path);
        InsertMerge m;
        {
            std::unique_ptr<audio::PlayChain> head = audio::open_play_chain(test::u16(target.string()));
            std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain(test::u16(recording));
            ASSERT_TRUE(head && middle);
            m = merge_insert_files(*head, *middle, test::u16(target.string()), test::u16(recording),
                                   test::u16(output.string()), int(ends[ends.size() / 2]) - 10);
        }
        ASSERT_TRUE(m.error.empty()) << t.name << ": " << liba::to_utf8(m.error);
        const size_t before = size_t(std::count_if(ends.begin(), ends.end(), [&](int64_t e) { return e <= m.split; }));
        const size_t inserted = frame_ends(output.string()).size() - ends.size();
        EXPECT_EQ(inserted, frame_ends(recording).size() + (t.lame_insert ? 1 : 0)) << t.name;
        const size_t spf = size_t(h.samples), ch = size_t(h.channels);
        for (bool own : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (own ? ", the program's decoder" : ", mpg123"));
            const std::vector<int16_t> a = decode(t.path, own), b = decode(output.string(), own);
            const std::vector<int16_t> r = decode(recording, own);
            // Every frame decodes: the merged file plays the inserted frames more.
            ASSERT_EQ(b.size(), a.size() + inserted * spf * ch);
            // The old audio after the insert, aligned from the files' ends: the
            // first granule overlaps the insert's last, and the synthesis window
            // carries it 512 samples further.
            const size_t same = ((ends.size() - before) * spf - 576 - 512) * ch;
            size_t differ = 0;
            for (size_t i = 1; i <= same; ++i)
                differ += std::abs(int(a[a.size() - i]) - int(b[b.size() - i])) > 1;
            EXPECT_EQ(differ, 0u) << "of " << same;
            // Silence at the joins: none in the old audio after the insert, and
            // the insert's own (the encoder's delay at its start, its flush at its
            // end), the end's one frame longer at most.
            const size_t lead = a.size() / ch - ends.size() * spf;  // what the decoder plays before the first frame
            auto quiet = [&](const std::vector<int16_t>& v, size_t i) {
                for (size_t c = 0; c < ch; ++c)
                    if (std::abs(int(v[i * ch + c])) > 1) return false;
                return true;
            };
            auto run_from = [&](const std::vector<int16_t>& v, size_t i, int step) {
                size_t n = 0;
                for (; i < v.size() / ch && quiet(v, i); i += size_t(step))
                    ++n;
                return n;
            };
            const size_t join = lead + (before + inserted) * spf, start = lead + before * spf;
            size_t gap = 0;
            for (size_t i = join; i < join + 2 * spf; ++i)
                gap = std::max(gap, run_from(b, i, 1));
            EXPECT_LT(gap, 128u);
            EXPECT_LE(run_from(b, join - 1, -1), run_from(r, r.size() / ch - 1, -1) + spf);
            EXPECT_LE(run_from(b, start, 1), run_from(r, 0, 1));
        }
    }
}

// The first three frames of a short recording of ours at 22050 Hz, one
// channel, 32 kbit/s.
std::vector<uint8_t> three_frames(const fs::path& dir) {
    const std::string source = own_recording((dir / "source.mp3").string(), 22050, 1, 32000, 0.3, 440);
    std::vector<uint8_t> frames;
    if (source.empty()) return frames;
    audio::FileReaderMP3 reader(test::u16(source));
    const std::vector<audio::MP3Data> served = test::read_frames(reader);
    for (size_t i = 0; i < std::min<size_t>(served.size(), 3); ++i)
        frames.insert(frames.end(), served[i].data.data(), served[i].data.data() + served[i].frame_bytes);
    return frames;
}

// Writes the bytes before a frame of those frames' kind at the given bit-rate
// index (no padding) at the start of lead; the frame's length.
int put_lone_header(const std::vector<uint8_t>& frames, int bitrate_index, std::vector<uint8_t>& lead) {
    std::copy(frames.begin(), frames.begin() + 4, lead.begin());
    lead[2] = uint8_t((lead[2] & 0x0D) | bitrate_index << 4);
    audio::MPEGAudioHeader h;
    return audio::parse_mpeg_audio_header(lead.data(), h) ? h.frame_bytes : 0;
}

InsertMerge merge_into(const fs::path& target, const std::string& recording, const fs::path& output, int position) {
    test::write_file(output, std::vector<uint8_t>());
    std::unique_ptr<audio::PlayChain> head = audio::open_play_chain(test::u16(target.string()));
    std::unique_ptr<audio::PlayChain> middle = audio::open_play_chain(test::u16(recording));
    if (!head || !middle) return {u"not opened"};
    return merge_insert_files(*head, *middle, test::u16(target.string()), test::u16(recording),
                              test::u16(output.string()), position);
}

// Bytes before an MP3 file's first frame may hold a lone header whose frame a
// "TAG" follows, or one whose frame runs to the file's end: the reader's open
// takes neither, as no frame agreeing with it follows. The merge splits the
// target by the frames the reader plays from its first (it once took the lone
// frame after seeking to the start: the split lay where no frame plays, or the
// recording landed at the end), and keeps every byte around the split.
TEST(InsertMerge, AnMP3TargetSplitsAtTheFramesItsReaderPlays) {
    const fs::path dir = test::make_temp_subdir("merge_lead");
    const std::vector<uint8_t> frames = three_frames(dir);
    const std::string recording = own_recording((dir / "insert.mp3").string(), 22050, 1, 32000, 0.1, 880);
    ASSERT_FALSE(frames.empty() || recording.empty());
    // A frame of 40 kbit/s that a "TAG" confirms, then the frames.
    std::vector<uint8_t> tagged(4);
    tagged.resize(size_t(put_lone_header(frames, 5, tagged)), 0);
    for (char c : std::string("TAG"))
        tagged.push_back(uint8_t(c));
    tagged.resize(tagged.size() + 29, 0);
    const int64_t tagged_first = int64_t(tagged.size());
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    // A frame of 160 kbit/s over the frames, that ends with the file.
    std::vector<uint8_t> to_end(100);
    const int end_frame = put_lone_header(frames, 14, to_end);
    to_end.insert(to_end.end(), frames.begin(), frames.end());
    ASSERT_LT(to_end.size(), size_t(end_frame));
    to_end.resize(size_t(end_frame), 0);
    const struct Case {
        const char* name;
        std::vector<uint8_t> target;
        int64_t first;  // where the frames start
    } cases[] = {{"a frame a TAG confirms", tagged, tagged_first}, {"a frame to the file's end", to_end, 100}};
    const fs::path target = dir / "target.mp3", output = dir / "merged.mp3";
    for (const Case& c : cases) {
        test::write_file(target, c.target);
        std::vector<int64_t> bounds = frame_ends(target.string());
        ASSERT_EQ(bounds.size(), 3u) << c.name;
        bounds.insert(bounds.begin(), c.first);
        for (int position : {0, int(bounds[1]) - 10, int(bounds[2])}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(position));
            const InsertMerge m = merge_into(target, recording, output, position);
            ASSERT_TRUE(m.error.empty()) << liba::to_utf8(m.error);
            // The first frame the split reaches, or the start of the first.
            EXPECT_EQ(m.split, *std::lower_bound(bounds.begin(), bounds.end(), int64_t(position)));
            const std::vector<uint8_t> merged = test::read_file(output);
            ASSERT_EQ(merged.size(), c.target.size() + size_t(m.inserted));
            EXPECT_TRUE(std::equal(c.target.begin(), c.target.begin() + m.split, merged.begin()));
            EXPECT_TRUE(std::equal(c.target.begin() + m.split, c.target.end(), merged.begin() + m.split + m.inserted));
        }
    }
    fs::remove_all(dir);
}

// A merged file whose reader would not play the recording where it was put
// is refused (it was once reported whole) and the target stays as it was: a
// lone header before the target's first frame whose frame ends in the target
// where no frame starts, but where one starts after the insert, would play over
// the recording; after frames of Layer II, the recording's Layer III frames
// would be passed over.
TEST(InsertMerge, AnMP3MergeThatWouldNotPlayTheRecordingIsRefused) {
    const fs::path dir = test::make_temp_subdir("merge_unplayed");
    const std::vector<uint8_t> frames = three_frames(dir);
    const std::string recording = own_recording((dir / "insert.mp3").string(), 22050, 1, 32000, 0.02, 880);
    ASSERT_FALSE(frames.empty() || recording.empty());
    const fs::path target = dir / "target.mp3", output = dir / "merged.mp3";
    // Where the first frame lands after an insert before it, found on the frames alone.
    constexpr int lead = 300;
    std::vector<uint8_t> false_first = frames;
    false_first.insert(false_first.begin(), size_t(lead), 0);
    test::write_file(target, false_first);
    const InsertMerge plain = merge_into(target, recording, output, 0);
    ASSERT_TRUE(plain.error.empty()) << liba::to_utf8(plain.error);
    ASSERT_EQ(plain.split, lead);
    // A header of 160 kbit/s whose frame ends there.
    std::vector<uint8_t> header(4);
    const int at = lead + plain.inserted - put_lone_header(frames, 14, header);
    ASSERT_TRUE(at >= 0 && at + 4 <= lead) << at;
    std::copy(header.begin(), header.end(), false_first.begin() + at);
    // MPEG-2 Layer II, 32 kbit/s, 22050 Hz, one channel.
    const std::vector<uint8_t> layer2 = test::mp3_frames({0xFF, 0xF5, 0x40, 0xC0}, 8);
    const struct Case {
        const char* name;
        const std::vector<uint8_t>& target;
        size_t frames;  // that the target plays
        int position;
    } cases[] = {{"a false frame over the split", false_first, 3, 0}, {"frames of Layer II", layer2, 8, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(target, c.target);
        ASSERT_EQ(frame_ends(target.string()).size(), c.frames);
        const InsertMerge m = merge_into(target, recording, output, c.position);
        EXPECT_FALSE(m.error.empty());
        EXPECT_TRUE(test::read_file(target) == c.target);
    }
    fs::remove_all(dir);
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
