// The nested form of syntax-tree values: escapes and record layouts.
#include "tolvo_template_parser/ast_debug.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/tag_rules.h"

namespace {

using namespace tolvo::template_parser;

// Each case compares the whole output, so the quotes that the printer puts around the text are
// part of what is checked, even for empty text.
TEST(NestedForm, TextEscapes) {
  // Raw strings hold the expected backslashes as they print; ordinary literals are used where the
  // output must hold real UTF-8 bytes, since a raw string would not turn \xC3 into a byte. The NUL
  // case passes a length of 3, because a view built from a bare char pointer would end after "a".
  // "a\xFF" "b" is split because a hex escape takes in all hex digits that follow, b included.
  struct Case {
    std::string_view text;
    std::string_view printed;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"q\" \\ it's", R"("\"q\" \\ it's")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\t\r\n", R"("\t\r\n")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                        // é stays
      {"e\xCC\x81", R"("e\u{301}")"},                             // combining acute: grapheme extender
      {"\xC2\xA0|\xE2\x80\xA8|\xE2\x80\xA9", R"("\u{a0}|\u{2028}|\u{2029}")"},  // Zs, Zl, Zp
      {"\xE2\x80\x8B\xEF\xBB\xBF", R"("\u{200b}\u{feff}")"},     // Cf
      {"\xEE\x80\x80", R"("\u{e000}")"},                          // Co
      {"\xCD\xB8", R"("\u{378}")"},                               // Cn
      {"\xE2\x80\x8C", R"("\u{200c}")"},                          // Cf and grapheme extender
      {"\xE0\xA6\xBE", R"("\u{9be}")"},                           // Mc, grapheme extender
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},               // an emoji stays
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},                     // ill-formed byte: U+FFFD
  };
  for (const Case& c : cases) {
    std::string out;
    write_debug_text(out, c.text);
    EXPECT_EQ(out, c.printed) << c.printed;
  }
}

