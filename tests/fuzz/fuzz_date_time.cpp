// Bytes read as a stored date-time text: parsing any text and formatting what
// was parsed must stay in bounds, and a valid date must read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/date_time.h"
#include "base/text.h"
#include "base/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    if (!liba::ansi_to_wide(reinterpret_cast<const char*>(data), static_cast<int>(size), text)) return 0;
    os::DateTime value;
    if (!value.parse(text.data(), text.data() + text.size())) return 0;
    std::string formatted;
    value.format(formatted);
    platform::FileTime count;
    if (!platform::system_time_to_file_time(value.get_system_time(), count)) return 0;
    const std::u16string again = liba::from_utf8(formatted);
    os::DateTime reread;
    if (!reread.parse(again.data(), again.data() + again.size()) || !(reread == value)) std::abort();
    return 0;
}
