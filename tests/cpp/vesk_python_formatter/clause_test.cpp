// Clauses of compound statements: finding their keywords and colons in the
// source.
#include <gtest/gtest.h>

#include <string>

#include "vesk_formatter/document_dump.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/module.h"
#include "format_fixture.h"
#include "parsed_module.h"

namespace {

using format_test::Parsed;
using vesk::ClauseHeader;
using vesk::ClauseHeaderKind;
using vesk::NodeRef;

// The text at `range` of the parse, or "error: " and the error.
std::string text_at(const Parsed& p, const std::expected<vesk::TextRange, vesk::FormatError>& range) {
  // Errors come back as text too, so the tests compare found ranges and failures in the same way.
  // The range is applied to `p.source` as it is now, which is why tests that edit the source keep
  // its length.
  if (!range) return "error: " + vesk::display_text(range.error());
  return p.source.substr(range->start(), range->length());
}

// For ElifOrElse the header's node is the first `elif` or `else` clause, so the statement has to
// be an `if` with at least one of them. Other kinds get the statement itself, even when it lacks
// the clause asked for; the test of a `while` without `else` uses this.
ClauseHeader header_of(const Parsed& p, ClauseHeaderKind kind, size_t statement = 0) {
  const vesk::PyStmt& s = p.statement(statement);
  if (kind == ClauseHeaderKind::ElifOrElse)
    return {kind, NodeRef(s.get_if<vesk::StmtIf>()->elif_else_clauses.span().front())};
  return {kind, NodeRef(s)};
}

TEST(ClauseKeyword, FoundWhereTheHeaderStarts) {
  // `keyword` is only the first keyword of the header, so `async  def` gives "async". The source
  // with both `else` and `finally` appears twice: the node is the same and the kind alone decides
  // which keyword is found.
  const struct {
    const char* source;
    ClauseHeaderKind kind;
    const char* keyword;
  } cases[] = {
      // A loop `else` after a body that ends in ";": the ";" is skipped.
      {"for x in y:\n    x;\nelse:\n    pass\n", ClauseHeaderKind::ElseOfFor, "else"},
      {"while x: a;  \nelse: pass\n", ClauseHeaderKind::ElseOfWhile, "else"},
      // Comments between the body and the keyword are trivia.
      {"while x:\n    a\n# c\n    # d\nelse:\n    b\n", ClauseHeaderKind::ElseOfWhile, "else"},
      // A decorated async function: from the end of the last decorator.
      {"@d\n@e(1)\nasync  def f(): pass\n", ClauseHeaderKind::Function, "async"},
      {"@d\nclass A: pass\n", ClauseHeaderKind::Class, "class"},
      {"try:\n    a\nexcept E:\n    b\nelse:\n    c\nfinally:\n    d\n", ClauseHeaderKind::ElseOfTry, "else"},
      {"try:\n    a\nexcept E:\n    b\nelse:\n    c\nfinally:\n    d\n", ClauseHeaderKind::Finally, "finally"},
      {"try:\n    a\nfinally:\n    d\n", ClauseHeaderKind::Finally, "finally"},
      {"if x:\n    a\nelif y:\n    b\n", ClauseHeaderKind::ElifOrElse, "elif"},
      {"async with a: pass\n", ClauseHeaderKind::With, "async"},
      {"match x:\n    case 1: pass\n", ClauseHeaderKind::Match, "match"},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Module);
    ASSERT_EQ(p.error, "") << c.source;
    EXPECT_EQ(text_at(p, vesk::find_keyword_token(header_of(p, c.kind), p.source)), c.keyword) << c.source;
  }
}

TEST(ClauseKeyword, SourceThatDisagreesWithTheTreeIsASyntaxError) {
  Parsed p("while x:\n    a\nelse:\n    b\n", vesk::Mode::Module);
  ASSERT_EQ(p.error, "");
  p.source.replace(p.source.find("else"), 4, "elze");  // same length: the tree's ranges stay valid
  EXPECT_EQ(text_at(p, vesk::find_keyword_token(header_of(p, ClauseHeaderKind::ElseOfWhile), p.source)),
            "error: syntax error: Expected the keyword token but found another token instead.");
  // This source is valid but has no `else`. The search goes past the loop's body and meets the end
  // of the text, which has a message of its own, distinct from the one for a wrong token.
  Parsed end("while x:\n    a\n", vesk::Mode::Module);
  EXPECT_EQ(text_at(end, vesk::find_keyword_token(header_of(end, ClauseHeaderKind::ElseOfWhile), end.source)),
            "error: syntax error: Expected the case header keyword token but reached the end of the source instead.");
}

