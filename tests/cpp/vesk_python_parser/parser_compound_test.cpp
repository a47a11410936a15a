// Compound statements, blocks and `with`: trees and errors with their
// ranges where the source is wrong, and the version records they make.
// (Valid statements are also checked against CPython by
// parser_module_oracle_test.cpp.)
#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::expect_module_parses;
using testing::ModuleCase;
using testing::parse_module;

// Checks how parsing goes on after a broken decorator or async. Ranges count bytes from the start
// of the source: in the first row @dec fills bytes 0 to 3, the newline is byte 4 and x is byte 5,
// so the placeholder function spans 0:4 and the assignment starts at 5. A decorated definition
// starts at its @, as the 0:21 of the async function shows. With async written twice, the first
// one is left out of the tree and the function starts at 6.
TEST(CompoundStatements, DecoratorsAndAsync) {
  const ModuleCase cases[] = {
      // A decorator without a definition: a nameless function holds it and
      // the next line is a statement of its own.
      {"@dec\nx = 1\n",
       "FunctionDef[0:4](,[Name[1:4](dec,Load)],Params(;;-;;-),-,[]);Assign[5:10]([Name[5:6](x,Store)],Int(1)[9:10])",
       "Expected class, function definition or async function definition after decorator at byte range 5..6"},
      {"@def f(): pass\n", "FunctionDef[0:14](f,[Name[1:1](,Invalid)],Params(;;-;;-),-,[Pass[10:14]])",
       "Expected an identifier at byte range 1..4"},
      {"@d\nasync def f(): ...\n",
       "AsyncFunctionDef[0:21](f,[Name[1:2](d,Load)],Params(;;-;;-),-,[Expr[18:21](Const(Ellipsis)[18:21])])"},
      {"@d\nasync with x: ...\n", "",
       "Expected class, function definition or async function definition after decorator at byte range 3..8"},
      {"@a b\ndef f(): pass\n", "", "Expected newline, found name at byte range 3..4"},
      // After `async`, the statement that follows stands alone.
      {"async x = 1\n", "Assign[6:11]([Name[6:7](x,Store)],Int(1)[10:11])",
       "Expected `def`, `with` or `for` to follow `async`, found name at byte range 6..7"},
      {"async async def f(): pass\n", "AsyncFunctionDef[6:25](f,[],Params(;;-;;-),-,[Pass[21:25]])",
       "Expected `def`, `with` or `for` to follow `async`, found `async` at byte range 6..11"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

TEST(CompoundStatements, RelaxedDecoratorsAreRecordedBefore39) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  // Python 3.8 still had the narrow decorator grammar, a dotted name with at most one call at its
  // end, so anything wider has to leave a record.
  options.target_version = kPy38;
  const auto records = [&](std::string_view decorator) {
    // The decorator comes first so that the ranges below count from its @ at byte 0, and a plain
    // function follows to give it something to decorate.
    const std::string source = std::string(decorator) + "\ndef f(): pass\n";
    return testing::describe_unsupported(parser_parse(parser_new_at(source, 0, options)).unsupported_syntax_errors);
  };
  EXPECT_EQ(records("@a.b(c)"), "");
  EXPECT_EQ(records("@a"), "");
  // Payload 0: a call inside the dotted chain; otherwise 1 + the kind of
  // the offending expression (a subscript), or 34 + the number's kind.
  EXPECT_EQ(records("@a().b"), "6,0@1..4");
  // 27 is 1 plus expression kind 26, and 1..5 covers x[0] without the @.
  EXPECT_EQ(records("@x[0]"), "6,27@1..5");
  // The record is for the subscript and not for the call around it: x.y[0] fills bytes 1 to 6, and
  // the round brackets at 7 and 8 are left out.
  EXPECT_EQ(records("@x.y[0]()"), "6,27@1..7");
  // 35 is 34 plus 1, the kind of the float literal.
  EXPECT_EQ(records("@1.5"), "6,35@1..4");
  // From 3.9 on nothing is recorded.
  EXPECT_EQ(parse_module("@x[0]\ndef f(): pass\n").unsupported, "");
}

TEST(CompoundStatements, DefinitionsAndClauses) {
  // Most of the damage here is local. The bare return pair becomes one Tuple at 11:15, a missing
  // "in" still leaves y as the iterable, and "else y" takes y as its body without the colon. A
  // valid elif is an If in the orelse that starts at its own keyword, 15, and ends with the whole
  // statement at 42. For the stray elif, the keyword at 22..26 gives the first error; the rest,
  // "b: pass", is read on its own, and its pass at 30..34 gives the second.
  const ModuleCase cases[] = {
      {"def f() -> a, b: ...\n",
       "FunctionDef[0:20](f,[],Params(;;-;;-),Tuple[11:15](Load,Name[11:12](a,Load),Name[14:15](b,Load)),"
       "[Expr[17:20](Const(Ellipsis)[17:20])])",
       "Multiple return types must be parenthesized at byte range 11..15"},
      {"def f() -> : ...\n", "", "Expected an expression at byte range 11..12"},
      {"def f(): pass\n", "FunctionDef[0:13](f,[],Params(;;-;;-),-,[Pass[9:13]])"},
      {"def (): pass\n", "", "Expected an identifier at byte range 4..5"},
      {"class A(x for x in y): pass\n", "",
       "Unparenthesized generator expression cannot be used here at byte range 8..20"},
      // An `elif` after the `else` is not part of the statement.
      {"if a: pass\nelse: pass\nelif b: pass\n", "",
       "Expected a statement at byte range 22..26; "
       "Expected an identifier, but found a keyword `pass` that cannot be used here at byte range 30..34"},
      {"if a:\n    pass\nelif b: pass\nelse:\n    pass\n",
       "If[0:42](Name[3:4](a,Load),[Pass[10:14]],[If[15:42](Name[20:21](b,Load),[Pass[23:27]],[Pass[38:42]])])"},
      {"for f() in y: pass\n", "", "Invalid assignment target at byte range 4..7"},
      {"for x y: pass\n", "For[0:13](Name[4:5](x,Store),Name[6:7](y,Load),[Pass[9:13]],[])",
       "Expected `in`, found name at byte range 6..7"},
      {"while x: pass\nelse y\n", "While[0:20](Name[6:7](x,Load),[Pass[9:13]],[Expr[19:20](Name[19:20](y,Load))])",
       "Expected `:`, found name at byte range 19..20"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

TEST(CompoundStatements, TryClausesAndHandlers) {
  // A misplaced clause does not undo the try before it. With else after finally, the Try ends at
  // 23, the else at 24..28 and its colon at 28..29 are errors, and the pass at 30:34 becomes a
  // statement of the module. A try without clauses is reported at the token that follows, x at
  // 10..11. "except A, B" alone is a Tuple without an error, but adding "as" makes it an error
  // over both names, 17..21. The name after "as" may be match, which is a keyword only in some
  // places.
  const ModuleCase cases[] = {
      {"try: pass\nfinally: pass\nelse: pass\n", "Try[0:23]([Pass[5:9]],[],[],[Pass[19:23]]);Pass[30:34]",
       "`else` block must come before `finally` block at byte range 24..28; Expected a statement at byte range 28..29"},
      {"try: pass\nx = 1\n", "Try[0:9]([Pass[5:9]],[],[],[]);Assign[10:15]([Name[10:11](x,Store)],Int(1)[14:15])",
       "Expected `except` or `finally` after `try` block at byte range 10..11"},
      {"try: pass\nelse: pass\nfinally: pass\n", "Try[0:34]([Pass[5:9]],[],[Pass[16:20]],[Pass[30:34]])"},
      {"try: pass\nexcept*: pass\n", "TryStar[0:23]([Pass[5:9]],[Handler[10:23](-,-,[Pass[19:23]])],[],[])",
       "Expected one or more exception types at byte range 17..18"},
      {"try: pass\nexcept as e: pass\n", "", "Expected one or more exception types at byte range 17..19"},
      {"try: pass\nexcept A, B as e: pass\n", "",
       "Multiple exception types must be parenthesized when using `as` at byte range 17..21"},
      {"try: pass\nexcept A, B: pass\n",
       "Try[0:27]([Pass[5:9]],[Handler[10:27](Tuple[17:21](Load,Name[17:18](A,Load),Name[20:21](B,Load)),-,[Pass[23:27]])],[],[])"},
      {"try: pass\nexcept E as 1: pass\n", "",
       "Expected name after `as` at byte range 22..23; "
       "Expected an identifier, but found a keyword `pass` that cannot be used here at byte range 25..29"},
      {"try: pass\nexcept E as match: pass\n",
       "Try[0:33]([Pass[5:9]],[Handler[10:33](Name[17:18](E,Load),match,[Pass[29:33]])],[],[])"},
      // The first handler decides; every other kind is reported.
      {"try: pass\nexcept A: pass\nexcept* B: pass\nexcept* C: pass\n",
       "Try[0:56]([Pass[5:9]],[Handler[10:24](Name[17:18](A,Load),-,[Pass[20:24]]),"
       "Handler[25:40](Name[33:34](B,Load),-,[Pass[36:40]]),Handler[41:56](Name[49:50](C,Load),-,[Pass[52:56]])],[],[])",
       "Cannot have both 'except' and 'except*' on the same 'try' at byte range 25..40; "
       "Cannot have both 'except' and 'except*' on the same 'try' at byte range 41..56"},
      {"try: pass\nexcept* A: pass\nexcept B: pass\n",
       "TryStar[0:40]([Pass[5:9]],[Handler[10:25](Name[18:19](A,Load),-,[Pass[21:25]]),"
       "Handler[26:40](Name[33:34](B,Load),-,[Pass[36:40]])],[],[])",
       "Cannot have both 'except' and 'except*' on the same 'try' at byte range 26..40"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
  // `except*` is newer than the default target 3.10.
  EXPECT_EQ(parse_module("try: pass\nexcept* A: pass\n").unsupported, "2,0@16..17");
  // parse_module takes no target version, so the options are built by hand, and the mode has to be
  // set as well. With 3.11 as the target, the star at 16..17 that was recorded above must leave
  // nothing.
  ParseOptions newer = kDefaultExpressionOptions;
  newer.mode = Mode::Module;
  newer.target_version = kPy311;
  const PyParsed parsed = parser_parse(parser_new_at("try: pass\nexcept* A: pass\n", 0, newer));
  EXPECT_TRUE(parsed.unsupported_syntax_errors.empty());
}

TEST(Blocks, IndentedAndOneLineBodies) {
  // A block without its indent gets an empty body, and the line meant for it becomes a sibling:
  // the If ends after its colon at 5 and "y = 1" is parsed from 6. With no newline at the end of
  // the input, the message gets the empty range 5..5. A one-line body takes simple statements
  // only, so in "if a: if b: pass" the outer If stays empty and the inner one follows it from 6. A
  // closing semicolon lies outside the statement, so "while x: a; b;" ends at 13 just as it does
  // without it.
  const ModuleCase cases[] = {
      {"if x:\ny = 1\n", "If[0:5](Name[3:4](x,Load),[],[]);Assign[6:11]([Name[6:7](y,Store)],Int(1)[10:11])",
       "Expected an indented block after `if` statement at byte range 6..7"},
      // At the end of the input the message stands at the newline.
      {"if x:\n", "If[0:5](Name[3:4](x,Load),[],[])",
       "Expected an indented block after `if` statement at byte range 5..6"},
      {"if x:", "", "Expected an indented block after `if` statement at byte range 5..5"},
      {"class A:\npass\n", "", "Expected an indented block after `class` definition at byte range 9..13"},
      {"def f():\npass\n", "", "Expected an indented block after function definition at byte range 9..13"},
      {"with a:\npass\n", "", "Expected an indented block after `with` statement at byte range 8..12"},
      {"while a:\npass\n", "", "Expected an indented block after `while` statement at byte range 9..13"},
      {"for a in b:\npass\n", "", "Expected an indented block after `for` statement at byte range 12..16"},
      {"try:\npass\n", "", "Expected an indented block after `try` statement at byte range 5..9"},
      {"if a: pass\nelif b:\npass\n", "", "Expected an indented block after `elif` clause at byte range 19..23"},
      {"if a: pass\nelse:\npass\n", "", "Expected an indented block after `else` clause at byte range 17..21"},
      {"try: pass\nexcept:\npass\n", "", "Expected an indented block after `except` clause at byte range 18..22"},
      {"try: pass\nfinally:\npass\n", "", "Expected an indented block after `finally` clause at byte range 19..23"},
      {"while x: a; b\n",
       "While[0:13](Name[6:7](x,Load),[Expr[9:10](Name[9:10](a,Load));Expr[12:13](Name[12:13](b,Load))],[])"},
      {"while x: a; b;\n", "While[0:13](Name[6:7](x,Load),[Expr[9:10](Name[9:10](a,Load));Expr[12:13](Name[12:13](b,Load))],[])"},
      {"while x: a b\n",
       "While[0:12](Name[6:7](x,Load),[Expr[9:10](Name[9:10](a,Load));Expr[11:12](Name[11:12](b,Load))],[])",
       "Simple statements must be separated by newlines or semicolons at byte range 11..12"},
      {"for x in y: pass; if z: pass\n",
       "For[0:16](Name[4:5](x,Store),Name[9:10](y,Load),[Pass[12:16]],[]);If[18:28](Name[21:22](z,Load),[Pass[24:28]],[])",
       "Compound statements are not allowed on the same line as simple statements at byte range 18..20"},
      {"if a: if b: pass\n", "If[0:5](Name[3:4](a,Load),[],[]);If[6:16](Name[9:10](b,Load),[Pass[12:16]],[])",
       "Expected a simple statement at byte range 6..8"},
      {"if a: pass)\n", "", "Expected newline, found `)` at byte range 10..11; Expected a statement at byte range 11..12"},
      // An over-indented line: one error, the line stays in the block, and
      // its dedent does not end the block.
      {"if x:\n    a\n        b\n    c\n",
       "If[0:27](Name[3:4](x,Load),[Expr[10:11](Name[10:11](a,Load));Expr[20:21](Name[20:21](b,Load));"
       "Expr[26:27](Name[26:27](c,Load))],[])",
       "Unexpected indentation at byte range 12..20"},
      // Nothing usable in a block: an empty body, and its dedent consumed.
      {"if x:\n    )\n    ]\ny\n", "If[0:17](Name[3:4](x,Load),[],[]);Expr[18:19](Name[18:19](y,Load))",
       "Expected a statement at byte range 10..11; Expected a statement at byte range 11..12; "
       "Expected a statement at byte range 16..17; Expected a statement at byte range 17..18"},
      // A stray indented line at module level: one error, no dedent error.
      {"x = 1\n    y = 2\nz\n",
       "Assign[0:5]([Name[0:1](x,Store)],Int(1)[4:5]);Assign[10:15]([Name[10:11](y,Store)],Int(2)[14:15]);"
       "Expr[16:17](Name[16:17](z,Load))",
       "Unexpected indentation at byte range 6..10"},
      // A call missing its `)` gives way to the `def` on the next line.
      {"f(a\ndef g(): pass\n", "Expr[0:3](Call[0:3](Name[0:1](f,Load),Name[2:3](a,Load)));FunctionDef[4:17](g,[],Params(;;-;;-),-,[Pass[13:17]])",
       "Expected `)`, found newline at byte range 3..4"},
  };
  // In the over-indented row the eight spaces before b are the error, 12..20, while c still lands
  // in the block and the If runs to 27. In the row with two stray brackets each line gives two
  // errors, one for the bracket and one for the newline after it: 10..11 and 11..12, then 16..17
  // and 17..18. The y at 18 must then be back at module level, which fails if the block's dedent
  // is left unread.
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

TEST(WithStatements, ParenthesizedItemsOrExpression) {
  // What follows the closing parenthesis decides what the parentheses mean. Before a colon, (a, b)
  // is two items, each with its own range; before "as", it is one item, a Tuple at 5:11 that
  // includes the parentheses. When the colon is missing, the newline at 11..12 is the error, and
  // the two items and the indented body are kept. Inside an item list, a named, yield or starred
  // expression is refused with a range over that expression alone, such as 6..12 for "a := b".
  const ModuleCase cases[] = {
      {"with (a, b): pass\n", "With[0:17]([Item(Name[6:7](a,Load),-),Item(Name[9:10](b,Load),-)],[Pass[13:17]])"},
      {"with (a, b) as c: pass\n",
       "With[0:22]([Item(Tuple[5:11](Load,Name[6:7](a,Load),Name[9:10](b,Load)),Name[15:16](c,Store))],[Pass[18:22]])"},
      {"with (a, b)\n    pass\n", "With[0:20]([Item(Name[6:7](a,Load),-),Item(Name[9:10](b,Load),-)],[Pass[16:20]])",
       "Expected `:`, found newline at byte range 11..12"},
      {"with a, : pass\n", "With[0:14]([Item(Name[5:6](a,Load),-)],[Pass[10:14]])",
       "Trailing comma not allowed at byte range 6..7"},
      {"with (a), : pass\n", "", "Trailing comma not allowed at byte range 8..9"},
      {"with : pass\n", "With[0:11]([],[Pass[7:11]])",
       "Expected the start of an expression after `with` keyword at byte range 5..6"},
      {"with a as f(): pass\n", "", "Invalid assignment target at byte range 10..13"},
      {"with (a := b, c as d): pass\n", "",
       "Unparenthesized named expression cannot be used here at byte range 6..12"},
      {"with (yield x as y): pass\n", "", "Yield expression cannot be used here at byte range 6..13"},
      {"with (*a, b as c): pass\n", "", "Starred expression cannot be used here at byte range 6..8"},
      {"with (a as b\n    pass\n", "", "Expected `)`, found newline at byte range 12..13"},
      {"async with a: pass\n", "AsyncWith[0:18]([Item(Name[11:12](a,Load),-)],[Pass[14:18]])"},
  };
  for (const ModuleCase& c : cases) expect_module_parses(c);
}

TEST(WithStatements, VersionRecordForParenthesizedItems) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  // Older than both parenthesized items and named expressions, which came with 3.8, so that either
  // kind of record can show up.
  options.target_version = PythonVersion{3, 7};
  const auto records = [&](std::string_view source) {
    return testing::describe_unsupported(parser_parse(parser_new_at(source, 0, options)).unsupported_syntax_errors);
  };
  // The range is the opening parenthesis alone, byte 5, and not the whole list.
  EXPECT_EQ(records("with (a, b): pass\n"), "13,0@5..6");
  // The trailing comma is enough to make this an item list, although it holds a single item.
  EXPECT_EQ(records("with (a,): pass\n"), "13,0@5..6");
  // Parentheses around one expression, or around a tuple that "as" follows, are ordinary
  // expressions, so this row and the next need no newer syntax and must stay without a record.
  EXPECT_EQ(records("with (a): pass\n"), "");
  EXPECT_EQ(records("with (a, b) as c: pass\n"), "");
  // The named expression is recorded once: the rewound attempt to read it
  // as an item leaves no record behind.
  EXPECT_EQ(records("with (a := b): pass\n"), "1,0@6..12");
}

}  // namespace
}  // namespace vesk
