// Attribute parsing: values and quotes, kinds decided by the key, meta
// attributes, expression values and template values parsed as nested
// templates with positions in the whole source.
#include "tolvo_template_parser/attribute_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::build;
using tolvo::template_parser::testing::contents;
using tolvo::template_parser::testing::expect_syntax_error;
using tolvo::template_parser::testing::scanning_language;

/// The attributes of `tag`, a `<p>` start tag, closed by "</p>" (after a
/// `c-if` or `c-for` element for the chained markers `c-else` and `c-empty`).
std::vector<HtmlAttr> attributes_of(std::string_view tag) {
  // The parser needs a chain head before these markers, so "<p c-else>" is built as "<i
  // c-if="ok"></i><p c-else></p>". The search is case-sensitive: "c-ELSE" gets no head in front of
  // it.
  std::string text = tag.find("c-else") != std::string_view::npos    ? "<i c-if=\"ok\"></i>"
                     : tag.find("c-empty") != std::string_view::npos ? "<i c-for=\"o in os\"></i>"
                                                                     : "";
  text += std::string(tag) + "</p>";
  auto result = build(text);
  // A fatal assertion can't be used in a function that returns a value, so a failed build is
  // recorded here and the next line returns an empty list. Callers must check the size before
  // indexing.
  EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().rendered());
  if (!result || result->elements.empty()) return {};
  // The tag under test is the last element, whether or not a chain head was put before it.
  return result->elements.back().as_node().start_tag().attrs;
}

