#include "platform/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/ipc_helper";

// Points the session folder somewhere else for one test.
class SessionDir {
  public:
    explicit SessionDir(const fs::path& dir) : saved_(std::getenv("TOLVANE_SESSION_DIR")) {
        setenv("TOLVANE_SESSION_DIR", dir.c_str(), 1);
    }
    ~SessionDir() { setenv("TOLVANE_SESSION_DIR", saved_.c_str(), 1); }

  private:
    std::string saved_;
};

std::vector<std::string> session_files(const std::string& suffix) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(platform::session_folder()))
        if (e.path().filename().string().ends_with(suffix)) names.push_back(e.path().filename().string());
    return names;
}

// The start of the names of a process's entry in the session folder.
std::string entry_prefix(pid_t pid) {
    std::string prefix = "p";
    return prefix.append(std::to_string(pid)).append("-");
}

// The session's block whose file name ends so: only this test program's session
// folder is looked at, never what other programs have in /dev/shm.
std::string own_block(const std::string& ending) {
    for (const std::string& file : platform::shared_memory_files())
        if (file.ends_with(ending)) return file;
    return {};
}

std::string session_key() {
    const std::vector<uint8_t> bytes = test::read_file(fs::path(platform::session_folder()) / "shm.key");
    return {bytes.begin(), bytes.end()};
}

platform::ForeignWindow find_window(const std::u16string& cls, pid_t pid, bool owned = false) {
    for (const auto& w : platform::ipc_foreign_windows())
        if (w.class_name == cls && w.pid == pid && (w.owner != 0) == owned) return w;
    return {};
}

TEST(IpcSession, FolderIsMadePrivateAndRefusedWhenNotOurs) {
    const fs::path root = test::make_temp_subdir("sessions");
    {
        SessionDir session(root / "fresh");
        const std::string folder = platform::session_folder();
        ASSERT_EQ(folder, (root / "fresh").string());
        struct stat st {};
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(platform::session_folder(), folder);  // a second call accepts what the first made
    }
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;
    };
    const Case cases[] = {
        {"wide", [](const fs::path& p) { mkdir(p.c_str(), 0755); }, "open to other users"},
        {"group", [](const fs::path& p) { mkdir(p.c_str(), 0710); }, "open to other users"},
        {"file", [](const fs::path& p) { test::write_file(p, "x"); }, "not a folder"},
        {"link",
         [](const fs::path& p) {
             mkdir((p.string() + "-target").c_str(), 0700);
             fs::create_directory_symlink(p.string() + "-target", p);
         },
         "symbolic link"},
        {"owner",
         [](const fs::path& p) {
             mkdir(p.c_str(), 0700);
             ASSERT_EQ(chown(p.c_str(), geteuid() + 1, static_cast<gid_t>(-1)), 0) << "tests run as root";
         },
         "another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = root / c.name;
        if (std::string(c.name) == "owner" && geteuid() != 0) continue;  // only root can give a folder away
        c.make(dir);
        SessionDir session(dir);
        std::string why;
        EXPECT_EQ(platform::session_folder(&why), "");
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Nothing that lives in the folder is made in a refused one.
        EXPECT_EQ(platform::NamedMutex::create(u"m"), nullptr);
        EXPECT_EQ(platform::SharedMemory::open(u"m", 16), nullptr);
    }
}

TEST(IpcNamedMutex, ExcludesOtherHandlesCountsHoldsAndNamesStayInTheFolder) {
    auto first = platform::NamedMutex::create(u"../escape/ü name");
    auto second = platform::NamedMutex::create(u"../escape/ü name");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(fs::exists(fs::path(platform::session_folder()) / "mutex.%2E%2E%2Fescape%2F%C3%BC%20name"));
    EXPECT_FALSE(fs::exists(fs::path(platform::session_folder()).parent_path() / "escape"));

    ASSERT_EQ(first->wait(0), platform::NamedMutex::Wait::acquired);
    ASSERT_EQ(first->wait(platform::INFINITE), platform::NamedMutex::Wait::acquired);  // held twice now
    EXPECT_EQ(second->wait(30), platform::NamedMutex::Wait::timeout);
    EXPECT_TRUE(first->release());
    EXPECT_EQ(second->wait(0), platform::NamedMutex::Wait::timeout);
    EXPECT_TRUE(first->release());
    EXPECT_FALSE(first->release());
    EXPECT_EQ(second->wait(0), platform::NamedMutex::Wait::acquired);
    second.reset();  // closing the holder frees the mutex
    EXPECT_EQ(first->wait(0), platform::NamedMutex::Wait::acquired);

    EXPECT_EQ(platform::NamedMutex::create(u""), nullptr);
    EXPECT_EQ(platform::NamedMutex::create(std::u16string(300, u'a')), nullptr);
    // Names are exact: another case is another mutex.
    auto other_case = platform::NamedMutex::create(u"../ESCAPE/ü name");
    ASSERT_TRUE(other_case);
    EXPECT_EQ(other_case->wait(0), platform::NamedMutex::Wait::acquired);
}

