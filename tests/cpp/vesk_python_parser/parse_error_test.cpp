// Texts of parse errors: every payload kind, the fixed texts, and the
// printed form with its byte range.
#include <regex>

#include <gtest/gtest.h>

#include "vesk_python_parser/parse_error.h"

namespace vesk {
namespace {

using Tag = PyParseErrorType::Tag;

// Each row builds an error through a named factory and compares the whole text, so wording,
// backquotes and operand order are all pinned. For expected_token the wanted kind comes first and
// the found kind second: Rpar then Newline reads as an expected closing parenthesis and a newline
// in its place. The f-string and t-string factories take the same error kinds and differ in the
// prefix they print.
TEST(ParseError, TextsOfKindsWithPayload) {
  const struct {
    PyParseErrorType type;
    std::string_view text;
  } cases[] = {
      {PyParseErrorType::expected_token(PyTokenKind::Rpar, PyTokenKind::Newline), "Expected `)`, found newline"},
      {PyParseErrorType::expected_token(PyTokenKind::Comma, PyTokenKind::EndOfFile), "Expected `,`, found end of file"},
      {PyParseErrorType::unexpected_token_after_async(PyTokenKind::Name),
       "Expected `def`, `with` or `for` to follow `async`, found name"},
      {PyParseErrorType::duplicate_keyword_argument("x"), "Duplicate keyword argument x"},
      {PyParseErrorType::other("Trailing comma not allowed"), "Trailing comma not allowed"},
      {PyParseErrorType::static_error("a fixed text"), "a fixed text"},
      {PyParseErrorType::fstring_error(InterpolatedStringErrorKind::SingleCloseBrace),
       "f-string: single `}` is not allowed"},
      {PyParseErrorType::tstring_error(InterpolatedStringErrorKind::UnterminatedString),
       "t-string: unterminated string"},
      {PyParseErrorType::lexical(LexErrorKind::unexpected_token(U'$')), "Got unexpected token $"},
      {PyParseErrorType::lexical(LexErrorKind::message("free words")), "free words"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.type), c.text);
  // The parser's and the lexer's form of an f-string error read the same.
  EXPECT_EQ(to_string(PyParseErrorType::fstring_error(InterpolatedStringErrorKind::UnterminatedString)),
            to_string(PyParseErrorType::lexical(LexErrorKind::fstring(InterpolatedStringErrorKind::UnterminatedString))));
}

// These kinds are built from the tag alone, so the text can depend on nothing else. A reworded
// message has to be changed here and in the parser tests that quote it with a range after it.
TEST(ParseError, TextsOfKindsWithoutPayload) {
  const struct {
    Tag tag;
    std::string_view text;
  } cases[] = {
      {Tag::EmptySubscript, "Expected index or slice expression"},
      {Tag::UnparenthesizedGeneratorExpression, "Unparenthesized generator expression cannot be used here"},
      {Tag::NonDefaultAfterDefault, "Parameter without a default cannot follow a parameter with a default"},
      {Tag::VarParameterWithDefault, "Parameter with `*` or `**` cannot have default value"},
      {Tag::InvalidNamedAssignmentTarget, "Assignment expression target must be an identifier"},
      {Tag::UnpackingAfterKeywordUnpacking, "Iterable argument unpacking cannot follow keyword argument unpacking"},
      {Tag::IpythonEscapeCommandNotAllowed, "IPython escape commands are only allowed in `Mode::Ipython`"},
      {Tag::UnexpectedExpressionToken, "Unexpected token at the end of an expression"},
      {Tag::TooDeeplyNested, "Source is too deeply nested"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(PyParseErrorType(c.tag)), c.text);
}

TEST(ParseError, KindsWithPayloadRefuseThePlainConstructor) {
  // The braces matter: as a statement inside the macro, the form with round brackets would declare
  // a new variable called tag and never pass the loop's value to the constructor.
  for (Tag tag : {Tag::OtherError, Tag::ExpectedToken, Tag::Lexical, Tag::DuplicateKeywordArgument})
    EXPECT_THROW(PyParseErrorType{tag}, InternalStop);
}

TEST(ParseError, PrintedFormCarriesTheRangeReadableByPattern) {
  const PyParseError error{PyParseErrorType::expected_token(PyTokenKind::Rpar, PyTokenKind::Newline),
                           TextRange(10, 11)};
  // Kept in a named string because the smatch below holds iterators into it, which must stay valid
  // until the last group is read.
  const std::string text = to_string(error);
  EXPECT_EQ(text, "Expected `)`, found newline at byte range 10..11");
  std::smatch match;
  // A search and not a full match, as the message stands before the range. The dots are escaped
  // because a bare dot would accept any character. ASSERT ends the test on a miss, since the
  // groups below would then hold nothing to compare.
  ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(byte range (\d+)\.\.(\d+))")));
  EXPECT_EQ(match[1], "10");
  EXPECT_EQ(match[2], "11");
  EXPECT_EQ(to_string(PyParseError{PyParseErrorType::lexical(LexErrorKind::unexpected_token(U'$')), TextRange(3, 4)}),
            "Got unexpected token $ at byte range 3..4");
}

}  // namespace
}  // namespace vesk
