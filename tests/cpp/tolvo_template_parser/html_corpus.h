// The HTML files of this machine as test input: those `find / -xdev -name
// '*.html' -type f` lists, sorted, every k-th of them so that about
// `kHtmlSampleFiles` are read, the same on every run of the same machine.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tolvo::template_parser::testing {

inline constexpr size_t kHtmlSampleFiles = 3000;
/// Larger files are passed over.
inline constexpr size_t kHtmlMaxFileBytes = 8 << 20;

/// Every .html file of the machine, sorted.
inline std::vector<std::string> html_files() {
  std::vector<std::string> paths;
  FILE* find = popen("find / -xdev -name '*.html' -type f 2>/dev/null", "r");
  if (find == nullptr) return paths;
  std::string line;
  for (int c; (c = fgetc(find)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
    } else {
      paths.push_back(line);
      line.clear();
    }
  }
  pclose(find);
  std::sort(paths.begin(), paths.end());
  return paths;
}

/// The sample of `html_files()`: every k-th path.
inline std::vector<std::string> html_sample(const std::vector<std::string>& paths) {
  std::vector<std::string> sample;
  const size_t stride = std::max<size_t>(1, paths.size() / kHtmlSampleFiles);
  for (size_t i = 0; i < paths.size(); i += stride) sample.push_back(paths[i]);
  return sample;
}

/// Reads `path` into `text`; false when it cannot be read or is too large.
inline bool read_html_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return text.size() <= kHtmlMaxFileBytes;
}

}  // namespace tolvo::template_parser::testing
