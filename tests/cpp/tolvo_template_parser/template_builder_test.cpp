// The tree builder: elements, tag pairing and its messages, raw elements,
// text containers, comments, expressions and what nodes collect.
#include "tolvo_template_parser/template_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::build;
using tolvo::template_parser::testing::contents;
using tolvo::template_parser::testing::expect_syntax_error;
using tolvo::template_parser::testing::outline;

/// The error of building `text`, which must fail.
TemplateParseError failure(std::string_view text) {
  auto result = build(text);
  // A non-fatal check is needed here, because the fatal assertion macros return without a value
  // and so work only in void functions.
  EXPECT_FALSE(result.has_value()) << text;
  // The error may be read only when the build failed. If it succeeded, a placeholder error is
  // returned so that the caller can run on after the recorded failure.
  return result ? TemplateParseError::value("(built)") : result.error();
}

/// The node of the element `element`.
const Node& node_of(const TemplateElement& element) { return element.as_node(); }
// Throws std::bad_variant_access if the node is of another kind, such as a void element, so a
// wrong shape fails the test instead of being misread. The reference points into the element, so
// the built template must outlive it.
const NodeWithBody& with_body(const TemplateElement& element) {
  return std::get<NodeWithBody>(node_of(element).value);
}

TEST(TemplateBuilder, EmptyAndBlankTexts) {
  auto empty = build("");
  ASSERT_TRUE(empty.has_value());
  // An empty text gives the same as a default-constructed template, with no empty text element in
  // it.
  EXPECT_EQ(*empty, Template{});
  auto blank = build("   ");
  ASSERT_TRUE(blank.has_value());
  // Blank text is kept as an element with its three spaces; nothing is trimmed.
  EXPECT_EQ(outline(blank->elements), "\"   \"");
  EXPECT_TRUE(blank->comments.empty() && blank->used_variables.empty() && blank->slots.empty());
}

// The outline strings show the tree: text in quotes, children in brackets, a slash after a
// self-closed tag, and a void element as a bare name.
TEST(TemplateBuilder, BuildsElementsInSourceOrder) {
  // An expression prints without its leading space but with the trailing one. Script content stays
  // a single text even with '<' in it, while title and textarea still recognise expressions and
  // comments. An empty c-raw holds one empty text where an empty div holds nothing, and a template
  // comment splits the text around it in two.
  const struct {
    const char* text;
    const char* outline;
  } cases[] = {
      {"<div></DIV>", "div[]"},
      {"<br>", "br"},
      {"<BR>", "BR"},
      {"<br/>", "br/"},
      {"<div/>", "div/"},
      {"<img src=x>tail", "img \"tail\""},
      {"a<p>b<i>{{ c }}</i></p>d", "\"a\" p[\"b\" i[{{c }}]] \"d\""},
      {"<!DOCTYPE html><?xml version='1.0'?>", "\"<!DOCTYPE html>\" \"<?xml version='1.0'?>\""},
      {"<!-- a -->", "\"<!-- a -->\""},
      {"<c-raw>{{ x }}<b></c-raw>", "c-raw[\"{{ x }}<b>\"]"},
      {"<c-raw></c-raw>", "c-raw[\"\"]"},
      {"<script>if (a < b) {}</script>", "script[\"if (a < b) {}\"]"},
      {"<title>{{ t }} site</title>", "title[{{t }} \" site\"]"},
      {"<textarea>{# note #}</textarea>", "textarea[]"},
      {"x{# c #}y", "\"x\" \"y\""},
  };
  for (const auto& c : cases) {
    auto result = build(c.text);
    // A fatal check, since the next line reads the elements of the result.
    ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().rendered();
    EXPECT_EQ(outline(result->elements), c.outline) << c.text;
  }
}

