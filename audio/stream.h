// The stream framework: stages linked one to one, a Provider<T> feeding the
// Consumer<T> it is connected to. Recording pushes (the recorder's thread calls
// push, every stage's on_data processes and pushes on); playback pulls (the
// player's thread calls pull, every stage's get_data pulls from its own source).
// A chain is driven in one direction at a time. Links never own; whoever built a
// chain unlinks a stage before destroying it.
#pragma once

#include <atomic>
#include <type_traits>

#include "audio/data.h"
#include "base/mutex.h"

namespace audio {

template <class T>
class Provider;

// The receiving end of a link. Every consumer owns the stage mutex, a recursive
// lock held during every data call into the stage and while its links change.
template <class T>
class Consumer {
  public:
    Consumer() = default;
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;

    // Push mode: takes one block from the provider, which holds this stage's mutex
    // around the call. The base ignores it.
    virtual void on_data(const T& /*block*/) {}

    // Waits for a data call in progress to end; does not unlink the stage.
    virtual ~Consumer() { liba::MutexLock lock(mutex); }

    // Pull mode: asks the source for count frames (blocks for block data); without
    // a source out becomes empty, which downstream takes as the end of the stream.
    // Holds this stage's mutex, so a concurrent connect never frees the source under it.
    void pull(T& out, int count) {
        liba::MutexLock lock(mutex);
        if (Provider<T>* provider = source.load(std::memory_order_acquire)) {
            provider->get_data(out, count);
        } else {
            out = T();
        }
    }

    // The connected provider or null. Any thread; may be stale unless the caller
    // holds the stage mutex.
    Provider<T>* get_source() const { return source.load(std::memory_order_acquire); }

    // The stage mutex, for callers that change a link or a parameter under it.
    liba::Mutex& get_mutex() { return mutex; }

  protected:
    friend class Provider<T>;

    std::atomic<Provider<T>*> source{nullptr};  // written under mutex
    liba::Mutex mutex;
};

// The sending end of a link.
template <class T>
class Provider {
  public:
    Provider() = default;
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    virtual ~Provider() = default;

    // Pull mode: fills out with the next data; count is the number of PCM frames
    // wanted (blocks for block data). Empty data when nothing more is available.
    virtual void get_data(T& out, int count) = 0;

    // Links provider to consumer, first cutting the provider's previous link; a
    // null consumer only unlinks. Never holds two stage mutexes at once. A
    // provider that still names the consumer as its sink is not told; callers
    // unlink a consumer's old provider first. UI thread, while data may flow.
    static void connect(Provider<T>* provider, Consumer<T>* consumer) {
        if (Consumer<T>* old = provider->sink.load(std::memory_order_acquire)) {
            liba::MutexLock lock(old->mutex);
            // The old consumer may have been re-linked to another provider since;
            // that link is not ours to cut.
            Provider<T>* expected = provider;
            old->source.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
            provider->sink.store(nullptr, std::memory_order_release);
        }
        if (!consumer) return;
        liba::MutexLock lock(consumer->mutex);
        consumer->source.store(provider, std::memory_order_release);
        provider->sink.store(consumer, std::memory_order_release);
    }

    // Push mode: hands block to the sink under the sink's stage mutex; without a
    // sink the block is dropped.
    void push(const T& block) {
        Consumer<T>* consumer = sink.load(std::memory_order_acquire);
        if (!consumer) return;
        liba::MutexLock lock(consumer->mutex);
        // The link may have been cut or moved while we waited for the lock; only
        // the consumer whose mutex we hold may be called.
        if (sink.load(std::memory_order_acquire) == consumer) consumer->on_data(block);
    }

    // The connected consumer or null. Any thread.
    Consumer<T>* get_sink() const { return sink.load(std::memory_order_acquire); }

  protected:
    std::atomic<Consumer<T>*> sink{nullptr};  // written under the consumer's mutex
};

// connect() with the data type deduced from the provider.
template <class T>
void connect(Provider<T>* provider, std::type_identity_t<Consumer<T>>* consumer) {
    Provider<T>::connect(provider, consumer);
}

// A stage that turns each In block into an Out block in either direction: pushed
// blocks are processed and pushed on, pulled requests pull from the source and
// process what came. Both hold the stage mutex, so parameters changed under it
// never land in the middle of a block.
template <class In, class Out>
class Processor : public Consumer<In>, public Provider<Out> {
  public:
    void on_data(const In& block) override {
        liba::MutexLock lock(this->mutex);
        this->push(process(block));
    }

    void get_data(Out& out, int count) override {
        liba::MutexLock lock(this->mutex);
        In in;
        this->pull(in, count);
        out = process(in);
    }

    // The stage's work on one block; an empty block gives an empty block.
    virtual Out process(const In& block) = 0;
};

// Passes its input on unchanged (sharing its bytes): the fixed head of the
// playback chain, to which each newly opened file is connected.
template <class T>
class NullProcessor : public Processor<T, T> {
  public:
    T process(const T& block) override { return block; }
};

}  // namespace audio
