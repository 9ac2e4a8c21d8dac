// The cost of the base services taken on every audio push and pull and every
// trace line: an uncontended lock must stay a user-mode fast path, a trace line
// with the log switched off must be nearly free (one cached switch check), and a
// file write goes straight to the system.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "base/mutex.h"
#include "base/utf.h"
#include "platform/registry.h"

namespace {

// A folder of this run, removed at exit.
std::filesystem::path scratch(const char* name) {
    static struct Folder {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("tolvane-bench-" + std::to_string(getpid()));
        Folder() { std::filesystem::create_directories(dir); }
        ~Folder() { std::filesystem::remove_all(dir); }
    } folder;
    return folder.dir / name;
}

void MutexUncontended(benchmark::State& state) {
    liba::Mutex mutex;
    for (auto _ : state) {
        liba::MutexLock lock(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MutexUncontended);

void MutexNestedPerStage(benchmark::State& state) {
    // A push chain of eight stages locks each stage's Mutex, nested.
    liba::Mutex stages[8];
    for (auto _ : state) {
        for (auto& m : stages)
            m.lock();
        for (auto& m : stages)
            m.unlock();
    }
}
BENCHMARK(MutexNestedPerStage);

void TraceLineLogOff(benchmark::State& state) {
    platform::set_registry_file(scratch("registry.xml"));
    for (auto _ : state)
        os::get_log() << liba::seconds_since_start() << " Player::run " << 1 << "\n";
}
BENCHMARK(TraceLineLogOff);

void FileWrite4KiB(benchmark::State& state) {
    auto path = scratch("write.bin");
    std::vector<char> block(4096, 'x');
    {
        os::File file(liba::from_utf8(path.string()), os::File::MODE_WRITE);
        for (auto _ : state) {
            if (file.tell() > (64 << 20)) file.seek(0);
            benchmark::DoNotOptimize(file.write(block.data(), static_cast<int>(block.size())));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(FileWrite4KiB);

}  // namespace
