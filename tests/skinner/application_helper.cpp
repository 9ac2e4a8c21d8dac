// A later launch of the program, as far as its single-instance check goes: the
// application object "Tolvane" hands the command line (argv[1]) to a running copy.
// Exit code 0 and "handed over" when one took it (the program then ends with 0);
// 3 and "first" when this would be the first copy.
#include <cstdio>

#include "base/utf.h"
#include "skinner/application.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    bool handed_over = false;
    {
        os::Application application(nullptr, u"Tolvane");
        handed_over = application.send_to_running_instance(liba::from_utf8(argv[1]));
    }
    std::puts(handed_over ? "handed over" : "first");
    return handed_over ? 0 : 3;
}
