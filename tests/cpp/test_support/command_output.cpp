// Running a helper program and reading its standard output.
#include "test_support/command_output.h"

#include <cstdio>
#include <string_view>

namespace tolvo_test {

std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string python_output(const std::string& arguments) {
  // The interpreter's path between single quotes, each quote of it written '\''.
  std::string command = "'";
  for (const char c : std::string_view(TOLVO_TEST_PYTHON)) {
    if (c == '\'') command += "'\\''";
    else command += c;
  }
  command += "' ";
  return command_output(command + arguments);
}

}  // namespace tolvo_test
