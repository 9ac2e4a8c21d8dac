// Any bytes as a skin archive: every entry found is read whole, through the
// text reader as well; nothing may read outside the file or hang.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/read_text.h"
#include "base/utf.h"
#include "base/zip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("fuzz_zip", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        liba::ZipFile zip(liba::from_utf8("/proc/self/fd/" + std::to_string(fd)));
        char buffer[256];
        for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
            while (zip.read(buffer, sizeof buffer) > 0) {
            }
            zip.seek(0);
            liba::read_text(zip, 1 << 20);
        }
        zip.open_entry(u"a.skin");
    }
    close(fd);
    return 0;
}
