// Text widths: the ASCII fast path, tabs, line feeds, wide and zero-width
// characters, and the display width of every assigned code point against
// Python's unicodedata.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/command_output.h"
#include "vesk_formatter/format_element.h"
#include "vesk_formatter/text_width.h"
#include "vesk_unicode/display_width.h"

namespace {

using vesk::TextWidth;
using vesk::text_width;

// Every path this build has, so that each is held to the same expectations
// whichever one the processor running the tests picks for `text_width`.
std::vector<std::pair<const char*, vesk::text_width_paths::Function>> width_paths() {
  std::vector<std::pair<const char*, vesk::text_width_paths::Function>> paths = {
      {"portable", &vesk::text_width_paths::portable}};
  if (vesk::text_width_paths::Function fast = vesk::text_width_paths::vector512()) paths.emplace_back("vector512", fast);
  if (vesk::text_width_paths::Function fast = vesk::text_width_paths::vector512_without_read_ahead())
    paths.emplace_back("vector512 without read-ahead", fast);
  return paths;
}

TEST(TextWidth, TableWithTabWidthFour) {
  const struct {
    const char* text;
    uint32_t raw;  // width + 1, 0 for a text spanning lines
  } cases[] = {
      {"", 1},
      {"abc", 4},
      {"a\tb", 7},
      {"\t\t", 9},
      {"a\nb", 0},
      {"\n", 0},
      {"\xC3\xA9t\xC3\xA9\n", 0},          // a line feed after non-ASCII text
      {"\xE4\xB8\xAD", 3},                 // U+4E2D, East Asian wide: 2
      {"\xEF\xBC\xA1", 3},                 // U+FF21 FULLWIDTH A: 2
      {"e\xCC\x81", 2},                    // e and a combining acute accent: 1
      {"a\x01" "b", 3},                    // a control character adds 0
      {"a\x7F" "b\xC2\x85", 3},            // DEL and U+0085 add 0
      {"\xE2\x80\x8B", 1},                 // ZERO WIDTH SPACE (Cf): 0
      {"\xE1\x85\xA0", 1},                 // U+1160 HANGUL JUNGSEONG FILLER: 0
      {"\xF0\x9F\x98\x80x", 4},            // U+1F600 (wide) and x
      {"\xC3\xA9\t\xE4\xB8\xAD", 8},       // 1 + tab 4 + 2, tab after the slow path started
  };
  for (const auto& c : cases) EXPECT_EQ(text_width(c.text, 4).raw(), c.raw) << c.text;
  for (const auto& [name, width_of] : width_paths()) {
    for (const auto& c : cases) EXPECT_EQ(width_of(c.text, 4).raw(), c.raw) << name << " " << c.text;
  }
}

// The ASCII fast paths check many bytes at once; a character that leaves
// them must be found wherever it sits: before, inside and after each vector
// and word, in texts of every length around the vector sizes.
TEST(TextWidth, SpecialCharacterAtEveryPositionOfTextsUpTo300Bytes) {
  const struct {
    std::string_view bytes;
    uint32_t width;  // UINT32_MAX: the text spans lines
  } specials[] = {
      {"\t", 4}, {"\x01", 0}, {"\x7F", 0}, {"\n", UINT32_MAX}, {"\xC3\xA9", 1}, {"\xE4\xB8\xAD", 2},
      {"\xF0\x9F\x98\x80", 2}, {"\xCC\x81", 0}, {"\xC2\x85", 0},
  };
  for (const auto& [name, width_of] : width_paths()) {
    for (size_t length = 0; length <= 300; ++length) {
      const std::string plain(length, 'x');
      ASSERT_EQ(width_of(plain, 4), TextWidth::of(length)) << name << " length " << length;
      ASSERT_EQ(width_of(std::string_view(plain).substr(1 % (length + 1)), 4),
                TextWidth::of(length == 0 ? 0 : length - 1))
          << name << " unaligned, length " << length;
      for (const auto& special : specials) {
        for (size_t at = 0; at <= length; ++at) {
          std::string text = plain;
          text.insert(at, special.bytes);
          const TextWidth expected = special.width == UINT32_MAX ? TextWidth::spans_lines()
                                                                 : TextWidth::of(length + special.width);
          ASSERT_EQ(width_of(text, 4), expected) << name << " length " << length << " at " << at;
        }
      }
    }
  }
}

TEST(TextWidth, ControlCharacterSwitchesToTheSlowPathWithoutChangingTheWidth) {
  EXPECT_EQ(text_width("a\x01" "bc\td", 4), text_width("abc\td", 4));
  EXPECT_EQ(text_width("\x1B[0m", 8), text_width("[0m", 8));
}

TEST(TextWidth, TabWidthComesFromTheCaller) {
  EXPECT_EQ(text_width("\t", 2).width(), 2u);
  EXPECT_EQ(text_width("\t", 8).width(), 8u);
  EXPECT_EQ(text_width("\t", 0).width(), 0u);
}

TEST(TextWidth, StoredWidthSaturates) {
  EXPECT_EQ(TextWidth::of(UINT32_MAX).raw(), UINT32_MAX);
  EXPECT_EQ(TextWidth::of(uint64_t{1} << 40).raw(), UINT32_MAX);
  EXPECT_EQ(TextWidth::of(UINT32_MAX - 2).raw(), UINT32_MAX - 1);
  EXPECT_TRUE(TextWidth::spans_lines().is_spans_lines());
  EXPECT_FALSE(TextWidth::of(0).is_spans_lines());
}

// The inline measure of short texts: every byte value at every position of
// texts up to 17 bytes (one past its limit) gives `text_width`'s answer.
TEST(ShortTextWidth, AgreesWithTextWidth) {
  for (size_t length = 1; length <= 17; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(byte);
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        if (length <= 16) {
          ASSERT_EQ(vesk::short_text_is_printable(text), printable)
              << "length " << length << " byte " << byte << " at " << at;
        }
        ASSERT_EQ(vesk::short_text_width(text, 4), text_width(text, 4))
            << "length " << length << " byte " << byte << " at " << at;
      }
    }
  }
  EXPECT_TRUE(vesk::short_text_is_printable(""));
  EXPECT_EQ(vesk::short_text_width("", 4), TextWidth::of(0));
  EXPECT_EQ(vesk::short_text_width("a\tb", 8), TextWidth::of(10));
}