// The quote rules are the reverse of those for text: here the single quote is escaped and the
// double quote is left bare, while text escapes the double quote and leaves the one in "it's"
// alone.
TEST(NestedForm, CharacterEscapes) {
  // Input is one code point, output is UTF-8: U+00E9 prints as the two bytes C3 A9 between quotes.
  // An ordinary space stays, but the space U+3000 is escaped.
  struct Case {
    char32_t c;
    std::string_view printed;
  } cases[] = {
      {U'\'', R"('\'')"}, {U'"', R"('"')"},       {U'a', "'a'"},          {U'\\', R"('\\')"},
      {U'\n', R"('\n')"}, {U'\0', R"('\0')"},     {U'\u00e9', "'\xC3\xA9'"}, {U'\u0301', R"('\u{301}')"},
      {U' ', "' '"},      {U'\u3000', R"('\u{3000}')"},
  };
  for (const Case& c : cases) {
    std::string out;
    write_debug_char(out, c.c);
    EXPECT_EQ(out, c.printed) << c.printed;
  }
}

// The end is worked out before content is moved from, since its size can't be relied on
// afterwards. Ranges are half-open and count bytes: "x" at 3 ends at 4.
Token tok(std::string content, uint64_t start, uint64_t line, uint64_t column) {
  uint64_t end = start + content.size();
  return Token{std::move(content), start, end, {line, column}};
}

TEST(NestedForm, Records) {
  // Offsets count from 0 and columns from 1, so the x in "{{ x }}" is at byte 3 and column 4.
  const Token x = tok("x", 3, 1, 4);
  const std::string xs = R"(Token { content: "x", start_index: 3, end_index: 4, line_col: (1, 4) })";
  EXPECT_EQ(debug_string(x), xs);

  Expr expr{tok("{{ x }}", 0, 1, 1), x, {x}, {}};
  EXPECT_EQ(debug_string(expr),
            R"(Expr { token: Token { content: "{{ x }}", start_index: 0, end_index: 7, line_col: (1, 1) }, value: )" +
                xs + ", used_variables: [" + xs + "], comments: [] }");

  // The three nullopt values in a row are value, inner_value and quote_char. An absent optional
  // prints None, while an empty list prints [].
  HtmlAttr boolean{x, x, std::nullopt, std::nullopt, std::nullopt, HtmlAttrKind::Static, {}, {}, std::nullopt};
  EXPECT_EQ(debug_string(boolean), "HtmlAttr { token: " + xs + ", key: " + xs +
                                       ", value: None, inner_value: None, quote_char: None, kind: Static, "
                                       "comments: [], used_variables: [], fill_data_pattern: None }");

  // A present optional wraps its content in Some(...), at each level: the pattern sits in one
  // inside the attribute and its whole token in another. The quote character follows the character
  // rules, hence '"' with no backslash.
  FillDataPattern pattern{x, x, {FillDataField{x, x}}, std::nullopt};
  HtmlAttr quoted{x, x, x, x, U'"', HtmlAttrKind::Meta, {}, {}, pattern};
  EXPECT_EQ(debug_string(quoted), "HtmlAttr { token: " + xs + ", key: " + xs + ", value: Some(" + xs +
                                      "), inner_value: Some(" + xs + "), quote_char: Some('\"'), kind: Meta, "
                                      "comments: [], used_variables: [], fill_data_pattern: Some(FillDataPattern "
                                      "{ token: " + xs + ", whole: Some(" + xs + "), fields: [FillDataField { "
                                      "source: " + xs + ", target: " + xs + " }], rest: None }) }");

  // A slot's required flag has three states, and the printed form must keep Some(false) apart from
  // None.
  EXPECT_EQ(debug_string(StaticNamedSlot{x, false}), "StaticNamedSlot { token: " + xs + ", required: Some(false) }");
  EXPECT_EQ(debug_string(StaticNamedSlot{x, std::nullopt}), "StaticNamedSlot { token: " + xs + ", required: None }");

  TagRules rules;
  // Engages the optional with an empty list, which prints Some([]); allowed_slots is left
  // untouched and prints None.
  rules.allowed_attrs.emplace();
  rules.required_attrs = {{"id", "c-id"}, {"data"}};
  // "b" is given first but "a" prints first: output goes by key, not by the order of insertion.
  rules.slot_data_fields = {{"b", {}}, {"a", {"x", "y"}}};
  EXPECT_EQ(debug_string(rules.allowed_attrs), "Some([])");
  EXPECT_EQ(debug_string(rules.allowed_slots), "None");
  EXPECT_EQ(debug_string(rules.required_attrs), R"([["id", "c-id"], ["data"]])");
  EXPECT_EQ(debug_string(rules.slot_data_fields), R"({"a": ["x", "y"], "b": []})");
}

// Values are built from the inside out, and each expected string is pasted into the next, so a
// wrong layout low down also fails the checks above it.
TEST(NestedForm, ElementsNodesAndTemplates) {
  const Token t = tok("t", 0, 1, 1);
  const std::string ts = R"(Token { content: "t", start_index: 0, end_index: 1, line_col: (1, 1) })";
  const HtmlStartTag start{t, t, {}, true, {}};
  const std::string starts = "HtmlStartTag { token: " + ts + ", name: " + ts + ", attrs: [], is_self_closing: true, "
                             "comments: [] }";
  const HtmlEndTag end{t, t, {}};
  const std::string ends = "HtmlEndTag { token: " + ts + ", name: " + ts + ", comments: [] }";

  // Printed by itself, a node shows only its alternative, SelfClosing or WithBody. The Node(...)
  // wrapper appears when it is printed as a template element.
  Node self_closing{NodeSelfClosing{start, {t}, {}, {}, true}};
  const std::string self_closing_s = "SelfClosing { start_tag: " + starts + ", used_variables: [" + ts +
                                     "], introduced_variables: [], comments: [], contains_fills: true }";
  EXPECT_EQ(debug_string(self_closing), self_closing_s);

  Template body({TemplateElement{Text{t}}, TemplateElement{self_closing}}, {Comment{t, t}}, {}, {});
  const std::string body_s = "Template { elements: [Text(Text { token: " + ts + " }), Node(" + self_closing_s +
                             ")], comments: [Comment { token: " + ts + ", value: " + ts +
                             " }], used_variables: [], slots: [] }";
  EXPECT_EQ(debug_string(body), body_s);

  // contains_fills is false here although the node inside the body has true: the printer shows the
  // stored flag and derives nothing from the children. Likewise, the shared start tag still prints
  // is_self_closing: true.
  Node with_body{NodeWithBody{start, end, body, {}, {t}, {}, false}};
  const std::string with_body_s = "WithBody { start_tag: " + starts + ", end_tag: " + ends + ", body: " + body_s +
                                  ", used_variables: [], introduced_variables: [" + ts +
                                  "], comments: [], contains_fills: false }";
  EXPECT_EQ(debug_string(with_body), with_body_s);

  // The same node inside an element list goes through the list's own walk.
  Template root({TemplateElement{with_body}, TemplateElement{Expr{t, t, {}, {}}}}, {}, {}, {});
  EXPECT_EQ(debug_string(root.elements),
            "[Node(" + with_body_s + "), Expr(Expr { token: " + ts + ", value: " + ts +
                ", used_variables: [], comments: [] })]");
  // A single element must print just as it does inside the list, wrapper included.
  EXPECT_EQ(debug_string(root.elements[0]), "Node(" + with_body_s + ")");
}

}  // namespace
