// Lines and columns: LF-only lines with character columns for matches, CR LF
// lines for errors, and the block index on long lines.
#include "tolvo_template_parser/grammar/line_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// One replacement of an edit: the bytes [start, end) of the earlier text
// became `bytes`.
struct Replacement {
  uint32_t start;
  uint32_t end;
  std::string bytes;
};

TEST(LineIndex, MovedFromTheIndexOfTheTextBeforeAnEdit) {
  // Lines of several lengths, so that a stretch ends on, just after and well
  // inside a line.
  std::string earlier;
  for (int i = 0; i < 40; ++i) earlier += std::string(static_cast<size_t>(i * 5 % 7), 'a') + "\n";
  earlier += "tail";
  const std::string many_lines = "x\n\ny\n" + std::string(40, 'z') + "\n\n";  // past the short run
  const struct {
    const char* name;
    std::vector<Replacement> edit;
  } cases[] = {
      {"nothing changed", {}},
      {"insertion at the start", {{0, 0, "new\n"}}},
      {"insertion at the end", {{static_cast<uint32_t>(earlier.size()), static_cast<uint32_t>(earlier.size()), "\nmore"}}},
      {"an LF removed, one added elsewhere", {{5, 6, ""}, {30, 31, "\n"}}},
      {"two insertions side by side", {{12, 12, "\n"}, {12, 12, "b\n"}}},
      {"a long run of new lines", {{8, 20, many_lines}, {60, 61, many_lines}}},
      {"everything replaced", {{0, static_cast<uint32_t>(earlier.size()), many_lines}}},
      {"new bytes not ASCII", {{3, 4, "\xC3\xA9\n"}}},
  };
  for (const auto& c : cases) {
    std::string text;
    std::vector<tolvo::peg::UnchangedStretch> unchanged;
    uint32_t from = 0;
    int64_t shift = 0;
    for (const Replacement& r : c.edit) {
      unchanged.push_back({from, r.start, shift});
      text += earlier.substr(from, r.start - from) + r.bytes;
      shift += static_cast<int64_t>(r.bytes.size()) - (r.end - r.start);
      from = r.end;
    }
    unchanged.push_back({from, static_cast<uint32_t>(earlier.size()), shift});
    text += earlier.substr(from);
    const LineIndex before(earlier);
    const LineIndex moved(text, before, unchanged);
    for (uint32_t offset = 0; offset <= text.size(); ++offset) {
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
      ASSERT_EQ(moved.line_col(offset), naive(text, offset)) << c.name << " at " << offset;
    }
  }
}

TEST(LineIndex, StretchesThatDoNotMakeUpTheTextAreNotTrusted) {
  const std::string earlier = "ab\ncd\nef";
  const std::string text = "a\n\nb\ncd\nef\n";
  const LineIndex before(earlier);
  const std::vector<tolvo::peg::UnchangedStretch> wrong[] = {
      {{0, 8, 0}},                         // the new text is longer
      {{0, 2, 0}, {1, 8, 3}},              // overlapping stretches
      {{0, 6, 0}},                         // not running to the earlier text's end
      {{0, 3, 5}, {3, 8, 3}},              // the second stretch starting before the first ends
  };
  for (const auto& unchanged : wrong) {
    const LineIndex moved(text, before, unchanged);
    for (uint32_t offset = 0; offset <= text.size(); ++offset) ASSERT_EQ(moved.line_col(offset), naive(text, offset));
  }
  // An earlier text that is not ASCII: built from the text alone.
  const std::string accented = "\xC3\xA9\nx";
  const LineIndex accented_before(accented);
  const std::vector<tolvo::peg::UnchangedStretch> same{{0, 4, 0}};
  const LineIndex moved(accented, accented_before, same);
  for (uint32_t offset : {0u, 2u, 3u, 4u}) EXPECT_EQ(moved.line_col(offset), naive(accented, offset));
}

}  // namespace
