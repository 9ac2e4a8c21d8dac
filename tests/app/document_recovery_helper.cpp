// A second copy of the program as far as its start-up goes: makes the Document
// (whose construction recovers an insert recording a crash left) and ends.
//   document_recovery_helper REGISTRY_FILE [nolock]
// With "nolock" every lock fails as on a file system that takes none.
// The folders come from the environment the test hands on.
#include <cerrno>
#include <cstring>

#include "app/document.h"
#include "app/recovery_notes.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "nolock") == 0)) return 2;
    platform::set_registry_file(argv[1]);
    if (argc == 3) recovery::inject_lock_error(ENOLCK);
    { Document document; }
    return 0;
}
