// Tolvane: the sound recorder and player.
#include "ui/start_up.h"

namespace {
// The module's instance handle stands for the program itself: any address of it.
const char kModule = 0;
}  // namespace

int main(int argc, char** argv) {
    return run_tolvane(&kModule, join_command_line(argc, argv));
}
