// Identifiers: NFKC normalisation of non-ASCII names, soft keywords taken as
// names, the refusals under IN_EXCLUDED and FOR_EXCLUDED, and interning.
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::ExpressionCase;
using testing::expect_parses;

TEST(ParserIdentifier, NamesAndTheirNormalisation) {
  const ExpressionCase cases[] = {
      // U+FB01 LATIN SMALL LIGATURE FI, three bytes, becomes "fi".
      {"\xEF\xAC\x81le", "Name[0:5](file,Load)"},
      {"gr\xC3\xB6\xC3\x9F" "e", "Name[0:7](gr\xC3\xB6\xC3\x9F" "e,Load)"},
      {"x.\xEF\xAC\x81", "Attribute[0:5](Name[0:1](x,Load),fi,Load)"},
      {"match", "Name[0:5](match,Load)"},
      {"x.type", "Attribute[0:6](Name[0:1](x,Load),type,Load)"},
      // `async` not followed by `for` is a keyword used as a name.
      {"[async]", "List[0:7](Load,Name[1:6](async,Load))",
       "Expected an identifier, but found a keyword `async` that cannot be used here at byte range 1..6"},
      // The first element of a display refuses `for`, which then starts the
      // comprehension.
      {"[for]", "", "Expected an identifier at byte range 1..4; Expected an expression at byte range 4..5"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

TEST(ParserIdentifier, SoftKeywordsAreRecordedAsNameTokens) {
  auto parsed = parse_python_expression("match.type(case)");
  ASSERT_TRUE(parsed.has_value());
  std::string kinds;
  for (const PyToken& token : parsed->tokens) kinds += std::string(debug_name(token.kind)) + " ";
  EXPECT_EQ(kinds, "Name Dot Name Lpar Name Rpar Newline ");
}

TEST(ParserIdentifier, RefusalsConsumeNothing) {
  PyParser parser("in for", 0, kDefaultExpressionOptions);
  Identifier in = parser.parse_identifier(ExprParseContext{ExprParseContext::IN_EXCLUDED});
  EXPECT_TRUE(in.id.empty());
  EXPECT_EQ(in.range, TextRange(0, 0));
  EXPECT_TRUE(parser.at(PyTokenKind::In));
  parser.bump(PyTokenKind::In);
  Identifier for_ = parser.parse_identifier(ExprParseContext{ExprParseContext::FOR_EXCLUDED});
  EXPECT_TRUE(for_.id.empty());
  EXPECT_EQ(for_.range, TextRange(2, 2));
  EXPECT_TRUE(parser.at(PyTokenKind::For));
  EXPECT_EQ(testing::describe_errors(parser.errors()),
            "Expected an identifier at byte range 0..2; Expected an identifier at byte range 3..6");
}

TEST(ParserIdentifier, LongNamesShareOneText) {
  auto parsed = parse_python_expression("a_rather_long_identifier + a_rather_long_identifier");
  ASSERT_TRUE(parsed.has_value());
  const ExprBinOp& sum = parsed->syntax.body->as<ExprBinOp>();
  const Name& left = sum.left->as<ExprName>().id;
  const Name& right = sum.right->as<ExprName>().id;
  ASSERT_TRUE(left.is_heap());
  EXPECT_EQ(left.view(), "a_rather_long_identifier");
  EXPECT_EQ(left.data(), right.data());
}

}  // namespace
}  // namespace vesk
