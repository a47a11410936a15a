// Running a helper program (an oracle script) and reading what it prints.
#pragma once

#include <string>

namespace tolvo_test {

// The standard output of `command` run by the shell; empty when it cannot
// be started.
std::string command_output(const std::string& command);

// The standard output of the Python interpreter the build was configured
// with (CMake's Python_EXECUTABLE, the test environment's under the scripts)
// run by the shell with `arguments` (shell text: a script and its arguments,
// or "-c" and a quoted program); empty when it cannot be started.
std::string python_output(const std::string& arguments);

}  // namespace tolvo_test