TEST(TemplateBuilder, VoidAndSelfClosingTags) {
  for (const char* text : {"<br>", "<BR>", "<br/>"}) {
    auto result = build(text);
    ASSERT_TRUE(result.has_value()) << text;
    const Node& node = node_of(result->elements.at(0));
    // A void element and a tag closed with a slash share one node type, so the type alone cannot
    // tell which was written.
    ASSERT_TRUE(std::holds_alternative<NodeSelfClosing>(node.value)) << text;
    // Only the slash sets the flag: it stays false for a plain br, although that has no body or
    // end tag either.
    EXPECT_EQ(node.start_tag().is_self_closing, std::string_view(text) == "<br/>") << text;
  }
  auto end = build("<div></DIV>");
  ASSERT_TRUE(end.has_value());
  // Names pair without regard to case, but the end tag keeps the spelling of the source.
  EXPECT_EQ(with_body(end->elements[0]).end_tag.name.content, "DIV");
}

TEST(TemplateBuilder, VoidElementNames) {
  // The fourteen names in any case, and names one byte away from them.
  for (std::string_view name : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                                "source", "track", "wbr", "AREA", "Source", "wBr"})
    EXPECT_TRUE(is_void_element(name)) << name;
  using namespace std::string_view_literals;
  // The sv literals carry their full length, so the NUL bytes take part: "br\0"sv has three bytes
  // and must not pass for 'br'. The other names are shorter, longer or changed versions of void
  // names, or carry a prefix.
  for (std::string_view name : {""sv, "b"sv, "brr"sv, "br\0"sv, "hr\0\0"sv, "bra"sv, "im"sv, "images"sv,
                                "inputs"sv, "source\0"sv, "sourcex"sv, "div"sv, "c-br"sv, "wbr "sv})
    EXPECT_FALSE(is_void_element(name)) << name;
}

// The innermost open tag decides. For an 'a' holding a 'b' and then closed as 'a', the error
// expects the end of 'b' and stands at the tag found, bytes 6 to 10.
TEST(TemplateBuilder, TagPairingErrorsNameTheTagsAndStandAtTheTag) {
  const struct {
    const char* text;
    const char* message;
    // Byte offsets from 0 with the end excluded, so an unclosed div covers 0 to 5. Errors about
    // the reserved name cover the name only, 1 to 6, and a refused expression covers its value
    // with the trailing space, 6 to 9.
    uint32_t start, end;
  } cases[] = {
      {"<div>", "Unclosed tag <div>: expected </div> before end of template", 0, 5},
      {"<div><span>", "Unclosed tag <span>: expected </span> before end of template", 5, 11},
      {"</div>", "Unexpected closing tag '</div>': no matching opening tag", 0, 6},
      {"<br></br>", "Unexpected closing tag '</br>': no matching opening tag", 4, 9},
      {"<div></span>", "Mismatched tags: expected closing tag '</div>', found '</span>'", 5, 12},
      {"<a><b></a></b>", "Mismatched tags: expected closing tag '</b>', found '</a>'", 6, 10},
      {"<div></div class='x'>", "html_end_tag must not contain any attributes", 11, 20},
      {"<c-raw>", "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax "
                  "instead.", 1, 6},
      {"<c-raw/>", "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax "
                   "instead.", 1, 6},
      {"<div></c-raw>", "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special "
                        "syntax instead.", 7, 12},
      {"<p>{{ a! }}</p>", "Failed to parse expression: refused: a! ", 6, 9},
  };
  // A br opens nothing, so its end tag is reported as having no opening tag rather than as a
  // mismatch.
  for (const auto& c : cases) expect_syntax_error(c.text, c.message, c.start, c.end);
}

TEST(TemplateBuilder, UnclosedTagDiagnostic) {
  // The error goes through the conversion to a diagnostic, which repeats the rendered text as its
  // message and breaks the range down into indexes, lines and columns.
  ParseDiagnostic diagnostic = build_parse_diagnostic(failure("<div>"));
  EXPECT_EQ(diagnostic.code, "tolvo.parse.syntax");
  EXPECT_EQ(diagnostic.message,
            "Parse error:  --> 1:1\n  |\n1 | <div>\n  | ^---^\n  |\n"
            "  = Unclosed tag <div>: expected </div> before end of template");
  EXPECT_EQ(diagnostic.start_index, 0u);
  // The end index is exclusive, and so is the end column: five characters starting at column 1 end
  // at column 6. The marker under the source line spans the same five.
  EXPECT_EQ(diagnostic.end_index, 5u);
  EXPECT_EQ(diagnostic.start_line, 1u);
  EXPECT_EQ(diagnostic.start_column, 1u);
  EXPECT_EQ(diagnostic.end_line, 1u);
  EXPECT_EQ(diagnostic.end_column, 6u);
}

