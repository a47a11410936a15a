// The `match` statement and its patterns: the soft-keyword decision, the
// subject, `case` clauses, every pattern form with its errors, and the
// expressions that patterns are read back as where an expression is
// needed. (Valid matches are also checked against CPython by
// parser_module_oracle_test.cpp.)
#include <gtest/gtest.h>

#include "oracle_dump.h"
#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::expect_module_parses;
using testing::ModuleCase;
using testing::parse_module;

// `match` can open a statement or an ordinary expression, so the rows pair texts that begin alike.
// `match -x` ended by its line break subtracts x from a name and gives Expr[0:8], while `match
// -x:` with a case block is a statement whose subject is UnaryOp[6:8]. `match(x)` alone is a call,
// yet `match (x)` with an indented `case` below it is still a statement, and only its missing
// colon is reported, at the line break 9..10. A change to the decision has to keep both sides of
// such a pair.
TEST(MatchStatements, MatchIsAKeywordOnlyBeforeASubject) {
  // The dump of a match holds the subject and then its cases, each as Case(pattern,guard,[body])
  // with `-` for an absent guard. The range stops at the last token of the body, not at its line
  // break: the first source has 26 bytes and its tree ends at 25. A starred subject needs a comma,
  // which makes it a tuple: `*a, b` gives Tuple[6:11], but `*a` alone is refused at 6..8.
  const ModuleCase cases[] = {
      {"match x:\n    case 1: pass\n",
       "Match[0:25](Name[6:7](x,Load),[Case(MatchValue[18:19](Int(1)[18:19]),-,[Pass[21:25]])])"},
      {"match = 1\n", "Assign[0:9]([Name[0:5](match,Store)],Int(1)[8:9])"},
      {"match.x\n", "Expr[0:7](Attribute[0:7](Name[0:5](match,Load),x,Load))"},
      {"match(x)\n", "Expr[0:8](Call[0:8](Name[0:5](match,Load),Name[6:7](x,Load)))"},
      {"match[x]\n", "Expr[0:8](Subscript[0:8](Name[0:5](match,Load),Name[6:7](x,Load),Load))"},
      {"match -x\n", "Expr[0:8](BinOp[0:8](Name[0:5](match,Load),Sub,Name[7:8](x,Load)))"},
      {"match not in x\n", "Expr[0:14](Compare[0:14](Name[0:5](match,Load),NotIn,Name[13:14](x,Load)))"},
      {"match (x):\n    case y: pass\n", "Match[0:27](Name[7:8](x,Load),[Case(MatchAs[20:21](-,y),-,[Pass[23:27]])])"},
      // The missing colon of a statement whose shape is otherwise clear.
      {"match (x)\n    case _: pass\n", "Match[0:26](Name[7:8](x,Load),[Case(MatchAs[19:20](-,-),-,[Pass[22:26]])])",
       "Expected `:`, found newline at byte range 9..10"},
      {"match -x:\n    case y: pass\n", "Match[0:26](UnaryOp[6:8](USub,Name[7:8](x,Load)),[Case(MatchAs[19:20](-,y),-,[Pass[22:26]])])"},
      {"match *a, b:\n    case y: pass\n",
       "Match[0:29](Tuple[6:11](Load,Starred[6:8](Name[7:8](a,Load),Load),Name[10:11](b,Load)),[Case(MatchAs[22:23](-,y),-,[Pass[25:29]])])"},
      {"match *a:\n    case b: pass\n", "", "Starred expression cannot be used here at byte range 6..8"},
      {"match not x:\n    case y: pass\n", "Match[0:29](UnaryOp[6:11](Not,Name[10:11](x,Load)),[Case(MatchAs[22:23](-,y),-,[Pass[25:29]])])"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
  // The rows above state only trees and errors, so the records of syntax newer than the target
  // version are checked apart. A match statement leaves none under the options of parse_module.
  EXPECT_EQ(parse_module("match x:\n    case 1: pass\n").unsupported, "");
}

TEST(MatchStatements, CaseClausesAndTheirErrors) {
  // A star pattern is accepted at the top of a case only when a comma makes the whole a sequence,
  // hence the refusal of `*rest` at 18..23 and none for `*rest, x`. For `case x if: pass` the
  // error sits on the colon, 22..23, where the guard should begin; the case then has no guard but
  // keeps its body.
  const ModuleCase cases[] = {
      {"match x:\ncase 1: pass\n", "Match[0:21](Name[6:7](x,Load),[Case(MatchValue[14:15](Int(1)[14:15]),-,[Pass[17:21]])])",
       "Expected an indented block after `match` statement at byte range 9..13; "
       "Expected dedent, found end of file at byte range 22..22"},
      // The missing dedent is reported where `case` was expected, and
      // dropped there.
      {"match x:\n    y = 1\n", "Match[0:13](Name[6:7](x,Load),[]);Assign[13:18]([Name[13:14](y,Store)],Int(1)[17:18])",
       "Expected `case` block at byte range 13..14; Expected a statement at byte range 19..19"},
      {"match x:\n    case *rest: pass\n", "", "Star pattern cannot be used here at byte range 18..23"},
      {"match x:\n    case *rest, x: pass\n    case a, *rest: pass\n",
       "Match[0:56](Name[6:7](x,Load),[Case(MatchSequence[18:26](MatchStar[18:23](rest),MatchAs[25:26](-,x)),-,[Pass[28:32]]),"
       "Case(MatchSequence[42:50](MatchAs[42:43](-,a),MatchStar[45:50](rest)),-,[Pass[52:56]])])"},
      {"match x:\n    case x if: pass\n", "Match[0:28](Name[6:7](x,Load),[Case(MatchAs[18:19](-,x),-,[Pass[24:28]])])",
       "Expected an expression at byte range 22..23"},
      {"match x:\n    case 1 pass\n", "", "Expected `:`, found `pass` at byte range 20..24"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

// The pattern of the only case of `match x:` with `pattern` after `case`.
struct PatternCase {
  std::string_view pattern;
  // Expected dump of the pattern alone, without the match around it. An empty string has a special
  // meaning only in the loop of ErrorsKeepAPattern; expect_pattern compares it like other text.
  std::string_view tree;
  // All errors of the whole source, joined by "; ". The default demands a parse without errors.
  std::string_view errors = "";
};

// The source must give a match with exactly one case as its first statement. The helper returns
// void because the ASSERT macros leave it with a plain return; a row that fails there does not
// stop the caller's loop.
void expect_pattern(const PatternCase& c) {
  // `match x:` and its line break take 9 bytes, the indentation 4 and `case ` 5, which puts the
  // pattern at 18. The tail adds 7 bytes, so a one-byte pattern ends the input at 26, the offset
  // in the end-of-file errors. Changing this text shifts the ranges in the tables.
  const std::string source = "match x:\n    case " + std::string(c.pattern) + ": pass\n";
  SCOPED_TRACE(source);
  const auto parsed = parse_module(source);
  // The pointer refers into `parsed`, which therefore has to stay a named local until the checks
  // are done.
  const auto* match = parsed.statement(0).get_if<StmtMatch>();
  ASSERT_NE(match, nullptr);
  ASSERT_EQ(match->cases.size(), 1u);
  // Ranges relative to the pattern's own text.
  std::string tree = testing::oracle_dump(match->cases[0].pattern);
  EXPECT_EQ(tree, c.tree);
  EXPECT_EQ(parsed.errors, c.errors);
}

// Patterns start at byte 18 of the source; the trees below use its offsets.
TEST(Patterns, FormsAndShapes) {
  // A bare name is a capture, `_` is a MatchAs with neither pattern nor name, and a dotted name is
  // a value to compare with. Parentheses around one pattern leave no trace, so `(x)` has the range
  // 19:20, but a comma or square brackets make a sequence that includes its delimiters, 18:22 for
  // `(x,)`. `as` binds more loosely than `|`, so `1 | 2 as n` names the whole MatchOr. MatchClass
  // lists the class, positional and keyword patterns between semicolons; MatchMapping lists keys,
  // patterns and the rest name.
  const PatternCase cases[] = {
      {"_", "MatchAs[18:19](-,-)"},
      {"x", "MatchAs[18:19](-,x)"},
      {"a.b.c", "MatchValue[18:23](Attribute[18:23](Attribute[18:21](Name[18:19](a,Load),b,Load),c,Load))"},
      {"a.b()", "MatchClass[18:23](Attribute[18:21](Name[18:19](a,Load),b,Load);;)"},
      {"(x)", "MatchAs[19:20](-,x)"},
      {"(x,)", "MatchSequence[18:22](MatchAs[19:20](-,x))"},
      {"[x]", "MatchSequence[18:21](MatchAs[19:20](-,x))"},
      {"()", "MatchSequence[18:20]()"},
      {"[]", "MatchSequence[18:20]()"},
      {"[*_]", "MatchSequence[18:22](MatchStar[19:21](-))"},
      {"1 | 2 as n",
       "MatchAs[18:28](MatchOr[18:23](MatchValue[18:19](Int(1)[18:19]),MatchValue[22:23](Int(2)[22:23])),n)"},
      {"-1", "MatchValue[18:20](UnaryOp[18:20](USub,Int(1)[19:20]))"},
      {"1 + 2j", "MatchValue[18:24](BinOp[18:24](Int(1)[18:19],Add,Complex(4000000000000000)[22:24]))"},
      {"-1 - 2j",
       "MatchValue[18:25](BinOp[18:25](UnaryOp[18:20](USub,Int(1)[19:20]),Sub,Complex(4000000000000000)[23:25]))"},
      {"None", "MatchSingleton[18:22](None)"},
      {"{**r}", "MatchMapping[18:23](;;r)"},
      {"Point(x=0)", "MatchClass[18:28](Name[18:23](Point,Load);;x=MatchValue[26:27](Int(0)[26:27]))"},
  };
  for (const PatternCase& c : cases) expect_pattern(c);
}

TEST(Patterns, ErrorsKeepAPattern) {
  // Refused parts stay in the tree. A positional pattern after a keyword one still joins the
  // positional list, a key after `**r` is still recorded, and of two double stars the later name,
  // b, is kept. A placeholder for a missing pattern is an empty Invalid name of zero length at the
  // end of the token before it: 17:17 after `case`, 19:19 after an opening parenthesis at 18.
  const PatternCase cases[] = {
      {"+1", "MatchValue[18:20](UnaryOp[18:20](UAdd,Int(1)[19:20]))",
       "Unary '+' is not allowed as a literal pattern at byte range 18..20"},
      // No number after `-`: the placeholder is the real part and the
      // capture the imaginary part.
      {"-x", "MatchValue[18:20](BinOp[18:20](Name[17:17](,Invalid),Sub,Name[19:20](x,Store)))",
       "Expected a pattern at byte range 18..19; Expected a real number in complex literal pattern at byte range 17..17; "
       "Expected an imaginary number in complex literal pattern at byte range 19..20"},
      {"1j + 2j", "", "Expected a real number in complex literal pattern at byte range 18..20"},
      {"1 + 2", "", "Expected an imaginary number in complex literal pattern at byte range 22..23"},
      {"{**r, \"k\": 1}", "MatchMapping[18:31](Str(\"k\")[24:27];MatchValue[29:30](Int(1)[29:30]);r)",
       "Pattern cannot follow a double star pattern at byte range 24..30"},
      {"{**a, **b}", "MatchMapping[18:28](;;b)", "Only one double star pattern is allowed at byte range 24..27"},
      {"{x: 1}", "MatchMapping[18:24](Name[19:20](x,Store);MatchValue[22:23](Int(1)[22:23]);-)",
       "Invalid mapping pattern key at byte range 19..20"},
      // One error per position: the star, not the key.
      {"{*x: 1}", "MatchMapping[18:25](Starred[19:21](Name[20:21](x,Store),Store);MatchValue[23:24](Int(1)[23:24]);-)",
       "Star pattern cannot be used here at byte range 19..21"},
      {"Point(a=1, 2)", "MatchClass[18:31](Name[18:23](Point,Load);MatchValue[29:30](Int(2)[29:30]);a=MatchValue[26:27](Int(1)[26:27]))",
       "Positional patterns cannot follow keyword patterns at byte range 29..30"},
      {"Point(1=2)", "MatchClass[18:28](Name[18:23](Point,Load);;=MatchValue[26:27](Int(2)[26:27]))",
       "Expected an identifier for the keyword pattern at byte range 24..25"},
      {"1(x)", "MatchClass[18:22](Int(1)[18:19];MatchAs[20:21](-,x);)", "Invalid value for a class pattern at byte range 18..19"},
      {"*x | y", "MatchOr[18:24](MatchStar[18:20](x),MatchAs[23:24](-,y))",
       "Star pattern cannot be used here at byte range 18..20"},
      {"*x as y", "MatchAs[18:25](MatchStar[18:20](x),y)", "Star pattern cannot be used here at byte range 18..20"},
      {"a as _", "MatchAs[18:24](MatchAs[18:19](-,a),_)", "cannot use '_' as a target at byte range 23..24"},
      {"{**_}", "MatchMapping[18:23](;;_)", "cannot use '_' as a target at byte range 21..22"},
      // The bracket stays open to the end of the input.
      {"(", "MatchValue[19:19](Name[19:19](,Invalid))",
       "Missing ')' at byte range 19..20; unexpected EOF while parsing at byte range 26..26"},
      {"[a b]", "MatchSequence[18:23](MatchAs[19:20](-,a),MatchAs[21:22](-,b))",
       "Expected `,`, found name at byte range 21..22"},
      {"[a, ]", "MatchSequence[18:23](MatchAs[19:20](-,a))"},
      {"if", "MatchAs[18:20](-,if)", "Expected an identifier, but found a keyword `if` that cannot be used here at byte range 18..20"},
      {"=", "MatchValue[17:17](Name[17:17](,Invalid))",
       "Expected a pattern at byte range 18..19; Expected a statement at byte range 19..20; "
       "Expected a statement at byte range 26..26"},
  };
  for (const PatternCase& c : cases) {
    // A row without a tree checks its errors only. It must not reach expect_pattern, which would
    // compare the real dump with an empty string and fail.
    if (c.tree.empty()) {
      // The same text as in expect_pattern, so that the offsets in these rows also count from a
      // pattern at 18.
      const std::string source = "match x:\n    case " + std::string(c.pattern) + ": pass\n";
      EXPECT_EQ(parse_module(source).errors, c.errors) << source;
      continue;
    }
    expect_pattern(c);
  }
}

// Where an expression is needed (a class pattern's class, a mapping key, a
// complex literal's operand) and another pattern stands, the pattern is
// reported and read back as the expression written the same way.
TEST(Patterns, OtherPatternsAreReadBackAsExpressions) {
  // Captures inside the refused pattern come back as names with Store, while the name of a class
  // pattern keeps Load, as in C(d, e=f), which turns into a call. `**r` becomes a dict item
  // without a key. An `as` pattern with both parts has no such counterpart, so `(g as h)` leaves
  // an Invalid name over 19..25. `(g)(x)` is the accepted case: a plain capture turns into the
  // class name g with Load and no error, whereas the wildcard in `_(x)` is refused.
  const PatternCase cases[] = {
      {"[a, *_](x)",
       "MatchClass[18:28](List[18:25](Store,Name[19:20](a,Store),Starred[22:24](Name[23:24](_,Store),Store));"
       "MatchAs[26:27](-,x);)",
       "Invalid value for a class pattern at byte range 18..25"},
      // Alternatives become a left-nested chain of `|`.
      {"(1 | 2 | 3)(x)",
       "MatchClass[18:32](BinOp[19:28](BinOp[19:24](Int(1)[19:20],BitOr,Int(2)[23:24]),BitOr,Int(3)[27:28]);"
       "MatchAs[30:31](-,x);)",
       "Invalid value for a class pattern at byte range 19..28"},
      {"{\"k\": v, **r}(x)",
       "MatchClass[18:34](Dict[18:31](Item(Str(\"k\")[19:22],Name[24:25](v,Store)),Item(-,Name[29:30](r,Store)));"
       "MatchAs[32:33](-,x);)",
       "Invalid value for a class pattern at byte range 18..31"},
      {"(g as h)(x)", "MatchClass[18:29](Name[19:25](,Invalid);MatchAs[27:28](-,x);)",
       "Invalid value for a class pattern at byte range 19..25"},
      {"(g)(x)", "MatchClass[18:24](Name[19:20](g,Load);MatchAs[22:23](-,x);)"},
      {"None(x)", "MatchClass[18:25](Const(None)[18:22];MatchAs[23:24](-,x);)",
       "Invalid value for a class pattern at byte range 18..22"},
      {"_(x)", "MatchClass[18:22](Name[18:19](_,Store);MatchAs[20:21](-,x);)",
       "Invalid value for a class pattern at byte range 18..19"},
      {"(C(d, e=f))(x)",
       "MatchClass[18:32](Call[19:28](Name[19:20](C,Load),Name[21:22](d,Store),Kw[24:27](e,Name[26:27](f,Store)));"
       "MatchAs[30:31](-,x);)",
       "Invalid value for a class pattern at byte range 19..28"},
      {"{C(d): 1}", "MatchMapping[18:27](Call[19:23](Name[19:20](C,Load),Name[21:22](d,Store));MatchValue[25:26](Int(1)[25:26]);-)",
       "Invalid mapping pattern key at byte range 19..23"},
      {"[a] + 1j", "MatchValue[18:26](BinOp[18:26](List[18:21](Store,Name[19:20](a,Store)),Add,Complex(3ff0000000000000)[24:26]))",
       "Expected a real number in complex literal pattern at byte range 18..21"},
  };
  for (const PatternCase& c : cases) expect_pattern(c);
}

}  // namespace
}  // namespace vesk
