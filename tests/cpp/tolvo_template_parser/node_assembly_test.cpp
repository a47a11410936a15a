// Node assembly: the variables a node uses without those it introduces, and
// the order of a node's comments.
#include "tolvo_template_parser/node_assembly.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::contents;

std::vector<Token> names(std::initializer_list<const char*> contents) {
  std::vector<Token> out;
  uint64_t at = 0;
  for (const char* content : contents) {
    const uint64_t size = std::string_view(content).size();
    out.push_back(Token{content, at, at + size, {1, at + 1}});
    at += size + 1;
  }
  return out;
}

TEST(NodeAssembly, ExcludesIntroducedNamesComparedInNfkc) {
  const struct {
    std::vector<Token> used;
    std::vector<Token> introduced;
    const char* kept;
  } cases[] = {
      {names({"x", "y", "x"}), names({"x"}), "y"},
      {names({"x", "y", "x"}), {}, "x y x"},
      {names({"\xEF\xAC\x81", "fi", "f"}), names({"fi"}), "f"},  // the "ﬁ" ligature is "fi"
      {names({"fi", "z"}), names({"\xEF\xAC\x81"}), "z"},
      {names({"a", "b"}), names({"c", "b", "a"}), ""},
  };
  for (const auto& c : cases) {
    std::vector<Token> kept = exclude_introduced_variables(c.used, c.introduced);
    EXPECT_EQ(contents(kept), c.kept);
    // Kept tokens are the input's, unchanged and in order.
    for (const Token& token : kept)
      EXPECT_NE(std::find(c.used.begin(), c.used.end(), token), c.used.end()) << token.content;
  }
}

TEST(NodeAssembly, BodyVariablesComeBeforeAttributeVariables) {
  HtmlStartTag start;
  start.attrs.resize(2);
  start.attrs[0].used_variables = names({"a", "i"});
  start.attrs[0].comments = {Comment{Token{"#a", 0, 2, {1, 1}}, {}}};
  start.attrs[1].used_variables = names({"b"});
  start.comments = {Comment{Token{"{# s #}", 0, 7, {1, 1}}, {}}};
  HtmlEndTag end;
  end.comments = {Comment{Token{"{# e #}", 0, 7, {1, 1}}, {}}};
  Template body;
  body.used_variables = names({"c", "i"});
  body.comments = {Comment{Token{"<!-- b -->", 0, 10, {1, 1}}, {}}};
  NodeWithBody node = finish_with_body_node(start, end, body, names({"i"}));
  EXPECT_EQ(contents(node.used_variables), "c a b");
  EXPECT_EQ(contents(node.comments), "<!-- b --> {# e #} #a {# s #}");
  EXPECT_EQ(node.start_tag, start);
  EXPECT_EQ(node.end_tag, end);
  EXPECT_EQ(node.body, body);
  EXPECT_EQ(contents(node.introduced_variables), "i");
  EXPECT_FALSE(node.contains_fills);
}

}  // namespace
