// The byte scans shared by the parser and the entry reuse: the count of
// lines that may start an entry.
#include "vesk_fluent/identifier_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::fluent::detail {
namespace {

// The lines starting with a letter, "-" or "#" after a line feed, one by one.
size_t count_one_by_one(const std::string& text, size_t blocks) {
  size_t count = 0;
  for (size_t i = 0; i < 16 * blocks; ++i) {
    if (text[i] == '\n' && starts_entry_line(static_cast<unsigned char>(text[i + 1]))) ++count;
  }
  return count;
}

// Runs long enough that a lane's count passes 255 (every line of the
// dense text starts an entry), line starts on both sides of every block
// edge, and bytes beside the marked ones that must not count.
TEST(IdentifierScan, EntryLineStartsCountedAsOneByOne) {
  const std::string dense = [] {
    std::string text;
    while (text.size() < 16 * 700 + 1) text += "a\n";
    return text;
  }();
  const std::string mixed = [] {
    std::string text;
    const char* lines[] = {"m = x\n", "  .a = y\n", "-t = z\n", "# c\n", "\n", "[x]\n", "B\n", "{ $v }\n", "*[o] w\n"};
    for (size_t i = 0; text.size() < 16 * 600 + 1; ++i) text += lines[(i * 7) % 9];
    return text;
  }();
  for (const std::string* text : {&dense, &mixed}) {
    for (const size_t blocks : {0u, 1u, 2u, 254u, 255u, 256u, 511u, 600u}) {
      EXPECT_EQ(count_entry_line_starts(std::string_view(*text).substr(0, 16 * blocks + 1)),
                count_one_by_one(*text, blocks))
          << blocks;
    }
  }
  EXPECT_EQ(count_entry_line_starts(std::string_view(dense).substr(0, 16 * 600 + 1)), 8 * 600u);
}

}  // namespace
}  // namespace vesk::fluent::detail
