// The parse entry points and the parser core: results and their narrowing,
// modes, start offsets, the token list, merged errors, snapshots, lookahead
// and the internal stops of the core operations.
#include <string>

#include <gtest/gtest.h>

#include "lex_helpers.h"
#include "oracle_dump.h"
#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::describe_errors;
using testing::oracle_dump;

// Copies the default expression options and changes the mode alone, so other settings such as the
// target version stay as the defaults have them.
ParseOptions options(Mode mode) {
  ParseOptions o = kDefaultExpressionOptions;
  o.mode = mode;
  return o;
}

// Joins the debug text of the tokens in list order; the separator goes in only once something has
// been written, so the first token gets none.
std::string describe_tokens(const PyTokens& tokens) {
  std::string out;
  for (const PyToken& token : tokens) {
    if (!out.empty()) out += ", ";
    out += debug_text(token);
  }
  return out;
}

TEST(ParserEntry, ExpressionResultHoldsTreeAndTokensWithoutEndOfFile) {
  auto parsed = parse_python_expression("a + b");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(oracle_dump(*parsed->syntax.body), "BinOp[0:5](Name[0:1](a,Load),Add,Name[4:5](b,Load))");
  // The root's range spans the whole source, while the synthetic Newline that closes the token
  // list is zero-width at 5..5.
  EXPECT_EQ(parsed->syntax.range, TextRange(0, 5));
  EXPECT_EQ(parsed->syntax.node_index.get(), std::nullopt);
  EXPECT_EQ(describe_tokens(parsed->tokens), "Name 0..1, Plus 2..3, Name 4..5, Newline 5..5");
  EXPECT_TRUE(parsed->errors.empty());
}

TEST(ParserEntry, ExpressionEntryReturnsTheFirstError) {
  const struct {
    std::string_view source;
    std::string_view error;
  } cases[] = {
      {"", "Expected an expression at byte range 0..0"},
      {"a b", "Unexpected token at the end of an expression at byte range 2..3"},
      // Merged by offset: the parser's error comes before the lexer's.
      {"a b $", "Unexpected token at the end of an expression at byte range 2..3"},
      // At one offset the lexer's error replaces the parser's.
      {"a 'x", "missing closing quote in string literal at byte range 2..4"},
      {"$ a", "Got unexpected token $ at byte range 0..1"},
  };
  // error() is read only after the assertion that there is no value, and the failure message names
  // the row's source.
  for (const auto& c : cases) {
    auto parsed = parse_python_expression(c.source);
    ASSERT_FALSE(parsed.has_value()) << c.source;
    EXPECT_EQ(to_string(parsed.error()), c.error);
  }
  EXPECT_TRUE(parse_python_expression("a\n").has_value());
  // Unsupported syntax never makes the entry fail.
  auto starred = parse_python_expression("x[*a]");
  // The `*a` in the brackets is listed as a version record beside the tree, so callers must look
  // there; it does not turn the result into an error.
  ASSERT_TRUE(starred.has_value());
  EXPECT_EQ(testing::describe_unsupported(starred->unsupported_syntax_errors), "14,0@2..4");
}

// Unlike the expression entry, parser_parse returns the tree with the complete error list. Here
// the leftover `b` at 2..3 comes from the parser and the `$` at 4..5 from the lexer.
TEST(ParserEntry, FullResultKeepsEveryErrorMergedByOffset) {
  const PyParsed parsed = parser_parse(parser_new_at("a b $", 0, kDefaultExpressionOptions));
  EXPECT_EQ(describe_errors(parsed.errors),
            "Unexpected token at the end of an expression at byte range 2..3; "
            "Got unexpected token $ at byte range 4..5");
  // The lexer's error is wrapped in the parser's error type, and this tag tells the two origins
  // apart.
  EXPECT_EQ(parsed.errors[1].error.tag(), PyParseErrorType::Tag::Lexical);
}

TEST(ParserEntry, ParenthesizedExpressionModeJoinsLines) {
  const testing::ParsedExpression parsed = testing::parse_expression("a +\n b", Mode::ParenthesizedExpression);
  EXPECT_EQ(parsed.tree, "BinOp[0:6](Name[0:1](a,Load),Add,Name[5:6](b,Load))");
  EXPECT_EQ(parsed.errors, "");
  // The same text in the default mode must fail, which shows that the mode, not the trailing `+`,
  // lets the expression go on to the next line.
  EXPECT_NE(testing::parse_expression("a +\n b").errors, "");
}

// Trivia has no place in the tree but stays in the token list. The line break is a
// NonLogicalNewline because the open parenthesis keeps the expression going; the real Newline is
// added at 13..13.
TEST(ParserEntry, CommentsInsideAnExpressionAreRecordedInOrder) {
  auto parsed = parse_python_expression("(a  # c\n + b)");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(describe_tokens(parsed->tokens),
            "Lpar 0..1, Name 1..2, Comment 4..7, NonLogicalNewline 7..8, Plus 9..10, Name 11..12, Rpar 12..13, "
            "Newline 13..13");
}

