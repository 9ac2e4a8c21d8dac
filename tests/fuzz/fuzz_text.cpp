// Bytes read as ANSI text, then walked by the number and token readers and the
// path splitters: nothing may read past the range or trap on overflow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/path.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    if (!liba::ansi_to_wide(reinterpret_cast<const char*>(data), static_cast<int>(size), text)) return 0;
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    for (const char16_t* p = first; p < last;) {
        int i = 0;
        double d = 0;
        std::u16string line;
        if (const char16_t* q = liba::scan_int(p, last, i))
            p = q;
        else if (const char16_t* r = liba::scan_double(p, last, d))
            p = r;
        else
            p = liba::read_line(line, p, last);
    }
    os::get_file_title(text);
    os::get_parent_folder(text);
    os::is_path_prefix(text, text + u"/x");
    std::string narrow = liba::wide_to_cp1252(text);
    return 0;
}
