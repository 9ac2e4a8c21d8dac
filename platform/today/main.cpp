// tolvane-today: the home screen that hosts the Tolvane item.
#include "platform/today_host.h"

int main(int argc, char** argv) {
    return platform::run_today_host(argc, argv);
}
