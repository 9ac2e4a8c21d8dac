#include "audio/codecs/file_reader_mp3.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "audio/pcm_samples.h"

namespace audio {

FileReaderMP3::FileReaderMP3(std::u16string_view path) : file(path, os::File::MODE_READ) {
    if (!file.is_ok()) return;
    file_size = file.get_size();
    if (file_size <= 0) return;
    // Tags at the end hold no audio: the time line stops before them.
    uint8_t tail[160];
    const int tail_bytes = int(std::min<int64_t>(file_size, sizeof tail));
    if (file.seek(file_size - tail_bytes) && file.read(tail, tail_bytes) == tail_bytes)
        audio_end = file_size - trailing_tag_bytes(tail, tail_bytes, file_size);
    else
        audio_end = file_size;
    if (!file.seek(0)) return;
    // A tag at the start (an embedded picture, often) is never scanned for
    // false frames; one that claims more than the file holds is scanned as before.
    uint8_t tag[10];
    int64_t scan_start = 0;
    if (file.read(tag, 10) == 10) {
        const int64_t bytes = id3v2_tag_bytes(tag);
        if (bytes > 0 && bytes <= file_size) scan_start = bytes;
    }
    jump(scan_start);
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
    if (audio_end <= position() + first.frame_bytes) audio_end = file_size;
    first_at = position();
    audio_start = first_at;
    read_stream_info();
    in_step = position();
    open = true;
}

void FileReaderMP3::jump(int64_t to) {
    loaded = to;
    fill = 0;
    index = 0;
    in_step = -1;
    eof = !file.seek(loaded);
}

void FileReaderMP3::read_stream_info() {
    if (!parse_mp3_stream_info(buffer + index, first.frame_bytes, first, stream_info)) return;
    info_offset = position();
    audio_start = info_offset + first.frame_bytes;
    // The stream's bytes as the frame gives them, unless they pass the audio's end.
    const int64_t rest = audio_end - info_offset;
    const int64_t span =
        stream_info.bytes > first.frame_bytes && stream_info.bytes <= rest ? stream_info.bytes : rest;
    // No more frames than the bytes could hold at the lowest bit rate of the
    // first frame's kind: a lying count cannot make the length run away.
    uint8_t lowest[4] = {buffer[index], buffer[index + 1], uint8_t((buffer[index + 2] & 0x0D) | 0x10),
                         buffer[index + 3]};
    MPEGAudioHeader small;
    if (!parse_mpeg_audio_header(lowest, small)) return;
    const int64_t most = span / small.frame_bytes + 1;
    if (stream_info.frames <= 0 || stream_info.frames > most) return;
    frame_count = stream_info.frames;
    const double duration = double(frame_count) * first.samples / first.rate;
    const double end = double(info_offset + span);
    average_bitrate = int(std::lround(double(info_offset + span - audio_start) * 8 / duration / 1000) * 1000);
    if (stream_info.table.empty()) {
        // Without a table, the average bit rate: the audio bytes over the length.
        timeline = {{0, double(audio_start)}, {duration, end}};
        return;
    }
    for (const MP3StreamInfo::Point& p : stream_info.table)
        timeline.push_back({p.time * duration, double(info_offset) + p.bytes * double(span)});
}

double FileReaderMP3::interpolate(double v, double SeekPoint::*from, double SeekPoint::*to) const {
    if (!(v > timeline.front().*from)) return timeline.front().*to;  // NaN too
    auto after = std::upper_bound(timeline.begin(), timeline.end(), v,
                                  [&](double x, const SeekPoint& p) { return x < p.*from; });
    if (after == timeline.end()) return timeline.back().*to;
    const SeekPoint& a = *(after - 1);
    const SeekPoint& b = *after;
    const double width = b.*from - a.*from;
    if (width <= 0) return a.*to;
    return a.*to + (b.*to - a.*to) * (v - a.*from) / width;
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

bool FileReaderMP3::confirmed(const MPEGAudioHeader& h) {
    refill();
    const int next = index + h.frame_bytes;
    MPEGAudioHeader after;
    if (next + 4 <= fill) {
        return (parse_mpeg_audio_header(buffer + next, after) && matches(after)) ||
               std::memcmp(buffer + next, "TAG", 3) == 0;
    }
    // The last frame of the file has nothing after it.
    return eof;
}

bool FileReaderMP3::matches(const MPEGAudioHeader& h) const {
    return h.version == first.version && h.layer == first.layer && h.rate == first.rate &&
           h.samples == first.samples && h.channels == first.channels;
}

void FileReaderMP3::get_data(MP3Data& out, int /*count*/) {
    liba::MutexLock lock(mutex);
    out = MP3Data();
    if (!open) return;
    // Nothing before the first frame plays, though a search after a seek
    // would take a lone header there that a "TAG" or the file's end confirms:
    // the open wanted a frame after it.
    if (position() < first_at) jump(first_at);
    for (;;) {
        if (position() >= file_size) return;
        refill();
        MPEGAudioHeader h;
        if (!sync(h)) {
            if (exhausted()) return;
            continue;
        }
        if (!matches(h) || (position() != in_step && !confirmed(h))) {
            ++index;
            continue;
        }
        if (h.frame_bytes > kMaxFrameBytes || position() == info_offset) {
            // The Info / Xing / VBRI frame describes the stream and holds no audio.
            // A frame longer than the window is never handed on cut: the
            // decoder could not use it and a frame copier would read past the window.
            index += h.frame_bytes;
            in_step = position();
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
        in_step = position();
        return;
    }
}

bool FileReaderMP3::is_open() {
    liba::MutexLock lock(mutex);
    return open;
}

bool FileReaderMP3::at_end() {
    liba::MutexLock lock(mutex);
    // A file cut short since the open ends where its bytes end, not at the size
    // it had: the player would otherwise wait for frames that never come.
    return !open || position() >= file_size || exhausted();
}

int FileReaderMP3::get_bitrate() {
    return frame_count > 0 ? average_bitrate : first.bitrate * 1000;
}

int FileReaderMP3::time_to_position(double seconds) {
    if (!timeline.empty()) return nearest_position(interpolate(seconds, &SeekPoint::seconds, &SeekPoint::offset));
    // Time 0 (or before, or no time) is the first frame, behind any tag.
    if (!(seconds > 0)) return nearest_position(double(audio_start));
    return nearest_position(double(audio_start) + seconds * first.bitrate * 125);
}

double FileReaderMP3::position_to_time(int bytes) {
    if (!timeline.empty()) return interpolate(bytes, &SeekPoint::offset, &SeekPoint::seconds);
    if (first.bitrate == 0) return 0.0;
    // Tags before and after the frames take no time.
    const int64_t audio = std::clamp<int64_t>(bytes, audio_start, std::max(audio_start, audio_end)) - audio_start;
    return double(audio) * 8 / first.bitrate * 0.001;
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
    jump(std::clamp<int64_t>(bytes, 0, file.get_size()));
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
