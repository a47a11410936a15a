// The user-facing texts of the lexer's error kinds.
#include "vesk_python_parser/lex_error.h"

#include <gtest/gtest.h>

namespace {

using vesk::InterpolatedStringErrorKind;
using vesk::LexErrorKind;
using Tag = LexErrorKind::Tag;

// Each kind is rendered by to_string and compared with its exact text, so a change of one letter
// or of capitalisation in a message fails here. The table mixes plain tags with kinds built
// through factories, because the latter carry a payload (a character, an inner string error or a
// message) that must show up in the text.
TEST(LexError, Texts) {
  // The unexpected character is written as UTF-8: U+20AC becomes the three bytes E2 82 AC and
  // U+1F600 the four bytes F0 9F 98 80. The fstring and tstring kinds put "f-string: " or
  // "t-string: " before the inner text, while message returns its text unchanged.
  const std::pair<LexErrorKind, std::string_view> cases[] = {
      {LexErrorKind(Tag::UnexpectedString), "Got unexpected string"},
      {LexErrorKind(Tag::MissingClosingQuote), "missing closing quote in string literal"},
      {LexErrorKind(Tag::UnexpectedUnicode), "Got unexpected unicode"},
      {LexErrorKind(Tag::MissingUnicodeOpenBrace), "Missing `{` in Unicode escape sequence"},
      {LexErrorKind(Tag::MissingUnicodeCloseBrace), "Missing `}` in Unicode escape sequence"},
      {LexErrorKind(Tag::UnindentMismatch), "unindent does not match any outer indentation level"},
      {LexErrorKind::unexpected_token(U'$'), "Got unexpected token $"},
      {LexErrorKind::unexpected_token(U'\u20AC'), "Got unexpected token \xE2\x82\xAC"},
      {LexErrorKind::unexpected_token(U'\U0001F600'), "Got unexpected token \xF0\x9F\x98\x80"},
      {LexErrorKind::fstring(InterpolatedStringErrorKind::UnterminatedString), "f-string: unterminated string"},
      {LexErrorKind::tstring(InterpolatedStringErrorKind::SingleCloseBrace), "t-string: single `}` is not allowed"},
      {LexErrorKind(Tag::NonAsciiBytes), "bytes can only contain ASCII literal characters"},
      {LexErrorKind(Tag::MissingNewlineAfterContinuation), "Expected a newline after line continuation character"},
      {LexErrorKind(Tag::UnexpectedEof), "unexpected EOF while parsing"},
      {LexErrorKind::message("Invalid decimal integer literal"), "Invalid decimal integer literal"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(vesk::to_string(kind), text);

  // write_text appends.
  std::string out = "> ";
  // The buffer already holds "> ", so an implementation that assigned instead of appending would
  // lose the prefix and fail the next line.
  vesk::write_text(LexErrorKind(Tag::UnexpectedEof), out);
  EXPECT_EQ(out, "> unexpected EOF while parsing");
}

TEST(LexError, InterpolatedStringTexts) {
  const std::pair<InterpolatedStringErrorKind, std::string_view> cases[] = {
      {InterpolatedStringErrorKind::ExpectingCloseBrace, "expecting `}`"},
      {InterpolatedStringErrorKind::InvalidConversionCharacter, "invalid conversion character"},
      {InterpolatedStringErrorKind::SingleCloseBrace, "single `}` is not allowed"},
      {InterpolatedStringErrorKind::UnterminatedString, "unterminated string"},
      {InterpolatedStringErrorKind::UnterminatedTripleQuotedString, "unterminated triple-quoted string"},
      {InterpolatedStringErrorKind::LambdaWithoutParentheses, "lambda expressions are not allowed without parentheses"},
      {InterpolatedStringErrorKind::ConversionNotAfterExclamation,
       "conversion type must come right after the exclamation mark"},
      {InterpolatedStringErrorKind::NewlineInFormatSpec,
       "newlines are not allowed in format specifiers when using single quotes"},
  };
  // Listed in the order of their fixed numbers.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index doubles as the expected enumerator value, from 0 for ExpectingCloseBrace to 7 for
    // NewlineInFormatSpec. Inserting or moving an enumerator shifts the later values and fails
    // here, so rows and enumerators have to change together.
    EXPECT_EQ(static_cast<size_t>(cases[i].first), i);
    // message_text gives the bare text; the "f-string: " prefix seen in the Texts test comes only
    // with the wrapping LexErrorKind.
    EXPECT_EQ(vesk::message_text(cases[i].first), cases[i].second);
  }
}

TEST(LexError, KindsCompareWithTheirPayloads) {
  EXPECT_EQ(LexErrorKind::unexpected_token(U'$'), LexErrorKind::unexpected_token(U'$'));
  EXPECT_NE(LexErrorKind::unexpected_token(U'$'), LexErrorKind::unexpected_token(U'`'));
  // The inner error is the same on both sides, so only the string type can tell them apart.
  EXPECT_NE(LexErrorKind::fstring(InterpolatedStringErrorKind::UnterminatedString),
            LexErrorKind::tstring(InterpolatedStringErrorKind::UnterminatedString));
  EXPECT_NE(LexErrorKind::message("a"), LexErrorKind::message("b"));
}

}  // namespace
