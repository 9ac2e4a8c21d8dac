// The one routine for impossible states: reports and ends the process.
#pragma once

#include <string_view>

namespace liba {

// The exit code of a process ended by fatal_error (EX_SOFTWARE): never 0, which
// would report the failure as success.
inline constexpr int kFatalExitCode = 70;

// Writes "Varir: " what " @ " where to the log (flushed) and to stderr, shows the
// fatal box (where as caption, what as text) and ends the process with
// kFatalExitCode; no destructor runs. Any thread; a second caller waits for the end.
// The fuzz build (TOLVANE_FUZZ) ends by abort instead, so that libFuzzer keeps the
// input that got here.
[[noreturn]] void fatal_error(std::u16string_view where, std::u16string_view what);

// The modal box of fatal_error; the display layer installs one when a screen
// exists (headless runs have only stderr). Null removes it.
using FatalBox = void (*)(std::u16string_view where, std::u16string_view what);
void set_fatal_box(FatalBox box);

}  // namespace liba
