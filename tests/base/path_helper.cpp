// Prints the expansion of each argument on its own line, so that tests can
// check the path macros under an environment of their choosing.
#include <cstdio>

#include "base/path.h"
#include "base/utf.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", liba::to_utf8(os::expand_path_macros(liba::from_utf8(argv[i]))).c_str());
    return 0;
}
