// Columns and line widths read from the text index agree with counting along
// the line, on every position of texts whose lines and characters cross the
// index's blocks and its 8-byte reads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/text_index.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

namespace tf = tolvo::template_formatter;

bool is_boundary(const std::string& text, size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The column by walking back to the line start and counting forward.
uint64_t counted_column(const std::string& text, size_t at) {
  size_t start = at;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  uint64_t column = 0;
  for (size_t i = start; i < at; i += vesk::decode_utf8_at(text, i, text.size()).length) ++column;
  return column;
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string mixed_lines() {
  const char* pieces[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\n", "\r", "\r\n", "bc"};
  std::string text;
  for (int i = 0; i < 150; ++i) text += pieces[(i * 7 + i / 8) % 8];
  return text;
}

TEST(TextIndex, ColumnsAndSuffixWidthsAgreeWithCountingAlongTheLine) {
  std::string long_line;
  for (int i = 0; i < 40; ++i) long_line += "a\xC3\xA9\xE6\x97\xA5";  // a, é, 日: 1, 2 and 3 bytes
  const std::string texts[] = {
      "",
      "abc",
      "a\r\nb\xC3\xA9\rz\n",
      "\n\n\r\r\n",
      std::string(64, 'x'),
      std::string(63, 'x') + "\xC3\xA9" + std::string(64, 'y'),
      long_line,
      "  <p>\r\n" + long_line + "\n" + long_line + "{{ x }}",
      // 4-byte characters and line breaks at every alignment of the
      // index's 8-byte reads.
      mixed_lines(),
      std::string(13, 'a') + "\r" + std::string(30, 'b') + "\r" + std::string(17, 'c') + "\n" + std::string(9, 'd'),
      // ASCII but for one character after the last whole 64-byte step.
      std::string(70, 'x') + "\n" + std::string(60, 'y') + "\xC3\xA9\rz",
      // Hundreds of short ASCII lines: more line breaks than the index
      // first makes room for.
      repeated("ab\r\n", 300) + repeated("c\n", 200),
      // Line breaks in whole ASCII steps, then a character that is not
      // ASCII inside a later whole step.
      repeated("x\n", 100) + "\xC3\xA9" + repeated("y\r", 100),
      // ASCII lines longer than the bytes read around a position, beside
      // short ones, and a wide character near a line break.
      repeated("ab\n", 3) + std::string(700, 'q') + "\r" + std::string(17, 'r') + "\xC3\xA9" +
          std::string(300, 's') + "\n" + std::string(40, 't') + "\xE6\x97\xA5\n",
  };
  for (const std::string& text : texts) {
    const tf::TextIndex index(text);
    // Every position in order, then in a scattered order: the index
    // remembers its last lookup and must not lean on the order of the asking.
    const size_t positions = text.size() + 2;
    for (size_t n = 0; n < 2 * positions; ++n) {
      const size_t at = n < positions ? n : (n - positions) * 37 % positions;
      auto column = tf::layout_column(index, at);
      auto width = tf::suffix_width(index, at);
      if (at > text.size() || !is_boundary(text, at)) {
        ASSERT_FALSE(column.has_value()) << at;
        EXPECT_EQ(column.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
        EXPECT_EQ(column.error().range, (std::pair<uint64_t, uint64_t>{at, at}));
        EXPECT_EQ(column.error().message, "layout position is not valid UTF-8 source");
        ASSERT_FALSE(width.has_value()) << at;
        EXPECT_EQ(width.error().message, "expression suffix is not valid UTF-8 source");
        continue;
      }
      ASSERT_TRUE(column.has_value()) << at;
      EXPECT_EQ(*column, counted_column(text, at)) << "column at " << at << " of a " << text.size() << "-byte text";
      ASSERT_TRUE(width.has_value()) << at;
      EXPECT_EQ(*width, *tf::suffix_width(text, at)) << "width at " << at;
    }
  }
}

}  // namespace
