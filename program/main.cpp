// Tolvane: the sound recorder and player.
#include "platform/run_at_time.h"
#include "ui/start_up.h"

namespace {
// The module's instance handle stands for the program itself: any address of it.
const char kModule = 0;
}  // namespace

int main(int argc, char** argv) {
    const int code = run_tolvane(&kModule, join_command_line(argc, argv));
    // The Document's last save may have handed a timed start on: it gets a few
    // seconds to reach the user timer service, no more.
    platform::finish_timer_service(3000);
    return code;
}
