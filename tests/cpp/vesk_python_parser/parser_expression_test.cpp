// Expression grammar: tree shapes with ranges, and the exact errors and
// recovered trees of invalid input. Trees are written in the oracle's form
// (oracle_dump.h); valid input is also compared with CPython by
// parser_oracle_test.cpp.
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace vesk {
namespace {

using testing::ExpressionCase;
using testing::expect_parses;

// Pins how operators nest. A run of one boolean operator becomes a single node: `a or b or c` has
// three operands, not two nested pairs, and `a < b < c` is one Compare with two operators.
// Arithmetic nests to the left, so `a - b - c` holds `a - b` as its left operand, while `**` nests
// to the right. `is not` and `not in` are two words but one operator.
TEST(ParserExpression, PrecedenceAndAssociativity) {
  // Unary minus is looser than a `**` to its right, so `-2 ** 2` negates the power, yet it may
  // open the exponent, as in `2 ** -1`. `await` is tighter than both. Parentheses widen the range
  // of the enclosing node but not of the name inside: in `(a) + b` the sum starts at 0 and `a` at
  // 1. A lambda body ends at a top-level comma, so `lambda: a, b` is a tuple.
  const ExpressionCase cases[] = {
      {"a or b and c",
       "BoolOp[0:12](Or,Name[0:1](a,Load),BoolOp[5:12](And,Name[5:6](b,Load),Name[11:12](c,Load)))"},
      {"a or b or c", "BoolOp[0:11](Or,Name[0:1](a,Load),Name[5:6](b,Load),Name[10:11](c,Load))"},
      {"a and b or c",
       "BoolOp[0:12](Or,BoolOp[0:7](And,Name[0:1](a,Load),Name[6:7](b,Load)),Name[11:12](c,Load))"},
      {"a < b < c", "Compare[0:9](Name[0:1](a,Load),Lt,Name[4:5](b,Load),Lt,Name[8:9](c,Load))"},
      {"a is not b", "Compare[0:10](Name[0:1](a,Load),IsNot,Name[9:10](b,Load))"},
      {"a not in b", "Compare[0:10](Name[0:1](a,Load),NotIn,Name[9:10](b,Load))"},
      {"a - b - c", "BinOp[0:9](BinOp[0:5](Name[0:1](a,Load),Sub,Name[4:5](b,Load)),Sub,Name[8:9](c,Load))"},
      {"2 ** 3 ** 2", "BinOp[0:11](Int(2)[0:1],Pow,BinOp[5:11](Int(3)[5:6],Pow,Int(2)[10:11]))"},
      {"-2 ** 2", "UnaryOp[0:7](USub,BinOp[1:7](Int(2)[1:2],Pow,Int(2)[6:7]))"},
      {"2 ** -1", "BinOp[0:7](Int(2)[0:1],Pow,UnaryOp[5:7](USub,Int(1)[6:7]))"},
      {"-a * b", "BinOp[0:6](UnaryOp[0:2](USub,Name[1:2](a,Load)),Mult,Name[5:6](b,Load))"},
      {"not a == b", "UnaryOp[0:10](Not,Compare[4:10](Name[4:5](a,Load),Eq,Name[9:10](b,Load)))"},
      {"not a and b", "BoolOp[0:11](And,UnaryOp[0:5](Not,Name[4:5](a,Load)),Name[10:11](b,Load))"},
      // A parenthesized left operand lies inside the chain's range.
      {"(a) + b", "BinOp[0:7](Name[1:2](a,Load),Add,Name[6:7](b,Load))"},
      {"-(a)", "UnaryOp[0:4](USub,Name[2:3](a,Load))"},
      {"a if b else c if d else e",
       "If[0:25](Name[5:6](b,Load),Name[0:1](a,Load),If[12:25](Name[17:18](d,Load),Name[12:13](c,Load),"
       "Name[24:25](e,Load)))"},
      {"lambda: a, b", "Tuple[0:12](Load,Lambda[0:9](Params(;;-;;-),Name[8:9](a,Load)),Name[11:12](b,Load))"},
      {"a, b", "Tuple[0:4](Load,Name[0:1](a,Load),Name[3:4](b,Load))"},
      {"a,", "Tuple[0:2](Load,Name[0:1](a,Load))"},
      {"await x ** 2", "BinOp[0:12](Await[0:7](Name[6:7](x,Load)),Pow,Int(2)[11:12])"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// An operand of too low a precedence is parsed in full and then refused, so the tree keeps it and
// the error covers it exactly. In `x == not y` the comparison still holds the `not` node, and the
// error spans 5..10. This avoids a chain of follow-up errors from a half-read operand.
TEST(ParserExpression, OperandsThatCannotStandWhereTheyAre) {
  // The position decides, not the node: `(yield)` is accepted with the range 1..6 inside the
  // parentheses, while the same word as a call argument, a list element or the whole expression is
  // refused. In `yield from a, b` the inner tuple is reported first although the outer error
  // starts earlier, because the operand is finished before the yield around it. With `(yield, x)`
  // the error covers the yield alone, not the tuple.
  const ExpressionCase cases[] = {
      {"x == not y", "Compare[0:10](Name[0:1](x,Load),Eq,UnaryOp[5:10](Not,Name[9:10](y,Load)))",
       "Boolean 'not' expression cannot be used here at byte range 5..10"},
      {"1 + lambda: 2", "BinOp[0:13](Int(1)[0:1],Add,Lambda[4:13](Params(;;-;;-),Int(2)[12:13]))",
       "Lambda expression cannot be used here at byte range 4..13"},
      {"await -x", "", "Unary '-' expression cannot be used here at byte range 6..8"},
      {"await await x", "", "Await expression cannot be used here at byte range 6..13"},
      {"-*a", "", "Starred expression cannot be used here at byte range 1..3"},
      {"*a, b", "", "Starred expression cannot be used here at byte range 0..2"},
      {"f(yield)", "", "Yield expression cannot be used here at byte range 2..7"},
      {"[yield x]", "", "Yield expression cannot be used here at byte range 1..8"},
      {"(yield)", "Yield[1:6](-)"},
      {"yield from a, b", "",
       "Unparenthesized tuple expression cannot be used here at byte range 11..15; "
       "Yield expression cannot be used here at byte range 0..15"},
      // A bare `yield` inside parentheses must be all there is.
      {"(yield & 1)", "", "Yield expression cannot be used here at byte range 1..6"},
      {"(yield if a else b)", "", "Yield expression cannot be used here at byte range 1..6"},
      {"(yield, x)", "", "Yield expression cannot be used here at byte range 1..6"},
      {"(yield a for a in b)", "", "Yield expression cannot be used here at byte range 1..8"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Where an expression is missing, the tree gets a Name with no identifier and the Invalid context,
// so parent nodes need no empty slot. It is zero-width at the place where the operand should be:
// after `a +` it sits at 3..3.
TEST(ParserExpression, MissingPiecesGetPlaceholders) {
  // The placeholder and its error may differ in range: for `)` the name is 0..0, but the error
  // covers the offending token 0..1. A keyword in a name's place is kept as the name, so `x.class`
  // still has the attribute `class`. Leftover tokens after a complete expression are reported
  // once, at the first of them, and stay out of the tree; in `a not b` that is `not`, since
  // without `in` it is no operator.
  const ExpressionCase cases[] = {
      {"", "Name[0:0](,Invalid)", "Expected an expression at byte range 0..0"},
      {"a +", "BinOp[0:3](Name[0:1](a,Load),Add,Name[3:3](,Invalid))", "Expected an expression at byte range 3..3"},
      // One error: the missing else-branch starts where the missing `else` is.
      {"a if b", "If[0:6](Name[5:6](b,Load),Name[0:1](a,Load),Name[6:6](,Invalid))",
       "Expected `else`, found newline at byte range 6..6"},
      {")", "Name[0:0](,Invalid)", "Expected an expression at byte range 0..1"},
      {"a b", "Name[0:1](a,Load)", "Unexpected token at the end of an expression at byte range 2..3"},
      {"a not b", "Name[0:1](a,Load)", "Unexpected token at the end of an expression at byte range 2..5"},
      {"if", "Name[0:2](if,Load)",
       "Expected an identifier, but found a keyword `if` that cannot be used here at byte range 0..2"},
      {"x.class", "Attribute[0:7](Name[0:1](x,Load),class,Load)",
       "Expected an identifier, but found a keyword `class` that cannot be used here at byte range 2..7"},
      {"x.", "Attribute[0:2](Name[0:1](x,Load),,Load)", "Expected an identifier at byte range 2..2"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Displays include their brackets in the range, as in `(a,)` at 0..4, while plain parentheses
// leave no node: `((a))` is just the name at 2..3. The first element in braces settles the kind.
// After `a: 1` the parser is in a dict, so a bare `b` is reported as lacking `:` and gets a
// placeholder value at 8..8 rather than turning the display into a set. An unpacked `**b` is an
// item without a key, shown as `-`.
TEST(ParserExpression, AtomsAndDisplays) {
  // Recovery keeps as much as it can. A missing comma is reported at the next element, and both
  // elements stay; a doubled comma, as in `[1,,2]`, is skipped without a placeholder. The operand
  // of `*` and `**` is checked as a whole, so parentheses count only when they enclose all of it:
  // `{**(a) < b}` is refused from the opening parenthesis at 3 to 10, while `{**(a or b)}` passes.
  // Misplaced stars are dropped from dict items, but the error range still includes them: `{a:
  // **b}` stores `b` at 6..7 and reports 4..7.
  const ExpressionCase cases[] = {
      {"()", "Tuple[0:2](Load,)"},
      {"[]", "List[0:2](Load,)"},
      {"{}", "Dict[0:2]()"},
      {"(a,)", "Tuple[0:4](Load,Name[1:2](a,Load))"},
      {"((a))", "Name[2:3](a,Load)"},
      {"(x for x in y)", "Generator(Name[1:2](x,Load),Comp(Name[7:8](x,Store),Name[12:13](y,Load),[],0))"},
      {"[*a, b]", "List[0:7](Load,Starred[1:3](Name[2:3](a,Load),Load),Name[5:6](b,Load))"},
      {"(*a, b)", "Tuple[0:7](Load,Starred[1:3](Name[2:3](a,Load),Load),Name[5:6](b,Load))"},
      {"(*a)", "Starred[1:3](Name[2:3](a,Load),Load)", "Starred expression cannot be used here at byte range 1..3"},
      {"[a b]", "List[0:5](Load,Name[1:2](a,Load),Name[3:4](b,Load))", "Expected `,`, found name at byte range 3..4"},
      {"{a, b}", "Set[0:6](Name[1:2](a,Load),Name[4:5](b,Load))"},
      {"{a: 1, **b, c: 2}",
       "Dict[0:17](Item(Name[1:2](a,Load),Int(1)[4:5]),Item(-,Name[9:10](b,Load)),"
       "Item(Name[12:13](c,Load),Int(2)[15:16]))"},
      {"{a: 1 b: 2}", "Dict[0:11](Item(Name[1:2](a,Load),Int(1)[4:5]),Item(Name[6:7](b,Load),Int(2)[9:10]))",
       "Expected `,`, found name at byte range 6..7"},
      {"{a: 1, b}", "Dict[0:9](Item(Name[1:2](a,Load),Int(1)[4:5]),Item(Name[7:8](b,Load),Name[8:8](,Invalid)))",
       "Expected `:`, found `}` at byte range 8..9"},
      {"{a: 1,}", "Dict[0:7](Item(Name[1:2](a,Load),Int(1)[4:5]))"},
      // The lexer's error replaces the missing `}` at the end of the input.
      {"{a: 1", "Dict[0:5](Item(Name[1:2](a,Load),Int(1)[4:5]))", "unexpected EOF while parsing at byte range 5..5"},
      {"{a for a in b}", "SetComp[0:14](Name[1:2](a,Load),Comp(Name[7:8](a,Store),Name[12:13](b,Load),[],0))"},
      {"{a: b for a in c}",
       "DictComp[0:17](Name[1:2](a,Load),Name[4:5](b,Load),Comp(Name[10:11](a,Store),Name[15:16](c,Load),[],0))"},
      {"{**d for d in ds}",
       "DictComp[0:17](-,Name[3:4](d,Load),Comp(Name[9:10](d,Store),Name[14:16](ds,Load),[],0))"},
      {"{a := 1: 2}", "", "Unparenthesized named expression cannot be used here at byte range 1..7"},
      {"{*a: 1}", "", "Starred expression cannot be used here at byte range 1..3"},
      {"{a: **b}", "Dict[0:8](Item(Name[1:2](a,Load),Name[6:7](b,Load)))",
       "Starred expression cannot be used here at byte range 4..7"},
      // Kept in source order: the operand after `**` is the key.
      {"{**a: b}", "Dict[0:8](Item(Name[3:4](a,Load),Name[6:7](b,Load)))",
       "Starred expression cannot be used here at byte range 1..4"},
      {"{**a or b}", "", "Boolean expression cannot be used here at byte range 3..9"},
      {"{**(a or b)}", "Dict[0:12](Item(-,BoolOp[4:10](Or,Name[4:5](a,Load),Name[9:10](b,Load))))"},
      // Only the first operand is in parentheses.
      {"{**(a) < b}", "", "Comparison expression cannot be used here at byte range 3..10"},
      {"[*(a) or b]", "", "Boolean expression cannot be used here at byte range 2..10"},
      {"[*((a) or b)]", ""},
      {"{**a if b else c}", "", "Conditional expression cannot be used here at byte range 3..16"},
      {"[1, 2 3]", "List[0:8](Load,Int(1)[1:2],Int(2)[4:5],Int(3)[6:7])", "Expected `,`, found int at byte range 6..7"},
      {"[1,,2]", "List[0:6](Load,Int(1)[1:2],Int(2)[4:5])", "Expected an expression or a ']' at byte range 3..4"},
      // The lexer's error for the unclosed bracket replaces the parser's at
      // the same offset.
      {"(1, 2", "Tuple[0:5](Load,Int(1)[1:2],Int(2)[4:5])", "unexpected EOF while parsing at byte range 5..5"},
      {"[", "List[0:1](Load,Name[1:1](,Invalid))", "unexpected EOF while parsing at byte range 1..1"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Calls, attributes and subscripts wrap what stands before them, so a chain nests to the left and
// the outer nodes share the start: `f(x)(y)` is a call at 0..7 around a call at 0..4. With `(a).b`
// that start is the parenthesis, not the name.
TEST(ParserExpression, CallsAttributesAndSubscripts) {
  // A comma makes the index a tuple whose range excludes the brackets but takes in a trailing
  // comma: `x[a,]` gives 2..4. A lone `*a` becomes a one-element tuple even without a comma.
  // Absent slice parts print as `-`, so `x[:]` and `x[::]` differ in range alone. `x[1 2]` is read
  // as a slice that lost its colon, with 2 as the upper bound. The placeholder in `x[]` is not
  // zero-width: it covers the closing bracket at 2..3. `:=` is a single token, so `x[a:=1]` is a
  // named expression and not a slice.
  const ExpressionCase cases[] = {
      {"a.b.c", "Attribute[0:5](Attribute[0:3](Name[0:1](a,Load),b,Load),c,Load)"},
      {"f(x)(y)", "Call[0:7](Call[0:4](Name[0:1](f,Load),Name[2:3](x,Load)),Name[5:6](y,Load))"},
      {"(a).b", "Attribute[0:5](Name[1:2](a,Load),b,Load)"},
      {"x[1:2, 3]",
       "Subscript[0:9](Name[0:1](x,Load),Tuple[2:8](Load,Slice[2:5](Int(1)[2:3],Int(2)[4:5],-),Int(3)[7:8]),Load)"},
      {"x[a,]", "Subscript[0:5](Name[0:1](x,Load),Tuple[2:4](Load,Name[2:3](a,Load)),Load)"},
      {"x[a]", "Subscript[0:4](Name[0:1](x,Load),Name[2:3](a,Load),Load)"},
      {"x[*a]", "Subscript[0:5](Name[0:1](x,Load),Tuple[2:4](Load,Starred[2:4](Name[3:4](a,Load),Load)),Load)"},
      {"x[]", "Subscript[0:3](Name[0:1](x,Load),Name[2:3](,Invalid),Load)",
       "Expected index or slice expression at byte range 2..3"},
      {"x[:]", "Subscript[0:4](Name[0:1](x,Load),Slice[2:3](-,-,-),Load)"},
      {"x[::]", "Subscript[0:5](Name[0:1](x,Load),Slice[2:4](-,-,-),Load)"},
      {"x[::2]", "Subscript[0:6](Name[0:1](x,Load),Slice[2:5](-,-,Int(2)[4:5]),Load)"},
      {"x[1:2:3]", "Subscript[0:8](Name[0:1](x,Load),Slice[2:7](Int(1)[2:3],Int(2)[4:5],Int(3)[6:7]),Load)"},
      {"x[1 2]", "Subscript[0:6](Name[0:1](x,Load),Slice[2:5](Int(1)[2:3],Int(2)[4:5],-),Load)",
       "Expected `:`, found int at byte range 4..5"},
      {"x[a:=1]", "Subscript[0:7](Name[0:1](x,Load),Named[2:6](Name[2:3](a,Store),Int(1)[5:6]),Load)"},
      {"x[a:=1:2]", "", "Unparenthesized named expression cannot be used here at byte range 2..6"},
      {"x[(a:=1):2]", ""},
      {"x[*a:2]", "", "Starred expression cannot be used here at byte range 2..4"},
      {"x[a b]", "", "Expected `:`, found name at byte range 4..5"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Storing contexts go on the nodes that are assigned to, not on what they are reached through: in
// `a.b` the attribute is Store and `a` stays Load. Lists, tuples and starred items pass Store on
// to their elements, which the nested target `[a, *b.c, d[0]]` shows at each level, with `b`, `d`
// and the index left alone.
TEST(ParserExpression, AssignmentExpressionsAndTargets) {
  // An invalid target does not lose the node: `(a.b := 1)` still yields a Named with both sides. A
  // name in parentheses is refused before `:=` as well, with the error on the name at 2..3. In a
  // comprehension the error points at the bad element, so `(a, f())` reports `f()` at 11..14 and
  // not the tuple. The target must stop before `in`; otherwise `b in c` would be taken for a
  // comparison and the clause would have no iterable.
  const ExpressionCase cases[] = {
      {"(a := 1)", "Named[1:7](Name[1:2](a,Store),Int(1)[6:7])"},
      {"(a.b := 1)", "Named[1:9](Attribute[1:4](Name[1:2](a,Load),b,Store),Int(1)[8:9])",
       "Assignment expression target must be an identifier at byte range 1..4"},
      {"((a) := 1)", "", "Assignment expression target must be an identifier at byte range 2..3"},
      {"[x for [a, *b.c, d[0]] in y]",
       "ListComp[0:28](Name[1:2](x,Load),Comp(List[7:22](Store,Name[8:9](a,Store),Starred[11:15](Attribute[12:15]"
       "(Name[12:13](b,Load),c,Store),Store),Subscript[17:21](Name[17:18](d,Load),Int(0)[19:20],Store)),"
       "Name[26:27](y,Load),[],0))"},
      {"[x for (a, f()) in y]", "", "Invalid assignment target at byte range 11..14"},
      {"[x for a, b in c]",
       "ListComp[0:17](Name[1:2](x,Load),Comp(Tuple[7:11](Store,Name[7:8](a,Store),Name[10:11](b,Store)),"
       "Name[15:16](c,Load),[],0))"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Positional and keyword arguments are kept apart, so the tree for `f(a=1, b)` lists `b` before
// `a` although the source has them the other way round; the ranges still tell the source order.
// After a keyword argument `*b` is allowed but a plain `b` is not, and after `**k` neither is.
TEST(ParserExpression, CallArguments) {
  // Duplicates are reported at each repeat, never at the first use, and the range covers the whole
  // argument: 7..10 and 12..15 for three `a`. A bad keyword name keeps its argument: `x.y=1` loses
  // the name, while `(a)=1` keeps `a`. A generator may go without its own parentheses when it is
  // the sole argument; even a trailing comma ends that. In `f(=1, b)` the stray `=` is skipped and
  // 1 becomes positional.
  const ExpressionCase cases[] = {
      {"f()", "Call[0:3](Name[0:1](f,Load))"},
      {"f(a=1, b)", "Call[0:9](Name[0:1](f,Load),Name[7:8](b,Load),Kw[2:5](a,Int(1)[4:5]))",
       "Positional argument cannot follow keyword argument at byte range 7..8"},
      {"f(**k, b)", "", "Positional argument cannot follow keyword argument unpacking at byte range 7..8"},
      {"f(a=1, *b)", "Call[0:10](Name[0:1](f,Load),Starred[7:9](Name[8:9](b,Load),Load),Kw[2:5](a,Int(1)[4:5]))"},
      {"f(**k, *b)", "", "Iterable argument unpacking cannot follow keyword argument unpacking at byte range 7..9"},
      {"f(a=1, a=2, a=3)", "",
       "Duplicate keyword argument a at byte range 7..10; Duplicate keyword argument a at byte range 12..15"},
      {"f(x.y=1)", "Call[0:8](Name[0:1](f,Load),Kw[2:7](,Int(1)[6:7]))", "Expected a parameter name at byte range 2..5"},
      {"f((a)=1)", "Call[0:8](Name[0:1](f,Load),Kw[2:7](a,Int(1)[6:7]))", "Expected a parameter name at byte range 2..5"},
      {"f(x for x in y)",
       "Call[0:15](Name[0:1](f,Load),Generator(Name[2:3](x,Load),Comp(Name[8:9](x,Store),Name[13:14](y,Load),[],0)))"},
      {"f(x for x in y, 1)", "", "Unparenthesized generator expression cannot be used here at byte range 2..14"},
      {"f(x for x in y,)", "", "Unparenthesized generator expression cannot be used here at byte range 2..14"},
      {"f((x for x in y), 1)", ""},
      {"f(a b)", "Call[0:6](Name[0:1](f,Load),Name[2:3](a,Load),Name[4:5](b,Load))",
       "Expected `,`, found name at byte range 4..5"},
      {"f(=1, b)", "Call[0:8](Name[0:1](f,Load),Int(1)[3:4],Name[6:7](b,Load))",
       "Expected an expression or a ')' at byte range 2..3"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Clauses stay in a flat list in source order, and conditions belong to the `for` before them: `if
// a if b` gives one clause with two conditions, while a second `for` opens a new clause. The last
// field of Comp is 1 for `async for` and 0 otherwise.
TEST(ParserExpression, ComprehensionClauses) {
  // A missing keyword is reported at the token found in its place, and parsing goes on as if it
  // were there: `[x for x y]` takes `y` as the iterable. In `[x for in y]` the `in` is not
  // swallowed as a target name, so one error at 7..9 is enough. A lambda cannot be the iterable;
  // it is still read to its end, which gives the range 12..21.
  const ExpressionCase cases[] = {
      {"[x for x in y if a if b]",
       "ListComp[0:24](Name[1:2](x,Load),Comp(Name[7:8](x,Store),Name[12:13](y,Load),"
       "[Name[17:18](a,Load),Name[22:23](b,Load)],0))"},
      {"[x for a in b for c in d]",
       "ListComp[0:25](Name[1:2](x,Load),Comp(Name[7:8](a,Store),Name[12:13](b,Load),[],0),"
       "Comp(Name[18:19](c,Store),Name[23:24](d,Load),[],0))"},
      {"(x async for x in y)", "Generator(Name[1:2](x,Load),Comp(Name[13:14](x,Store),Name[18:19](y,Load),[],1))"},
      {"[x async x in y]", "", "Expected `for`, found name at byte range 9..10"},
      {"[x for x y]", "ListComp[0:11](Name[1:2](x,Load),Comp(Name[7:8](x,Store),Name[9:10](y,Load),[],0))",
       "Expected `in`, found name at byte range 9..10"},
      // The condition ends before `else`.
      {"[x for x in a if b else c]", "", "Expected `]`, found `else` at byte range 19..23"},
      {"[x for in y]", "", "Expected an identifier at byte range 7..9"},
      {"[x for x in lambda: y]", "", "Lambda expression cannot be used here at byte range 12..21"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Params prints five slots split by semicolons: positional-only, ordinary, `*` parameter,
// keyword-only and `**` parameter. A `/` moves the names before it into the first slot, and names
// after a `*` go to the fourth. The rule that a default must not be followed by a parameter
// without one ends at the `*`: `a=1, *, b` is valid, `a=1, b` is not.
TEST(ParserExpression, LambdaParameters) {
  // Misplaced parts are reported but parsing goes on, and what survives differs. Of two `*`
  // parameters the first is kept, of two `**` parameters the last. A `/` after `*` moves nothing.
  // A bare `*` needs a name after it; the error lies on the `*` itself, or on the `**kw` that
  // follows it. `match` and `type` are ordinary names here, but `class` is not. In `*a=1` the
  // default is not consumed, so `=` and `1` each give an error.
  const ExpressionCase cases[] = {
      {"lambda a, /: 0", "Lambda[0:14](Params(a[7:8];;-;;-),Int(0)[13:14])"},
      {"lambda a=1, *, b: 0", "Lambda[0:19](Params(;a[7:8]=Int(1)[9:10];-;b[15:16];-),Int(0)[18:19])"},
      {"lambda a=1, *args, b: 0",
       "Lambda[0:23](Params(;a[7:8]=Int(1)[9:10];args[13:17];b[19:20];-),Int(0)[22:23])"},
      {"lambda match, type=1: 0", "Lambda[0:23](Params(;match[7:12],type[14:18]=Int(1)[19:20];-;;-),Int(0)[22:23])"},
      {"lambda a=1, b: 0", "",
       "Parameter without a default cannot follow a parameter with a default at byte range 12..13"},
      {"lambda *: 0", "", "Expected one or more keyword parameter after `*` separator at byte range 7..8"},
      {"lambda *,: 0", "", "Expected one or more keyword parameter after `*` separator at byte range 7..8"},
      {"lambda *, **kw: 0", "", "Expected one or more keyword parameter after `*` separator at byte range 10..14"},
      {"lambda /, a: 0", "", "Position-only parameter separator not allowed as first parameter at byte range 7..8"},
      {"lambda a, *, b, /: 0", "Lambda[0:20](Params(a[7:8];;-;b[13:14];-),Int(0)[19:20])",
       "'/' parameter must appear before '*' parameter at byte range 16..17"},
      {"lambda a, /, b, /: 0", "", "Only one '/' separator allowed at byte range 16..17"},
      {"lambda *a, *b: 0", "Lambda[0:16](Params(;;a[8:9];;-),Int(0)[15:16])",
       "Only one '*' parameter allowed at byte range 11..13"},
      {"lambda *, a, *b: 0", "Lambda[0:18](Params(;;b[14:15];a[10:11];-),Int(0)[17:18])",
       "Only one '*' parameter allowed at byte range 13..15"},
      {"lambda *a, *: 0", "",
       "Keyword-only parameter separator not allowed after '*' parameter at byte range 11..12"},
      {"lambda *, *: 0", "", "Only one '*' separator allowed at byte range 10..11"},
      {"lambda **k, a: 0", "Lambda[0:16](Params(;a[12:13];-;;k[9:10]),Int(0)[15:16])",
       "Parameter cannot follow var-keyword parameter at byte range 12..13"},
      {"lambda **a, **b: 0", "Lambda[0:18](Params(;;-;;b[14:15]),Int(0)[17:18])",
       "Parameter cannot follow var-keyword parameter at byte range 12..14"},
      {"lambda *a=1: 0", "",
       "Parameter with `*` or `**` cannot have default value at byte range 9..10; "
       "Expected `,`, found int at byte range 10..11"},
      {"lambda **class: 0", "",
       "Expected an identifier, but found a keyword `class` that cannot be used here at byte range 9..14"},
      {"lambda a b: 0", "Lambda[0:13](Params(;a[7:8],b[9:10];-;;-),Int(0)[12:13])",
       "Expected `,`, found name at byte range 9..10"},
      {"lambda a=: 0", "", "Expected an expression at byte range 9..10"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

// Integers up to 18446744073709551615 print as their decimal value whatever their base. Above that
// they keep their digits as text: a decimal literal loses its underscores, a hexadecimal one keeps
// prefix and underscores as written. The range always follows the source, so
// `1_8446744073709551616` covers 21 bytes though its value has 20 digits.
TEST(ParserExpression, NumberValues) {
  // Floats and imaginary parts are compared as the 64 bits of an IEEE double, so no rounding in
  // printing can hide a difference. `1_0.5` is 10.5, or 1.3125 times 8, which gives 4025 followed
  // by zeros. Values out of range do not fail: `1e309` becomes infinity and `1e-400` becomes zero.
  const ExpressionCase cases[] = {
      {"1_000", "Int(1000)[0:5]"},
      {"18446744073709551615", "Int(18446744073709551615)[0:20]"},
      {"18446744073709551616", "Int(18446744073709551616)[0:20]"},
      {"1_8446744073709551616", "Int(18446744073709551616)[0:21]"},
      {"0xFF", "Int(255)[0:4]"},
      {"0x1_0000_0000_0000_0000", "Int(0x1_0000_0000_0000_0000)[0:23]"},
      {"0b1_01", "Int(5)[0:6]"},
      {"0O17", "Int(15)[0:4]"},
      {"00", "Int(0)[0:2]"},
      {"1_0.5", "Float(4025000000000000)[0:5]"},
      {".5", "Float(3fe0000000000000)[0:2]"},
      {"1.", "Float(3ff0000000000000)[0:2]"},
      {"1e309", "Float(7ff0000000000000)[0:5]"},
      {"1e-400", "Float(0000000000000000)[0:6]"},
      {"2j", "Complex(4000000000000000)[0:2]"},
      {"1_0j", "Complex(4024000000000000)[0:4]"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

}  // namespace
}  // namespace vesk
