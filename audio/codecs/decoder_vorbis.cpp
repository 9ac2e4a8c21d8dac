#include "audio/codecs/decoder_vorbis.h"

#include <ogg/ogg.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "audio/pcm_samples.h"

namespace audio {

namespace {

// What the library reads: the file up to an end, past which it sees nothing.
struct Source {
    os::File* file = nullptr;
    int64_t end = INT64_MAX;
};

}  // namespace

struct DecoderVorbis::Library {
    OggVorbis_File vf{};
    Source source;
};

namespace {

constexpr int kMaxFrames = 8192;

// The library reads the file through these; the data source is a Source.
size_t read_cb(void* buffer, size_t size, size_t count, void* data) {
    const auto* source = static_cast<Source*>(data);
    if (size == 0) return 0;
    const int64_t left = source->end - source->file->tell();
    const size_t want = size_t(std::clamp<int64_t>(int64_t(std::min<size_t>(size * count, INT_MAX)), 0, left));
    const int got = want > 0 ? source->file->read(buffer, int(want)) : 0;
    return got > 0 ? size_t(got) / size : 0;
}

int seek_cb(void* data, ogg_int64_t offset, int whence) {
    const auto* source = static_cast<Source*>(data);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = source->file->tell();
    if (whence == SEEK_END) base = std::min(source->end, source->file->get_size());
    return source->file->seek(base + offset) ? 0 : -1;
}

int close_cb(void*) {
    return 0;
}  // the stage closes its own file

// A file read as a stream: the library never seeks it.
int no_seek_cb(void*, ogg_int64_t, int) {
    return -1;
}

long tell_cb(void* data) {
    return long(static_cast<Source*>(data)->file->tell());
}

// True when the library's index of an opened file holds together: each logical
// stream has a format and some frames, the lengths add up to the whole, and the
// library stands where one of the streams starts. After an open it stands at
// the first, or at the second when the first is held in one page; a damaged
// file can leave it at its end. The library's seek on an index that fails this
// reads outside its buffers.
bool index_is_sane(OggVorbis_File* vf) {
    if (!ov_seekable(vf)) return false;
    const long links = ov_streams(vf);
    if (links < 1) return false;
    const ogg_int64_t at = ov_pcm_tell(vf);
    ogg_int64_t sum = 0;
    bool at_a_start = false;
    for (int i = 0; i < links; ++i) {
        const vorbis_info* info = ov_info(vf, i);
        const ogg_int64_t frames = ov_pcm_total(vf, i);
        if (!info || info->channels <= 0 || info->rate <= 0 || frames <= 0) return false;
        at_a_start = at_a_start || at == sum;
        sum += frames;
    }
    return sum == ov_pcm_total(vf, -1) && at_a_start;
}

// What one pass over a file's Ogg pages (headers and checksums, no decoding)
// tells before the library opens it.
struct PageScan {
    // Every byte from the first page on lies in a whole page with a good
    // checksum, but for a last page cut short; each stream's pages lie between
    // its first page and its last, within its link of the chain; granule
    // positions never go back within a stream. The library's seek trusts all of
    // this: on a file where it fails (a stray copy of a page, a page lost to a
    // bad checksum) its seek moves memory by a negative size. Bytes before the
    // first page, which the library passes over, and the cut page at the end,
    // which it never finds, lie outside what it indexes.
    bool sound = true;
    int64_t frames = 0;  // the granule positions' count of the whole file
    // Where the whole pages end; where the last link of a chain begins when the
    // file is cut short before any of its audio (the library would index that
    // link as empty, and seek into it). The library sees the file up to here.
    int64_t held = 0;
};

// True when bytes are the start of a page: what a copy or a download cut short
// leaves at a file's end.
bool is_cut_page(const unsigned char* bytes, int size) {
    static constexpr char kCapture[] = "OggS";
    return size > 0 && std::memcmp(bytes, kCapture, size_t(std::min(size, 4))) == 0;
}

PageScan scan_pages(os::File& file) {
    struct Stream {
        int64_t granule = 0;
        int64_t link = 0;
        bool ended = false;
    };
    PageScan scan;
    std::unordered_map<uint32_t, Stream> streams;
    int64_t link = 0;       // the link of the chain being read
    bool starting = false;  // only first pages seen since the link began
    int64_t link_at = 0;      // where it begins
    bool link_audio = false;  // a page of it ends audio
    bool link_ended = false;  // a page of it ends a stream
    int64_t in_pages = 0, before_first = 0, read = 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    for (;;) {
        ogg_page page;
        const long got = ogg_sync_pageseek(&sync, &page);
        if (got < 0) {  // bytes skipped: a bad checksum or no page there
            if (in_pages == 0)
                before_first -= got;
            else
                scan.sound = false;
            continue;
        }
        if (got == 0) {
            constexpr int kChunk = 65536;
            // No page begun in the first chunk: not an Ogg file (the library
            // looks no further either), and an MP3 file is not read through here.
            if (in_pages == 0 && before_first >= kChunk) break;
            char* buffer = ogg_sync_buffer(&sync, kChunk);
            const int n = buffer ? file.read(buffer, kChunk) : 0;
            if (n <= 0) break;
            ogg_sync_wrote(&sync, n);
            read += n;
            continue;
        }
        const int64_t at = before_first + in_pages;
        in_pages += got;
        const uint32_t serial = uint32_t(ogg_page_serialno(&page));
        auto found = streams.find(serial);
        if (ogg_page_bos(&page)) {
            if (!starting) {
                ++link;
                link_at = at;
                link_audio = link_ended = false;
            }
            starting = true;
            // A stream begun twice; but a file joined to itself begins its
            // streams again in the next link, once they have ended. The library
            // reads the two links as one; from a link further on it would index
            // the streams between as part of the first, and never play them.
            if (found != streams.end() && (found->second.link != link - 1 || !found->second.ended))
                scan.sound = false;
            found = streams.insert_or_assign(serial, Stream{0, link, false}).first;
        } else {
            starting = false;
            if (found == streams.end()) {  // a stream without its first page
                scan.sound = false;
                found = streams.emplace(serial, Stream{0, link, false}).first;
            }
            if (found->second.ended || found->second.link != link) scan.sound = false;
        }
        Stream& stream = found->second;
        if (ogg_page_eos(&page)) stream.ended = link_ended = true;
        const int64_t granule = ogg_page_granulepos(&page);
        if (granule > 0) link_audio = true;
        if (granule != -1) {  // -1: no packet ends on this page
            if (granule < stream.granule) {
                scan.sound = false;
                stream.granule = 0;  // counted as a stream begun again
            }
            const int64_t more = std::max<int64_t>(granule, 0) - stream.granule;
            scan.frames = more > INT64_MAX - scan.frames ? INT64_MAX : scan.frames + more;
            stream.granule = std::max<int64_t>(granule, 0);
        }
    }
    // What is left unread is the last page cut short, or bytes of no page.
    const int left = sync.fill - sync.returned;
    if (in_pages == 0 || in_pages + before_first + left != read ||
        (left > 0 && !is_cut_page(sync.data + sync.returned, left)))
        scan.sound = false;
    const bool cut_short = left > 0 || !link_ended;
    scan.held = cut_short && link > 1 && !link_audio ? link_at : before_first + in_pages;
    ogg_sync_clear(&sync);
    return scan;
}

}  // namespace

DecoderVorbis::DecoderVorbis(std::u16string_view path) : file(path, os::File::MODE_READ) {
    if (!file.is_ok()) return;
    const PageScan scan = scan_pages(file);
    auto library = std::make_unique<Library>();
    if (scan.sound && file.seek(0)) {
        const ov_callbacks callbacks{read_cb, seek_cb, close_cb, tell_cb};
        library->source = Source{&file, scan.held};
        // A failed open has cleared what it held.
        if (ov_open_callbacks(&library->source, &library->vf, nullptr, 0, callbacks) >= 0) {
            seekable = index_is_sane(&library->vf);
            if (!seekable) ov_clear(&library->vf);
        }
    }
    // A file whose pages or index do not hold together, or that the library
    // cannot index (a chain cut short in a later stream's headers), is read by
    // the library as a stream: from its first byte to its last, never seeked.
    if (!seekable) {
        library = std::make_unique<Library>();
        library->source = Source{&file, INT64_MAX};
        const ov_callbacks callbacks{read_cb, no_seek_cb, close_cb, tell_cb};
        if (!file.seek(0) || ov_open_callbacks(&library->source, &library->vf, nullptr, 0, callbacks) < 0)
            return;
    }
    const vorbis_info* info = ov_info(&library->vf, -1);
    if (!info || info->channels <= 0 || info->rate <= 0) {
        ov_clear(&library->vf);
        return;
    }
    channels = info->channels;
    rate = saturate_to_int(info->rate);
    if (seekable) {
        // The library's own average (ov_bitrate) comes out 0 or far too low
        // here; the same average from the stream's bytes and its length.
        const ogg_int64_t ms = ov_time_total(&library->vf, -1);
        const ogg_int64_t bytes = ov_raw_total(&library->vf, -1);
        if (ms > 0 && bytes > 0) bitrate = saturate_to_int(bytes * 8 * 1000 / ms);
        // After opening a chained file the library may stand at the start of
        // a later stream; playback starts at the first.
        if (ov_pcm_tell(&library->vf) != 0) (void)ov_pcm_seek(&library->vf, 0);
    } else {
        // Its length and average as its pages count them.
        guessed_length = scan.frames;
        const int64_t bytes = file.get_size();
        if (guessed_length > 0 && bytes > 0 && bytes <= INT64_MAX / 8 / rate)
            bitrate = saturate_to_int(bytes * 8 * rate / guessed_length);
    }
    vf = std::move(library);
}

DecoderVorbis::~DecoderVorbis() {
    liba::MutexLock lock(mutex);
    if (vf) ov_clear(&vf->vf);
    vf.reset();
}

void DecoderVorbis::get_data(PCMData& out, int count) {
    liba::MutexLock lock(mutex);
    out = PCMData();
    if (!vf || count <= 0) return;
    const int k = std::min(count, kMaxFrames);
    // Sized by the stream being read now; a chained file's next stream may
    // have other channels, and the library then hands fewer whole frames.
    const vorbis_info* now = ov_info(&vf->vf, -1);
    const int ch = now && now->channels > 0 ? now->channels : channels;
    SharedBuffer buffer(k * ch * 2);
    int link = 0;
    long n = OV_HOLE;
    // A hole (a lost or damaged page) is reported once and decoding goes on
    // after it; any other error ends the stream.
    for (int tries = 0; n == OV_HOLE && tries < 16; ++tries)
        n = ov_read(&vf->vf, reinterpret_cast<char*>(buffer.get_writable()), buffer.size(), &link);
    const vorbis_info* info = n > 0 ? ov_info(&vf->vf, link) : nullptr;
    if (!info || info->channels <= 0) {
        ended = true;
        return;
    }
    served += n / (info->channels * 2);
    out =
        PCMData(SharedBuffer(buffer, 0, int(n)), PCMFormat(info->channels, 16, saturate_to_int(info->rate)));
}

bool DecoderVorbis::is_open() {
    liba::MutexLock lock(mutex);
    return vf != nullptr;
}

bool DecoderVorbis::at_end() {
    liba::MutexLock lock(mutex);
    return !vf || ended || get_position() >= get_length();
}

int DecoderVorbis::time_to_position(double seconds) {
    return nearest_position(seconds * rate);
}

double DecoderVorbis::position_to_time(int frames) {
    return rate == 0 ? 0.0 : double(frames) / rate;
}

int DecoderVorbis::get_length() {
    liba::MutexLock lock(mutex);
    if (!vf) return 0;
    return saturate_to_int(
        std::max<int64_t>(seekable ? ov_pcm_total(&vf->vf, -1) : std::max(guessed_length, served), 0));
}

int DecoderVorbis::get_position() {
    liba::MutexLock lock(mutex);
    if (!vf) return 0;
    // A file joined to itself plays on past the length its index gives (its
    // first copy's), counting from there until the second copy's frames count again.
    const int64_t at = seekable ? std::min(ov_pcm_tell(&vf->vf), ov_pcm_total(&vf->vf, -1)) : served;
    return saturate_to_int(std::max<int64_t>(at, 0));
}

void DecoderVorbis::seek(int frames) {
    liba::MutexLock lock(mutex);
    if (!vf || !seekable) return;
    (void)ov_pcm_seek(&vf->vf, ogg_int64_t(frames));
    ended = false;
}

bool DecoderVorbis::pump_time(double seconds) {
    return pump(time_to_position(seconds));
}

bool DecoderVorbis::pump(int frames) {
    if (!is_open()) return false;
    while (frames > 0) {
        PCMData block;
        get_data(block, frames);
        if (block.data.size() == 0) return false;
        push(block);
        frames -= std::max(block.get_frames(), 1);
    }
    return true;
}

}  // namespace audio
