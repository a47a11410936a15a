// Shared pieces of the oracle tests that read the installed Python library.
#include "test_support/library_oracle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tolvo_test {

std::optional<std::string> python_library_root() {
  const char* root = std::getenv("VESK_ORACLE_ROOT");
  std::string path = root ? root : "/usr/lib/python3.11";
  if (!std::filesystem::is_directory(path)) return std::nullopt;
  return path;
}

// An unset variable gives `fallback`; a set one must start with a number, because std::stoul
// throws on other text.
unsigned long oracle_step(unsigned long fallback) {
  const char* step = std::getenv("VESK_ORACLE_STEP");
  return step ? std::stoul(step) : fallback;
}

std::vector<std::string> python_files_below(const std::string& root) {
  std::vector<std::string> files;
  std::error_code error;
  // An error opening `root` leaves `it` equal to the end iterator, so the result is an empty list,
  // not an exception.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    // A separate code keeps a failed status query to its own entry: that entry is left out and the
    // walk goes on.
    std::error_code status;
    if (it->path().extension() == ".py" && it->is_regular_file(status)) files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the list repeatable for the same tree.
  std::sort(files.begin(), files.end());
  return files;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  // Unsigned, because a negative char would index outside kDigits; byte 0xe9 gives 14 and 9, so
  // "e9".
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string from_hex(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  // An odd last digit is ignored: "e9a" gives one byte. A pair with no leading hex digit makes
  // std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

}  // namespace tolvo_test
