#include "audio/codecs/file_reader_mp3.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "audio/pcm_samples.h"

namespace audio {

FileReaderMP3::FileReaderMP3(std::u16string_view path) : file(path, os::File::MODE_READ) {
    if (!file.is_ok()) return;
    file_size = file.get_size();
    if (file_size <= 0) return;
    // A first frame counts only when a frame that agrees with it follows at
    // the distance its header gives; each rejected candidate is passed by one
    // byte, so a false sync in leading data never hides the real first frame.
    for (;;) {
        refill();
        if (!sync(first)) {
            if (exhausted()) {
                first = MPEGAudioHeader();
                return;
            }
            continue;
        }
        refill();
        const int at = index;
        const int next = at + first.frame_bytes;
        MPEGAudioHeader h;
        if (next + 4 <= fill && parse_mpeg_audio_header(buffer + next, h) && matches(h)) {
            index = at;
            break;
        }
        index = at + 1;
    }
    open = true;
}

void FileReaderMP3::refill() {
    if (index > fill) {
        // A skipped frame ran past the buffer: carry on from the file there.
        loaded = position();
        fill = 0;
        index = 0;
        if (!file.seek(loaded)) {
            eof = true;
            return;
        }
    } else if (index <= fill - kWindowBytes) {
        return;
    } else {
        fill -= index;
        std::memmove(buffer, buffer + index, size_t(fill));
        index = 0;
    }
    if (eof) return;
    const int want = kBufferBytes - fill;
    const int got = file.read(buffer + fill, want);
    if (got > 0) {
        fill += got;
        loaded += got;
    }
    if (got < want) eof = true;
}

bool FileReaderMP3::sync(MPEGAudioHeader& h) {
    for (; index + 4 <= fill; ++index)
        if (parse_mpeg_audio_header(buffer + index, h)) return true;
    // The last three bytes may start a header whose rest comes with the next
    // read; at the end of the file nothing is left to find.
    if (eof) index = std::max(index, fill);
    return false;
}

bool FileReaderMP3::matches(const MPEGAudioHeader& h) const {
    return h.version == first.version && h.layer == first.layer && h.rate == first.rate &&
           h.samples == first.samples && h.channels == first.channels;
}

void FileReaderMP3::get_data(MP3Data& out, int /*count*/) {
    liba::MutexLock lock(mutex);
    out = MP3Data();
    if (!open) return;
    for (;;) {
        if (position() >= file_size) return;
        refill();
        MPEGAudioHeader h;
        if (!sync(h)) {
            if (exhausted()) return;
            continue;
        }
        if (!matches(h)) {
            ++index;
            continue;
        }
        if (h.frame_bytes > kMaxFrameBytes) {
            // Never handed on cut: the decoder could not use it and a frame
            // copier would read past the window.
            index += h.frame_bytes;
            continue;
        }
        refill();
        if (index + h.frame_bytes > fill) {
            index = fill;  // cut off by the end of the file
            return;
        }
        SharedBuffer window(kWindowBytes);
        uint8_t* w = window.get_writable();
        const int have = std::min(kWindowBytes, fill - index);
        std::memcpy(w, buffer + index, size_t(have));
        std::memset(w + have, 0, size_t(kWindowBytes - have));
        out = MP3Data(window, h.frame_bytes);
        index += h.frame_bytes;
        return;
    }
}

bool FileReaderMP3::is_open() {
    liba::MutexLock lock(mutex);
    return open;
}

bool FileReaderMP3::at_end() {
    liba::MutexLock lock(mutex);
    return !open || position() >= file_size;
}

int FileReaderMP3::time_to_position(double seconds) {
    return truncate_to_int(seconds * first.bitrate * 125);
}

double FileReaderMP3::position_to_time(int bytes) {
    return first.bitrate == 0 ? 0.0 : double(bytes) * 8 / first.bitrate * 0.001;
}

int FileReaderMP3::get_length() {
    liba::MutexLock lock(mutex);
    return int(std::min<int64_t>(file_size, INT_MAX));
}

int FileReaderMP3::get_position() {
    liba::MutexLock lock(mutex);
    // A skipped frame may claim to run past the end of the file.
    return int(std::clamp<int64_t>(position(), 0, std::min<int64_t>(file_size, INT_MAX)));
}

void FileReaderMP3::seek(int bytes) {
    liba::MutexLock lock(mutex);
    loaded = std::clamp<int64_t>(bytes, 0, file.get_size());
    fill = 0;
    index = 0;
    eof = !file.seek(loaded);
}

bool FileReaderMP3::pump_time(double seconds) {
    const double start = get_time();
    return pump_while([&] { return get_time() - start < seconds; });
}

bool FileReaderMP3::pump(int bytes) {
    const int start = get_position();
    return pump_while([&] { return get_position() - start < bytes; });
}

bool FileReaderMP3::pump_while(const std::function<bool()>& more) {
    while (more()) {
        MP3Data block;
        get_data(block, 1);
        if (block.data.size() == 0) return false;
        push(block);
    }
    return true;
}

}  // namespace audio
