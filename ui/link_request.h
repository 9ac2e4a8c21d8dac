// The server side of the link's requests: reading the comma-separated fields of a
// request text, the recording presets of the record command, and the status record
// made from the Document. The main form's link handlers (main_form_link.cpp) are
// built from these. Interface thread only.
//
// A request text holds its fields in a fixed order, each read up to a comma, the
// end of the text or its maximum length. A path or number longer than its maximum
// is refused rather than cut: a cut path would name another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/tolvane_status.h"

class Document;

// Maximum lengths of the request fields.
inline constexpr size_t kRequestPathMax = 200;
inline constexpr size_t kRequestNumberMax = 20;
inline constexpr size_t kRequestFlagMax = 1;

struct RequestField {
    std::u16string text;
    size_t next = 0;   // where the next field begins
    bool cut = false;  // the field went on past its maximum
};

// Copies characters from `start` until a comma, the end of the text or `n` taken.
// After a comma the next field begins behind it; otherwise behind the last character
// taken, so the rest of an over-long field is read as the next field (and `cut` set).
RequestField read_request_field(std::u16string_view request, size_t start, size_t n);

// Reads one request's fields in order.
class RequestReader {
  public:
    explicit RequestReader(std::u16string_view request) : request_(request) {}

    // False when the path is longer than kRequestPathMax.
    [[nodiscard]] bool read_path(std::u16string& path);
    // The field's leading decimal number (blanks and a sign allowed, 0 when it holds
    // no digit, as liba::parse_int reads it). False when the field is longer than
    // kRequestNumberMax or its number lies outside [min, max] (a number beyond 32
    // bits included).
    [[nodiscard]] bool read_number(int& value, int64_t min, int64_t max);
    // True exactly for the flag "y"; "yes", "Y" and a missing flag do not show.
    bool read_show_flag();

  private:
    std::u16string_view request_;
    size_t next_ = 0;
};

// One row of the record command's presets (mono in every row).
struct RecordPreset {
    const char16_t* codec;
    int channels;
    int bits;
    int rate;     // Hz
    int bitrate;  // bit/s; 0 for PCM
};
inline constexpr int kRecordPresetCount = 9;
extern const RecordPreset kRecordPresets[kRecordPresetCount];

// The program's state for the status request. While something plays or records: its
// file (at most 259 units), format, length and position in bytes; otherwise the
// stopped record (no file, length and position -1, file type 2, stereo 2).
PlayerStatus make_player_status(Document& document);
