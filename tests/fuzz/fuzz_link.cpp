// Any bytes as the shared block a peer left (length word included), read as the
// values the link pops: every read stays inside the block, a corrupt length
// empties it, and a status read always ends its file name. A text read is also
// taken apart as the program reads a request: no field runs past its maximum, and
// a path that is not refused is all of its field.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/byte_order.h"
#include "link/comm_clipboard.h"
#include "link/serializable.h"
#include "link/tolvane_status.h"
#include "platform/ipc.h"
#include "tests/fuzz/fuzz_files.h"
#include "ui/link_request.h"

namespace {

constexpr unsigned kBlockSize = kCommClipboardCapacity + 4;

// The link's block and a view of it, both let go when the process ends; the
// session folder lives in the temporary folder, which outlives the block.
struct Block {
    CCommClipboard* clipboard = nullptr;
    std::unique_ptr<platform::SharedMemory> view;  // the peer's side of the same block

    Block() {
        setenv("TOLVANE_SESSION_DIR", (fuzz::temp_folder() / "session").c_str(), 1);
        clipboard = comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
        view = platform::SharedMemory::open(kCommClipboardName, kBlockSize);
        if (!view) abort();
    }
    ~Block() {
        view.reset();
        comm_delete_clipboard();
    }
};

Block& block() {
    static Block b;
    return b;
}

// The fields of a record request: path, preset, show flag.
void read_as_request(const std::u16string& text) {
    RequestReader request(text);
    std::u16string path;
    int preset = -1;
    const bool whole = request.read_path(path);
    if (path.size() > kRequestPathMax || path.find(u',') != std::u16string::npos) abort();
    if (whole && text.size() > path.size() && text[path.size()] != u',') abort();
    if (request.read_number(preset, 0, kRecordPresetCount - 1) && (preset < 0 || preset >= kRecordPresetCount))
        abort();
    (void)request.read_show_flag();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Block& b = block();
    if (size == 0) return 0;
    // The first byte picks the kinds read, two bits each; the rest is the block.
    const uint8_t kinds = data[0];
    std::memset(b.view->data(), 0, kBlockSize);
    std::memcpy(b.view->data(), data + 1, std::min<size_t>(size - 1, kBlockSize));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        switch ((kinds >> (2 * i)) & 3) {
            case 0: {
                CSerializableString text(u"kept");
                ok = comm_read(b.clipboard, &text);
                if (ok && text.get_value().find(u'\0') != std::u16string::npos) abort();
                if (!ok && text.get_value() != u"kept") abort();
                if (ok) read_as_request(text.get_value());
                break;
            }
            case 1: {
                CSerializableBool flag;
                ok = comm_read(b.clipboard, &flag);
                break;
            }
            case 2: {
                CSerializableInt number;
                ok = comm_read(b.clipboard, &number);
                break;
            }
            default: {
                CTolvaneStatus status;
                ok = comm_read(b.clipboard, &status);
                if (status.get_status().file_name[259] != 0) abort();
                break;
            }
        }
        if (liba::load_le32(b.view->data()) > kCommClipboardCapacity) abort();
        if (!ok) break;
    }
    return 0;
}
