/*
 * Implements the request-field reader, the record presets and the status snapshot for the link.
 * RequestReader keeps a cursor `next_` into the request text. Each read call takes one field
 * through read_request_field and moves the cursor past it, even when the field is refused, so
 * fields must be read in the order the request holds them. make_player_status queries the Document
 * and fills a zero-initialised PlayerStatus.
 */
#include "ui/link_request.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/document.h"
#include "base/text.h"

// Examples: "ab,cd" from 0 with n 200 gives "ab", next 3, cut false; "yes" with n 1 gives "y",
// next 1, cut true; "ab" gives "ab", next 2, cut false.
RequestField read_request_field(std::u16string_view request, size_t start, size_t n) {
    RequestField field;
    // A start past the end gives an empty field with next at the end and cut false.
    size_t i = std::min(start, request.size());
    while (i < request.size() && request[i] != u',' && field.text.size() < n) field.text += request[i++];
    if (i < request.size() && request[i] == u',') {
        field.next = i + 1;
    } else {
        field.next = i;
        // Here the loop stopped either at the end of the text or because n characters were taken;
        // cut is true only in the second case, when characters remain.
        field.cut = i < request.size();
    }
    return field;
}

bool RequestReader::read_path(std::u16string& path) {
    RequestField field = read_request_field(request_, next_, kRequestPathMax);
    next_ = field.next;
    // The text is handed over even when cut, so the caller must check the result before using the
    // path.
    path = std::move(field.text);
    return !field.cut;
}

namespace {

// The magnitude of the field's leading digit run (after blanks and a sign), capped
// just past the 32-bit range, and its sign: what liba::parse_int would wrap.
int64_t leading_number(std::u16string_view text) {
    const char16_t* p = liba::skip_spaces(text.data(), text.data() + text.size());
    const char16_t* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-')) negative = *p++ == u'-';
    // kCap is 2^32. Once the magnitude reaches it, it stays there, so the int64 never overflows
    // and a capped value still lies outside the int range checked by read_number.
    constexpr int64_t kCap = int64_t(std::numeric_limits<uint32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; p != end && liba::is_digit(*p); ++p) magnitude = std::min(kCap, magnitude * 10 + (*p - u'0'));
    return negative ? -magnitude : magnitude;
}

}  // namespace

bool RequestReader::read_number(int& value, int64_t min, int64_t max) {
    const RequestField field = read_request_field(request_, next_, kRequestNumberMax);
    next_ = field.next;
    // An over-long field is refused before any number is read from it.
    if (field.cut) return false;
    // parse_int wraps beyond 32 bits, so the range is judged on the digits themselves.
    const int64_t number = leading_number(field.text);
    // Example: "4294967296" caps at 2^32, above INT_MAX, so it is refused; "-2147483648" passes
    // the int bounds and then depends only on min and max.
    if (number < min || number > max || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    value = 0;
    (void)liba::parse_int(field.text, value);
    return true;
}

bool RequestReader::read_show_flag() {
    const RequestField field = read_request_field(request_, next_, kRequestFlagMax);
    next_ = field.next;
    // Compared exactly, case included, and a cut flag never counts.
    return !field.cut && field.text == u"y";
}

const RecordPreset kRecordPresets[kRecordPresetCount] = {
    {u"mp3", 1, 16, 8000, 16000},  {u"mp3", 1, 16, 11025, 16000}, {u"mp3", 1, 16, 11025, 32000},
    {u"mp3", 1, 16, 22050, 32000}, {u"PCM", 1, 8, 11025, 0},      {u"PCM", 1, 16, 11025, 0},
    {u"PCM", 1, 8, 22050, 0},      {u"PCM", 1, 16, 22050, 0},     {u"PCM", 1, 8, 44100, 0},
};

PlayerStatus make_player_status(Document& document) {
    PlayerStatus status{};
    const bool playing = document.is_playing(), recording = document.is_recording();
    if (playing) {
        // State codes: 1 idle, 2 playing, 3 recording, 4 paused while playing, 5 paused while
        // recording. Playing is tested first, so when both report true the play codes win.
        status.state = document.is_paused() ? 4 : 2;
    } else if (recording) {
        status.state = document.is_paused() ? 5 : 3;
    } else {
        status.state = 1;
    }
    // Truncated toward zero, and held inside the field's range.
    const double ms = std::trunc(document.get_position() * 1000.0);
    // NaN or infinity gives 0; anything else is clamped to the int32 range before the cast, e.g.
    // 2.5 s gives 2500.
    status.position_ms = std::isfinite(ms) ? int32_t(std::clamp(ms, double(INT32_MIN), double(INT32_MAX))) : 0;
    if (playing || recording) {
        const std::u16string path = document.get_current_path();
        // One unit is kept for the terminating NUL.
        const size_t room = std::size(status.file_name) - 1;
        // copy writes no terminator; the zeroed record leaves every unit after the copied ones at
        // 0, so the last unit stays NUL.
        path.copy(status.file_name, std::min(path.size(), room));
        status.format.rate = document.get_sample_rate();
        status.format.bits = document.get_bits();
        status.format.stereo = document.is_stereo() ? 1 : 0;
        status.format.kbps = document.get_kbps();
        const std::u16string format = document.get_format_name();
        // Exact, case-sensitive names: PCM, ADPCM and GSM give type 1, "mp3" gives 0, and every
        // other name gives 2.
        if (format == u"PCM" || format == u"ADPCM" || format == u"GSM") {
            status.format.file_type = 1;
        } else if (format == u"mp3") {
            status.format.file_type = 0;
        } else {
            status.format.file_type = 2;
        }
        status.length = document.get_length_bytes();
        status.position = document.get_position_bytes();
    } else {
        status.length = -1;
        status.position = -1;
        status.format = {2, 0, 0, 0, 2};
    }
    return status;
}
