#include "base/fatal_error.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/log.h"
#include "base/utf.h"

namespace liba {

namespace {

std::atomic<FatalBox> g_box{nullptr};

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Under a fuzzer the end must be a signal: libFuzzer saves the input that got here
// from its crash handler, which an exit that skips every handler never reaches.
[[noreturn]] void end_process() {
#ifdef TOLVANE_FUZZ
    std::abort();
#else
    std::_Exit(kFatalExitCode);
#endif
}

}  // namespace

void set_fatal_box(FatalBox box) {
    g_box.store(box, std::memory_order_release);
}

void fatal_error(std::u16string_view where, std::u16string_view what) {
    // One report per process: a fatal error raised while reporting (by the box, say)
    // ends at once; another thread's waits here until the process ends.
    static thread_local bool reporting = false;
    if (reporting) end_process();
    reporting = true;
    static std::mutex one_report;
    one_report.lock();

    std::u16string line = u"Varir: ";
    line.append(what).append(u" @ ").append(where).append(u"\n");
    // stderr first: it needs nothing that could itself fail fatally.
    write_all(STDERR_FILENO, to_utf8(line));
    liba::TextOStream<char16_t>& log = os::get_log();
    log << line;
    log.flush();

    if (FatalBox box = g_box.load(std::memory_order_acquire)) box(where, what);
    end_process();
}

}  // namespace liba