// The c- prefix is matched in lower case only, so C-if is a plain static attribute. c-ELSE is an
// ordinary expression attribute that may take a value, unlike c-else. A {{ }} inside a static
// value stays plain text and yields no used variables.
TEST(AttributeParser, ValuesQuotesAndKinds) {
  // The used column is the variable tokens joined by spaces, in source order and with repeats
  // kept: "<b>a</b> tail" read as an expression gives "b a b tail". A name after a dot is not
  // listed, so a.b gives just "a".
  const struct {
    const char* tag;
    HtmlAttrKind kind;
    const char* value;        // "-" when absent
    const char* inner_value;  // "-" when absent
    char32_t quote;           // 0 when absent
    const char* used;
  } cases[] = {
      {"<p class=\"a\">", HtmlAttrKind::Static, "\"a\"", "a", U'"', ""},
      {"<p :class=\"a\">", HtmlAttrKind::Static, "\"a\"", "a", U'"', ""},
      {"<p x-data>", HtmlAttrKind::Static, "-", "-", 0, ""},
      {"<p title=\"{{ x }}\">", HtmlAttrKind::Static, "\"{{ x }}\"", "{{ x }}", U'"', ""},
      {"<p C-if=\"x\">", HtmlAttrKind::Static, "\"x\"", "x", U'"', ""},
      {"<p c-else>", HtmlAttrKind::Expression, "-", "-", 0, ""},
      {"<p c-empty>", HtmlAttrKind::Expression, "-", "-", 0, ""},
      {"<p c-ELSE=\"x\">", HtmlAttrKind::Expression, "\"x\"", "x", U'"', "x"},
      {"<p c-x=a.b>", HtmlAttrKind::Expression, "a.b", "a.b", 0, "a"},
      {"<p c-x='a + b'>", HtmlAttrKind::Expression, "'a + b'", "a + b", U'\'', "a b"},
      {"<p c-x = 'y'>", HtmlAttrKind::Expression, "'y'", "y", U'\'', "y"},
      {"<p c-x=\"<></>\">", HtmlAttrKind::Template, "\"<></>\"", "<></>", U'"', ""},
      {"<p c-x=\"<br>\">", HtmlAttrKind::Template, "\"<br>\"", "<br>", U'"', ""},
      {"<p c-x=\"<b>{{ a }}</b>\">", HtmlAttrKind::Template, "\"<b>{{ a }}</b>\"", "<b>{{ a }}</b>", U'"', "a"},
      {"<p c-x=\"<img/>\">", HtmlAttrKind::Template, "\"<img/>\"", "<img/>", U'"', ""},
      {"<p c-x=\"<script>s</script>\">", HtmlAttrKind::Template, "\"<script>s</script>\"", "<script>s</script>",
       U'"', ""},
      {"<p c-x=\"<c-raw>{{ r }}</c-raw>\">", HtmlAttrKind::Template, "\"<c-raw>{{ r }}</c-raw>\"",
       "<c-raw>{{ r }}</c-raw>", U'"', ""},
      {"<p c-body=\"<>{{ y }}</>\">", HtmlAttrKind::Template, "\"<>{{ y }}</>\"", "<>{{ y }}</>", U'"', "y"},
      // Markup must end in a closed or void element; anything else is an expression.
      {"<p c-x=\"<div>\">", HtmlAttrKind::Expression, "\"<div>\"", "<div>", U'"', "div"},
      {"<p c-x=\"<b>a</b> tail\">", HtmlAttrKind::Expression, "\"<b>a</b> tail\"", "<b>a</b> tail", U'"',
       "b a b tail"},
      {"<p c-x=\"<>\">", HtmlAttrKind::Expression, "\"<>\"", "<>", U'"', ""},
      {"<p #c-key=\"item.id\">", HtmlAttrKind::Meta, "\"item.id\"", "item.id", U'"', "item"},
      {"<p #c-ignore>", HtmlAttrKind::Meta, "-", "-", 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<HtmlAttr> attrs = attributes_of(c.tag);
    // Stops the test before attrs[0] is read from an empty list, which is what the helper returns
    // when the build fails.
    ASSERT_EQ(attrs.size(), 1u) << c.tag;
    const HtmlAttr& attr = attrs[0];
    EXPECT_EQ(attr.kind, c.kind) << c.tag;
    EXPECT_EQ(attr.value ? attr.value->content : "-", c.value) << c.tag;
    EXPECT_EQ(attr.inner_value ? attr.inner_value->content : "-", c.inner_value) << c.tag;
    // Zero stands for no quote, as in the table; unquoted values and bare attributes both end up
    // here.
    EXPECT_EQ(attr.quote_char.value_or(0), c.quote) << c.tag;
    EXPECT_EQ(contents(attr.used_variables), c.used) << c.tag;
    EXPECT_FALSE(attr.fill_data_pattern.has_value()) << c.tag;
  }
}

TEST(AttributeParser, TokensOfTheAttributeAndItsValue) {
  std::vector<HtmlAttr> attrs = attributes_of("<p\n  c-x = \"y\" b>");
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].token, (Token{"c-x = \"y\"", 5, 14, {2, 3}}));
  EXPECT_EQ(attrs[0].key, (Token{"c-x", 5, 8, {2, 3}}));
  EXPECT_EQ(attrs[0].value, (Token{"\"y\"", 11, 14, {2, 9}}));
  EXPECT_EQ(attrs[0].inner_value, (Token{"y", 12, 13, {2, 10}}));
  EXPECT_EQ(attrs[0].used_variables, std::vector<Token>{(Token{"y", 12, 13, {2, 10}})});
  // For a bare attribute the token covers the name alone; the space at byte 14 belongs to neither
  // attribute.
  EXPECT_EQ(attrs[1].token, (Token{"b", 15, 16, {2, 13}}));

  // A value over two lines: a name on the second line keeps its own column.
  std::vector<HtmlAttr> multiline = attributes_of("<p c-x=\"a +\n  b\">");
  ASSERT_EQ(multiline.size(), 1u);
  EXPECT_EQ(multiline[0].used_variables,
            (std::vector<Token>{{"a", 8, 9, {1, 9}}, {"b", 14, 15, {2, 3}}}));
}

TEST(AttributeParser, TemplateValuesHavePositionsInTheWholeSource) {
  // The fragment's content starts three bytes after the inner value: " <>".
  auto closed = build("<i>\n<p c-x=\" <>{{ a }}{# c #}\n{{ b # n }}</> \"></p></i>");
  ASSERT_TRUE(closed.has_value()) << closed.error().rendered();
  const auto& i = std::get<NodeWithBody>(closed->elements[0].as_node().value);
  // Element 0 of the body is the newline after <i>, so the <p> is at index 1.
  const HtmlAttr& attr = i.body.elements.at(1).as_node().start_tag().attrs.at(0);
  EXPECT_EQ(attr.kind, HtmlAttrKind::Template);
  EXPECT_EQ(attr.inner_value->start_index, 12u);
  EXPECT_EQ(attr.used_variables, (std::vector<Token>{{"a", 18, 19, {2, 15}}, {"b", 33, 34, {3, 4}}}));
  // Both comment forms are collected in source order: the template comment, and the one inside the
  // expression, which runs up to the closing braces and keeps its trailing space.
  EXPECT_EQ(contents(attr.comments), "{# c #} # n ");
  EXPECT_EQ(attr.comments[0].token.start_index, 22u);
  EXPECT_EQ(attr.comments[0].token.line_col, (LineCol{2, 19}));
  EXPECT_EQ(attr.comments[1].token.line_col, (LineCol{3, 6}));
  // The template's own lists collect what the attribute found.
  EXPECT_EQ(contents(closed->used_variables), "a b");
}

