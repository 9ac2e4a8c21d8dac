// Requests of the client against helper server processes: the texts the server
// gets, the status exchange, passing over a server that does not answer, the
// stack after failures, starting the installed program, and a stuck server.
#include "link/comm_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "link/comm_clipboard.h"
#include "link/comm_module.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "tests/link/link_server.h"

namespace {

namespace fs = std::filesystem;

const std::string kHelper = std::string(TOLVANE_BIN_DIR) + "/link_helper";
constexpr const char16_t* kInstallKey = u"Software\\Apps\\Brask Tolvane";

class LinkRequests : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(comm_start_default()); }
    void TearDown() override {
        (void)platform::registry_delete_key(platform::RegistryRoot::local_machine, kInstallKey);
        comm_stop();
        platform::reset_window_system();
    }

    static unsigned used() {
        unsigned length = 0;
        EXPECT_TRUE(comm_get_clipboard()->get_used(&length));
        return length;
    }
    static void fill(unsigned n) {
        const std::vector<uint8_t> bytes(n, 0xC3);
        ASSERT_TRUE(comm_get_clipboard()->push(bytes.data(), n));
    }

    // A server process of the given kind, ready to serve.
    static std::unique_ptr<test::ChildProcess> server(const char* kind) {
        auto child = std::make_unique<test::ChildProcess>(std::vector<std::string>{kHelper, "serve", kind});
        EXPECT_EQ(child->read_line(), "ready");
        return child;
    }

    // The program the link starts: a script that writes its arguments, and whether
    // it holds `leak_fd`, to "ran" beside itself.
    static fs::path install_stub(mode_t mode, const std::u16string& folder_value = {}) {
        const fs::path folder = test::make_temp_subdir("install");
        const fs::path stub = folder / "Tolvane";
        test::write_file(stub,
                         "#!/bin/sh\n"
                         "out=\"$(dirname \"$0\")/ran\"\n"
                         "{ echo \"$# $*\"; [ -e \"/proc/$$/fd/$LEAK_FD\" ] && echo leaked; } > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n");
        chmod(stub.c_str(), mode);
        auto key = platform::registry_create_key(platform::RegistryRoot::local_machine, kInstallKey);
        EXPECT_TRUE(key);
        const std::u16string value = folder_value.empty() ? liba::from_utf8(folder.string()) : folder_value;
        EXPECT_TRUE(platform::registry_set_string(*key, kCommInstallDirValue, value));
        return folder;
    }
};

