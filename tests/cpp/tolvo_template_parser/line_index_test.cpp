// Lines and columns: LF-only lines with character columns for matches, CR LF
// lines for errors, and the block index on long lines.
#include "tolvo_template_parser/grammar/line_index.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tolvo::peg::error_line_col;
using tolvo::peg::LineCol;
using tolvo::peg::LineIndex;

// Counts from the start of the text, one character at a time.
LineCol naive(const std::string& text, uint32_t offset) {
  LineCol at;
  for (uint32_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      at = {at.line + 1, 1};
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

TEST(LineIndex, AgreesWithCountingOnEveryCharacterBoundary) {
  std::string long_lines;
  for (int i = 0; i < 300; ++i)
    long_lines += i % 7 == 0 ? "\xC3\xA9" : i % 11 == 0 ? "\r" : i % 97 == 0 ? "\n" : "x\xE2\x82\xAC";
  long_lines += std::string(700, 'y');  // one line longer than several index blocks
  // Many short and empty lines: lookups in text order land one, a few or
  // many lines after the one before.
  std::string short_lines;
  for (int i = 0; i < 400; ++i)
    short_lines += std::string(static_cast<size_t>(i * 7 % 5), 'z') + (i % 9 == 0 ? "\xC3\xA9\n" : "\n");
  // All ASCII (columns are byte distances), empty lines among them, the last
  // line without LF.
  std::string ascii_lines;
  for (int i = 0; i < 300; ++i) ascii_lines += std::string(static_cast<size_t>(i * 13 % 9), 'a') + "\n";
  ascii_lines += "tail";
  for (const std::string& text : {long_lines, short_lines, ascii_lines}) {
    LineIndex index(text);
    for (uint32_t offset = 0; offset <= text.size(); ++offset) {
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
      ASSERT_EQ(index.line_col(offset), naive(text, offset)) << offset;
    }
    // Out of text order too: backwards, and in strides, so that lookups fall
    // behind, just after and far after the one before.
    LineIndex strided(text);
    for (uint32_t offset = static_cast<uint32_t>(text.size()) + 1; offset-- > 0;)
      ASSERT_EQ(strided.line_col(offset), naive(text, offset)) << offset;
    for (uint32_t stride : {3u, 11u, 257u, 600u})
      for (uint32_t start = 0; start < stride; ++start)
        for (uint32_t offset = start; offset <= text.size(); offset += stride)
          ASSERT_EQ(strided.line_col(offset), naive(text, offset)) << offset;
  }
}

TEST(LineIndex, CountsCharactersEightBytesAtATime) {
  // Every length and alignment of a text mixing one- to four-byte characters.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "bc\x7F\xC2\x80\xE6\x97\xA5" "de\xC3\xA9" "f";
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      uint32_t expected = 0;
      for (size_t i = from; i < to; ++i) expected += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      ASSERT_EQ(tolvo::peg::count_chars(std::string_view(text).substr(from, to - from)), expected) << from << " " << to;
    }
  }
}

TEST(LineIndex, ColumnsCountCharactersAndCrIsOrdinary) {
  LineIndex index("\xC3\xA9x\r\nx");
  EXPECT_EQ(index.line_col(2), (LineCol{1, 2}));
  EXPECT_EQ(index.line_col(4), (LineCol{1, 4}));  // between CR and LF
  EXPECT_EQ(index.line_col(5), (LineCol{2, 1}));
  LineIndex ascii("ex");
  EXPECT_EQ(ascii.line_col(1), (LineCol{1, 2}));
}

TEST(ErrorLineCol, CrLfIsOneLineEnd) {
  const std::string text = "ab\r\ncd\re\nf";
  EXPECT_EQ(error_line_col(text, 2), (LineCol{1, 3}));  // at CR
  EXPECT_EQ(error_line_col(text, 3), (LineCol{2, 1}));  // between CR and LF
  EXPECT_EQ(error_line_col(text, 4), (LineCol{2, 1}));
  EXPECT_EQ(error_line_col(text, 7), (LineCol{2, 4}));  // after a lone CR
  EXPECT_EQ(error_line_col(text, 9), (LineCol{3, 1}));
  EXPECT_EQ(error_line_col(text, 10), (LineCol{3, 2}));  // the end
}

}  // namespace
