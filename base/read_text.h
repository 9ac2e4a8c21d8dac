// Reading a whole text file: UTF-16LE when it starts with the mark FF FE,
// otherwise 8-bit text in the ANSI form (UTF-8 when valid, else Windows-1252).
// Used by the language files and the playlist readers. One thread per reader.
#pragma once

#include <cstdint>
#include <string>

#include "base/resource.h"

namespace liba {

// Reads min(limit, size - position) bytes from the reader's position. True with
// `wide` filled when they are UTF-16LE with the mark (an even count of at least
// 2, mark dropped); else false with the bytes appended to `narrow`. A short read
// leaves both outputs as they were.
bool read_text_bytes(ResourceReader& reader, std::string& narrow, std::u16string& wide, int64_t limit);

// read_text_bytes, with 8-bit text converted from the ANSI form (a UTF-8 mark
// is dropped). A short read gives an empty text.
std::u16string read_text(ResourceReader& reader, int64_t limit);
// The same into `out` (replaced), the form the application's readers use.
void read_text(std::u16string& out, ResourceReader& reader, int64_t limit);

}  // namespace liba
