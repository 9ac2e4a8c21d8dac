// A second process that runs beside the test: started without a shell, talked to
// through its standard input and output, stopped or killed by the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class ChildProcess {
  public:
    // Starts the program (argv[0] is its path); is_running() tells whether it did.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Kills the process when it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool is_running() const { return pid_ > 0 && !reaped_; }
    pid_t pid() const { return pid_; }
    // The next line of its standard output without the line end; empty when none
    // came within `timeout_ms` or the output ended.
    std::string read_line(int timeout_ms = 10000);
    // Writes to its standard input; close_input() sends the end of input.
    bool write(const std::string& text);
    void close_input();
    bool signal(int sig);
    // Waits for the end; the exit code, or -1 when it was killed or did not end in time.
    int wait(int timeout_ms = 10000);

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string buffered_;
};

}  // namespace test
