// Any bytes as a language file (UTF-16LE, UTF-8 or Windows-1252).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/string_translator.h"
#include "base/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes go into an anonymous in-memory file, so the translator reads them by an ordinary
    // path under /proc/self/fd and nothing is written to disk.
    int fd = memfd_create("fuzz_language", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        // The table lives in its own scope, so it is destroyed before the descriptor it loaded
        // from is closed.
        liba::StringTranslator table(u"_fuzz");
        table.load(liba::from_utf8("/proc/self/fd/" + std::to_string(fd)));
        (void)table.translate(u"key", u"default");
    }
    close(fd);
    return 0;
}
