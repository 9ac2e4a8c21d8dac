#include "base/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <deque>
#include <memory>

#include "base/mutex.h"
#include "support/test_support.h"

namespace {

// Runs until asked to stop, counting its turns.
class Spinner : public liba::Thread {
  public:
    ~Spinner() override {
        request_stop();
        join();
    }
    std::atomic<int> turns{0};

  protected:
    void run() override {
        while (!is_stop_requested()) {
            ++turns;
            liba::sleep(1);
        }
    }
};

TEST(ThreadConcurrency, StartsOnceStopsJoinsAndRestarts) {
    Spinner t;
    t.join();  // never started: returns at once
    EXPECT_FALSE(t.is_running());
    EXPECT_FALSE(t.set_priority(0));

    ASSERT_TRUE(t.start());
    EXPECT_FALSE(t.start());  // one thread per object
    EXPECT_TRUE(t.is_running());
    ASSERT_TRUE(test::wait_until([&] { return t.turns > 0; }));
    t.request_stop();
    EXPECT_TRUE(t.is_stop_requested());
    t.join();
    EXPECT_FALSE(t.is_running());

    int before = t.turns;
    ASSERT_TRUE(t.start());  // start clears the stop request
    EXPECT_FALSE(t.is_stop_requested());
    ASSERT_TRUE(test::wait_until([&] { return t.turns > before; }));
}

class OneShot : public liba::Thread {
  public:
    ~OneShot() override { join(); }
    std::atomic<int> runs{0};

  protected:
    void run() override { ++runs; }
};

TEST(ThreadConcurrency, ReadsAsIdleAfterRunReturnsOnItsOwn) {
    OneShot t;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t.start());
        ASSERT_TRUE(test::wait_until([&] { return !t.is_running(); }));
        EXPECT_EQ(t.runs, i);
        t.join();  // nothing left to wait for
    }
}

// A queue worker as the program's workers are written: test the stop flag and the
// queue, suspend when there is nothing to do.
class QueueWorker : public liba::Thread {
  public:
    ~QueueWorker() override { stop(); }
    void push(int v) {
        {
            liba::MutexLock lock(mutex_);
            queue_.push_back(v);
        }
        resume();
    }
    void stop() {
        request_stop();
        resume();
        join();
    }
    std::atomic<long> sum{0};
    std::atomic<int> taken{0};

  protected:
    void run() override {
        while (!is_stop_requested()) {
            bool got = false;
            int v = 0;
            {
                liba::MutexLock lock(mutex_);
                if (!queue_.empty()) {
                    v = queue_.front();
                    queue_.pop_front();
                    got = true;
                }
            }
            if (got) {
                sum += v;
                ++taken;
            } else {
                suspend();
            }
        }
    }

  private:
    liba::Mutex mutex_;
    std::deque<int> queue_;
};

TEST(ThreadConcurrency, SuspendedWorkerNeverSleepsThroughAResume) {
    // Many small pushes hit the window between the worker's last queue test and
    // its suspend(); a lost wake-up leaves items behind and the final join hangs.
    QueueWorker w;
    ASSERT_TRUE(w.start());
    long expected = 0;
    for (int i = 1; i <= 2000; ++i) {
        w.push(i);
        expected += i;
        if (i % 100 == 0) liba::sleep(1);
    }
    ASSERT_TRUE(test::wait_until([&] { return w.taken == 2000; }));
    EXPECT_EQ(w.sum, expected);
    w.stop();
    EXPECT_FALSE(w.is_running());
}

// Suspends only after the test has resumed it: that resume must not be lost.
class LateSuspender : public liba::Thread {
  public:
    ~LateSuspender() override { join(); }
    std::atomic<bool> ready{false};
    std::atomic<bool> resumed{false};
    std::atomic<bool> woke{false};

  protected:
    void run() override {
        ready = true;
        while (!resumed)
            liba::sleep(1);
        suspend();
        woke = true;
    }
};