TEST(TemplateBuilder, GrammarFailuresArePlacedInTheSource) {
  // The expression is cut off before its closing braces. The text is 3 + 1 + 4 = 8 bytes long, so
  // the error is expected at offset 8, its very end, where more input was needed.
  TemplateParseError error = failure("<p>\n{{ a");
  ASSERT_TRUE(error.is_syntax());
  // Only the start of the message is fixed, which leaves the list of expected items free to change
  // with the grammar.
  EXPECT_TRUE(error.message().starts_with("Failed to parse template: expected ")) << error.message();
  EXPECT_EQ(error.report().start, 8u);
}

// Unlike a template comment, an HTML comment is both a text element of the body and an entry in
// its comment list.
TEST(TemplateBuilder, HtmlCommentsAreTextAndComment) {
  auto result = build("<p><!-- a --></p>");
  ASSERT_TRUE(result.has_value());
  const NodeWithBody& p = with_body(result->elements[0]);
  EXPECT_EQ(outline(p.body.elements), "\"<!-- a -->\"");
  ASSERT_EQ(p.body.comments.size(), 1u);
  const Comment& comment = p.body.comments[0];
  EXPECT_EQ(comment.token, (Token{"<!-- a -->", 3, 13, {1, 4}}));
  // The value leaves out the four opening and three closing characters but keeps the spaces: the
  // token covers 3 to 13, the value 7 to 10.
  EXPECT_EQ(comment.value, (Token{" a ", 7, 10, {1, 8}}));
  EXPECT_EQ(result->comments, p.body.comments);
}

TEST(TemplateBuilder, TemplateCommentsBetweenElementsGoToTheTemplate) {
  auto result = build("{# a #}<p>{# b #}</p>");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(contents(result->comments), "{# a #} {# b #}");
  // The seven bytes of the first comment and three of the p tag put the second at 10, and its
  // value starts two bytes later at 12.
  EXPECT_EQ(result->comments[1].value, (Token{" b ", 12, 15, {1, 13}}));
  const NodeWithBody& p = with_body(result->elements[0]);
  // The comment stands inside p, yet neither the body nor the node lists it; it went directly to
  // the template.
  EXPECT_TRUE(p.body.comments.empty());
  EXPECT_TRUE(p.comments.empty());

  // The comments standing between elements, at every depth, come first, in
  // source order; those of tags and expressions follow as their nodes join.
  auto mixed = build("<div {# s #}>{# a #}<p>{{ x # e}}{# b #}</p></div>{# c #}");
  ASSERT_TRUE(mixed.has_value()) << mixed.error().rendered();
  // The three comments between elements lead, although '# e' and '{# s #}' come earlier in the
  // source than some of them. Those two wait for their nodes: the expression joins inside the p,
  // and the div's start tag joins last.
  EXPECT_EQ(contents(mixed->comments), "{# a #} {# b #} {# c #} # e {# s #}");
}

TEST(TemplateBuilder, NodeCommentsComeFromBodyEndTagAttributesAndStartTag) {
  auto result = build("<div c-x=\"a # n\" {# s #}><!-- b --></div {# e #}>");
  ASSERT_TRUE(result.has_value()) << result.error().rendered();
  const NodeWithBody& div = with_body(result->elements[0]);
  // Here comments inside a tag do belong to the node. They are gathered from the body, the end
  // tag, the attribute expressions and the start tag, in that order, which differs from the source
  // order.
  EXPECT_EQ(contents(div.comments), "<!-- b --> {# e #} # n {# s #}");
  EXPECT_EQ(contents(div.start_tag.comments), "{# s #}");
  EXPECT_EQ(contents(div.end_tag.comments), "{# e #}");
  // Everything the node gathered reaches the template in the same order and without repeats.
  EXPECT_EQ(result->comments, div.comments);

  auto void_element = build("<br c-x=\"a # n\" {# s #}>");
  ASSERT_TRUE(void_element.has_value());
  EXPECT_EQ(contents(std::get<NodeSelfClosing>(node_of(void_element->elements[0]).value).comments), "{# s #}");
  // With no body or end tag, the tag's own comments come first and those of its attribute
  // expressions after them, even though the attribute stands between the two.
  auto self_closing = build("<br {# t #} c-x=\"a # n\" {# s #}/>");
  ASSERT_TRUE(self_closing.has_value());
  EXPECT_EQ(contents(std::get<NodeSelfClosing>(node_of(self_closing->elements[0]).value).comments),
            "{# t #} {# s #} # n");
}

