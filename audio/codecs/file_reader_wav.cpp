#include "audio/codecs/file_reader_wav.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "audio/pcm_samples.h"

namespace audio {

namespace {

// Positions are ints (saturate_to_int); a data chunk past 2 GiB is served up
// to there. Bytes read at most by one get_data, so that a wild count never asks for a
// block larger than an int can size.
constexpr int64_t kMaxReadBytes = int64_t(1) << 28;

}  // namespace

// FileReaderWAV

FileReaderWAV::FileReaderWAV(std::u16string_view path) : file(path, os::File::MODE_READ) {}

void FileReaderWAV::open_with(WAVInfo& info) {
    open = info.read_header(file) && file.seek(info.data_offset);
}

bool FileReaderWAV::is_open() {
    liba::MutexLock lock(mutex);
    return open;
}

bool FileReaderWAV::at_end() {
    liba::MutexLock lock(mutex);
    return !open || get_position() >= get_length();
}

int FileReaderWAV::get_channels() {
    liba::MutexLock lock(mutex);
    return get_wav_info().channels;
}

int FileReaderWAV::get_rate() {
    liba::MutexLock lock(mutex);
    return get_wav_info().rate;
}

int FileReaderWAV::get_bitrate() {
    liba::MutexLock lock(mutex);
    return saturate_to_int(int64_t(get_wav_info().avg_bytes_per_sec) * 8);
}

// FileReaderWAVPCM

FileReaderWAVPCM::FileReaderWAVPCM(std::u16string_view path) : FileReaderWAV(path) {
    open_with(info);
}

int FileReaderWAVPCM::get_bits() {
    liba::MutexLock lock(mutex);
    return info.bits;
}

int FileReaderWAVPCM::time_to_position(double seconds) {
    liba::MutexLock lock(mutex);
    const int frames = nearest_position(seconds * info.rate);
    return saturate_to_int(int64_t(frames) * info.block_align);
}

double FileReaderWAVPCM::position_to_time(int position) {
    liba::MutexLock lock(mutex);
    if (info.block_align == 0 || info.rate == 0) return 0;
    return double(position) / info.block_align / info.rate;
}

int FileReaderWAVPCM::get_length() {
    liba::MutexLock lock(mutex);
    return saturate_to_int(info.data_size);
}

int FileReaderWAVPCM::get_position() {
    liba::MutexLock lock(mutex);
    return saturate_to_int(file.tell() - int64_t(info.data_offset));
}

void FileReaderWAVPCM::seek(int position) {
    liba::MutexLock lock(mutex);
    if (!open || info.block_align == 0) return;
    // A position past the data would read the chunks behind it as audio.
    int64_t target = std::clamp<int64_t>(position, 0, get_length());
    target -= target % info.block_align;
    file.seek(info.data_offset + target);
}

bool FileReaderWAVPCM::pump_time(double seconds) {
    return pump(time_to_position(seconds));
}

bool FileReaderWAVPCM::pump(int bytes) {
    int align;
    {
        liba::MutexLock lock(mutex);
        if (!open || info.block_align == 0) return false;
        align = info.block_align;
    }
    int frames = bytes / align;
    while (frames > 0) {
        PCMData block;
        get_data(block, std::min(frames, 5000));
        const int got = block.get_frames();
        if (got == 0) return false;
        push(block);
        frames -= got;
    }
    return true;
}

void FileReaderWAVPCM::get_data(PCMData& out, int count) {
    liba::MutexLock lock(mutex);
    if (!open) {
        out = PCMData();
        return;
    }
    const PCMFormat format(info.channels, info.bits, info.rate);
    const int64_t align = info.block_align;
    const int64_t position = file.tell() - int64_t(info.data_offset);
    const int64_t remaining = int64_t(info.data_size) - position;
    int64_t wanted = std::min(int64_t(std::max(count, 0)) * align, kMaxReadBytes);
    wanted -= wanted % align;
    const int64_t n = std::min(wanted, remaining);
    if (n <= 0) {
        out = PCMData(SharedBuffer(), format);
        return;
    }
    SharedBuffer bytes{int(n)};
    const int got = file.read(bytes.get_writable(), int(n));
    if (got == n) {
        out = PCMData(bytes, format);
        return;
    }
    // A file that shrank under us: serve the whole frames that came and stay on
    // a frame boundary.
    const int whole = int(std::max(got, 0) - std::max(got, 0) % align);
    file.seek(info.data_offset + position + whole);
    out = whole > 0 ? PCMData(SharedBuffer(bytes, 0, whole), format) : PCMData();
}

// FileReaderWAVBlocks

template <class Data, class Info, int kPumpBlocks>
FileReaderWAVBlocks<Data, Info, kPumpBlocks>::FileReaderWAVBlocks(std::u16string_view path)
    : FileReaderWAV(path) {
    open_with(info);
}

template <class Data, class Info, int kPumpBlocks>
int FileReaderWAVBlocks<Data, Info, kPumpBlocks>::time_to_position(double seconds) {
    liba::MutexLock lock(mutex);
    if (info.samples_per_block == 0) return 0;
    return nearest_position(seconds * info.rate / info.samples_per_block);
}

template <class Data, class Info, int kPumpBlocks>
double FileReaderWAVBlocks<Data, Info, kPumpBlocks>::position_to_time(int position) {
    liba::MutexLock lock(mutex);
    if (info.rate == 0) return 0;
    return double(position) * info.samples_per_block / info.rate;
}

template <class Data, class Info, int kPumpBlocks>
int FileReaderWAVBlocks<Data, Info, kPumpBlocks>::get_length() {
    liba::MutexLock lock(mutex);
    if (info.samples_per_block == 0 || info.block_align == 0) return 0;
    // The last block of a file whose length is not a whole number of blocks
    // holds real audio followed by padding: it is counted, or the end of the
    // recording would never play. A fact chunk that counts more samples than the
    // data holds would have us read the chunks behind the data as audio.
    const int64_t by_fact =
        (int64_t(info.fact_samples) + info.samples_per_block - 1) / info.samples_per_block;
    const int64_t in_data = info.data_size / info.block_align;
    return saturate_to_int(std::min(by_fact, in_data));
}

template <class Data, class Info, int kPumpBlocks>
int FileReaderWAVBlocks<Data, Info, kPumpBlocks>::get_position() {
    liba::MutexLock lock(mutex);
    return block_index;
}

template <class Data, class Info, int kPumpBlocks>
void FileReaderWAVBlocks<Data, Info, kPumpBlocks>::seek(int position) {
    liba::MutexLock lock(mutex);
    if (!open) return;
    position = std::clamp(position, 0, get_length());
    if (position == block_index) return;
    block_index = position;
    file.seek(int64_t(info.data_offset) + int64_t(block_index) * info.block_align);
}

template <class Data, class Info, int kPumpBlocks>
bool FileReaderWAVBlocks<Data, Info, kPumpBlocks>::pump_time(double seconds) {
    {
        liba::MutexLock lock(mutex);
        if (info.samples_per_block == 0) return false;
    }
    return pump(time_to_position(seconds));
}

template <class Data, class Info, int kPumpBlocks>
bool FileReaderWAVBlocks<Data, Info, kPumpBlocks>::pump(int blocks) {
    if (!is_open()) return false;
    while (blocks > 0) {
        Data block;
        get_data(block, std::min(blocks, kPumpBlocks));
        const int got = info.block_align > 0 ? block.data.size() / info.block_align : 0;
        if (got == 0) return false;
        this->push(block);
        blocks -= got;
    }
    return true;
}

template <class Data, class Info, int kPumpBlocks>
void FileReaderWAVBlocks<Data, Info, kPumpBlocks>::get_data(Data& out, int count) {
    liba::MutexLock lock(mutex);
    out = Data();
    const int64_t align = info.block_align;
    if (!open || align == 0) return;
    const int64_t remaining = int64_t(get_length()) - block_index;
    const int64_t k = std::min({int64_t(std::max(count, 0)), remaining, kMaxReadBytes / align});
    if (k <= 0) return;
    SharedBuffer bytes{int(k * align)};
    const int got = std::max(file.read(bytes.get_writable(), int(k * align)), 0);
    const int m = int(got / align);
    block_index += m;
    // A read that ended inside a block: the next one starts on a block boundary.
    if (got != m * align) file.seek(int64_t(info.data_offset) + int64_t(block_index) * align);
    if (m > 0) out = make_data(m * align == got ? bytes : SharedBuffer(bytes, 0, int(m * align)));
    // The file's last block, when the fact chunk says it is partly padding:
    // a writer copying it keeps the true length.
    const int length = get_length();
    if (m > 0 && block_index == length) {
        const int64_t real = int64_t(info.fact_samples) - int64_t(length - 1) * info.samples_per_block;
        if (real > 0 && real < info.samples_per_block) out.frames = int(real);
    }
}

template <>
ADPCMData FileReaderWAVBlocks<ADPCMData, WAVInfoADPCM, 5>::make_data(const SharedBuffer& bytes) const {
    return ADPCMData(bytes, PCMFormat(info.channels, info.bits, info.rate), info.block_align);
}

template <>
GSMData FileReaderWAVBlocks<GSMData, WAVInfoGSM, 10>::make_data(const SharedBuffer& bytes) const {
    return GSMData(bytes);
}

template class FileReaderWAVBlocks<ADPCMData, WAVInfoADPCM, 5>;
template class FileReaderWAVBlocks<GSMData, WAVInfoGSM, 10>;

}  // namespace audio
