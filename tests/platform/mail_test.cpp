// Starting the mail program with an attachment: the real xdg-email, with no desktop,
// hands the mail address to the program named by MAILER; a stub there notes what it
// got. A file name with a quote reaches it whole, percent-encoded, and the stub holds
// none of our descriptors.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/mail.h"
#include "platform/utf.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The encoding xdg-email applies to an attachment's path: every byte but letters,
// digits, "@", ".", "-", "\" and "/" as %XX.
std::string xdg_url_encode(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '@' || c == '.' || c == '-' || c == '\\' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class MailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_tool("xdg-email"));
        dir = test::make_temp_subdir("mail");
        noted = dir / "mailed.txt";
        // The stub stays a moment after noting, so a descriptor it inherited would
        // still be open when the test looks.
        const fs::path stub = dir / "mailer";
        test::write_file(stub, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" + noted.string() +
                                   ".part'\nmv '" + noted.string() + ".part' '" + noted.string() +
                                   "'\nsleep 2\n");
        fs::permissions(stub, fs::perms::owner_all);
        setenv("MAILER", stub.c_str(), 1);
        for (const char* desktop : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            unsetenv(desktop);
    }
    void TearDown() override { unsetenv("MAILER"); }

    fs::path dir;
    fs::path noted;
};

TEST_F(MailTest, AQuotedNameReachesTheMailerWholeAndNothingOfOursIsInherited) {
    const fs::path file = dir / "rec 1\"q.wav";
    test::write_file(file, std::string("RIFF"));
    // A descriptor without close-on-exec: only the test should hold its write end.
    int held[2];
    ASSERT_EQ(::pipe(held), 0);

    std::string why;
    ASSERT_TRUE(platform::start_mail_with_attachment(platform::from_utf8(file.string()), &why)) << why;
    for (int i = 0; i < 400 && !fs::exists(noted); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(first_line(noted), "1|mailto:?attach=" + xdg_url_encode(fs::absolute(file).string()));

    // The stub still sleeps: were the write end its as well, no end of file yet.
    ::close(held[1]);
    pollfd poll_read{held[0], POLLIN, 0};
    ASSERT_EQ(::poll(&poll_read, 1, 0), 1);
    char byte;
    EXPECT_EQ(::read(held[0], &byte, 1), 0) << "the mail program holds one of our descriptors";
    ::close(held[0]);
}

TEST_F(MailTest, NoFileOrNoXdgEmailStartsNothingAndSaysWhy) {
    std::string why;
    EXPECT_FALSE(platform::start_mail_with_attachment(u"", &why));
    EXPECT_FALSE(why.empty());

    const fs::path file = dir / "a.wav";
    test::write_file(file, std::string("RIFF"));
    const std::string path = std::getenv("PATH");
    setenv("PATH", dir.c_str(), 1);  // holds the stub, but no xdg-email
    why.clear();
    EXPECT_FALSE(platform::start_mail_with_attachment(platform::from_utf8(file.string()), &why));
    setenv("PATH", path.c_str(), 1);
    EXPECT_NE(why.find("xdg-email"), std::string::npos) << why;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(noted));
}

}  // namespace
