// Preloaded (LD_PRELOAD) into a copy of the program to kill it where a crash or
// a power cut may stop it: at the first rename of the file that KILL_AT_RENAME
// names (by its last path component), just before it when KILL_AT_RENAME_WHEN
// is "before", just after it when "after".
// No <stdio.h>: its own declaration of rename (with noexcept) would clash with ours.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool is_named(const char* path) {
    const char* name = getenv("KILL_AT_RENAME");
    if (!name || !path) return false;
    const char* last = strrchr(path, '/');
    return strcmp(last ? last + 1 : path, name) == 0;
}

template <class Real, class... Args>
int kill_around(const char* from, Real real, Args... args) {
    const char* when = getenv("KILL_AT_RENAME_WHEN");
    const bool named = is_named(from), after = when && strcmp(when, "after") == 0;
    if (named && !after) raise(SIGKILL);
    const int result = real(args...);
    if (named && after && result == 0) raise(SIGKILL);
    return result;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    return kill_around(from, real, from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(RTLD_NEXT, "renameat"));
    return kill_around(from, real, from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(dlsym(RTLD_NEXT, "renameat2"));
    return kill_around(from, real, from_dir, from, to_dir, to, flags);
}
