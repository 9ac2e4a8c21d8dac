// The shared stack and the values pushed on it: the block's byte image, its bounds,
// corrupt blocks and hostile values, and the block's life across processes.
#include "link/comm_clipboard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/utf.h"
#include "link/serializable.h"
#include "link/tolvane_status.h"
#include "platform/ipc.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "tests/link/link_server.h"

namespace {

// The helper program opens the same block in a second process and reports its used length as "used
// N".
const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/link_helper";
// The block holds a 4-byte little-endian used length, followed by the stack of
// kCommClipboardCapacity bytes.
constexpr unsigned kBlockSize = kCommClipboardCapacity + 4;

// Each test starts with the block fresh and empty, and a second view of the same
// block in which it reads and forges the bytes the other side would see.
class LinkClipboard : public testing::Test {
  protected:
    void SetUp() override {
        // Creates the block as the link would. The second view maps the same name and size, so
        // writes through either one are seen by the other.
        clipboard = comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
        view = platform::SharedMemory::open(kCommClipboardName, kBlockSize);
        ASSERT_TRUE(view);
        ASSERT_EQ(used(), 0u);
    }
    void TearDown() override {
        // The view is dropped before the clipboard is deleted, so this process holds nothing of
        // the block once the test ends.
        view.reset();
        comm_delete_clipboard();
    }

    // The used length is the block's first four bytes, read little-endian.
    uint32_t used() const { return liba::load_le32(view->data()); }
    void set_used(uint32_t length) { liba::store_le32(view->data(), length); }
    // Lays bytes on the stack as a peer would have pushed them.
    void forge(const std::vector<uint8_t>& bytes) {
        // Bytes go just past the length field, and the length is set afterwards, as a completed
        // push would leave it.
        if (!bytes.empty()) std::memcpy(view->data() + 4, bytes.data(), bytes.size());
        set_used(static_cast<uint32_t>(bytes.size()));
    }
    // The stack's live bytes run from the end of the length field up to the used length.
    std::vector<uint8_t> stack() const { return {view->data() + 4, view->data() + 4 + used()}; }
    std::string hex(size_t count) const {
        std::string out;
        char byte[4];
        for (size_t i = 0; i < count; ++i) {
            // Each byte is printed as two hex digits, and every byte after the first gets a
            // leading space, so three bytes read "0a 00 00".
            std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", view->data()[i]);
            out += byte;
        }
        return out;
    }

    CCommClipboard* clipboard = nullptr;
    std::unique_ptr<platform::SharedMemory> view;
};

TEST_F(LinkClipboard, StringLiesOnTheBlockAsTextNulThenCount) {
    // u"ab" is laid as its text and NUL in UTF-16LE (6 bytes), then that byte count as le32. The
    // used length is therefore 10.
    CSerializableString ab(u"ab");
    ASSERT_TRUE(comm_write(clipboard, &ab));
    EXPECT_EQ(hex(14), "0a 00 00 00 61 00 62 00 00 00 06 00 00 00");
}

TEST_F(LinkClipboard, PushAndPopStopAtTheBoundsAndChangeNothingWhenRefused) {
    struct Case {
        unsigned start;
        bool push;
        unsigned n;
        bool ok;
    };
    // The cases assume a capacity of 1024. They include a push that fills the stack exactly, a
    // push one byte over, a zero-byte push on a full stack, a pop from an empty stack, and a pop
    // of the whole stack.
    const Case cases[] = {
        {0, true, 1024, true},  {0, true, 1025, false},   {10, true, 1014, true},  {10, true, 1015, false},
        {1024, true, 1, false}, {1024, true, 0, true},    {10, false, 10, true},   {10, false, 11, false},
        {0, false, 1, false},   {1024, false, 1024, true}, {7, false, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "L " << c.start << (c.push ? " push " : " pop ") << c.n);
        // The old bytes follow the pattern i * 7 + 1, so a refused call that moved or changed any
        // of them shows up in the comparison.
        std::vector<uint8_t> before(c.start);
        for (unsigned i = 0; i < c.start; ++i)
            before[i] = static_cast<uint8_t>(i * 7 + 1);
        forge(before);
        // One byte more than n keeps the buffer's data pointer valid when n is 0.
        std::vector<uint8_t> bytes(c.n + 1, 0x5A);
        const bool ok = c.push ? clipboard->push(bytes.data(), c.n) : clipboard->pop(bytes.data(), c.n);
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(stack(), before);
        } else if (c.push) {
            EXPECT_EQ(used(), c.start + c.n);
        } else {
            EXPECT_EQ(used(), c.start - c.n);
            // A pop returns the top n bytes in their stack order. Popping 3 from 7 gives the old
            // bytes at indices 4, 5 and 6.
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + c.n, before.end() - c.n)) << "the top bytes";
        }
    }
}

