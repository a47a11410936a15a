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
    SharedList<Token> kept{Token{"before", 0, 6, {1, 1}}};
    exclude_introduced_variables(kept, c.used, introduced_names(c.introduced));
    const std::vector<Token> all = kept.to_vector();
    // Appended after what the list held, the kept tokens are the input's,
    // unchanged and in order.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().content, "before");
    const std::vector<Token> appended(all.begin() + 1, all.end());
    EXPECT_EQ(contents(appended), c.kept);
    for (const Token& token : appended)
      EXPECT_NE(std::find(c.used.begin(), c.used.end(), token), c.used.end()) << token.content;
  }
}

// A start tag named `name` whose two attributes have the keys `first` and
// `second` and read "a i" and "b i", with one comment each.
HtmlStartTag start_tag(const char* name, const char* first, const char* second) {
  HtmlStartTag start;
  start.name = Token{name, 1, 1 + std::string_view(name).size(), {1, 2}};
  start.attrs.resize(2);
  const char* keys[] = {first, second};
  const std::vector<Token> reads[] = {names({"a", "i"}), names({"b", "i"})};
  for (size_t i = 0; i < 2; ++i) {
    start.attrs[i].key = Token{keys[i], 0, 0, {1, 1}};
    start.attrs[i].used_variables = reads[i];
    start.attrs[i].comments = {Comment{Token{"#" + std::string(keys[i]), 0, 2, {1, 1}}, {}}};
  }
  start.comments = {Comment{Token{"{# s #}", 0, 7, {1, 1}}, {}}};
  return start;
}

// The final used variables of a node introducing "i": the body's without
// it, then the attributes', cleaned of it only on a c-for host's attributes
// other than the control ones.
TEST(NodeAssembly, BodyVariablesComeBeforeAttributeVariables) {
  const struct {
    const char* tag;
    const char* first;
    const char* second;
    const char* used;
  } cases[] = {
      {"div", "title", "x-data", "c a i b i"},  // no c-for attribute: no host
      {"div", "title", "c-for", "c a b i"},     // a host: its title is inside the loop
      {"div", "c-if", "c-for", "c a i b i"},    // a host's control attributes are outside it
      {"c-for", "title", "c-for", "c a i b i"}, // <c-for> is no host of its own loop
  };
  for (const auto& c : cases) {
    HtmlStartTag start = start_tag(c.tag, c.first, c.second);
    const HtmlStartTag start_copy = start;
    HtmlEndTag end;
    end.comments = {Comment{Token{"{# e #}", 0, 7, {1, 1}}, {}}};
    Template body;
    body.used_variables = names({"c", "i"});
    body.comments = {Comment{Token{"<!-- b -->", 0, 10, {1, 1}}, {}}};
    const Template body_copy = body;
    const TemplateElement element =
        finish_with_body_node(std::move(start), HtmlEndTag(end), std::move(body), names({"i"}));
    const NodeWithBody& node = std::get<NodeWithBody>(element.as_node().value);
    EXPECT_EQ(contents(node.used_variables.to_vector()), c.used) << c.tag << " " << c.first << " " << c.second;
    EXPECT_EQ(contents(node.comments.to_vector()),
              "<!-- b --> {# e #} #" + std::string(c.first) + " #" + c.second + " {# s #}");
    EXPECT_EQ(node.start_tag, start_copy);
    EXPECT_EQ(node.end_tag, end);
    EXPECT_EQ(node.body, body_copy);
    EXPECT_EQ(contents(node.introduced_variables.to_vector()), "i");
    EXPECT_FALSE(node.contains_fills);
  }
}

}  // namespace
