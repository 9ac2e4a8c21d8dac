#include "audio/codecs/file_writer_mp3.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/codecs/mpeg_header.h"

namespace audio {

FileWriterMP3::FileWriterMP3(std::u16string path, bool append) : path(std::move(path)), cache(size_t(cache_bytes)) {
    // A new file is made with the first frame, so a recording over a file that
    // never receives audio leaves that file as it was.
    if (!append) return;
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
    length.fetch_add(k, std::memory_order_relaxed);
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
        file.reset();
    }
    return ok;
}

std::u16string FileWriterMP3::get_error() {
    liba::MutexLock lock(this->mutex);
    return error;
}

void FileWriterMP3::write_out(const uint8_t* bytes, int n) {
    if (n <= 0) return;
    if (tag.empty()) {
        if (file->write(bytes, n) != n) fail(u"a write to the file was short (is the disk full?)");
        return;
    }
    // The file ends with a whole tag at every moment, so a crash keeps it and a
    // full disk keeps it with the audio before it. Its new copy goes after where
    // the frames will end, clear of the old one: a write-out shorter than the tag
    // puts it further out first, then the tag's place, and cuts the copy off.
    const int64_t start = frames_end, end = start + n;
    const int64_t copy_at = n >= kTagBytes ? end : end + kTagBytes;
    if (!write_tag(copy_at)) {
        (void)file->set_size(start + kTagBytes);
        fail(u"a write to the file was short (is the disk full?)");
        return;
    }
    if (!file->seek(start) || file->write(bytes, n) != n || (copy_at != end && !write_tag(end))) {
        // Back to the old audio and its tag, in bytes the file holds already; a
        // tag that cannot go back leaves the copy last.
        if (write_tag(start)) (void)file->set_size(start + kTagBytes);
        fail(u"a write to the file was short (is the disk full?)");
        return;
    }
    if (!file->set_size(end + kTagBytes)) {
        fail(u"the copy of the file's tag could not be cut off");
        return;
    }
    frames_end = end;
}

bool FileWriterMP3::write_tag(int64_t at) {
    return file->seek(at) && file->write(tag.data(), kTagBytes) == kTagBytes;
}

void FileWriterMP3::fail(const std::u16string& why) {
    if (ok) error = why;
    ok = false;
}

}  // namespace audio
