// Quote choice and escaping of string, bytes and interpolated texts.
#include "vesk_python_literal/escape.h"

#include <gtest/gtest.h>

#include "oracle.h"
#include "test_support/library_oracle.h"

namespace {

// The text between the chosen quotes, with the quotes.
std::string in_quotes(std::string_view text, char preferred) {
  // The layout is computed first because it settles both the quote and the escaped length. The
  // append then writes only the contents, so the quotes are added around it here.
  const vesk::EscapeLayout layout = vesk::string_escape_layout(text, preferred);
  std::string out(1, layout.quote);
  vesk::append_escaped_string(out, text, layout);
  out += layout.quote;
  // escaped_length leaves out the two quotes: for it's in double quotes it is 4, and the whole
  // output is 6.
  EXPECT_EQ(out.size(), layout.escaped_length + 2) << "layout length of " << out;
  return out;
}

// The preferred quote gives way only when the text contains it and not the other one. With both
// present the preferred quote stays, and just its own occurrences get a backslash.
TEST(StringEscape, QuoteChoice) {
  const struct {
    const char* text;
    char preferred;
    const char* expected;
  } cases[] = {
      {"it's", '\'', "\"it's\""},
      {"say \"hi\"", '"', "'say \"hi\"'"},
      {"both ' and \"", '\'', "'both \\' and \"'"},
      {"both ' and \"", '"', "\"both ' and \\\"\""},
      {"plain", '"', "\"plain\""},
      {"", '\'', "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_quotes(c.text, c.preferred), c.expected) << c.text;
}

TEST(StringEscape, ControlAndNonPrintableCharacters) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\t\n\r\\", "'\\t\\n\\r\\\\'"},
      {"\x1b[0m\x7f", "'\\x1b[0m\\x7f'"},
      {"\u00e9\U0001F600", "'\u00e9\U0001F600'"},     // printable: kept
      {"\u200b", "'\\u200b'"},                          // Cf
      {"\ue000", "'\\ue000'"},                          // Co
      {"\U0010FFFF", "'\\U0010ffff'"},                  // Cn
      {"\u00a0\u2028\u2029\u0085", "'\\xa0\\u2028\\u2029\\x85'"},  // Zs Zl Zp Cc
      {"\u088f\u0301", "'\u088f\u0301'"},               // Unicode 17.0 letter; combining mark
      {"\xff" "a", "'\uFFFDa'"},                        // a malformed byte
  };
  for (const auto& c : cases) EXPECT_EQ(in_quotes(c.text, '\''), c.expected) << c.expected;
  // Kept out of the table because a const char* row would end at the NUL. The explicit length
  // keeps the one character.
  EXPECT_EQ(in_quotes(std::string_view("\0", 1), '\''), "'\\x00'");
}

TEST(StringEscape, EqualsPythonReprOnRandomStrings) {
  const auto lines = vesk_test::oracle_lines("strings", 20000, 99);
  // Checked before the loop, which would otherwise pass on an empty answer without comparing
  // anything.
  ASSERT_EQ(lines.size(), 20000u) << "Python did not answer";
  for (const auto& [hex, repr] : lines) ASSERT_EQ(in_quotes(tolvo_test::from_hex(hex), '\''), repr) << hex;
}

// The quote is given, not chosen, so only a matching quote inside the text is escaped. Raw text
// keeps its backslashes, yet its braces are still doubled: \d{2} becomes \d{{2}}.
TEST(InterpolatedText, BracesDoubledQuoteNeverSwitched) {
  const struct {
    const char* text;
    char quote;
    bool raw;
    const char* expected;
  } cases[] = {
      {"a{b}c", '"', false, "a{{b}}c"},
      {"it's \"x\"", '\'', false, "it\\'s \"x\""},
      {"{\n}", '"', false, "{{\\n}}"},
      {"\\d{2}", '\'', true, "\\d{{2}}"},
      {"}", '\'', true, "}}"},
      {"", '\'', false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    vesk::append_interpolated_text(out, c.text, c.quote, c.raw);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(BytesEscape, QuoteAndBytes) {
  // A string_view, so that the last row can carry a NUL with its length of 8. Bytes from 0x80 up
  // are written as hex escapes here, not replaced as malformed text.
  const struct {
    std::string_view bytes;
    char preferred;
    const char* expected;
  } cases[] = {
      {"\xff\n", '\'', "'\\xff\\n'"},
      {"x", '"', "\"x\""},
      {"it's", '\'', "\"it's\""},
      {"'\"", '\'', "'\\'\"'"},
      {std::string_view("\0\t\r\\\x7f\x80 ~", 8), '\'', "'\\x00\\t\\r\\\\\\x7f\\x80 ~'"},
  };
  for (const auto& c : cases) {
    const char quote = vesk::bytes_quote(c.bytes, c.preferred);
    std::string out(1, quote);
    vesk::append_escaped_bytes(out, c.bytes, quote);
    out += quote;
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