TEST(TemplateBuilder, ExpressionsAndTheVariablesNodesCollect) {
  auto result = build("<p>{{ x }}</p>");
  ASSERT_TRUE(result.has_value());
  const NodeWithBody& p = with_body(result->elements[0]);
  const Expr& expr = std::get<Expr>(p.body.elements.at(0).value);
  EXPECT_EQ(expr.token, (Token{"{{ x }}", 3, 10, {1, 4}}));
  // The value drops the space after the opening braces but keeps the one before the closing
  // braces, so it covers two bytes, 6 to 8.
  EXPECT_EQ(expr.value, (Token{"x ", 6, 8, {1, 7}}));
  const Token x{"x", 6, 7, {1, 7}};
  EXPECT_EQ(expr.used_variables, std::vector<Token>{x});
  // The same token, with its position in the whole source, appears on the expression, the body and
  // the template; it is not counted anew relative to each.
  EXPECT_EQ(p.body.used_variables, std::vector<Token>{x});
  EXPECT_EQ(result->used_variables, std::vector<Token>{x});

  // A node uses its body's variables, then its attributes'.
  auto ordered = build("<div c-bind=\"a\">{{ b }}</div><img c-src=\"c\" c-alt=\"d\">{{ e }}");
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(contents(with_body(ordered->elements[0]).used_variables), "b a");
  // The div's list is carried over whole, the img adds its attributes in source order, and the
  // last expression follows.
  EXPECT_EQ(contents(ordered->used_variables), "b a c d e");

  // A raw element takes no attributes: the tag rules refuse them.
  auto raw = build("<c-raw c-x=\"a # n\">{{ z }}</c-raw>");
  ASSERT_FALSE(raw.has_value());
  EXPECT_EQ(raw.error().message(),
            "Tag '<c-raw>' can only have the following attributes: ''. Found invalid attributes: c-x.");
}

TEST(TemplateBuilder, ExpressionTextAndItsCommentsReachTheTemplate) {
  auto empty = build("{{ }}");
  ASSERT_TRUE(empty.has_value());
  // With nothing inside, the value is an empty token placed after the braces and the space, at
  // offset 3, so it still has a usable position.
  EXPECT_EQ(std::get<Expr>(empty->elements.at(0).value).value, (Token{"", 3, 3, {1, 4}}));

  // A comment of the expression, a name on a later line, a text container.
  auto result = build("<script>\n  f({{ a # n\n  + b }})</script>");
  ASSERT_TRUE(result.has_value()) << result.error().rendered();
  EXPECT_EQ(result->used_variables, (std::vector<Token>{{"a", 16, 17, {2, 8}}, {"b", 26, 27, {3, 5}}}));
  ASSERT_EQ(result->comments.size(), 1u);
  // The comment ends before the line break at 21, which lets the expression go on with '+ b' on
  // the next line.
  EXPECT_EQ(result->comments[0].token, (Token{"# n", 18, 21, {2, 10}}));
  EXPECT_EQ(result->comments[0].value, (Token{" n", 19, 21, {2, 11}}));
}