TEST(ParserEntry, ModuleStartsAtOffsetZeroAfterAByteOrderMark) {
  auto parsed = parse_with_options("\xEF\xBB\xBFx\n", options(Mode::Module));
  ASSERT_TRUE(parsed.has_value());
  const ModModule& module = parsed->syntax.as<ModModule>();
  // The mark takes three bytes, so the module covers 0..5 although its first statement starts at
  // 3.
  EXPECT_EQ(module.range, TextRange(0, 5));
  ASSERT_EQ(module.body.size(), 1u);
  EXPECT_EQ(module.body[0].range(), TextRange(3, 4));
}

TEST(ParserEntry, StrayIndentedBlockIsReportedOnce) {
  const PyParsed parsed = parser_parse(parser_new_at("a\n  b\n", 0, options(Mode::Module)));
  EXPECT_EQ(describe_errors(parsed.errors), "Unexpected indentation at byte range 2..4");
  // Recovery keeps the indented `b` as a second statement of the module instead of dropping it.
  EXPECT_EQ(parsed.syntax.as<ModModule>().body.size(), 2u);
}

// Offsets in the result count from the start of the whole source, not from the start offset: `a`
// is at 9..10, not 0..1.
TEST(ParserEntry, ParsingFromAnOffset) {
  const std::string source = "ignored; a + b";
  const PyParsed parsed = parser_parse(parser_new_at(source, 9, kDefaultExpressionOptions));
  EXPECT_EQ(describe_errors(parsed.errors), "");
  EXPECT_EQ(oracle_dump(*parsed.syntax.as<ModExpression>().body),
            "BinOp[9:14](Name[9:10](a,Load),Add,Name[13:14](b,Load))");
  const PyParsed module = parser_parse(parser_new_at(source, 9, options(Mode::Module)));
  // The module's range starts at the given offset, so the skipped text before it is not covered.
  EXPECT_EQ(module.syntax.range(), TextRange(9, 14));
  // The source is one character of two UTF-8 bytes; offset 1 falls inside it, and the parser
  // refuses to start there.
  EXPECT_THROW(parser_new_at("\xC3\xA9", 1, kDefaultExpressionOptions), InternalStop);
}

TEST(ParserEntry, NarrowingToAModule) {
  // Narrowing a result whose root is an expression yields no value rather than stopping.
  EXPECT_FALSE(parsed_into_module(parser_parse(parser_new_at("a", 0, kDefaultExpressionOptions))).has_value());
  auto module = parsed_into_module(parser_parse(parser_new_at("a\nb\n", 0, options(Mode::Module))));
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ(module->syntax.body.size(), 2u);
  // Two names and two newlines; the end of file is not listed, as with expressions.
  EXPECT_EQ(module->tokens.size(), 4u);
}

TEST(ParserCore, RewindDropsEverythingASpeculativeParseRecorded) {
  const std::string source = "[a b c] + d";
  // A parser that never speculated gives the baseline. The missing commas in the source make sure
  // there are errors to undo as well as tokens.
  PyParser fresh(source, 0, kDefaultExpressionOptions);
  const PyParsed expected = std::move(fresh).parse();

  PyParser parser(source, 0, kDefaultExpressionOptions);
  const ParserCheckpoint checkpoint = parser.checkpoint();
  // The result is dropped on purpose: what matters is that this call records errors and runs up to
  // the final Newline before the rewind.
  parser.parse_conditional_expression(ExprParseContext{});
  EXPECT_FALSE(parser.errors().empty());
  EXPECT_TRUE(parser.at(PyTokenKind::Newline));
  parser.rewind(checkpoint);
  EXPECT_TRUE(parser.errors().empty());
  EXPECT_TRUE(parser.at(PyTokenKind::Lsqb));
  // Parsing again must match the baseline in errors, tokens and tree; anything the rewind left
  // behind would show up here as an extra entry.
  const PyParsed again = std::move(parser).parse();
  EXPECT_EQ(describe_errors(again.errors), describe_errors(expected.errors));
  EXPECT_EQ(describe_tokens(again.tokens), describe_tokens(expected.tokens));
  EXPECT_EQ(oracle_dump(*again.syntax.as<ModExpression>().body), oracle_dump(*expected.syntax.as<ModExpression>().body));
}

TEST(ParserCore, LookaheadSkipsTriviaAndConsumesNothing) {
  // The parenthesized mode is needed so that the line break between `not` and `in` is trivia and
  // does not end the expression.
  PyParser parser("a not  # c\n in x", 0, options(Mode::ParenthesizedExpression));
  EXPECT_EQ(parser.peek(), PyTokenKind::Not);
  // peek gives the kind after the current token and peek2 the next two, which is how `not in` can
  // be told from a lone `not`. The current token and its id stay put.
  EXPECT_EQ(parser.peek2(), std::make_pair(PyTokenKind::Not, PyTokenKind::In));
  EXPECT_TRUE(parser.at(PyTokenKind::Name));
  EXPECT_EQ(parser.current_token_id(), 0u);
  const PyParsed parsed = std::move(parser).parse();
  EXPECT_EQ(oracle_dump(*parsed.syntax.as<ModExpression>().body),
            "Compare[0:16](Name[0:1](a,Load),NotIn,Name[15:16](x,Load))");
  // The comment and the line break are recorded once, where they lie.
  EXPECT_EQ(describe_tokens(parsed.tokens),
            "Name 0..1, Not 2..5, Comment 7..10, NonLogicalNewline 10..11, In 12..14, Name 15..16, Newline 16..16");
}