TEST(ClauseColon, FoundAfterClosingBracketsAndTrailingCommas) {
  // The range found is the whole header, from its first keyword through the colon, and not the
  // colon alone. Spaces before the colon are part of it, as in `else  :`, and a comment after the
  // colon is not.
  const struct {
    const char* source;
    ClauseHeaderKind kind;
    const char* header;
  } cases[] = {
      {"class A(B,):\n    pass\n", ClauseHeaderKind::Class, "class A(B,):"},
      {"if (x  # c\n):\n    pass\n", ClauseHeaderKind::If, "if (x  # c\n):"},
      {"with (a, b,):\n    pass\n", ClauseHeaderKind::With, "with (a, b,):"},
      {"for x in y:  # c\n    pass\n", ClauseHeaderKind::For, "for x in y:"},
      {"if x:\n    a\nelse  :\n    b\n", ClauseHeaderKind::ElifOrElse, "else  :"},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Module);
    ASSERT_EQ(p.error, "") << c.source;
    EXPECT_EQ(text_at(p, vesk::find_header_colon(header_of(p, c.kind), p.source)), c.header) << c.source;
  }
  Parsed p("if x:\n    pass\n", vesk::Mode::Module);
  // Offset 4 is the colon of `if x:`. Replacing one character by another keeps the tree's ranges
  // valid, so the error is about the token and not about shifted offsets.
  p.source[4] = ';';
  EXPECT_EQ(text_at(p, vesk::find_header_colon(header_of(p, ClauseHeaderKind::If), p.source)),
            "error: syntax error: Expected colon marking the end of the case header but found another token instead.");
}

// For each clause body of the module's one statement (each top-level indent
// of the document), whether it ends with an empty line: in a stub, a body
// ending in a class gets one when another clause of its statement follows,
// and none when it is the statement's last.
std::vector<bool> bodies_followed(const std::string& source) {
  vesk::PythonFormatOptions options;
  options.source_kind = vesk::SourceKind::Stub;
  tolvo_test::ParsedModule p(source, options);
  auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
  std::vector<bool> out;
  // A formatting failure gives an empty list, which differs from every expected list since each of
  // those has at least one entry.
  if (!formatted) return out;
  // `depth` counts open indents, so bodies nested inside a clause body, at depth 2 or more, are
  // ignored. `empty_line` is reset when a top-level indent opens and stored when it closes.
  int depth = 0;
  bool empty_line = false;
  for (const vesk::FormatElement& e : formatted->document) {
    if (e.is_start(vesk::TagKind::Indent)) {
      if (depth++ == 0) empty_line = false;
    } else if (e.is_end_tag() && e.tag_kind() == vesk::TagKind::Indent) {
      if (--depth == 0) out.push_back(empty_line);
    } else if (depth == 1 && e.is(vesk::ElementKind::Line)) {
      // Each line element directly in the body overwrites the flag, so the last one decides: an
      // empty line that is followed by an ordinary line break does not count.
      empty_line = e.line_mode() == vesk::LineMode::Empty;
    }
  }
  return out;
}

// The lists have one entry per clause in source order, and only the final one is false. With a
// `finally`, the `except` body before it is no longer the last, so it is true.
TEST(ClauseBody, OnlyTheStatementsLastBodyIsLast) {
  EXPECT_EQ(bodies_followed("if x:\n    class A: ...\n"), std::vector<bool>({false}));
  EXPECT_EQ(bodies_followed("if x:\n    class A: ...\nelif y:\n    class B: ...\nelse:\n    class C: ...\n"),
            std::vector<bool>({true, true, false}));
  EXPECT_EQ(bodies_followed("while x:\n    class A: ...\nelse:\n    class B: ...\n"),
            std::vector<bool>({true, false}));
  EXPECT_EQ(bodies_followed("try:\n    class A: ...\nexcept E:\n    class B: ...\nexcept F:\n    class C: ...\n"),
            std::vector<bool>({true, true, false}));
  EXPECT_EQ(bodies_followed("try:\n    class A: ...\nexcept E:\n    class B: ...\nfinally:\n    class C: ...\n"),
            std::vector<bool>({true, true, false}));
}

TEST(ClauseHeader, ColonPositionComesBeforeTheCommentsAfterTheColon) {
  tolvo_test::ParsedModule p("if x:  # c\n    pass\n");
  // Has to be set before formatting, as the test looks for a source marker in the resulting
  // document. The 5 in the marker's text is the offset just past the colon of `if x:`.
  p.context.options.source_positions = 1;
  auto formatted = vesk::format_module_source(p.context, p.parsed->syntax);
  ASSERT_TRUE(formatted.has_value());
  const std::string dump = vesk::dump_document(formatted->document, p.source);
  const size_t colon = dump.find("StaticText(\":\")");
  // Not asserted on its own: a marker that is not found is npos, the largest size_t, which passes
  // the comparison with the colon but fails the one with the comment.
  const size_t marker = dump.find("SourceMarker(5)");
  const size_t comment = dump.find("# c");
  ASSERT_NE(colon, std::string::npos) << dump;
  EXPECT_LT(colon, marker) << dump;
  EXPECT_LT(marker, comment) << dump;
}

}  // namespace