// Texts that end where readable memory ends, or start where it starts: a
// path that reads a byte outside its text faults here. Lengths cross the
// limits of the short measure (16), of one vector (64) and of the two-load
// path (128).
TEST(TextWidth, ReadsNothingOutsideTheText) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const readable = static_cast<char*>(mapped) + page;
  ASSERT_EQ(mprotect(mapped, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(readable + page, page, PROT_NONE), 0);
  std::memset(readable, 'x', page);
  auto paths = width_paths();
  paths.emplace_back("text_width", [](std::string_view text, uint8_t tab) { return text_width(text, tab); });
  paths.emplace_back("short_text_width",
                     [](std::string_view text, uint8_t tab) { return vesk::short_text_width(text, tab); });
  for (const auto& [name, width_of] : paths) {
    // An empty view may have no data at all.
    ASSERT_EQ(width_of(std::string_view(), 4), TextWidth::of(0)) << name << " null view";
    for (size_t length = 0; length <= 200; ++length) {
      const std::string_view at_start(readable, length);
      const std::string_view at_end(readable + page - length, length);
      ASSERT_EQ(width_of(at_start, 4), TextWidth::of(length)) << name << " length " << length;
      ASSERT_EQ(width_of(at_end, 4), TextWidth::of(length)) << name << " length " << length;
      if (length == 0) continue;
      // The last byte of the page is a tab: the slow path runs up to it.
      readable[page - 1] = '\t';
      ASSERT_EQ(width_of(at_end, 4), TextWidth::of(length + 3)) << name << " tab, length " << length;
      readable[page - 1] = 'x';
    }
  }
  munmap(mapped, 3 * page);
}

// Every code point that Python's unicodedata assigns gets the width the rule
// computes from its East Asian width and general category there. Our data is
// Unicode 15.0 (ICU 72), Python's 14.0: code points new in 15.0 are
// unassigned there and not compared.
TEST(DisplayWidth, AgreesWithUnicodedataOnEveryAssignedCodePoint) {
  const std::string out = tolvo_test::python_output(VESK_DISPLAY_WIDTH_ORACLE);
  ASSERT_FALSE(out.empty()) << "the oracle did not run";
  std::istringstream lines(out);
  std::string version;
  std::getline(lines, version);
  std::string line;
  size_t compared = 0;
  std::string differences;
  while (std::getline(lines, line)) {
    unsigned long first = 0, last = 0;
    int width = 0;
    std::istringstream fields(line);
    fields >> std::hex >> first >> last >> std::dec >> width;
    for (unsigned long cp = first; cp <= last; ++cp) {
      ++compared;
      const uint32_t ours = vesk::display_width(static_cast<char32_t>(cp));
      if (ours != static_cast<uint32_t>(width) && differences.size() < 2000) {
        char buf[64];
        snprintf(buf, sizeof buf, "U+%04lX: ours %u, unicodedata %d\n", cp, ours, width);
        differences += buf;
      }
    }
  }
  EXPECT_GT(compared, 140000u) << "unicodedata " << version;
  EXPECT_EQ(differences, "") << "unicodedata " << version;
}

}  // namespace
