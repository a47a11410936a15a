// Token texts read, compare and keep their bytes alive whether they are
// inline, copies, or ranges of a shared source.
#include "tolvo_template_parser/token_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;

// A text of `n` bytes that differ from each other's neighbours, so a wrong
// offset shows.
std::string letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(TokenText, HoldsEveryLengthAroundTheInlineLimit) {
  // Every inline length: short texts are gathered in pieces of 1, 4 and 8 bytes.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 17; ++n) lengths.push_back(n);
  lengths.push_back(300);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    const std::string text = letters(n);
    TokenText copied{text};
    EXPECT_EQ(copied.view(), text);
    EXPECT_EQ(copied.size(), n);
    EXPECT_EQ(copied.empty(), n == 0);
    TokenText copy = copied;
    TokenText moved = std::move(copied);
    EXPECT_EQ(copy, text);
    EXPECT_EQ(moved, copy);
    EXPECT_TRUE(copied.empty());  // NOLINT: a moved-from text is empty
  }
}

TEST(TokenText, AssignmentsKeepWhatTheyTakeAndReleaseWhatTheyReplace) {
  const std::string whole = letters(100);
  auto source = std::make_shared<const std::string>(whole);
  BlockRef<const TextBlock> block = TextBlock::of_source(source);
  const TokenText long_text(*block, 10, 40), short_text(*block, 10, 5);
  source.reset();
  block = {};
  // Onto an empty, an inline and a shared text, by copy and by move.
  for (const TokenText* value : {&long_text, &short_text}) {
    for (const TokenText& start : {TokenText(), TokenText("abc"), TokenText(letters(30))}) {
      TokenText copied = start, moved = start;
      copied = *value;
      TokenText taken = *value;
      moved = std::move(taken);
      EXPECT_EQ(copied, *value);
      EXPECT_EQ(moved, *value);
      EXPECT_TRUE(taken.empty());  // NOLINT: a moved-from text is empty
    }
  }
  TokenText self = long_text;
  TokenText& alias = self;
  self = alias;
  EXPECT_EQ(self, long_text);
  self = std::move(alias);  // NOLINT: a move to itself leaves a valid text
  EXPECT_TRUE(self.empty() || self == long_text);
  EXPECT_EQ(long_text.view(), whole.substr(10, 40));
  EXPECT_EQ(short_text.view(), whole.substr(10, 5));
}

TEST(TokenText, RangesOfASourceOutliveEveryOtherOwner) {
  const std::string whole = letters(100);
  auto source = std::make_shared<const std::string>(whole);
  BlockRef<const TextBlock> block = TextBlock::of_source(source);
  struct Case {
    size_t offset, size;
  };
  const Case cases[] = {{0, 100}, {3, 15}, {3, 16}, {40, 60}, {99, 1}, {100, 0}};
  std::vector<TokenText> texts;
  for (const Case& c : cases) texts.emplace_back(*block, c.offset, c.size);
  // A range found inside the block by its address is the same text.
  texts.push_back(TokenText::within(*block, std::string_view(*source).substr(20, 30)));
  source.reset();
  block = {};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(texts[i].view(), whole.substr(cases[i].offset, cases[i].size)) << i;
  EXPECT_EQ(texts.back().view(), whole.substr(20, 30));
}

TEST(TokenText, TextOutsideTheBlockIsCopied) {
  auto block = TextBlock::of_source(std::make_shared<const std::string>(letters(40)));
  std::string elsewhere = "a text that lives somewhere else";
  TokenText text = TokenText::within(*block, elsewhere);
  elsewhere.assign(elsewhere.size(), 'x');
  EXPECT_EQ(text, "a text that lives somewhere else");
  // A text reaching one byte past the block's end (onto the string's
  // terminating zero) is not inside it: its bytes are copied.
  auto source = std::make_shared<const std::string>(letters(40));
  auto owner = TextBlock::of_source(source);
  const std::string_view straddling(source->data() + 30, 11);
  TokenText copied = TokenText::within(*owner, straddling);
  const std::string expected = letters(40).substr(30) + '\0';
  owner = {};
  source.reset();
  EXPECT_EQ(copied, expected);
}

TEST(TokenText, PartsShareOrCopyAndStayExact) {
  const std::string whole = letters(64);
  const TokenText shared(*TextBlock::of_source(std::make_shared<const std::string>(whole)), 8, 50);
  const TokenText inline_text("short text");
  EXPECT_EQ(shared.sub(0), whole.substr(8, 50));
  EXPECT_EQ(shared.sub(5, 20), whole.substr(13, 20));
  EXPECT_EQ(shared.sub(5, 3), whole.substr(13, 3));
  EXPECT_EQ(shared.sub(40), whole.substr(48, 10));
  EXPECT_EQ(shared.sub(50), "");
  EXPECT_EQ(inline_text.sub(6), "text");
  EXPECT_EQ(inline_text.sub(0, 5), "short");
}

TEST(TokenText, ComparesAndJoinsLikeAString) {
  const TokenText a("alpha"), b(letters(30));
  EXPECT_TRUE(a == "alpha");
  EXPECT_TRUE(a == std::string("alpha"));
  EXPECT_TRUE(a == std::string_view("alpha"));
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(b < a);
  EXPECT_TRUE(TokenText("b") > TokenText(letters(20)));
  EXPECT_EQ("<" + a + ">", "<alpha>");
  EXPECT_EQ(std::string("x") + b + '.', "x" + letters(30) + ".");
  const std::string converted = b;
  EXPECT_EQ(converted, letters(30));
}

// Tokens of a parse refer into its source; they stay right after the text,
// the context and the template that produced them are gone.
TEST(TokenText, ParsedTokensOutliveTheirParse) {
  const std::string value = letters(40);
  auto page = std::make_unique<std::string>("<section class=\"" + value + "\">{{ some_long_variable_name }}</section>");
  Token tag, attr_value, expr_value;
  {
    const std::expected<Template, TemplateParseError> parsed = tolvo::template_parser::testing::build(*page);
    ASSERT_TRUE(parsed.has_value());
    const auto& section = std::get<NodeWithBody>(parsed->elements.at(0).as_node().value);
    tag = section.start_tag.token;
    attr_value = *section.start_tag.attrs.at(0).inner_value;
    expr_value = std::get<Expr>(section.body.elements.at(0).value).value;
  }
  page->assign(page->size(), '#');
  page.reset();
  EXPECT_EQ(tag.content, "<section class=\"" + value + "\">");
  EXPECT_EQ(attr_value.content, value);
  EXPECT_EQ(attr_value.start_index, 16u);
  EXPECT_EQ(expr_value.content, "some_long_variable_name ");
}

}  // namespace
