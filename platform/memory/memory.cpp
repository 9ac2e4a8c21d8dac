#include "platform/memory.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::atomic<MemoryStatusSource> g_source{nullptr};

MemoryStatus read_meminfo() {
    MemoryStatus status;
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return status;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) status.total_phys = kib * 1024;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) status.avail_phys = kib * 1024;
    }
    std::fclose(file);
    return status;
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