TEST(AttributeParser, TemplateValuesRegisterTheirVariables) {
  // The context is kept in a variable because the build records into its map, which is read once
  // the build is done.
  const ParserContext context =
      ParserContext::top_level("<p c-x=\"<>{{ a }}</>\"></p><p c-y=\"v\"></p>", scanning_language());
  auto result = build_template(*context.source, context);
  ASSERT_TRUE(result.has_value());
  // Only the template value makes an entry. c-y="v" is an expression and registers nothing.
  ASSERT_EQ(context.nested_template_variables->size(), 1u);
  const auto& [key, tokens] = *context.nested_template_variables->begin();
  // The key is the start and end of the whole attribute token, not of its value: c-x begins at 3
  // and its closing quote is byte 20, so the end is 21.
  EXPECT_EQ(key, (std::pair<uint64_t, uint64_t>{3, 21}));
  // The variable a is used, not introduced, so it must not appear in the entry.
  EXPECT_TRUE(tokens.empty());
}

// The reported range depends on the fault. A misplaced or missing value marks the whole attribute,
// an unknown #c- name marks only the key (3 to 9 for #c-foo="x"), and an expression error marks
// only the text of the expression. A #c-key value of nothing but whitespace is refused just like
// an empty one.
TEST(AttributeParser, RefusedAttributesAndTheirPlaces) {
  const struct {
    const char* text;
    const char* message;
    uint32_t start, end;
  } cases[] = {
      {"<p c-else=\"\">", "'c-else' takes no value. Write it as a bare control-flow marker.", 3, 12},
      {"<p c-empty=x>", "'c-empty' takes no value. Write it as a bare control-flow marker.", 3, 12},
      {"<p #c-key>", "'#c-key' must have an expression value whose result is the node's key, e.g. "
                     "#c-key=\"item.id\".", 3, 9},
      {"<p #c-key=\"\">", "'#c-key' must have an expression value whose result is the node's key, e.g. "
                        "#c-key=\"item.id\".", 3, 12},
      {"<p #c-key=\" \t\">", "'#c-key' must have an expression value whose result is the node's key, e.g. "
                           "#c-key=\"item.id\".", 3, 14},
      {"<p #c-ignore=\"x\">", "'#c-ignore' takes no value. Write the bare marker ('#c-ignore') to opt the element "
                             "subtree or component range out of morphing.", 3, 16},
      {"<p #c-foo=\"x\">", "Unknown '#c-*' attribute '#c-foo'. The '#c-*' channel is reserved for framework "
                          "metadata about the node, and has exactly two members: '#c-key' and '#c-ignore'.", 3, 9},
      {"<p #c->", "Unknown '#c-*' attribute '#c-'. The '#c-*' channel is reserved for framework metadata about "
                  "the node, and has exactly two members: '#c-key' and '#c-ignore'.", 3, 6},
      {"<p c-if=\"<>x</>\">", "'c-if' condition must be an expression; template values are not allowed.", 3, 16},
      {"<p c-elif=\"<br>\">", "'c-elif' condition must be an expression; template values are not allowed.", 3, 16},
      {"<p c-for=\"<b>x</b>\">", "'c-for' must contain a for-loop clause expression; template values are not "
                                "allowed.", 3, 19},
      {"<p c-x=\"a!\">", "Failed to parse expression: refused: a!", 8, 10},
      {"<p #c-key=\"a!\">", "Failed to parse expression: refused: a!", 11, 13},
      // An error inside a template value stands where it is in the whole source.
      {"<p>\n <p c-x='<b>{{ a! }}</b>'>", "Failed to parse expression: refused: a! ", 19, 22},
      {"<p c-x=\"<><i></>\">", "Unclosed tag <i>: expected </i> before end of template", 10, 13},
  };
  // These texts leave <p> open and give c-else no chain head; the attribute's own error must still
  // be the one reported.
  for (const auto& c : cases) expect_syntax_error(c.text, c.message, c.start, c.end);
  auto nested = build("<p>\n <p c-x='<b>{{ a! }}</b>'>");
  EXPECT_EQ(nested.error().report().start_line_col, (vesk::LineCol{2, 16}));
}

