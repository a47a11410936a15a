// Shared pieces of the oracle tests that read the installed Python library:
// where it is, how many of its files a run samples, and the hex text the
// oracle scripts exchange with the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo_test {

// The library the oracles read: VESK_ORACLE_ROOT, else /usr/lib/python3.11;
// none when that is not a directory.
std::optional<std::string> python_library_root();

// The sampling step over the library's files: `fallback` keeps a run short
// while covering the library's styles; VESK_ORACLE_STEP=1 takes every file.
unsigned long oracle_step(unsigned long fallback);

// The regular .py files below `root`, sorted; unreadable folders are
// skipped.
std::vector<std::string> python_files_below(const std::string& root);

// Bytes written as two lower-case hexadecimal digits each, and back.
std::string to_hex(std::string_view bytes);
std::string from_hex(std::string_view hex);

}  // namespace tolvo_test