TEST_F(LinkClipboard, LengthAboveCapacityFailsAndEmptiesTheBlock) {
    // These lengths are all above the capacity, including values that would wrap if 4 or n were
    // added to them.
    for (uint32_t corrupt : {1025u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(corrupt);
        uint8_t byte = 1;
        set_used(corrupt);
        EXPECT_FALSE(clipboard->push(&byte, 1));
        EXPECT_EQ(used(), 0u) << "reset, so that the link recovers";
        set_used(corrupt);
        EXPECT_FALSE(clipboard->pop(&byte, 1));
        EXPECT_EQ(used(), 0u);
        set_used(corrupt);
        // A length of 99 only shows whether get_used writes anything on failure; the value is not
        // checked.
        unsigned length = 99;
        EXPECT_FALSE(clipboard->get_used(&length));
        // This push succeeds with used 1, so the failed get_used has also reset the length to 0.
        EXPECT_TRUE(clipboard->push(&byte, 1));
        EXPECT_EQ(used(), 1u);
        // Empties the stack for the next corrupt length.
        ASSERT_TRUE(clipboard->clear());
    }
}

TEST_F(LinkClipboard, StringsReadBackExactly) {
    // The texts cover an empty string, a surrogate pair with U+FFFF (carried as plain 16-bit
    // units), and 500 units. The last one is (500 + 1) * 2 + 4 = 1006 bytes, still within the
    // stack.
    const std::u16string texts[] = {u"", u"ab", u"a\u00e9\U0001F3B5z\uFFFF", std::u16string(500, u'q')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        CSerializableString out(text);
        ASSERT_TRUE(comm_write(clipboard, &out));
        EXPECT_EQ(used(), (text.size() + 1) * 2 + 4);
        // The target starts as "old", so a read that did not replace the value would be caught.
        CSerializableString in(u"old");
        ASSERT_TRUE(comm_read(clipboard, &in));
        EXPECT_EQ(in.get_value(), text);
        EXPECT_EQ(used(), 0u);
    }
    // A string made without text, and a null pointer, are both refused before anything is pushed.
    CSerializableString none;
    EXPECT_FALSE(comm_write(clipboard, &none));
    EXPECT_FALSE(comm_write(clipboard, nullptr));
    EXPECT_EQ(used(), 0u) << "a string without text pushes nothing";
}

TEST_F(LinkClipboard, HostileStringsAreRefusedWithoutReadingPastTheStack) {
    // Appends the count as le32 on top of the given bytes, as the writer lays it after the text.
    const auto count = [](std::vector<uint8_t> bytes, uint32_t n) {
        liba::append_le32(bytes, n);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> stack;
        const char16_t* read;  // null: refused
    };
    // Refused cases: an odd count, a zero count, a count larger than the bytes below it, a count
    // near 2^32, a last unit that is not NUL, and fewer than four bytes. An accepted read stops at
    // the first NUL and leaves any bytes beneath the string.
    const Case cases[] = {
        {"odd count", count({'a', 0, 0, 0}, 3), nullptr},
        {"zero count", count({'a', 0, 0, 0}, 0), nullptr},
        {"count beyond the stack", count({'a', 0, 0, 0}, 6), nullptr},
        {"huge count", count({}, 0xFFFFFFFE), nullptr},
        {"no NUL at the end", count({'a', 0, 'b', 0}, 4), nullptr},
        {"count alone", {2, 0}, nullptr},
        {"NUL inside", count({'a', 0, 0, 0, 'b', 0, 0, 0}, 8), u"a"},
        {"beneath other bytes", count({9, 9, 'x', 0, 0, 0}, 4), u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forge(c.stack);
        CSerializableString value(u"kept");
        EXPECT_EQ(comm_read(clipboard, &value), c.read != nullptr);
        // On refusal the value keeps "kept", so a failed read never half-writes it.
        EXPECT_EQ(value.get_value(), c.read ? c.read : u"kept");
    }
}

TEST_F(LinkClipboard, BoolsAndIntsCrossAsTheirBytes) {
    CSerializableBool yes(true);
    CSerializableInt number(-2);
    ASSERT_TRUE(comm_write(clipboard, &yes));
    ASSERT_TRUE(comm_write(clipboard, &number));
    // The bool is one byte (01) and the int four bytes little-endian (-2 gives fe ff ff ff), for a
    // used length of 5.
    EXPECT_EQ(hex(9), "05 00 00 00 01 fe ff ff ff");
    CSerializableInt back;
    // The int was pushed last, so it is on top and pops first.
    ASSERT_TRUE(comm_read(clipboard, &back));
    EXPECT_EQ(back.get_value(), -2);
    for (uint8_t byte : {0, 1, 2, 0xFF}) {
        forge({byte});
        // The flag starts as the opposite of the expected value, so every read has to overwrite
        // it. Any nonzero byte reads as true.
        CSerializableBool flag(byte == 0);
        ASSERT_TRUE(comm_read(clipboard, &flag));
        EXPECT_EQ(flag.get_value(), byte != 0) << int(byte);
    }
    // The loop popped each forged byte, so the stack is now empty.
    EXPECT_FALSE(comm_read(clipboard, &back)) << "an empty stack";
}

TEST_F(LinkClipboard, StatusCrossesAsItsRecordImage) {
    const PlayerStatus busy = test::busy_status();
    CTolvaneStatus out(busy);
    ASSERT_TRUE(comm_write(clipboard, &out));
    // The status is pushed as the raw bytes of the PlayerStatus record, with no count or header.
    ASSERT_EQ(used(), sizeof(PlayerStatus));
    EXPECT_EQ(std::memcmp(view->data() + 4, &busy, sizeof busy), 0);
    CTolvaneStatus in;
    ASSERT_TRUE(comm_read(clipboard, &in));
    EXPECT_EQ(std::memcmp(&in.get_status(), &busy, sizeof busy), 0);

    // A name without its NUL is cut at the end of its field; the rest is intact.
    PlayerStatus unterminated = busy;
    std::fill(std::begin(unterminated.file_name), std::end(unterminated.file_name), u'x');
    std::vector<uint8_t> image(sizeof unterminated);
    std::memcpy(image.data(), &unterminated, sizeof unterminated);
    forge(image);
    // A name filled to the end of its field has its last unit replaced by NUL on reading, leaving
    // 259 units. The fields after the name are checked unchanged.
    ASSERT_TRUE(comm_read(clipboard, &in));
    EXPECT_EQ(std::u16string(in.get_status().file_name), std::u16string(259, u'x'));
    EXPECT_EQ(in.get_status().position_ms, busy.position_ms);
    EXPECT_EQ(in.get_status().state, busy.state);

    // 100 bytes are fewer than the record needs, so the read is refused.
    forge(std::vector<uint8_t>(100, 0));
    EXPECT_FALSE(comm_read(clipboard, &in)) << "a short record";
    EXPECT_FALSE(in.read(nullptr));
    EXPECT_FALSE(out.write(nullptr));
}

TEST_F(LinkClipboard, WithoutABlockEveryOperationFails) {
    uint8_t byte = 0;
    unsigned length = 0;
    // The plain base clipboard has no block, one mmf clipboard is asked for 3 bytes, and another
    // has no name. Each must refuse every call.
    CCommClipboard inert(8);
    CCommMemoryMappedFilesClipboard too_small(3, kCommClipboardName);
    CCommMemoryMappedFilesClipboard unnamed(kBlockSize, nullptr);
    for (CCommClipboard* c : {&inert, static_cast<CCommClipboard*>(&too_small), static_cast<CCommClipboard*>(&unnamed)}) {
        EXPECT_FALSE(c->clear());
        EXPECT_FALSE(c->push(&byte, 1));
        EXPECT_FALSE(c->pop(&byte, 0));
        EXPECT_FALSE(c->get_used(&length));
    }
    // 0xFFFFFFFF plus the 4-byte length field wraps in 32 bits, so no block is made and get_used
    // fails.
    EXPECT_EQ(comm_create_mmf_clipboard(0xFFFFFFFF, kCommClipboardName)->get_used(&length), false)
        << "a size that would wrap gets no block";
    comm_delete_clipboard();
    // Once the global clipboard is deleted, comm_get_clipboard returns a fallback of size 0 that
    // refuses pushes. Setting null keeps that same fallback.
    CCommClipboard* fallback = comm_get_clipboard();
    EXPECT_EQ(fallback->get_size(), 0u);
    EXPECT_FALSE(fallback->push(&byte, 1));
    comm_set_clipboard(nullptr);
    EXPECT_EQ(comm_get_clipboard(), fallback);
}

TEST_F(LinkClipboard, BlockLivesWhileOneProcessHoldsIt) {
    uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(clipboard->push(bytes, 3));
    {
        // The child maps the block after this process has pushed 3 bytes, and it sees them.
        test::ChildProcess other({kHelper, "block"});
        EXPECT_EQ(other.read_line(), "used 3") << "a later opener keeps the stack";
        other.write("push 2\n");
        EXPECT_EQ(other.read_line(), "used 5");
        // Creating the clipboard again replaces the global one but maps the same named block, so
        // the child's push is still there.
        comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
        unsigned length = 0;
        ASSERT_TRUE(comm_get_clipboard()->get_used(&length));
        EXPECT_EQ(length, 5u) << "a replaced clipboard keeps the block";
        comm_delete_clipboard();
        // After this, only the child holds the block, yet the block keeps its 5 bytes.
        view.reset();
        other.write("push 0\n");
        EXPECT_EQ(other.read_line(), "used 5") << "the other process still holds it";
        other.close_input();
        EXPECT_EQ(other.wait(), 0);
    }
    // With every holder gone, a new opener finds a fresh, empty block.
    test::ChildProcess fresh({kHelper, "block"});
    EXPECT_EQ(fresh.read_line(), "used 0") << "after the last holder, a new opener starts empty";
    fresh.close_input();
    EXPECT_EQ(fresh.wait(), 0);
}

// Anyone may list the system's shm folder and, once the program has ended, put a
// file at the block's name. That file is not the user's own private block (as a
// test cannot be another user, a wider mode stands in where it is not root): the
// next start gets a fresh key, and the program and the home screen meet under it.
TEST_F(LinkClipboard, ABlockNameTakenByAnotherUserDoesNotStopTheLink) {
    view.reset();
    // Both the view and the clipboard are released first, so no mapping keeps the old name alive.
    comm_delete_clipboard();
    const std::filesystem::path folder = platform::session_folder();
    const std::vector<uint8_t> key = test::read_file(folder / "shm.key");
    // The path is built as the block's name would be for this user and the session's current key.
    const std::filesystem::path foreign = "/dev/shm/tolvane." + std::to_string(geteuid()) + "." +
                                          std::string(key.begin(), key.end()) +
                                          ".564A6D24-5140-482B-A1B3-7F6961E881A9";
    test::write_file(foreign, "not yours");
    ASSERT_EQ(chmod(foreign.c_str(), 0644), 0);
    if (geteuid() == 0) {
        // As root, the file can really be given to another owner. Otherwise only the wider mode
        // marks it as not the user's own.
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }

    testing::internal::CaptureStderr();
    clipboard = comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
    // The foreign file is passed over without a word on standard error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    uint8_t bytes[2] = {4, 2};
    EXPECT_TRUE(clipboard->push(bytes, 2));
    {
        test::ChildProcess other({kHelper, "block"});
        EXPECT_EQ(other.read_line(), "used 2") << "the other process of the session finds the same block";
        other.close_input();
        EXPECT_EQ(other.wait(), 0);
    }
    // A new key was written, so the new block lies under another name.
    EXPECT_NE(test::read_file(folder / "shm.key"), key);
    // The foreign file is neither overwritten nor removed; its contents stay byte for byte.
    EXPECT_EQ(test::read_file(foreign), std::vector<uint8_t>({'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's'}));
    std::filesystem::remove(foreign);
    // The view opens by name after the key changed, so it maps the new block holding the 2 pushed
    // bytes.
    view = platform::SharedMemory::open(kCommClipboardName, kBlockSize);
    ASSERT_TRUE(view);
    EXPECT_EQ(used(), 2u);
}

// A "shm.key" that is not a plain file of the user holding a key (a crash can leave
// it empty) is replaced: neither program hangs on it, and they meet under the new key.
TEST(LinkClipboardKey, AKeyFileThatIsNoKeyIsReplaced) {
    namespace fs = std::filesystem;
    const fs::path root = test::make_temp_subdir("bad_key");
    // The key this code expects is 32 bytes long. good is such a key; the cases make either
    // something that is no key, or this key with the wrong type or owner.
    const std::string good(32, 'a');
    struct Case {
        const char* what;
        void (*make)(const fs::path& key, const std::string& good);
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& key, const std::string&) { ASSERT_EQ(mkfifo(key.c_str(), 0600), 0); }},
        {"empty", [](const fs::path& key, const std::string&) { test::write_file(key, ""); }},
        {"a key and a newline",
         [](const fs::path& key, const std::string& good) { test::write_file(key, good + "\n"); }},
        {"too short", [](const fs::path& key, const std::string&) { test::write_file(key, "0123"); }},
        {"a folder", [](const fs::path& key, const std::string&) { fs::create_directory(key); }},
        {"a symbolic link",
         [](const fs::path& key, const std::string& good) {
             test::write_file(key.string() + "-target", good);
             fs::create_symlink(key.string() + "-target", key);
         }},
        // Only root can give a file away: for anyone else a wider mode than the key
        // is made with stands in for another owner.
        {"another owner's",
         [](const fs::path& key, const std::string& good) {
             test::write_file(key, good);
             ASSERT_EQ(chmod(key.c_str(), 0644), 0);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(key.c_str(), 65534, 65534), 0);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = root / c.what;
        fs::create_directory(folder);
        // The folder is private (owner only), so the folder check passes and only the key file is
        // at fault.
        fs::permissions(folder, fs::perms::owner_all);
        c.make(folder / "shm.key", good);
        // The session folder is set through the environment for both this process and the child.
        test::ScopedVariable session("TOLVANE_SESSION_DIR", folder.string());
        {
            // The other program first: a start that hung would fail here, bounded.
            test::ChildProcess other({kHelper, "block"});
            // The child starts first, facing the bad key. A start that hung would time out here.
            ASSERT_EQ(other.read_line(), "used 0");
            testing::internal::CaptureStderr();
            CCommClipboard* clipboard = comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            other.write("push 3\n");
            EXPECT_EQ(other.read_line(), "used 3");
            unsigned length = 0;
            EXPECT_TRUE(clipboard->get_used(&length));
            EXPECT_EQ(length, 3u) << "both map the same block";
            other.close_input();
            EXPECT_EQ(other.wait(), 0);
        }
        // The symbolic link check does not follow links, so a replaced link must now be a regular
        // file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "shm.key")));
        const std::vector<uint8_t> key = test::read_file(folder / "shm.key");
        EXPECT_EQ(key.size(), 32u);
        // A well-formed key that is not a plain file of the user is still replaced, so the new key
        // differs from good.
        EXPECT_NE(std::string(key.begin(), key.end()), good);
        if (fs::exists(folder / "shm.key-target")) {
            EXPECT_EQ(test::read_file(folder / "shm.key-target"),
                      std::vector<uint8_t>(good.begin(), good.end()))
                << "a link's target is left be";
        }
        comm_delete_clipboard();
        // Deleting the clipboard leaves no shared memory files behind for the next case.
        EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
    }
}

// Without the block the programs cannot talk: the reason goes to standard error and
// to the log.
TEST(LinkClipboardFailure, ABlockThatCannotBeMadeIsSaid) {
    const std::filesystem::path root = test::make_temp_subdir("no_block");
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& folder);
        const char* reason;
    };
    const Case cases[] = {
        {"a session folder open to others",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder);
             // Mode 0755 lets other users read and list the folder, so the block is refused.
             std::filesystem::permissions(folder, std::filesystem::perms(0755));
         },
         "is open to other users"},
    };
    constexpr char16_t kLogKey[] = u"HKEY_CURRENT_USER\\Software\\Brask";
    const std::filesystem::path log_file = liba::to_utf8(os::expand_path_macros(u"%app_full_name%.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = root / c.what;
        c.make(folder);
        test::ScopedVariable session("TOLVANE_SESSION_DIR", folder.string());
        // Turning the Log value on makes the refusal go to the log file as well as standard error.
        ASSERT_TRUE(os::write_registry_dword(kLogKey, u"Log", 1));
        testing::internal::CaptureStderr();
        CCommClipboard* none = comm_create_mmf_clipboard(kCommClipboardCapacity, kCommClipboardName);
        const std::string said = testing::internal::GetCapturedStderr();
        unsigned length = 0;
        EXPECT_FALSE(none->get_used(&length));
        comm_delete_clipboard();
        ASSERT_TRUE(os::write_registry_dword(kLogKey, u"Log", 0));
        // flush reads the switch back off and closes the file, so it can be read and removed.
        os::get_log().flush();  // takes the switch: closes the file
        // The message starts with the session folder's path and names the reason after it.
        const std::string start = "link: the shared block cannot be made: " + folder.string();
        EXPECT_TRUE(said.starts_with(start)) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        const std::vector<uint8_t> log = test::read_file(log_file);
        std::u16string text;
        // Skips the file's first two bytes and joins the rest into 16-bit units, low byte first.
        for (size_t i = 2; i + 1 < log.size(); i += 2) text += static_cast<char16_t>(log[i] | log[i + 1] << 8);
        EXPECT_NE(liba::to_utf8(text).find(said), std::string::npos) << liba::to_utf8(text);
        std::filesystem::remove(log_file);
    }
}

}  // namespace
