#include "audio/codecs/file_writer_mp3.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/codecs/file_reader_mp3.h"
#include "audio/codecs/id3v2_length.h"
#include "audio/codecs/mpeg_header.h"

namespace audio {

FileWriterMP3::FileWriterMP3(std::u16string path, bool append) : path(std::move(path)), cache(size_t(cache_bytes)) {
    // A new file is made with the first frame, so a recording over a file that
    // never receives audio leaves that file as it was.
    if (!append) return;
    appending = true;
    file = std::make_unique<os::File>(this->path, os::File::MODE_READ_WRITE);
    if (!file->is_ok()) {
        fail(u"the file cannot be opened for writing");
        return;
    }
    int64_t end = file->get_size();
    std::vector<uint8_t> last(kTagBytes);
    if (end >= kTagBytes && file->seek(end - kTagBytes) && file->read(last.data(), kTagBytes) == kTagBytes &&
        last[0] == 'T' && last[1] == 'A' && last[2] == 'G') {
        tag = std::move(last);
        end -= kTagBytes;
    }
    frames_end = end;
    handed.next = end;
    written.next = end;
    frames_seen = find_info_frame();
    // The sync point counts the file's frames where an Info frame the reader
    // believes counts the old ones; else the new ones alone, from the old end.
    if (info_frame.at >= 0 && info_frame.keep) {
        frames_before = info_frame.old_frames;
    } else {
        frames_before = 0;
        frames_from = end;
    }
    if (!file->seek(end)) {
        fail(u"the end of the file cannot be reached");
        return;
    }
    length.store(end, std::memory_order_relaxed);
}

FileWriterMP3::~FileWriterMP3() {
    (void)close();
}

void FileWriterMP3::on_data(const MP3Data& block) {
    liba::MutexLock lock(this->mutex);
    if (closed || !ok || (file && !file->is_ok())) return;
    // Only the frame counts (a reader's block is a wider window), and never more
    // than the block holds.
    const int k = std::min(block.frame_bytes, block.data.size());
    if (k <= 0) return;
    if (!file) {
        file = std::make_unique<os::File>(path, os::File::MODE_WRITE);
        if (!file->is_ok()) {
            fail(u"the file cannot be created");
            return;
        }
    }
    const int64_t at = length.fetch_add(k, std::memory_order_relaxed);
    if (!frames_seen)
        take_first_frame(block.data.data(), k, at);
    else if (info_frame.at >= 0)
        handed.walk(block.data.data(), k, at);
    if (cached + k > cache_bytes) {
        write_out(cache.data(), cached);
        cached = 0;
        if (!ok) return;
    }
    if (k <= cache_bytes) {
        std::memcpy(cache.data() + cached, block.data.data(), size_t(k));
        cached += k;
    } else {
        write_out(block.data.data(), k);
    }
    if (flush_bytes == 0) {
        MPEGAudioHeader h;
        const int per_second = k >= 4 && parse_mpeg_audio_header(block.data.data(), h) ? h.bitrate * 125 : 0;
        flush_bytes = per_second > 0 ? std::min(per_second, cache_bytes) : unknown_rate_flush_bytes;
    }
    if (cached >= flush_bytes) {
        write_out(cache.data(), cached);
        cached = 0;
    }
}

bool FileWriterMP3::is_ok() {
    liba::MutexLock lock(this->mutex);
    return ok && (closed || !file || file->is_ok());
}

int FileWriterMP3::get_length() {
    return int(std::min<int64_t>(length.load(std::memory_order_relaxed), INT_MAX));
}

bool FileWriterMP3::close() {
    liba::MutexLock lock(this->mutex);
    if (!closed) {
        closed = true;
        if (ok && cached > 0) write_out(cache.data(), cached);
        cached = 0;
        if (ok && file && !file->is_ok()) fail(u"the file reported an error");
        // Whatever went in: the length the tag tells is that of the file as it
        // is. The Info frame counts its frames exactly unless a write failed.
        // The audio is read by the name, which must still be this file's: one
        // put in its place meanwhile leaves the length unknown.
        if (tells_length) {
            const os::File::Stamp held = file->stamp(), named = os::File(path, os::File::MODE_READ).stamp();
            if (held.device == named.device && held.inode == named.inode)
                (void)set_id3v2_length(
                    *file, mp3_audio_milliseconds(path, ok ? FrameCount::told : FrameCount::counted));
        }
        file.reset();
    }
    return ok;
}

std::u16string FileWriterMP3::get_error() {
    liba::MutexLock lock(this->mutex);
    return error;
}

int64_t FileWriterMP3::get_append_offset() {
    liba::MutexLock lock(this->mutex);
    // Nothing handed yet: the length is still where the old frames end.
    return appending && ok && !closed && length.load(std::memory_order_relaxed) == frames_end ? frames_end : 0;
}

void FileWriterMP3::write_out(const uint8_t* bytes, int n) {
    if (n <= 0) return;
    if (appending && !length_checked) {
        length_checked = true;
        // A file whose length could not be made unknown gets no audio, and
        // keeps the length it has.
        const bool has_length = !find_id3v2_length_frames(*file).empty();
        if (has_length && set_id3v2_length(*file, kUnknownLength) == TagLength::failed) {
            fail(u"the length in the file's tag could not be changed");
            return;
        }
        tells_length = has_length;
    }
    const int64_t start = frames_end, end = start + n;
    // The Info frame first: it counts the frames of this write-out before they
    // are there, so no state a kill leaves has more frames than it says.
    const std::vector<uint8_t> before = info_frame.on_disk;
    if (info_frame.at >= 0) {
        const std::vector<uint8_t> frame = current_info(end);
        if (info_frame.at >= start) {
            // It goes out with these bytes.
            scratch.assign(bytes, bytes + n);
            std::copy(frame.begin(), frame.end(), scratch.begin() + (info_frame.at - start));
            bytes = scratch.data();
            info_frame.on_disk = frame;
        } else if (frame != info_frame.on_disk && !write_info(frame)) {
            fail(u"a write to the file was short (is the disk full?)");
            return;
        }
    }
    // A write-out that fails puts the file back as it was, and so the Info
    // frame; where the file cannot go back, the frame keeps counting its frames.
    auto failed = [&](const char16_t* why, bool put_back) {
        if (put_back && info_frame.at >= 0 && info_frame.at < start) (void)write_info(before);
        fail(why);
    };
    const char16_t* short_write = u"a write to the file was short (is the disk full?)";
    if (tag.empty()) {
        // What part of the frames went in stays.
        if (!file->seek(start) || file->write(bytes, n) != n) return failed(short_write, false);
        frames_end = end;
        note_synced(bytes, n, start);
        return;
    }
    // The file ends with a whole tag at every moment, so a crash keeps it and a
    // full disk keeps it with the audio before it.
    if (n >= kTagBytes) {
        // All of the frames but their first 128 bytes and a copy of the tag go
        // after the old tag in one write; then those bytes over the old tag. A
        // kill between leaves the old tag and a piece of a frame inside the
        // file, which players pass over as they do tags: nothing after them is lost.
        std::vector<uint8_t> rest(bytes + kTagBytes, bytes + n);
        rest.insert(rest.end(), tag.begin(), tag.end());
        if (!file->seek(start + kTagBytes) || file->write(rest.data(), int(rest.size())) != int(rest.size()))
            return failed(short_write, file->set_size(start + kTagBytes));
        if (!file->seek(start) || file->write(bytes, kTagBytes) != kTagBytes)
            return failed(short_write, write_tag(start) && file->set_size(start + kTagBytes));
        frames_end = end;
        note_synced(bytes, n, start);
        return;
    }
    // Fewer bytes than the tag: its copy goes one tag further out first, clear
    // of the old one (the gap is shorter than a tag), then the frames and the
    // tag at its place, and the copy is cut off.
    if (!write_tag(end + kTagBytes)) return failed(short_write, file->set_size(start + kTagBytes));
    if (!file->seek(start) || file->write(bytes, n) != n || !write_tag(end)) {
        // Back to the old audio and its tag, in bytes the file holds already; a
        // tag that cannot go back leaves the copy last.
        return failed(short_write, write_tag(start) && file->set_size(start + kTagBytes));
    }
    if (!file->set_size(end + kTagBytes)) return failed(u"the copy of the file's tag could not be cut off", false);
    frames_end = end;
    note_synced(bytes, n, start);
}

void FileWriterMP3::note_synced(const uint8_t* bytes, int n, int64_t at) {
    if (frames_before < 0) return;
    written.walk(bytes, n, at);
    if (written.frames == 0) return;
    // Only the last frame found can reach past the bytes written.
    const bool whole = written.last_end <= at + n;
    synced.set({whole ? written.last_end : written.last_start, frames_before + written.frames - (whole ? 0 : 1),
                frames_from});
}

bool FileWriterMP3::find_info_frame() {
    FileReaderMP3 reader(path);
    if (!reader.is_open()) return false;
    const int64_t at = reader.get_info_offset();
    const MPEGAudioHeader& h = reader.get_first_header();
    std::vector<uint8_t> frame(size_t(std::max(h.frame_bytes, 0)));
    MP3StreamInfo info;
    if (at < 0 || at + h.frame_bytes > frames_end || !file->seek(at) ||
        file->read(frame.data(), h.frame_bytes) != h.frame_bytes ||
        !parse_mp3_stream_info(frame.data(), h.frame_bytes, h, info))
        return true;
    info_frame.at = at;
    info_frame.on_disk = std::move(frame);
    info_frame.info = info;
    info_frame.old_frames = reader.get_frame_count();
    info_frame.keep = info_frame.old_frames > 0;
    info_frame.old_end = frames_end;
    if (info.toc_at >= 0 && !info.table.empty())
        info_frame.old_table.assign(info_frame.on_disk.begin() + info.toc_at,
                                    info_frame.on_disk.begin() + info.toc_at + 100);
    return true;
}

void FileWriterMP3::take_first_frame(const uint8_t* bytes, int k, int64_t at) {
    MPEGAudioHeader h;
    if (k < 4 || !parse_mpeg_audio_header(bytes, h)) return;  // not a frame: an ID3v2 tag, say
    frames_seen = true;
    // The file's frames start here: the sync point counts them all.
    frames_before = 0;
    frames_from = 0;
    written.next = at;
    MP3StreamInfo info;
    if (h.frame_bytes > k || !parse_mp3_stream_info(bytes, h.frame_bytes, h, info)) return;
    info_frame.at = at;
    info_frame.on_disk.assign(bytes, bytes + h.frame_bytes);
    info_frame.info = info;
    info_frame.old_end = at + h.frame_bytes;
    written.next = info_frame.old_end;
    handed.next = info_frame.old_end;
    handed.walk(bytes + h.frame_bytes, k - h.frame_bytes, info_frame.old_end);
}

void FileWriterMP3::FrameWalk::walk(const uint8_t* bytes, int k, int64_t at) {
    // carry holds the file's bytes just before `at`.
    const int64_t from = at - int64_t(carry.size()), end = at + k;
    auto byte_at = [&](int64_t x) { return x >= at ? bytes[x - at] : carry[size_t(x - from)]; };
    int64_t pos = std::max(next, from);
    for (; pos + 4 <= end;) {
        const uint8_t head[4] = {byte_at(pos), byte_at(pos + 1), byte_at(pos + 2), byte_at(pos + 3)};
        MPEGAudioHeader h;
        if (parse_mpeg_audio_header(head, h)) {
            ++frames;
            last_start = pos;
            last_end = pos + h.frame_bytes;
            pos = last_end;
        } else {
            ++pos;  // not a frame's start: look on
        }
    }
    std::vector<uint8_t> left;
    for (int64_t x = pos; x < end; ++x)
        left.push_back(byte_at(x));
    carry = std::move(left);
    next = pos;
}

std::vector<uint8_t> FileWriterMP3::current_info(int64_t stream_end) const {
    const InfoFrame& f = info_frame;
    std::vector<uint8_t> frame = f.on_disk;
    if (!f.keep) {
        std::fill_n(frame.begin() + f.info.id_at, 4, uint8_t(0));
        return frame;
    }
    const double frames = double(f.old_frames + handed.frames);
    const double own = double(frame.size()), old = double(f.old_end - f.at), total = double(stream_end - f.at);
    uint8_t table[100];
    int last = 0;
    for (int i = 0; i < 100; ++i) {
        // The byte where i percent of the frames begin: through the old table
        // (or evenly) among the old frames, evenly among those added.
        const double n = i / 100.0 * frames;
        double byte;
        if (n <= double(f.old_frames) && f.old_frames > 0) {
            const double x = n / double(f.old_frames) * 100;
            if (f.old_table.empty()) {
                byte = own + (old - own) * x / 100;
            } else {
                const int j = std::min(99, int(x));
                const double a = f.old_table[size_t(j)], b = j < 99 ? f.old_table[size_t(j + 1)] : 256.0;
                byte = (a + (b - a) * (x - j)) / 256 * old;
            }
        } else {
            const double share = handed.frames > 0 ? (n - double(f.old_frames)) / double(handed.frames) : 0.0;
            byte = old + (total - old) * share;
        }
        last = std::clamp(int(byte / total * 256), last, 255);
        table[i] = uint8_t(last);
    }
    rewrite_mp3_stream_info(frame.data(), f.info, f.old_frames + handed.frames, stream_end - f.at, table);
    return frame;
}

bool FileWriterMP3::write_info(const std::vector<uint8_t>& frame) {
    if (!file->seek(info_frame.at) || file->write(frame.data(), int(frame.size())) != int(frame.size()))
        return false;
    info_frame.on_disk = frame;
    return true;
}

bool FileWriterMP3::write_tag(int64_t at) {
    return file->seek(at) && file->write(tag.data(), kTagBytes) == kTagBytes;
}

void FileWriterMP3::fail(const std::u16string& why) {
    if (ok) error = why;
    ok = false;
}

}  // namespace audio
