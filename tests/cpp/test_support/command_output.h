// Running a reference program from a test and reading what it prints.
#pragma once

#include <string>

namespace tolvo_test {

// The standard output of the shell command `command` (empty when it cannot
// be started).
std::string command_output(const std::string& command);

}  // namespace tolvo_test
