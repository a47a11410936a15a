// Tokens from matches: cutting tokens, comments from template comments, and
// tokens of a nested parse moved into the whole source.
#include "tolvo_template_parser/match_tokens.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::build;
using tolvo::template_parser::testing::scanning_language;

TEST(MatchTokens, SliceTokenCutsOnCharacterBoundariesOrNotAtAll) {
  const Token quoted{"\"a\nb\"", 10, 15, {2, 5}};
  const Token accent{"\xC3\xA9xy", 4, 8, {1, 3}};
  const struct {
    const Token& token;
    size_t from, to;
    Token expected;
  } cases[] = {
      {quoted, 1, 4, {"a\nb", 11, 14, {2, 6}}},
      {quoted, 3, 4, {"b", 13, 14, {3, 1}}},  // an LF skipped starts a new line
      {quoted, 0, 5, quoted},
      {quoted, 5, 5, {"", 15, 15, {3, 3}}},
      {accent, 2, 3, {"x", 6, 7, {1, 4}}},    // "é" is one column
      {accent, 1, 3, accent},                 // inside "é": unchanged
      {accent, 0, 1, accent},
      {accent, 3, 2, accent},                 // from after to: unchanged
      {accent, 2, 5, accent},                 // past the content: unchanged
      {Token{"x", 0, 1, {1, 1}}, 1, 0, Token{"x", 0, 1, {1, 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(slice_token(c.token, c.from, c.to), c.expected) << c.token.content;
}

TEST(MatchTokens, TemplateCommentsKeepTheirTextBetweenTheDelimiters) {
  auto result = build("{##}\n  {# \xC3\xA9 #}");
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->comments.size(), 2u);
  EXPECT_EQ(result->comments[0].token, (Token{"{##}", 0, 4, {1, 1}}));
  EXPECT_EQ(result->comments[0].value, (Token{"", 2, 2, {1, 3}}));
  EXPECT_EQ(result->comments[1].token, (Token{"{# \xC3\xA9 #}", 7, 15, {2, 3}}));
  EXPECT_EQ(result->comments[1].value, (Token{" \xC3\xA9 ", 9, 13, {2, 5}}));
}

TEST(MatchTokens, NestedTokensTakeTheColumnOffsetOnTheirFirstLineOnly) {
  // The nested text "ab\ncd" stands at byte 20 of the source, line 3 column 7.
  const ParserContext top = ParserContext::top_level(std::string(40, ' '), scanning_language());
  const ParserContext nested = top.nested(Token{"ab\ncd", 20, 25, {3, 7}});
  auto tree = run_template_grammar(TemplateRule::template_, "ab\ncd");
  ASSERT_TRUE(tree.has_value());
  const TemplateMatch text = tree->top_level().front().inner().front().inner().front();
  ASSERT_EQ(text.rule(), TemplateRule::text);
  EXPECT_EQ(token_from_match(text), (Token{"ab\ncd", 0, 5, {1, 1}}));
  EXPECT_EQ(shifted_token_from_match(nested, text), (Token{"ab\ncd", 20, 25, {3, 7}}));
  EXPECT_EQ(nested.source_line_col({2, 2}), (vesk::LineCol{4, 2}));
}

TEST(MatchTokens, ErrorsAtTokensOutsideTheSourceHaveNoPlace) {
  const ParserContext context = ParserContext::top_level("a\xC3\xA9", scanning_language());
  EXPECT_TRUE(error_at_token(context, Token{"x", 1, 3, {1, 2}}, "m").is_syntax());
  EXPECT_FALSE(error_at_token(context, Token{"x", 2, 3, {1, 2}}, "m").is_syntax());  // inside "é"
  EXPECT_FALSE(error_at_token(context, Token{"x", 3, 5, {1, 2}}, "m").is_syntax());  // past the end
  EXPECT_FALSE(error_at_token(context, Token{"x", 3, 1, {1, 2}}, "m").is_syntax());  // reversed
  EXPECT_FALSE(error_at_token(context, Token{"x", 1ull << 40, 1ull << 40, {1, 2}}, "m").is_syntax());
  EXPECT_EQ(error_at_token(context, Token{"x", 3, 5, {1, 2}}, "m").message(), "m");
}

}  // namespace
