/*
 * A file-local stopwatch made during static initialisation answers seconds_since_start.
 */
#include "base/stopwatch.h"

namespace liba {

namespace {

const Stopwatch g_since_start;

}  // namespace

double seconds_since_start() {
    return g_since_start.elapsed();
}

}  // namespace liba