TEST(IpcNamedMutex, HolderInAnotherProcessBlocksUntilItDies) {
    test::ChildProcess holder({kHelper, "mutex", "4208E176-2A93-4EA4-9A7D-5249896A7EDC"});
    ASSERT_EQ(holder.read_line(), "held");
    auto mutex = platform::NamedMutex::create(u"4208E176-2A93-4EA4-9A7D-5249896A7EDC");
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->wait(50), platform::NamedMutex::Wait::timeout);
    holder.signal(SIGKILL);
    holder.wait();
    EXPECT_EQ(mutex->wait(5000), platform::NamedMutex::Wait::acquired);
}

TEST(IpcSharedMemory, SecondOpenerSharesTheBlockAndTheLastOneOutEndsIt) {
    const std::u16string name = u"564A6D24-5140-482B-A1B3-7F6961E881A9";
    auto first = platform::SharedMemory::open(name, 1028);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->already_existed());
    ASSERT_EQ(first->size(), 1028u);
    EXPECT_EQ(first->data()[0], 0);
    EXPECT_EQ(first->data()[1027], 0);
    first->data()[0] = 10;
    {
        // Another process maps the same bytes and sees what we wrote.
        test::ChildProcess other({kHelper, "shm", "564A6D24-5140-482B-A1B3-7F6961E881A9", "1028", "7"});
        EXPECT_EQ(other.read_line(), "existed 1 first 10");
        EXPECT_EQ(other.read_line(), "written");
        EXPECT_EQ(first->data()[1027], 7);
        other.close_input();
        EXPECT_EQ(other.wait(), 0);
    }
    auto second = platform::SharedMemory::open(name, 1028);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->already_existed());
    EXPECT_EQ(second->data()[1027], 7);
    EXPECT_EQ(platform::SharedMemory::open(name, 4096), nullptr);  // larger than the block there
    // Private to the user: mode 0600.
    const std::string block = own_block(".564A6D24-5140-482B-A1B3-7F6961E881A9");
    ASSERT_NE(block, "");
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm/" + block).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    first.reset();
    second.reset();
    auto fresh = platform::SharedMemory::open(name, 1028);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->already_existed());
    EXPECT_EQ(fresh->data()[1027], 0);
}

// A block a process keeps open to its end, and the windows it published, go with a
// normal exit; so do window lists of dead processes whose lock is already gone.
TEST(IpcSharedMemory, ANormalExitLeavesNoBlockAndNoWindowList) {
    const std::string name = "exit-block-" + std::to_string(getpid());
    auto blocks = [&] { return own_block("." + name).empty() ? 0 : 1; };
    test::ChildProcess leaving({kHelper, "exit", name});
    ASSERT_EQ(leaving.read_line(), "ready");
    EXPECT_EQ(blocks(), 1);
    EXPECT_NE(find_window(u"Leaving", leaving.pid()).handle, 0u);
    const std::string entry = entry_prefix(leaving.pid());
    auto entry_files = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(platform::session_folder()))
            if (e.path().filename().string().starts_with(entry)) found.push_back(e.path().filename().string());
        return found;
    };
    EXPECT_EQ(entry_files().size(), 3u);  // lock, socket, window list
    leaving.close_input();
    EXPECT_EQ(leaving.wait(), 0);
    EXPECT_EQ(blocks(), 0);
    EXPECT_EQ(entry_files(), std::vector<std::string>{});
}

