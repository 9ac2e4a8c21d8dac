// A second copy of the program as far as its start-up goes: makes the Document
// (whose construction recovers an insert recording a crash left) and ends.
//   document_recovery_helper REGISTRY_FILE
// The folders come from the environment the test hands on.
#include "app/document.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    platform::set_registry_file(argv[1]);
    { Document document; }
    return 0;
}
