// The running user's own files stay out of reach of a test or replay program:
// every per-user path the program and the libraries it loads choose (the registry
// file, the session folder, HOME and the XDG folders under which the special
// folders, settings and caches lie) points into a folder of the process's own, so
// a run neither changes the user's settings nor depends on them.
#pragma once

#include <stdlib.h>

#include <filesystem>

namespace test {

// Points the per-user paths into `dir`, which the caller made and removes. Call it
// before anything reads them (the registry file is resolved once, on first use).
inline void keep_user_files_in(const std::filesystem::path& dir) {
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("TOLVANE_REGISTRY", (dir / "registry.xml").c_str(), 1);
    // Created by the program itself, which insists on mode 0700; the link's shared
    // blocks are found through it, so none is left under the user's session's key.
    setenv("TOLVANE_SESSION_DIR", (dir / "session").c_str(), 1);
    // The sound library's client (loaded by SDL and sox) makes its runtime folder here,
    // not in the system's temporary folder, where nothing would remove it.
    setenv("PULSE_RUNTIME_PATH", (dir / "pulse").c_str(), 1);
}

}  // namespace test
