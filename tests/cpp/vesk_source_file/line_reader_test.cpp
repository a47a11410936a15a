// LineReader: lookups in text order and out of it, with the block counts on
// long lines, for lines ending at LF and at each CR and LF; the index of an
// edited text moved from the index before the edit; character counts.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "vesk_source_file/line_index.h"

namespace {

using vesk::LineBreaks;
using vesk::LineIndex;
using vesk::LineReader;
using vesk::LineCol;
using vesk::UnchangedStretch;

// Counts from the start of the text, one character at a time: a line ends
// at each LF, and with `each_cr` at each CR too.
LineCol naive(const std::string& text, uint32_t offset, bool each_cr = false) {
  LineCol at{1, 1};
  for (uint32_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (each_cr && text[i] == '\r')) {
      at = {at.line + 1, 1};
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++at.column;
    }
  }
  return at;
}

bool continues(const std::string& text, uint32_t offset) {
  return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

TEST(LineColAt, AgreesWithCountingAtEveryOffset) {
  // Line feeds end lines, a carriage return and a byte order mark are
  // characters, and an offset inside a character counts the character.
  const std::string long_line = std::string(700, 'x') + "\xC3\xA9\n" + std::string(300, 'y');
  for (const std::string& text :
       {std::string(), std::string("a\nbc\r\nd\n"), std::string("\xEF\xBB\xBFx\n\xC3\xA9\xE2\x82\xAC\n\n\xF0\x9F\x98\x80z"),
        long_line}) {
    for (uint32_t offset = 0; offset <= text.size(); ++offset)
      ASSERT_EQ(vesk::line_col_at(text, offset), naive(text, offset)) << offset;
  }
}

TEST(LineReader, AgreesWithCountingOnEveryCharacterBoundary) {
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
  for (const bool each_cr : {false, true}) {
    const LineBreaks breaks = each_cr ? LineBreaks::EachByte : LineBreaks::LineFeed;
    for (const std::string& text : {long_lines, short_lines, ascii_lines}) {
      const LineReader reader(text, breaks);
      const auto starts = reader.index().line_starts();
      for (uint32_t offset = 0; offset <= text.size(); ++offset) {
        if (continues(text, offset)) continue;
        const LineCol expected = naive(text, offset, each_cr);
        ASSERT_EQ(reader.location(offset), expected) << offset;
        // The line and the character counts of the index agree.
        const size_t line = reader.line(offset);
        ASSERT_EQ(line + 1, expected.line) << offset;
        ASSERT_EQ(reader.characters_before(offset) - reader.characters_before(starts[line]) + 1, expected.column)
            << offset;
      }
      // Out of text order too: backwards, and in strides, so that lookups
      // fall behind, just after and far after the one before.
      const LineReader strided(text, breaks);
      for (uint32_t offset = static_cast<uint32_t>(text.size()) + 1; offset-- > 0;)
        ASSERT_EQ(strided.location(offset), naive(text, offset, each_cr)) << offset;
      for (uint32_t stride : {3u, 11u, 257u, 600u})
        for (uint32_t start = 0; start < stride; ++start)
          for (uint32_t offset = start; offset <= text.size(); offset += stride)
            ASSERT_EQ(strided.location(offset), naive(text, offset, each_cr)) << offset;
    }
  }
}

TEST(LineIndex, CountsCharactersEightBytesAtATime) {
  // Every length and alignment of a text mixing one- to four-byte characters.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "bc\x7F\xC2\x80\xE6\x97\xA5" "de\xC3\xA9" "f";
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      uint32_t expected = 0;
      for (size_t i = from; i < to; ++i) expected += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      ASSERT_EQ(vesk::count_characters(std::string_view(text).substr(from, to - from)), expected)
          << from << " " << to;
    }
  }
}

TEST(LineReader, ColumnsCountCharactersAndWhatEndsALine) {
  const LineReader index("\xC3\xA9x\r\nx", LineBreaks::LineFeed);
  EXPECT_EQ(index.location(2), (LineCol{1, 2}));
  EXPECT_EQ(index.location(4), (LineCol{1, 4}));  // between CR and LF
  EXPECT_EQ(index.location(5), (LineCol{2, 1}));
  const LineReader ascii("ex", LineBreaks::LineFeed);
  EXPECT_EQ(ascii.location(1), (LineCol{1, 2}));
  // Each CR and each LF ends a line: a CR LF pair ends two.
  const LineReader each("a\r\nb\rc", LineBreaks::EachByte);
  EXPECT_EQ(each.index().line_count(), 4u);
  EXPECT_EQ(each.location(2), (LineCol{2, 1}));  // between CR and LF
  EXPECT_EQ(each.location(3), (LineCol{3, 1}));
  EXPECT_EQ(each.location(5), (LineCol{4, 1}));
  // A byte order mark counts as a character here, unlike in source_location.
  const std::string bom = "\xEF\xBB\xBFx";
  EXPECT_EQ(LineReader(bom, LineBreaks::LineFeed).location(3), (LineCol{1, 2}));
  EXPECT_EQ(LineIndex(bom).source_location(3, bom), (LineCol{1, 1}));
}

// One replacement of an edit: the bytes [start, end) of the earlier text
// became `bytes`.
struct Replacement {
  uint32_t start;
  uint32_t end;
  std::string bytes;
};

TEST(LineReader, MovedFromTheIndexOfTheTextBeforeAnEdit) {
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
    std::vector<UnchangedStretch> unchanged;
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
    const LineReader before(earlier, LineBreaks::LineFeed);
    const LineReader moved(text, before, unchanged);
    for (uint32_t offset = 0; offset <= text.size(); ++offset) {
      if (continues(text, offset)) continue;
      ASSERT_EQ(moved.location(offset), naive(text, offset)) << c.name << " at " << offset;
    }
  }
}

TEST(LineReader, StretchesThatDoNotMakeUpTheTextAreNotTrusted) {
  const std::string earlier = "ab\ncd\nef";
  const std::string text = "a\n\nb\ncd\nef\n";
  const LineReader before(earlier, LineBreaks::LineFeed);
  const std::vector<UnchangedStretch> wrong[] = {
      {{0, 8, 0}},                         // the new text is longer
      {{0, 2, 0}, {1, 8, 3}},              // overlapping stretches
      {{0, 6, 0}},                         // not running to the earlier text's end
      {{0, 3, 5}, {3, 8, 3}},              // the second stretch starting before the first ends
  };
  for (const auto& unchanged : wrong) {
    const LineReader moved(text, before, unchanged);
    for (uint32_t offset = 0; offset <= text.size(); ++offset) ASSERT_EQ(moved.location(offset), naive(text, offset));
  }
  // An earlier text that is not ASCII: built from the text alone.
  const std::string accented = "\xC3\xA9\nx";
  const LineReader accented_before(accented, LineBreaks::LineFeed);
  const std::vector<UnchangedStretch> same{{0, 4, 0}};
  const LineReader moved(accented, accented_before, same);
  for (uint32_t offset : {0u, 2u, 3u, 4u}) EXPECT_EQ(moved.location(offset), naive(accented, offset));
  // Nor is one whose lines end at each CR too.
  const std::string returns = "a\rb\nc";
  const LineReader each_before(returns, LineBreaks::EachByte);
  const std::vector<UnchangedStretch> whole{{0, 5, 0}};
  const LineReader each_moved(returns, each_before, whole);
  EXPECT_EQ(each_moved.index(), each_before.index());
  EXPECT_EQ(each_moved.location(2), (LineCol{2, 1}));
}

}  // namespace