TEST(ThreadConcurrency, ResumeBeforeSuspendIsKept) {
    LateSuspender t;
    t.resume();  // before start: no thread, no effect
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(test::wait_until([&] { return t.ready.load(); }));
    t.resume();
    t.resumed = true;
    t.join();
    EXPECT_TRUE(t.woke);
}

// Only base-class state is used by run(), so the base destructor alone must stop it.
class Runaway : public liba::Thread {
  public:
    std::atomic<bool>* entered;

  protected:
    void run() override {
        *entered = true;
        while (!is_stop_requested())
            suspend();
    }
};

TEST(ThreadConcurrency, DestroyingARunningThreadStopsAndJoinsIt) {
    std::atomic<bool> entered{false};
    auto t = std::make_unique<Runaway>();
    t->entered = &entered;
    ASSERT_TRUE(t->start());
    ASSERT_TRUE(test::wait_until([&] { return entered.load(); }));
    t.reset();  // ASan reports a use after free if the thread outlives the object
}

class NiceProbe : public liba::Thread {
  public:
    ~NiceProbe() override { join(); }
    std::atomic<bool> go{false};
    std::atomic<int> nice{-100};

  protected:
    void run() override {
        while (!go)
            liba::sleep(1);
        errno = 0;
        nice = getpriority(PRIO_PROCESS, 0);  // Linux: the calling thread's nice value
    }
};

TEST(ThreadConcurrency, PriorityIsClampedAndOrdered) {
    EXPECT_EQ(liba::Thread::nice_for_priority(-9), liba::Thread::nice_for_priority(-2));
    EXPECT_EQ(liba::Thread::nice_for_priority(7), liba::Thread::nice_for_priority(2));
    for (int p = -2; p < 2; ++p) {
        EXPECT_GT(liba::Thread::nice_for_priority(p), liba::Thread::nice_for_priority(p + 1)) << p;
    }
    EXPECT_EQ(liba::Thread::nice_for_priority(0), 0);

    NiceProbe t;
    ASSERT_TRUE(t.start());
    // Lowering is always allowed; raising is best effort and never reported as failure.
    EXPECT_TRUE(t.set_priority(-9));
    t.go = true;
    t.join();
    EXPECT_EQ(t.nice, liba::Thread::nice_for_priority(-2));

    t.go = false;
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.set_priority(7));
    t.go = true;
}

TEST(MutexConcurrency, RecursiveHoldBlocksOthersUntilFullyReleased) {
    liba::Mutex m;
    std::atomic<bool> acquired{false};
    m.lock();
    m.lock();
    std::thread other([&] {
        liba::MutexLock lock(m);
        acquired = true;
    });
    liba::sleep(20);
    EXPECT_FALSE(acquired);
    m.unlock();
    liba::sleep(20);
    EXPECT_FALSE(acquired);  // still held once
    m.unlock();
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(MutexConcurrency, GuardsACounterAcrossThreads) {
    liba::Mutex m;
    long counter = 0;
    int32_t atomic_count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                liba::MutexLock lock(&m);
                liba::MutexLock again(m);  // nested, as push chains lock stage after stage
                ++counter;
                liba::atomic_increment(&atomic_count);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 20000);
    EXPECT_EQ(atomic_count, 20000);
    EXPECT_EQ(liba::atomic_decrement(&atomic_count), 19999);
}

TEST(MutexConcurrency, ReleasedByExceptionAndDestroyableWhileHeldOnce) {
    liba::Mutex m;
    try {
        liba::MutexLock lock(m);
        throw 1;
    } catch (int) {
    }
    std::thread other([&] { liba::MutexLock lock(m); });
    other.join();  // hangs if the exception kept the lock

    auto held = std::make_unique<liba::Mutex>();
    held->lock();
    held.reset();  // gives up its own hold first (ThreadSanitizer reports a destroyed locked mutex)
}

}  // namespace
