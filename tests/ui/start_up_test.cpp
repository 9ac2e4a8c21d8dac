#include "ui/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StartUp, TheCommandLineIsTheArgumentsJoinedBySingleBlanks) {
    struct Case {
        std::vector<const char*> argv;  // without the program's name
        std::u16string line;
    } cases[] = {
        {{}, u""},
        {{"-hide"}, u"-hide"},
        {{"/music/a take.wav"}, u"/music/a take.wav"},
        {{"/music/a", "take.wav"}, u"/music/a take.wav"},
        {{"", "x"}, u" x"},
        {{"/m\xC3\xBCsik/\xE2\x82\xAC.mp3"}, u"/m\u00FCsik/\u20AC.mp3"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Tolvane"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        EXPECT_EQ(join_command_line(static_cast<int>(argv.size()), argv.data()), c.line);
    }
}

}  // namespace
