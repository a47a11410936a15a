// Running a helper program (an oracle script) and reading what it prints.
#pragma once

#include <string>

namespace tolvo_test {

// The standard output of `command` run by the shell; empty when it cannot
// be started.
std::string command_output(const std::string& command);

}  // namespace tolvo_test
