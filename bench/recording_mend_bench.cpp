// What the start's mend of a recording a crash cut off costs, on a noted MP3
// recording of 300 MB (about 5 hours at 128 kbit/s) whose last write-out left a
// part of a frame: with a mark that knows the point the recording had synced,
// the mend reads only what follows it; with none (a note of an older version)
// it walks every frame. The same for a Record After on such a file of ours,
// which has no Info frame: as it was noted before (no sync point, as its
// writer gave none) and as it is noted now (a sync point counting the new
// frames, and the print that tells the file, checked first as a start does).
// Before each mend the file's pages leave the page cache, as after a restart,
// so the time includes reading from the disk; the counter storage_MB tells
// what each mend read from the disk (from a card of 20 MB/s, 300 MB take some
// 15 s) and read_MB what it read through the file system, the page cache
// included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/codecs/recording_mend.h"
#include "base/utf.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrameBytes = 417;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, no padding
constexpr int64_t kFrames = 300'000'000 / kFrameBytes;
constexpr int kStrayBytes = 300;  // the part of a frame the kill left

// The recording, in a folder of its own that goes with it.
struct Recording {
    fs::path folder, path;
    std::u16string path16;
    audio::RecordingMark mark;

    Recording() {
        std::string name = (fs::temp_directory_path() / "tolvane-mend-bench-XXXXXX").string();
        if (!mkdtemp(name.data())) return;
        folder = name;
        path = folder / "Rec1.mp3";
        path16 = liba::from_utf8(path.string());
        std::vector<char> frames(size_t(kFrameBytes) * 4096, 0);
        for (size_t at = 0; at < frames.size(); at += kFrameBytes) {
            frames[at] = char(0xFF), frames[at + 1] = char(0xFB), frames[at + 2] = char(0x90),
            frames[at + 3] = char(0x64);
        }
        std::ofstream out(path, std::ios::binary);
        for (int64_t written = 0; written < kFrames; written += 4096)
            out.write(frames.data(), std::streamsize(std::min<int64_t>(4096, kFrames - written) * kFrameBytes));
        out.close();
        struct stat st {};
        stat(path.c_str(), &st);
        // The recording had synced ten frames before its end.
        mark.synced = (kFrames - 10) * kFrameBytes;
        mark.synced_frames = kFrames - 10;
        mark.device = st.st_dev;
        mark.inode = st.st_ino;
    }
    ~Recording() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    // The part of a frame a kill left after the last whole one; then the
    // file leaves the page cache.
    void cut_short() {
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            std::vector<char> part(kStrayBytes, 0);
            part[0] = char(0xFF), part[1] = char(0xFB), part[2] = char(0x90), part[3] = char(0x64);
            out.write(part.data(), kStrayBytes);
        }
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
};

// Bytes this process has read so far: from storage, or through the file
// system (rchar, the page cache included).
int64_t bytes_read(const char* what) {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == what) return value;
    return 0;
}

enum class Noted { synced, unmarked, after_as_before, after_as_now };

void mend(benchmark::State& state, Noted noted) {
    Recording recording;
    if (recording.folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    audio::RecordingMark mark = noted == Noted::synced ? recording.mark : audio::RecordingMark();
    if (noted == Noted::after_as_before || noted == Noted::after_as_now) {
        // A Record After that began at the file's middle.
        mark.start = mark.audio_end = kFrames / 2 * kFrameBytes;
        mark.device = recording.mark.device;
        mark.inode = recording.mark.inode;
    }
    if (noted == Noted::after_as_now) {
        mark.synced = recording.mark.synced;
        mark.synced_frames = kFrames - 10 - kFrames / 2;
        mark.frames_from = mark.audio_end;
        if (!audio::print_recording(recording.path16, mark) || mark.print == 0) {
            state.SkipWithError("no print");
            return;
        }
    }
    int64_t storage = 0, read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recording.cut_short();
        const int64_t storage_before = bytes_read("read_bytes:"), read_before = bytes_read("rchar:");
        state.ResumeTiming();
        if ((noted == Noted::after_as_now && !audio::is_recording_file(recording.path16, mark)) ||
            audio::mend_recording(recording.path16, mark) != audio::Mend::mended) {
            state.SkipWithError("the recording was not mended");
            break;
        }
        state.PauseTiming();
        storage += bytes_read("read_bytes:") - storage_before;
        read += bytes_read("rchar:") - read_before;
        state.ResumeTiming();
    }
    state.counters["storage_MB"] = benchmark::Counter(double(storage) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["read_MB"] = benchmark::Counter(double(read) / 1e6, benchmark::Counter::kAvgIterations);
}

void MendMarked300MB(benchmark::State& state) {
    mend(state, Noted::synced);
}
BENCHMARK(MendMarked300MB)->Unit(benchmark::kMillisecond);

void MendUnmarked300MB(benchmark::State& state) {
    mend(state, Noted::unmarked);
}
BENCHMARK(MendUnmarked300MB)->Unit(benchmark::kMillisecond);

void MendRecordAfterNotedAsBefore300MB(benchmark::State& state) {
    mend(state, Noted::after_as_before);
}
BENCHMARK(MendRecordAfterNotedAsBefore300MB)->Unit(benchmark::kMillisecond);

void MendRecordAfterNotedAsNow300MB(benchmark::State& state) {
    mend(state, Noted::after_as_now);
}
BENCHMARK(MendRecordAfterNotedAsNow300MB)->Unit(benchmark::kMillisecond);

}  // namespace
