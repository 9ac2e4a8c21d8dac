// The record and convert commands of tolvane-audiotool (see record_commands.cpp).
#pragma once

#include <string>
#include <vector>

namespace audiotool {

// Each takes the arguments after the command's name and returns the exit code:
// 0 done, 1 the input, the device or the file failed, 2 bad arguments.
int record_command(const std::vector<std::string>& args);
int convert_command(const std::vector<std::string>& args);

}  // namespace audiotool
