// The memory status of the system (GlobalMemoryStatus): how much physical
// memory is free. The buffering stage stops taking audio when it runs low.
#pragma once

#include <cstdint>

namespace platform {

struct MemoryStatus {
    uint64_t total_phys = 0;  // bytes of physical memory
    uint64_t avail_phys = 0;  // bytes available to programs now
};

// The current status: MemAvailable and MemTotal of /proc/meminfo (the kernel's
// sysinfo() figures when it cannot be read), or what the installed source
// returns. Any thread.
MemoryStatus global_memory_status();

// Replaces the source behind global_memory_status() (tests); null restores
// the system's. Any thread.
using MemoryStatusSource = MemoryStatus (*)();
void set_memory_status_source(MemoryStatusSource source);

}  // namespace platform
