// Reading the reference texts of literal_oracle.py.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "test_support/command_output.h"

#ifndef VESK_LITERAL_ORACLE_SCRIPT
#error "VESK_LITERAL_ORACLE_SCRIPT must name literal_oracle.py"
#endif

namespace vesk_test {

// The lines "<key> <reference>" that `literal_oracle.py what count seed`
// prints, split at the first blank.
inline std::vector<std::pair<std::string, std::string>> oracle_lines(const char* what, int count, int seed) {
  const std::string text = tolvo_test::python_output(VESK_LITERAL_ORACLE_SCRIPT " " + std::string(what) +
                                                      " " + std::to_string(count) + " " + std::to_string(seed));
  std::vector<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t blank = text.find(' ', start);
    if (blank < end) lines.emplace_back(text.substr(start, blank - start), text.substr(blank + 1, end - blank - 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace vesk_test