// The command's value leaves out the leading `!`, while the node's range 0..7 includes it and
// stops before the line break.
TEST(ParserCore, IpythonEscapeCommandAsAnExpression) {
  PyParser parser("!ls -la\n", 0, options(Mode::Ipython));
  ASSERT_TRUE(parser.at(PyTokenKind::IpyEscapeCommand));
  const PyExpr escape = parser.parse_ipython_escape_expression();
  const ExprIpyEscapeCommand& command = escape.as<ExprIpyEscapeCommand>();
  EXPECT_EQ(command.kind, IpyEscapeKind::Shell);
  EXPECT_EQ(command.value.view(), "ls -la");
  EXPECT_EQ(command.range, TextRange(0, 7));
  EXPECT_TRUE(parser.errors().empty());
}

TEST(ParserCore, BrokenInvariantsStop) {
  PyParser parser("a", 0, kDefaultExpressionOptions);
  // A bump that names the wrong kind stops without consuming: the Name is still current and is
  // bumped further down.
  EXPECT_THROW(parser.bump(PyTokenKind::Int), InternalStop);
  ParserProgress progress;
  // The first check has nothing to compare with and remembers the position; a second one at the
  // same token stops. Loops in a parser can use this to turn endless repetition into a stop.
  progress.check(parser);
  try {
    progress.check(parser);
    ADD_FAILURE() << "no stop without progress";
  } catch (const InternalStop& stop) {
    EXPECT_EQ(stop.message(), "The parser is no longer progressing. Stuck at 'a' Name:0..1");
  }
  parser.bump(PyTokenKind::Name);
  progress.check(parser);
  // The Newline comes from the end of the input, not from the source text. After it only EndOfFile
  // is left, and that token cannot be bumped.
  parser.bump(PyTokenKind::Newline);
  EXPECT_TRUE(parser.at(PyTokenKind::EndOfFile));
  EXPECT_THROW(parser.bump_any(), InternalStop);
}

// A new error is dropped when it starts where the last recorded one does, whatever its end or
// message. Earlier entries are not searched: the fourth starts at 0 like the first, but the last
// one then starts at 2, so it is kept. The list stays in the order of the calls.
TEST(ParserCore, ErrorsAtTheSameStartAreRecordedOnce) {
  PyParser parser("a", 0, kDefaultExpressionOptions);
  parser.add_error("first", TextRange(0, 1));
  parser.add_error("second, same start", TextRange(0, 3));
  parser.add_error("third", TextRange(2, 3));
  parser.add_error("fourth, earlier", TextRange(0, 1));
  EXPECT_EQ(describe_errors(parser.errors()),
            "first at byte range 0..1; third at byte range 2..3; fourth, earlier at byte range 0..1");
}

TEST(ParserCore, UnsupportedSyntaxDependsOnTheTargetVersion) {
  // Records are compared as text whose part after `@` is the source range. `x[a := 1]` for 3.7
  // gives two over the same range 2..8, so version records are not merged by start as errors are.
  // Rows without a fourth value expect no errors.
  const struct {
    std::string_view source;
    PythonVersion target;
    std::string_view records;
    std::string_view errors = "";
  } cases[] = {
      {"(a := 1)", {3, 7}, "1,0@1..7"},
      {"(a := 1)", {3, 8}, ""},
      {"{a := 1}", {3, 8}, "3,1@1..7"},
      {"x[a := 1]", {3, 7}, "1,0@2..8; 3,0@2..8"},
      {"lambda a, /: 0", {3, 7}, "7,0@10..11"},
      {"x[*a]", {3, 10}, "14,0@2..4"},
      {"x[*a]", {3, 11}, ""},
      {"[*a for a in b]", {3, 14}, "16,0@1..3"},
      // A parenthesized keyword name is older syntax: a later target refuses it.
      {"f((a)=1)", {3, 7}, ""},
      {"f((a)=1)", {3, 8}, "4,0@2..5", "Expected a parameter name at byte range 2..5"},
      {"f((a)=1)", {3, 14}, "4,0@2..5", "Expected a parameter name at byte range 2..5"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps one row's target version out of the next.
    ParseOptions o = kDefaultExpressionOptions;
    o.target_version = c.target;
    const PyParsed parsed = parser_parse(parser_new_at(c.source, 0, o));
    EXPECT_EQ(describe_errors(parsed.errors), c.errors) << c.source << " for 3." << int(c.target.minor);
    EXPECT_EQ(testing::describe_unsupported(parsed.unsupported_syntax_errors), c.records)
        << c.source << " for 3." << int(c.target.minor);
    // Records carry the version they were judged against, so a message can name it without the
    // options.
    for (const UnsupportedSyntaxError& record : parsed.unsupported_syntax_errors)
      EXPECT_EQ(record.target_version, c.target);
  }
}

}  // namespace
}  // namespace vesk