// One expression text or loop clause read once serves every place it is
// written: each occurrence gets its own positions, its comments included.
TEST(TemplateBuilder, RepeatedExpressionTextsArePlacedAtEachOccurrence) {
  auto result = build("{{ a # n\n + b }}\n<p c-title=\"a # n\n + b\">{{ a # n\n + b }}</p>",
                      make_expression_language(ExpressionLanguageCode::Python));
  ASSERT_TRUE(result.has_value()) << result.error().rendered();
  const Expr& first = std::get<Expr>(result->elements.at(0).value);
  // Index 2, because the line break after the first expression is a text element of its own.
  const NodeWithBody& p = with_body(result->elements.at(2));
  const HtmlAttr& title = p.start_tag.attrs.at(0);
  const Expr& last = std::get<Expr>(p.body.elements.at(0).value);
  // The three copies show how positions move. 'a' is on the first line of its expression, so its
  // column depends on where the copy starts: 4, 13 and 10. 'b' follows a line break, so its column
  // stays 4 and only the line changes: 2, 4 and 5.
  EXPECT_EQ(first.used_variables, (std::vector<Token>{{"a", 3, 4, {1, 4}}, {"b", 12, 13, {2, 4}}}));
  EXPECT_EQ(title.used_variables, (std::vector<Token>{{"a", 29, 30, {3, 13}}, {"b", 38, 39, {4, 4}}}));
  EXPECT_EQ(last.used_variables, (std::vector<Token>{{"a", 44, 45, {4, 10}}, {"b", 53, 54, {5, 4}}}));
  ASSERT_EQ(first.comments.size(), 1u);
  ASSERT_EQ(title.comments.size(), 1u);
  ASSERT_EQ(last.comments.size(), 1u);
  // Comments shift with their copy in the same way: the token starts at 5, 31 and 46, each time
  // two bytes after the 'a' of that copy.
  EXPECT_EQ(first.comments[0].token, (Token{"# n", 5, 8, {1, 6}}));
  EXPECT_EQ(title.comments[0].token, (Token{"# n", 31, 34, {3, 15}}));
  EXPECT_EQ(last.comments[0].token, (Token{"# n", 46, 49, {4, 12}}));

  // The same for a loop clause written twice.
  auto loops = build("<c-for each=\"x in xs\">{{ x }}</c-for>\n <c-for each=\"x in xs\">{{ x }}</c-for>",
                     make_expression_language(ExpressionLanguageCode::Python));
  ASSERT_TRUE(loops.has_value()) << loops.error().rendered();
  EXPECT_EQ(with_body(loops->elements.at(0)).introduced_variables, (std::vector<Token>{{"x", 13, 14, {1, 14}}}));
  EXPECT_EQ(with_body(loops->elements.at(2)).introduced_variables, (std::vector<Token>{{"x", 52, 53, {2, 15}}}));
  // Only 'xs' is listed. The 'x' read inside each loop is the variable that loop introduces, so it
  // does not reach the template as a used one.
  EXPECT_EQ(loops->used_variables, (std::vector<Token>{{"xs", 18, 20, {1, 19}}, {"xs", 57, 59, {2, 20}}}));
}

TEST(TemplateBuilder, RefusingLanguagesFailAtTheFirstExpression) {
  auto php = make_expression_language(ExpressionLanguageCode::Php);
  auto fails = build("<p>{{ x }}</p>", php);
  ASSERT_FALSE(fails.has_value());
  EXPECT_EQ(fails.error().message(), "Failed to parse expression: PHP expression parsing is not yet implemented");
  // The error stands at the expression's value, three bytes of p tag and three of braces and space
  // into the text.
  EXPECT_EQ(fails.error().report().start, 6u);
  auto plain = build("<p class=\"a\">hi</p>", php);
  ASSERT_TRUE(plain.has_value());
  // Without any expression the language is never asked, so the result equals the one built with
  // the default language.
  EXPECT_EQ(*plain, *build("<p class=\"a\">hi</p>"));
}

TEST(TemplateBuilder, DeepNestingNeedsNoDeepStack) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<b>";
  text += "{{ x }}";
  for (int i = 0; i < kDepth; ++i) text += "</b>";
  // The stack has 262,144 bytes for 100,000 levels, under three bytes each, so neither building
  // nor destroying the tree can recurse per level. The text is made outside, and the result lives
  // and dies inside.
  tolvo_test::run_with_stack(256 << 10, [&] {
    auto result = build(text);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(contents(result->used_variables), "x");
  });
}

}  // namespace
