// LineIndex: line starts, the ASCII/UTF-8 kind and offset-to-location mapping,
// checked against a byte-by-byte reference on generated texts.
#include "vesk_source_file/line_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stop_message.h"

namespace {

using vesk::LineIndex;
using vesk::LineIndexKind;
using vesk::LineCol;
using vesk::TextSize;
using vesk_test::stop_message;

std::vector<TextSize> starts_of(std::string_view text) {
  LineIndex index(text);
  return {index.line_starts().begin(), index.line_starts().end()};
}

// One line break per LF, per lone CR and per CR LF pair, byte by byte.
std::vector<TextSize> reference_starts(std::string_view text) {
  std::vector<TextSize> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') starts.push_back(static_cast<TextSize>(i + 1));
  }
  return starts;
}

// Row and column of `offset` by walking the text from the start.
LineCol reference_location(std::string_view text, TextSize offset) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  LineCol loc{1, 1};
  for (size_t i = 0; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if ((c == '\n' || c == '\r') && !crlf) {
      ++loc.line;
      loc.column = 1;
    } else if (ascii || (c & 0xC0) != 0x80) {
      ++loc.column;
    }
  }
  if (loc.line == 1 && text.starts_with("\xEF\xBB\xBF") && loc.column > 1) --loc.column;
  return loc;
}

TEST(LineIndex, LineStarts) {
  struct Case {
    std::string_view text;
    std::vector<TextSize> starts;
  };
  const Case cases[] = {
      {"a\r\nb\rc\nd", {0, 3, 5, 7}},
      {"", {0}},
      {"abc", {0}},
      {"\n", {0, 1}},
      {"\r", {0, 1}},
      {"\r\n", {0, 2}},
      {"\n\r", {0, 1, 2}},
      {"\r\r\n", {0, 1, 3}},
      {"a\n\nb\n", {0, 2, 3, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_of(c.text), c.starts) << testing::PrintToString(c.text);
}

TEST(LineIndex, Kind) {
  EXPECT_EQ(LineIndex("").kind(), LineIndexKind::Ascii);
  EXPECT_EQ(LineIndex(std::string(100, 'a') + "\x7F").kind(), LineIndexKind::Ascii);
  // A single non-ASCII byte anywhere in a long text, also in the tail after the
  // wide blocks.
  for (size_t at : {0, 31, 32, 63, 64, 70, 99}) {
    std::string text(100, 'a');
    text.replace(at, 1, "\xC3");
    EXPECT_EQ(LineIndex(text).kind(), LineIndexKind::Utf8) << at;
  }
}

TEST(LineIndex, Locations) {
  struct Case {
    std::string_view text;
    TextSize offset;
    LineCol location;
  };
  const Case cases[] = {
      {"", 0, {1, 1}},
      {"\xC3\xA9 = 1", 3, {1, 3}},  // `é = 1`: two characters before offset 3
      {"e = 1", 3, {1, 4}},
      {"\xEF\xBB\xBFx", 3, {1, 1}},  // the byte order mark is not counted
      {"\xEF\xBB\xBFx", 0, {1, 1}},
      {"\xEF\xBB\xBFx\ny", 6, {2, 2}},  // only on the first line
      {"a\r\nb\rc\nd", 2, {1, 3}},      // the CR of a CR LF pair ends line 1
      {"a\r\nb\rc\nd", 3, {2, 1}},
      {"a\r\nb\rc\nd", 5, {3, 1}},
      {"a\r\nb\rc\nd", 8, {4, 2}},      // the end of the text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineIndex(c.text).source_location(c.offset, c.text), c.location)
        << testing::PrintToString(c.text) << " at " << c.offset;
  }
}

// Texts of random line breaks, ASCII and multi-byte characters, long enough to
// use the block scans, against the byte-by-byte reference.
TEST(LineIndex, MatchesReferenceOnGeneratedTexts) {
  std::mt19937 rng(1234);
  const std::string_view pieces[] = {"a", "bc", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                     "        "};
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
    int pieces_count = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < pieces_count; ++i) text += pieces[rng() % std::size(pieces)];
    LineIndex index(text);
    auto starts = index.line_starts();
    ASSERT_EQ(std::vector<TextSize>(starts.begin(), starts.end()), reference_starts(text)) << text;
    for (TextSize offset = 0; offset <= text.size(); ++offset) {
      if (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
      ASSERT_EQ(index.source_location(offset, text), reference_location(text, offset)) << text << " at " << offset;
    }
  }
}

TEST(LineIndex, Stops) {
  std::string text = "\xC3\xA9x";
  LineIndex index(text);
  EXPECT_NE(stop_message([&] { index.source_location(1, text); }), "no stop");  // inside `é`
  EXPECT_NE(stop_message([&] { index.source_location(4, text); }), "no stop");  // past the end
  // The length check comes before any byte is read, so a view longer than its
  // buffer is never dereferenced.
  std::string_view huge(text.data(), size_t{1} << 32);
  EXPECT_EQ(stop_message([&] { LineIndex{huge}; }), "assertion failed: u32::try_from(bytes.len()).is_ok()");
}

TEST(LineIndex, SharedFromSourceText) {
  std::shared_ptr<const LineIndex> index = vesk::line_index_from_source_text("a\nb");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->line_count(), 2u);
}

}  // namespace