// The block's name holds the session's random key, made by whichever opener comes
// first and kept in the session folder: openers that start together all agree on it.
TEST(IpcSharedMemory, OpenersStartingTogetherShareOneBlockUnderTheSessionsKey) {
    SessionDir session(test::make_temp_subdir("racing") / "session");
    std::vector<std::unique_ptr<test::ChildProcess>> openers;
    for (int i = 0; i < 6; ++i)
        openers.push_back(std::make_unique<test::ChildProcess>(
            std::vector<std::string>{kHelper, "shm", "race-block", "64", std::to_string(i + 1)}));
    int created = 0;
    for (auto& opener : openers) {
        const std::string line = opener->read_line();
        EXPECT_TRUE(line.starts_with("existed ")) << line;
        created += line.starts_with("existed 0");
        EXPECT_EQ(opener->read_line(), "written");
    }
    EXPECT_EQ(created, 1) << "one block, made once";
    const fs::path key_file = fs::path(platform::session_folder()) / "shm.key";
    const std::vector<uint8_t> key_bytes = test::read_file(key_file);
    const std::string key(key_bytes.begin(), key_bytes.end());
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    EXPECT_EQ(fs::status(key_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(platform::shared_memory_files(),
              std::vector<std::string>{"tolvane." + std::to_string(geteuid()) + "." + key + ".race-block"});
    for (auto& opener : openers) {
        opener->close_input();
        EXPECT_EQ(opener->wait(), 0);
    }
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
    // Only the key is left of the race: no temporary key file.
    std::vector<std::string> keys;
    for (const auto& e : fs::directory_iterator(platform::session_folder()))
        if (e.path().filename().string().starts_with("shm.key")) keys.push_back(e.path().filename().string());
    EXPECT_EQ(keys, std::vector<std::string>{"shm.key"});
}

// A killed process leaves its block; the sweep of a session that goes removes it,
// and leaves a block that a live process holds.
TEST(IpcSharedMemory, SweepRemovesOnlyBlocksNobodyHolds) {
    SessionDir session(test::make_temp_subdir("sweep") / "session");
    auto held = platform::SharedMemory::open(u"held-block", 64);
    ASSERT_TRUE(held);
    {
        test::ChildProcess killed({kHelper, "shm", "killed-block", "64", "9"});
        EXPECT_EQ(killed.read_line(), "existed 0 first 0");
        EXPECT_EQ(killed.read_line(), "written");
        killed.signal(SIGKILL);
        killed.wait();
    }
    EXPECT_EQ(platform::shared_memory_files().size(), 2u);
    EXPECT_EQ(platform::remove_unheld_shared_memory(), 1u);
    const auto left = platform::shared_memory_files();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].ends_with(".held-block")) << left[0];
    held.reset();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

// Anyone can list /dev/shm and take a block's name once it is gone. Something that
// is not the user's own private block at the name (another owner; for a test that
// cannot be another user, a wider mode) gets the session a fresh key, and is left
// be; a block made under the earlier key is still found by its later openers.
TEST(IpcSharedMemory, ANameTakenBySomethingNotOursGetsAFreshKey) {
    SessionDir session(test::make_temp_subdir("taken") / "session");
    auto kept = platform::SharedMemory::open(u"kept-block", 64);
    ASSERT_TRUE(kept);
    kept->data()[0] = 3;
    const std::string old_key = session_key();
    const std::string uid = std::to_string(geteuid());
    const fs::path foreign = "/dev/shm/tolvane." + uid + "." + old_key + ".taken-block";
    test::write_file(foreign, "not yours");
    ASSERT_EQ(chmod(foreign.c_str(), 0644), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }

    // Another process is the first to open the taken name; this one meets it there.
    test::ChildProcess first({kHelper, "shm", "taken-block", "64", "5"});
    EXPECT_EQ(first.read_line(), "existed 0 first 0");
    EXPECT_EQ(first.read_line(), "written");
    const std::string new_key = session_key();
    EXPECT_NE(new_key, old_key);
    EXPECT_EQ(new_key.size(), 32u);
    EXPECT_EQ(new_key.find_first_not_of("0123456789abcdef"), std::string::npos) << new_key;
    auto taken = platform::SharedMemory::open(u"taken-block", 64);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->already_existed());
    EXPECT_EQ(taken->data()[63], 5);
    auto kept_again = platform::SharedMemory::open(u"kept-block", 64);
    ASSERT_TRUE(kept_again);
    EXPECT_TRUE(kept_again->already_existed()) << "the block made under the earlier key";
    EXPECT_EQ(kept_again->data()[0], 3);
    std::vector<std::string> both{"tolvane." + uid + "." + old_key + ".kept-block",
                                  "tolvane." + uid + "." + new_key + ".taken-block"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(platform::shared_memory_files(), both);

    EXPECT_EQ(test::read_file(foreign), std::vector<uint8_t>({'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's'}));
    EXPECT_EQ(fs::status(foreign).permissions() & fs::perms::all, fs::perms(0644));
    fs::remove(foreign);
    first.close_input();
    EXPECT_EQ(first.wait(), 0);
    taken.reset();
    kept.reset();
    kept_again.reset();
    EXPECT_EQ(platform::shared_memory_files(), std::vector<std::string>{});
}

TEST(IpcSharedMemory, BlockOfACrashedUserStartsAfresh) {
    {
        test::ChildProcess crashing({kHelper, "shm", "crash-block", "64", "9"});
        EXPECT_EQ(crashing.read_line(), "existed 0 first 0");
        EXPECT_EQ(crashing.read_line(), "written");
        crashing.signal(SIGKILL);
        crashing.wait();
    }
    auto memory = platform::SharedMemory::open(u"crash-block", 64);
    ASSERT_TRUE(memory);
    EXPECT_FALSE(memory->already_existed());
    EXPECT_EQ(memory->data()[63], 0);
}

TEST(IpcMessages, SentMessageWithCopiedDataReachesThePeerAndItsResultComesBack) {
    test::ChildProcess peer({kHelper, "serve", "SkinnerClass_Tolvane", "77"});
    ASSERT_EQ(peer.read_line(), "ready");
    const auto window = find_window(u"SkinnerClass_Tolvane", peer.pid());
    ASSERT_NE(window.handle, 0u);
    EXPECT_NE(window.handle & platform::kForeignWindowBit, 0u);
    EXPECT_NE(find_window(u"SkinnerClass_Tolvane", peer.pid(), true).handle,
              0u);  // the owned one is listed too
    platform::ForeignWindow again;
    ASSERT_TRUE(platform::ipc_foreign_window(window.handle, &again));
    EXPECT_EQ(again.class_name, u"SkinnerClass_Tolvane");

    // Copied data arrive exactly, embedded NULs and all (the peer prints them in hex); an empty block arrives
    // as empty data.
    const std::string bytes("a\0b\xff", 4);
    platform::CopyData data{0x2A, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}};
    int64_t result = 0;
    ASSERT_EQ(platform::ipc_send_message(window.handle, 0x4A, 0, 0, &data, 3000, &result),
              platform::IpcSend::ok);
    EXPECT_EQ(result, 77);
    EXPECT_EQ(peer.read_line(), "got 7 74 0 0 1 42 [610062ff]");
    platform::CopyData empty{0, {}};
    ASSERT_EQ(platform::ipc_send_message(window.handle, 0x4A, 0, 0, &empty, 3000, &result),
              platform::IpcSend::ok);
    EXPECT_EQ(peer.read_line(), "got 7 74 0 0 1 0 []");
    // Plain parameters, full width.
    ASSERT_EQ(platform::ipc_send_message(window.handle, 0x401, 8, -1, nullptr, 3000, &result),
              platform::IpcSend::ok);
    EXPECT_EQ(peer.read_line(), "got 7 1025 8 -1 0 0 []");

    std::vector<uint8_t> big(platform::kMaxCopyData + 1);
    platform::CopyData too_big{0, {big.data(), big.size()}};
    EXPECT_EQ(platform::ipc_send_message(window.handle, 0x4A, 0, 0, &too_big, 3000, &result),
              platform::IpcSend::too_large);
    big.pop_back();
    big.back() = 3;
    platform::CopyData largest{1, {big.data(), big.size()}};
    EXPECT_EQ(platform::ipc_send_message(window.handle, 0x4A, 0, 0, &largest, 3000, &result),
              platform::IpcSend::ok);
    EXPECT_EQ(peer.read_line(), "got 7 74 0 0 1 1 [65536 bytes, sum 3]");
    EXPECT_EQ(platform::ipc_send_message(platform::kForeignWindowBit | 0x7FFFFFF, 0x401, 0, 0, nullptr, 3000,
                                         &result),
              platform::IpcSend::no_window);
    peer.close_input();
    EXPECT_EQ(peer.wait(), 0);
}

TEST(IpcMessages, PeersOfAnotherUserAreRefusedBothWays) {
    // A server that takes this process for another user's drops the connection unserved.
    {
        test::ChildProcess server({kHelper, "serve", "Deny", "1", "deny"});
        ASSERT_EQ(server.read_line(), "ready");
        const auto window = find_window(u"Deny", server.pid());
        ASSERT_NE(window.handle, 0u);
        int64_t result = 5;
        EXPECT_EQ(platform::ipc_send_message(window.handle, 0x401, 0, 0, nullptr, 3000, &result),
                  platform::IpcSend::refused);
        EXPECT_EQ(result, 0);
        server.close_input();
        EXPECT_EQ(server.read_line(200), "");  // its handler never ran
    }
    // A sender that takes the server for another user's sends nothing.
    {
        test::ChildProcess server({kHelper, "serve", "Trusting", "1"});
        ASSERT_EQ(server.read_line(), "ready");
        const auto window = find_window(u"Trusting", server.pid());
        ASSERT_NE(window.handle, 0u);
        platform::set_ipc_allowed_uid(getuid() + 1);
        int64_t result = 0;
        EXPECT_EQ(platform::ipc_send_message(window.handle, 0x401, 0, 0, nullptr, 3000, &result),
                  platform::IpcSend::refused);
        platform::set_ipc_allowed_uid(getuid());
        EXPECT_EQ(platform::ipc_send_message(window.handle, 0x401, 3, 0, nullptr, 3000, &result),
                  platform::IpcSend::ok);
        EXPECT_EQ(server.read_line(), "got 7 1025 3 0 0 0 []");  // the refused one never arrived
    }
}

TEST(IpcMessages, DeadOrStuckPeerNeverHangsTheSender) {
    test::ChildProcess stuck({kHelper, "serve", "Stuck", "1"});
    test::ChildProcess killed({kHelper, "serve", "Killed", "1"});
    ASSERT_EQ(stuck.read_line(), "ready");
    ASSERT_EQ(killed.read_line(), "ready");
    const auto stuck_window = find_window(u"Stuck", stuck.pid());
    const auto killed_window = find_window(u"Killed", killed.pid());
    ASSERT_TRUE(stuck_window.handle && killed_window.handle);

    stuck.signal(SIGSTOP);
    int64_t result = 0;
    EXPECT_EQ(platform::ipc_send_message(stuck_window.handle, 0x401, 0, 0, nullptr, 200, &result),
              platform::IpcSend::timeout);
    stuck.signal(SIGCONT);

    const auto entries_before = session_files(".sock").size();
    killed.signal(SIGKILL);
    killed.wait();
    EXPECT_EQ(platform::ipc_send_message(killed_window.handle, 0x401, 0, 0, nullptr, 3000, &result),
              platform::IpcSend::no_window);
    // Its entry is gone, and it is no longer listed.
    EXPECT_EQ(session_files(".sock").size(), entries_before - 1);
    EXPECT_FALSE(platform::ipc_foreign_window(killed_window.handle, nullptr));
    EXPECT_EQ(find_window(u"Killed", killed.pid()).handle, 0u);
    EXPECT_NE(find_window(u"Stuck", stuck.pid()).handle, 0u);
}

// What dead processes leave behind goes at the next enumeration; what a live one is
// still making stays.
TEST(IpcMessages, LeftoversOfDeadProcessesAreRemoved) {
    const fs::path folder = platform::session_folder();
    for (const char* name : {"p999999-dead.lock", "p999999-dead.sock", "p999999-dead.win",
                             "p999995-lockless.win", "p999995-lockless.sock", "tp999998-gone.win",
                             "tp999997-gone.lock", "tp999996-making.lock"})
        test::write_file(folder / name, "");
    const int making = open((folder / "tp999996-making.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(making, LOCK_EX), 0);
    platform::ipc_foreign_windows();
    for (const char* name : {"p999999-dead.lock", "p999999-dead.sock", "p999999-dead.win",
                             "p999995-lockless.win", "p999995-lockless.sock", "tp999998-gone.win",
                             "tp999997-gone.lock"})
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(folder / "tp999996-making.lock"));
    close(making);
}

// Whatever a local peer writes to our socket, the handler sees only well-formed requests.
TEST(IpcMessages, MalformedRequestsAreDroppedUnserved) {
    std::atomic<int> served{0};
    // The handler and window list are the process's: the window layer's go back at the end,
    // or later tests' windows would never hear from other processes.
    struct Restore {
        platform::IncomingHandler handler;
        ~Restore() {
            platform::set_ipc_incoming_handler(std::move(handler));
            (void)platform::ipc_publish_windows({});  // no top-level windows outlive a test
        }
    } restore{platform::set_ipc_incoming_handler([&](const platform::IncomingMessage& m, int64_t* result) {
        ++served;
        *result = static_cast<int64_t>(m.data.size());
        return true;
    })};
    ASSERT_TRUE(platform::ipc_publish_windows({{5, u"Own", 0}}));
    std::string own;
    for (const auto& s : session_files(".sock"))
        if (s.starts_with(entry_prefix(getpid()))) own = platform::session_folder() + "/" + s;
    ASSERT_FALSE(own.empty());

    auto request = [](uint32_t magic, uint32_t flags, uint32_t length, size_t extra) {
        std::string r;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                r += static_cast<char>(v >> (8 * i));
        };
        put32(magic), put32(5), put32(0x4A), put32(flags);
        r.append(16, '\0');
        put32(0), put32(length);
        r.append(extra, 'x');
        return r;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool served;
    };
    const Case cases[] = {
        {"well formed", request(0x314D5654, 1, 3, 3), true},
        {"short", std::string("TVM1", 4), false},
        {"bad magic", request(0x12345678, 1, 3, 3), false},
        {"length past the end", request(0x314D5654, 1, 4, 3), false},
        {"length short of the end", request(0x314D5654, 1, 2, 3), false},
        {"huge length", request(0x314D5654, 1, 0xFFFFFFF0, 3), false},
        {"data without the flag", request(0x314D5654, 0, 3, 3), false},
        {"oversized", request(0x314D5654, 1, platform::kMaxCopyData + 1, platform::kMaxCopyData + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = served;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", own.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        (void)!send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        char reply[32];
        const ssize_t n = recv(fd, reply, sizeof reply, 0);  // the server answers or closes
        close(fd);
        EXPECT_EQ(n == 16, c.served);
        EXPECT_EQ(served - before, c.served ? 1 : 0);
    }
}

}  // namespace

namespace {

// Senders on several threads at once, to one peer and to this process itself.
TEST(IpcConcurrency, SendersOnManyThreadsAllGetTheirOwnAnswers) {
    test::ChildProcess peer({kHelper, "serve", "Busy", "9"});
    ASSERT_EQ(peer.read_line(), "ready");
    const auto window = find_window(u"Busy", peer.pid());
    ASSERT_NE(window.handle, 0u);
    std::thread drain([&] {  // the peer prints every message; keep its pipe empty
        while (!peer.read_line(5000).empty()) {
        }
    });
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 6; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                const std::string text = std::to_string(t * 100 + i);
                platform::CopyData data{static_cast<uint32_t>(t),
                                        {reinterpret_cast<const uint8_t*>(text.data()), text.size()}};
                int64_t result = 0;
                if (platform::ipc_send_message(window.handle, 0x4A, 0, 0, &data, 5000, &result) ==
                        platform::IpcSend::ok &&
                    result == 9)
                    ++ok;
                platform::ipc_foreign_windows();  // enumeration alongside the sends
            }
        });
    }
    for (auto& s : senders)
        s.join();
    EXPECT_EQ(ok, 90);
    peer.close_input();
    drain.join();
    EXPECT_EQ(peer.wait(), 0);
}

}  // namespace