// Start and end count bytes in the text as passed in, before trimming. In " <>{{ a }}</> " the
// leading space and the "<>" put the content at 3 to 10. The no-break space is trimmed too and
// takes two bytes, so x is at 4.
TEST(AttributeParser, FragmentValues) {
  // An empty content means an empty fragment, which is valid; a null one means that the value is
  // no fragment at all, and start and end then go unused.
  const struct {
    const char* text;
    const char* trimmed;
    const char* content;  // nullptr: no fragment
    size_t start, end;
  } cases[] = {
      {"<></>", "<></>", "", 2, 2},
      {" <>{{ a }}</> ", "<>{{ a }}</>", "{{ a }}", 3, 10},
      {"\xC2\xA0<>x</>\n", "<>x</>", "x", 4, 5},
      {"<>x</", "<>x</", nullptr, 0, 0},
      {"<></", "<></", nullptr, 0, 0},
      {"   ", "", nullptr, 0, 0},
      {"a<>x</>", "a<>x</>", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    StrippedValue stripped = strip_fragment_value(c.text);
    EXPECT_EQ(stripped.trimmed, c.trimmed) << c.text;
    // Fatal, because the lines below read the fragment whenever it is present and compare it with
    // content, which must not be null there.
    ASSERT_EQ(stripped.fragment.has_value(), c.content != nullptr) << c.text;
    if (!stripped.fragment) continue;
    EXPECT_EQ(stripped.fragment->content, c.content) << c.text;
    EXPECT_EQ(stripped.fragment->start, c.start) << c.text;
    EXPECT_EQ(stripped.fragment->end, c.end) << c.text;
  }
}

// What decides is how the value begins and ends, not whether its tags balance: "<div><br>" counts,
// since it ends in a void element, while "<br><div>" does not. Anything after the last element,
// even a comment or an expression, makes it false. Outer whitespace and letter case don't matter.
TEST(AttributeParser, MarkupValues) {
  const struct {
    const char* text;
    bool markup;
  } cases[] = {
      {"<br>", true},          {" <BR> ", true},          {"<b>a</b>", true},
      {"<img/>", true},        {"<script>s</script>", true}, {"<c-raw>x</c-raw>", true},
      {"a<br>", false},        {"<div>", false},           {"<b>a</b> tail", false},
      {"<b>a</b><!-- c -->", false}, {"<b>a</b>{{ x }}", false}, {"<1>", false},
      {"<", false},            {"<b>{{", false},           {"</b>", false},
      {"<br><div>", false},    {"<div><br>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_markup_value(c.text), c.markup) << c.text;
}

TEST(AttributeParser, NestedVariablesAreCollectedInDocumentOrder) {
  // Without directive parsing nothing is introduced yet, so the map decides:
  // entries registered for attributes nested at any depth are found.
  const ParserContext context = ParserContext::top_level("", scanning_language());
  // The same context serves the build, the registrations and the lookup, since all three must
  // share one map.
  auto nested = build_template("<a c-x=\"v\"><b c-y=\"w\"/></a><c c-z=\"u\"/>", context);
  ASSERT_TRUE(nested.has_value());
  // x is on the outer element, y on its child and z on the next sibling, so the three cover both
  // nesting and sibling order. The references point into nested, which must outlive them.
  const auto& a = std::get<NodeWithBody>(nested->elements[0].as_node().value);
  const HtmlAttr& x = a.start_tag.attrs[0];
  const HtmlAttr& y = a.body.elements[0].as_node().start_tag().attrs[0];
  const HtmlAttr& z = nested->elements[1].as_node().start_tag().attrs[0];
  // Entries go in as z, y, x, the reverse of their order in the source, so a result in document
  // order can only come from walking the tree. The tokens' own positions are all alike and can't
  // supply the order either.
  register_attribute_variables(context, z.token.start_index, z.token.end_index, {Token{"z1", 0, 2, {1, 1}}});
  register_attribute_variables(context, y.token.start_index, y.token.end_index, {Token{"y1", 0, 2, {1, 1}}});
  register_attribute_variables(context, x.token.start_index, x.token.end_index,
                               {Token{"x0", 0, 2, {1, 1}}, Token{"x1", 0, 2, {1, 1}}});
  // A second registration under the same key replaces the first: x0 is gone from the result and x1
  // appears once. Merging the two would have kept x0.
  register_attribute_variables(context, x.token.start_index, x.token.end_index,
                               {Token{"x1", 0, 2, {1, 1}}, Token{"x2", 0, 2, {1, 1}}});
  // An element's own attributes come before those of its children, and the children before the
  // next sibling.
  EXPECT_EQ(contents(collect_nested_variables(*nested, context)), "x1 x2 y1 z1");
}

}  // namespace
