// The expression texts the expression benchmarks time: the file named by
// VESK_EXPRESSION_SEGMENTS, each text ended by a NUL byte (written by
// bench/timing.py's nul_separated_file).
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

/// The texts of the file VESK_EXPRESSION_SEGMENTS names; none when it is unset.
inline std::vector<std::string> expression_segments() {
  std::vector<std::string> out;
  const char* path = std::getenv("VESK_EXPRESSION_SEGMENTS");
  if (path == nullptr) return out;
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    out.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace bench
