#include "audio/recorder_pcm.h"

#include <array>
#include <condition_variable>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "base/mutex.h"
#include "base/thread.h"
#include "platform/audio.h"

namespace audio {

namespace {

constexpr int kBuffers = 20;
constexpr int kFramesPerBuffer = 5000;
// Posted by stop() behind the buffer the device gives back, so that stop() can
// wait until that buffer has been pushed.
constexpr uint32_t kStopMark = 1024;

}  // namespace

class RecorderPCMImpl : public liba::Thread {
  public:
    RecorderPCMImpl(int channels, int rate, int bits, RecorderPCM* owner);
    ~RecorderPCMImpl() override;

    liba::Mutex mutex;  // guards everything below; held while a block is pushed
    RecorderPCM* const owner;
    std::array<platform::WaveHeader, kBuffers> headers{};
    std::array<std::vector<uint8_t>, kBuffers> memory;
    platform::WaveIn* device = nullptr;
    int buffer_bytes = 0;
    bool queued = true;
    bool stopped = false;
    bool closing = false;
    const int channels;
    const int rate;
    const int bits;
    // stop() marks posted and handled; a stop waits for its own mark.
    uint64_t marks_posted = 0;
    uint64_t marks_handled = 0;
    std::condition_variable_any mark_handled;
    std::thread::id thread_id;  // the recorder's thread, set by run()

    // Waits (releasing the mutex, which the caller holds once) until the
    // buffers the device has given back so far have been pushed downstream.
    void wait_for_given_back();

  protected:
    void run() override;

  private:
    void on_buffer(platform::WaveHeader* header);

    // The device's notifications and the quit message arrive here.
    platform::ThreadQueue queue_;
};

RecorderPCMImpl::RecorderPCMImpl(int channels, int rate, int bits, RecorderPCM* owner)
    : owner(owner), channels(channels), rate(rate), bits(bits) {
    start();  // the device notifies the thread, so it runs first
    const platform::WaveFormat format = platform::WaveFormat::pcm(channels, bits, rate);
    buffer_bytes = kFramesPerBuffer * format.block_align;
    liba::MutexLock lock(mutex);
    if (platform::wave_in_open(&device, format, &queue_, reinterpret_cast<uintptr_t>(this)) !=
        platform::WaveResult::ok) {
        device = nullptr;
        return;
    }
    for (int i = 0; i < kBuffers; ++i) {
        memory[i].resize(size_t(buffer_bytes));
        platform::WaveHeader& header = headers[i];
        header.data = memory[i].data();
        header.buffer_length = uint32_t(buffer_bytes);
        header.bytes_recorded = 0;
        header.user = 0;
        header.flags = 0;
        platform::wave_in_prepare_header(device, &header);
        platform::wave_in_add_buffer(device, &header);
    }
}

RecorderPCMImpl::~RecorderPCMImpl() {
    {
        liba::MutexLock lock(mutex);
        closing = true;
        if (device) {
            platform::wave_in_reset(device);
            platform::wave_in_close(device);
        }
    }
    // The buffers given back by the reset are still pushed before the quit.
    queue_.post(platform::WM_QUIT);
    join();
}

void RecorderPCMImpl::wait_for_given_back() {
    // On the recorder's own thread (a stop from inside the chain) the buffer
    // is pushed after this call returns.
    if (std::this_thread::get_id() == thread_id) return;
    const uint64_t mark = ++marks_posted;
    if (!queue_.post(kStopMark)) return;
    mark_handled.wait(mutex, [&] { return marks_handled >= mark; });
}

void RecorderPCMImpl::run() {
    {
        liba::MutexLock lock(mutex);
        thread_id = std::this_thread::get_id();
    }
    set_priority(1);
    platform::ThreadMessage message;
    while (!is_stop_requested() && queue_.get(message)) {
        switch (message.message) {
            case platform::MM_WIM_OPEN: {
                liba::MutexLock lock(mutex);
                break;
            }
            case platform::MM_WIM_CLOSE: {
                liba::MutexLock lock(mutex);
                device = nullptr;
                stopped = true;
                break;
            }
            case platform::MM_WIM_DATA:
                on_buffer(reinterpret_cast<platform::WaveHeader*>(message.lparam));
                break;
            case kStopMark: {
                liba::MutexLock lock(mutex);
                ++marks_handled;
                mark_handled.notify_all();
                break;
            }
            default:
                break;
        }
    }
}

void RecorderPCMImpl::on_buffer(platform::WaveHeader* header) {
    liba::MutexLock lock(mutex);
    // Only our own headers are touched, whatever the message says.
    if (header < headers.data() || header >= headers.data() + kBuffers) return;
    platform::wave_in_unprepare_header(device, header);
    const int bytes = int(std::min<uint32_t>(header->bytes_recorded, header->buffer_length));
    owner->push(PCMData(SharedBuffer(bytes, header->data), PCMFormat(channels, bits, rate)));

    queued = false;
    for (const platform::WaveHeader& h : headers)
        if (!(platform::wave_header_flags(h) & platform::WHDR_DONE)) queued = true;
    if (!queued) return;
    header->user = 0;
    header->flags = 0;
    header->bytes_recorded = 0;
    if (!closing && device) {
        platform::wave_in_prepare_header(device, header);
        platform::wave_in_add_buffer(device, header);
    }
}

RecorderPCM::RecorderPCM(int channels, int rate, int bits)
    : impl(std::make_unique<RecorderPCMImpl>(channels, rate, bits, this)) {}

RecorderPCM::~RecorderPCM() = default;

void RecorderPCM::get_data(PCMData&, int) {
    liba::fatal_error(u"RecorderPCM::get_data", u"get_data unexpected - recorder is active object");
}

bool RecorderPCM::start() {
    liba::MutexLock lock(impl->mutex);
    if (!impl->device) return false;
    const bool ok = platform::wave_in_start(impl->device) == platform::WaveResult::ok;
    impl->stopped = !ok;
    return ok;
}

bool RecorderPCM::stop() {
    liba::MutexLock lock(impl->mutex);
    if (impl->stopped) return true;
    if (!impl->device || platform::wave_in_stop(impl->device) != platform::WaveResult::ok) return false;
    impl->stopped = true;
    // The device gave back the buffer it was filling; once it has been pushed
    // the caller may unlink the chain without losing the end of the recording.
    impl->wait_for_given_back();
    return true;
}

bool RecorderPCM::is_stopped() {
    liba::MutexLock lock(impl->mutex);
    return impl->stopped;
}

bool RecorderPCM::is_ok() {
    liba::MutexLock lock(impl->mutex);
    return impl->device && impl->queued;
}

int RecorderPCM::get_channels() {
    liba::MutexLock lock(impl->mutex);
    return impl->channels;
}

int RecorderPCM::get_bits() {
    liba::MutexLock lock(impl->mutex);
    return impl->bits;
}

int RecorderPCM::get_rate() {
    liba::MutexLock lock(impl->mutex);
    return impl->rate;
}

int RecorderPCM::get_bitrate() {
    liba::MutexLock lock(impl->mutex);
    return impl->rate * impl->channels * ((impl->bits + 7) / 8) * 8;
}

}  // namespace audio