TEST_F(LinkRequests, EachRequestSendsItsTextAndTakesTheReply) {
    auto peer = server("answer");
    const std::u16string longest(197, u'p');  // with ",n" the text fills its room
    struct Case {
        std::function<bool()> request;
        std::string got;  // empty: refused before anything is sent
    };
    const Case cases[] = {
        {[] { return comm_send_play(u"", false); }, "got 0 ,n"},
        {[] { return comm_send_record(u"", 0, false); }, "got 1 ,0,n"},
        {[] { return comm_send_record_overwrite(u"/m/\u00e9 a.wav", true); }, "got 2 /m/\u00e9 a.wav,y"},
        {[] { return comm_send_record_append(u"/m/b.mp3", false); }, "got 3 /m/b.mp3,n"},
        {[] { return comm_send_record_insert(u"a", 5, true); }, "got 4 a,5,y"},
        {[] { return comm_send_record_insert(u"a", 5000000000L, false); }, "got 4 a,5000000000,n"},
        {[] { return comm_send_pause(true); }, "got 5 y"},
        {[] { return comm_send_stop(false); }, "got 6 n"},
        {[] { return comm_send_skip(-1, false); }, "got 8 -1,n"},
        {[] { return comm_send_skip(1, true); }, "got 8 1,y"},
        {[&] { return comm_send_play(longest, false); }, "got 0 " + std::string(197, 'p') + ",n"},
        {[&] { return comm_send_play(longest + u"p", false); }, ""},
        {[] { return comm_send_play(u"a,b", false); }, ""},
        {[] { return comm_send_record(u"x,", 2, false); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.got);
        EXPECT_EQ(c.request(), !c.got.empty());
        EXPECT_EQ(used(), 0u);
        if (!c.got.empty()) {
            EXPECT_EQ(peer->read_line(), c.got);
        }
    }
    // A refused request sent nothing: the next line is the next request's.
    ASSERT_TRUE(comm_send_stop(true));
    EXPECT_EQ(peer->read_line(), "got 6 y");
}

TEST_F(LinkRequests, StatusExchangeGivesTheRecordAndLeavesTheStack) {
    auto peer = server("answer");
    fill(3);
    PlayerStatus status = test::busy_status();
    ASSERT_TRUE(comm_send_status(&status, true));
    EXPECT_EQ(peer->read_line(), "status 4 y");
    const PlayerStatus idle = test::idle_status();
    EXPECT_EQ(std::memcmp(&status, &idle, sizeof status), 0);
    EXPECT_EQ(used(), 3u);
    EXPECT_FALSE(comm_send_status(nullptr, false));
    EXPECT_EQ(used(), 3u);
}

TEST_F(LinkRequests, ServerThatDoesNotAnswerIsPassedOver) {
    auto answering = server("answer");
    auto refusing = server("refuse");  // published last, so asked first
    EXPECT_TRUE(comm_send_play(u"x", false));
    EXPECT_EQ(refusing->read_line(), "refused 0 x,n");
    EXPECT_EQ(answering->read_line(), "got 0 x,n") << "the request reached it intact";
    EXPECT_EQ(used(), 0u);
}

TEST_F(LinkRequests, FailedRequestsLeaveTheStackAsTheyFoundIt) {
    // No server: the request fails after its push, and takes it back.
    fill(2);
    EXPECT_FALSE(comm_send_record_insert(u"/a.wav", 12, false));
    EXPECT_EQ(used(), 2u);
    PlayerStatus status{};
    EXPECT_FALSE(comm_send_status(&status, false));
    EXPECT_EQ(used(), 2u);

    // A server whose status does not fit answers 0 and restores its side; the
    // client, unanswered, restores its own.
    auto peer = server("answer");
    fill(1024 - 300 - 2);
    EXPECT_FALSE(comm_send_status(&status, false));
    EXPECT_EQ(peer->read_line(), "status 725 n");
    EXPECT_EQ(peer->read_line(), "status 725 n") << "the retry found the request as it was";
    EXPECT_EQ(used(), 724u);
    std::vector<uint8_t> stack(724);
    ASSERT_TRUE(comm_get_clipboard()->pop(stack.data(), 724));
    EXPECT_EQ(stack, std::vector<uint8_t>(724, 0xC3));
}

TEST_F(LinkRequests, WithoutAServerTheInstalledProgramStartsHidden) {
    const fs::path folder = install_stub(0755);
    // A descriptor without close-on-exec, as a library might leave one.
    const int leak = fcntl(1, F_DUPFD, 40);
    ASSERT_GE(leak, 40);
    setenv("LEAK_FD", std::to_string(leak).c_str(), 1);
    fill(2);
    EXPECT_FALSE(comm_send_play(u"", false)) << "the stub never answers";
    close(leak);
    EXPECT_EQ(used(), 2u);
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(folder / "ran"); }));
    EXPECT_EQ(test::read_file(folder / "ran"), std::vector<uint8_t>({'1', ' ', '-', 'h', 'i', 'd', 'e', '\n'}));
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "no child of ours is left, not even a zombie";
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LinkRequests, NothingStartsWithoutASoundInstallation) {
    struct Case {
        const char* what;
        std::function<fs::path()> install;
    };
    const Case cases[] = {
        {"no key", [] { return test::make_temp_subdir("install"); }},
        {"no value",
         [] {
             const fs::path folder = install_stub(0755);
             EXPECT_TRUE(platform::registry_delete_key(platform::RegistryRoot::local_machine, kInstallKey));
             EXPECT_TRUE(platform::registry_create_key(platform::RegistryRoot::local_machine, kInstallKey));
             return folder;
         }},
        {"group may change the program", [] { return install_stub(0775); }},
        {"others may change the program", [] { return install_stub(0757); }},
        {"not executable", [] { return install_stub(0644); }},
        {"relative folder", [] { return install_stub(0755, u"install"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = c.install();
        EXPECT_FALSE(comm_send_pause(false));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(fs::exists(folder / "ran"));
        EXPECT_EQ(used(), 0u);
        (void)platform::registry_delete_key(platform::RegistryRoot::local_machine, kInstallKey);
    }
}

TEST_F(LinkRequests, StuckServerFailsTheRequestAtOnceAndAnswersAgainWhenItGoesOn) {
    auto peer = server("answer");
    const fs::path folder = install_stub(0755);
    CCommModule* module = comm_find_module(kCommModuleName);
    module->set_send_timeout(300);
    peer->signal(SIGSTOP);
    PlayerStatus status{};
    EXPECT_FALSE(comm_send_status(&status, false));
    EXPECT_TRUE(module->last_send_timed_out());
    EXPECT_FALSE(comm_send_stop(false));
    EXPECT_FALSE(fs::exists(folder / "ran")) << "the program runs: nothing is started";
    EXPECT_EQ(used(), 0u) << "requests given up are taken back";
    peer->signal(SIGCONT);
    // The program comes to the requests it was sent and finds none to carry out:
    // carried out, the status request would leave its reply for nobody, and the
    // next status reply would no longer fit.
    std::multiset<std::string> stale{peer->read_line(), peer->read_line()};
    EXPECT_EQ(stale, (std::multiset<std::string>{"nothing 6", "nothing 7"}));
    module->set_send_timeout(kCommSendTimeoutMs);
    ASSERT_TRUE(comm_send_status(&status, false));
    EXPECT_EQ(peer->read_line(), "status 1 n");
    EXPECT_EQ(used(), 0u);
}

TEST_F(LinkRequests, AReplyLeftForARequestGivenUpGoesOnceTheProgramAnswers) {
    CCommModule* module = comm_find_module(kCommModuleName);
    module->set_send_timeout(300);
    fill(2);
    {
        auto stuck = server("answer");
        stuck->signal(SIGSTOP);
        PlayerStatus status{};
        EXPECT_FALSE(comm_send_status(&status, false));
        stuck->signal(SIGKILL);
    }
    // What a program stuck inside its status handler pushes after its client gave
    // up: a whole reply, above which the next one does not fit.
    fill(557);
    module->set_send_timeout(kCommSendTimeoutMs);
    auto peer = server("answer");
    PlayerStatus status{};
    EXPECT_FALSE(comm_send_status(&status, false));
    EXPECT_EQ(peer->read_line(), "status 560 n");
    EXPECT_EQ(used(), 2u) << "back to the stack as it was before the time-out";
    ASSERT_TRUE(comm_send_status(&status, false));
    EXPECT_EQ(used(), 2u);
    // Only once: later requests leave what they find.
    fill(1);
    ASSERT_TRUE(comm_send_status(&status, false));
    EXPECT_EQ(used(), 3u);
}

}  // namespace
