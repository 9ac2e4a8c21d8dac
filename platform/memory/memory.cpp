/*
 * Reports physical memory. An installed test source wins; otherwise MemTotal and MemAvailable come
 * from /proc/meminfo. The code falls back to sysinfo() when that file cannot be opened, lacks
 * MemAvailable or gives no positive MemTotal. The source is an atomic pointer, so swapping it is
 * one store seen by every thread.
 */
#include "platform/memory.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <sys/sysinfo.h>

namespace platform {

namespace {

std::atomic<MemoryStatusSource> g_source{nullptr};

// The kernel's own figures, when /proc is not mounted: free memory without the
// page cache, an underestimate, but never a false "nothing left".
MemoryStatus read_sysinfo() {
    MemoryStatus status;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return status;
    // sysinfo counts in units of mem_unit bytes; on failure both fields stay 0.
    status.total_phys = uint64_t(info.totalram) * info.mem_unit;
    status.avail_phys = uint64_t(info.freeram + info.bufferram) * info.mem_unit;
    return status;
}

MemoryStatus read_meminfo() {
    MemoryStatus status;
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return read_sysinfo();
    char line[256];
    bool have_available = false;
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kib = 0;
        // Lines may come in any order; kB are multiplied by 1024.
        if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) status.total_phys = kib * 1024;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            status.avail_phys = kib * 1024;
            have_available = true;
        }
    }
    std::fclose(file);
    return have_available && status.total_phys > 0 ? status : read_sysinfo();
}

}  // namespace

MemoryStatus global_memory_status() {
    if (MemoryStatusSource source = g_source.load()) return source();
    return read_meminfo();
}

void set_memory_status_source(MemoryStatusSource source) {
    g_source.store(source);
}

}  // namespace platform
