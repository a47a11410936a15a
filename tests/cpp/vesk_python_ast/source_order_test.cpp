// Trees of every node family built by hand over real sources and read back
// through node references, in source order.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tree_fixture.h"

namespace {

using namespace vesk;
using vesk::test_support::dump_in_source_order;
using vesk::test_support::list;
using vesk::test_support::SourceRanges;

// Wraps an expression in a statement that covers exactly the same text, so the dump shows two
// nested lines with one range, such as StmtExpr: -u over ExprUnaryOp: -u. A node whose range
// leaves out outer parentheses would pass that narrower range on to the statement.
PyStmt expr_stmt(PyExpr value) {
  // Read the range before the value is moved into the statement; afterwards the expression no
  // longer holds the node it describes.
  TextRange range = value.range();
  return StmtExpr{.range = range, .value = std::move(value)};
}

// Turns a tree into one line per visited node: two spaces of indent per level, the node kind, then
// the source text under its range. Text that spans several lines is cut to its first line plus "
// ...". When seen is given, the visited kinds are collected there as well. The result is a string
// that owns its characters, so callers may pass a temporary tree, which lives until the full
// expression ends.
std::string dump(const PyMod& mod, std::string_view source, std::vector<NodeKind>* seen = nullptr) {
  return dump_in_source_order(NodeRef(mod), source, seen);
}

// The ranges are looked up in this text, so the builder below and the expected dump both depend on
// its exact spelling and spacing. The two definitions together hold a decorator, three forms of
// type parameter, five forms of parameter and a class with a positional and a keyword argument.
constexpr std::string_view kDefinitions =
    "@dec\n"
    "def f[T: int = str, *Ts, **P](a, /, b=1, *args, c, d=2, **kw) -> R:\n"
    "    x = y if z else w\n"
    "    return x\n"
    "class C(B, metaclass=M):\n"
    "    pass\n";

PyMod definitions() {
  // Lookups take the text to find and, where it occurs more than once, a zero-based occurrence.
  // The x in "return x" is therefore s.name("x", 1), because occurrence 0 is the assignment
  // target. Adding an earlier x to the source would shift that index.
  SourceRanges s(kDefinitions);
  // The range of the type parameter list includes its brackets. For "T: int = str" the bound int
  // and the default str become separate children in that order, while the names T, Ts and P are
  // identifiers and get no line of their own in the dump.
  auto type_params = TypeParams{
      .range = s.at("[T: int = str, *Ts, **P]"),
      .type_params = list<TypeParam>(
          TypeParamTypeVar{.range = s.at("T: int = str"), .name = s.ident("T"), .bound = s.name("int"),
                           .default_ = s.name("str")},
          TypeParamTypeVarTuple{.range = s.at("*Ts"), .name = s.ident("Ts")},
          TypeParamParamSpec{.range = s.at("**P"), .name = s.ident("P")})};
  // Unlike the type parameters, this range stops short of the enclosing parentheses. The "/" has
  // no node: it shows only in a being stored in posonlyargs rather than args. The parameters sit
  // in five separate fields, and the dump has to bring them back as a, b, *args, c, d, **kw. The
  // ranges of *args and **kw include the stars, their names do not.
  auto parameters = Parameters{
      .range = s.at("a, /, b=1, *args, c, d=2, **kw"),
      .posonlyargs = list<ParameterWithDefault>(s.parameter("a")),
      .args = list<ParameterWithDefault>(ParameterWithDefault{
          .range = s.at("b=1"),
          .parameter = Parameter{.range = s.at("b"), .name = s.ident("b")},
          .default_ = s.integer("1", 1)}),
      .vararg = Parameter{.range = s.at("*args"), .name = s.ident("args")},
      .kwonlyargs = list<ParameterWithDefault>(
          s.parameter("c"), ParameterWithDefault{.range = s.at("d=2"),
                                                 .parameter = Parameter{.range = s.at("d"), .name = s.ident("d")},
                                                 .default_ = s.integer("2", 2)}),
      .kwarg = Parameter{.range = s.at("**kw"), .name = s.ident("kw")}};
  // The conditional expression is the case where field order and source order differ: the fields
  // run test, body, orelse, but "y if z else w" puts the body first. The dump must list y, z, w,
  // so a walk that simply followed the fields would give z, y, w.
  auto body = list<PyStmt>(
      StmtAssign{.range = s.at("x = y if z else w"),
                 .targets = list<PyExpr>(s.name("x", 0, ExprContext::Store)),
                 .value = ExprIf{.range = s.at("y if z else w"),
                                 .test = s.name("z"),
                                 .body = s.name("y"),
                                 .orelse = s.name("w")}},
      StmtReturn{.range = s.at("return x"), .value = s.name("x", 1)});
  // The function starts at its decorator, not at "def", so its first line in the dump is "@dec
  // ...". The range ends with "return x", leaving out the newline after it. The return annotation
  // R comes after the parameters and before the body, as it does in the source.
  auto function = StmtFunctionDef{
      .range = s.span("@dec", 0, "return x", 0),
      .decorator_list = list<Decorator>(Decorator{.range = s.at("@dec"), .expression = s.name("dec")}),
      .name = s.ident("f"),
      .type_params = std::move(type_params),
      .parameters = std::move(parameters),
      .returns = s.name("R"),
      .body = std::move(body)};
  // Here the range of the arguments does include the parentheses, in contrast to the parameters of
  // a function. The base B is a plain expression, while metaclass=M is a Keyword node whose only
  // printed child is the value M.
  auto class_def = StmtClassDef{
      .range = s.span("class", 0, "pass", 0),
      .name = s.ident("C"),
      .arguments = Arguments{.range = s.at("(B, metaclass=M)"),
                             .args = list<PyExpr>(s.name("B")),
                             .keywords = list<Keyword>(Keyword{
                                 .range = s.at("metaclass=M"), .arg = s.ident("metaclass"), .value = s.name("M")})},
      .body = list<PyStmt>(s.pass())};
  // The module covers the whole source, including the final newline that the statements leave out.
  // Its body lists the function before the class, matching the text.
  return ModModule{.range = s.whole(), .body = list<PyStmt>(std::move(function), std::move(class_def))};
}

// Checks that children kept in separate fields come back in the order of the text: decorator, type
// parameters, parameters, return annotation, then body. The default of a parameter is printed
// under its ParameterWithDefault, beside the Parameter and not inside it; a and c have no default
// and so show only the Parameter.
TEST(SourceOrder, DefinitionsParametersAndTypeParameters) {
  EXPECT_EQ(dump(definitions(), kDefinitions),
            "ModModule: @dec ...\n"
            "  StmtFunctionDef: @dec ...\n"
            "    Decorator: @dec\n"
            "      ExprName: dec\n"
            "    TypeParams: [T: int = str, *Ts, **P]\n"
            "      TypeParamTypeVar: T: int = str\n"
            "        ExprName: int\n"
            "        ExprName: str\n"
            "      TypeParamTypeVarTuple: *Ts\n"
            "      TypeParamParamSpec: **P\n"
            "    Parameters: a, /, b=1, *args, c, d=2, **kw\n"
            "      ParameterWithDefault: a\n"
            "        Parameter: a\n"
            "      ParameterWithDefault: b=1\n"
            "        Parameter: b\n"
            "        ExprNumberLiteral: 1\n"
            "      Parameter: *args\n"
            "      ParameterWithDefault: c\n"
            "        Parameter: c\n"
            "      ParameterWithDefault: d=2\n"
            "        Parameter: d\n"
            "        ExprNumberLiteral: 2\n"
            "      Parameter: **kw\n"
            "    ExprName: R\n"
            "    StmtAssign: x = y if z else w\n"
            "      ExprName: x\n"
            "      ExprIf: y if z else w\n"
            "        ExprName: y\n"
            "        ExprName: z\n"
            "        ExprName: w\n"
            "    StmtReturn: return x\n"
            "      ExprName: x\n"
            "  StmtClassDef: class C(B, metaclass=M): ...\n"
            "    Arguments: (B, metaclass=M)\n"
            "      ExprName: B\n"
            "      Keyword: metaclass=M\n"
            "        ExprName: M\n"
            "    StmtPass: pass\n");
}

// The word "pass" occurs eight times and the builder refers to it by position: 0 to 2 in the if
// statement, 3 in the while, 4 to 6 in the try and 7 in the with. Inserting or removing one means
// renumbering those that follow.
constexpr std::string_view kCompound =
    "if a:\n"
    "    pass\n"
    "elif b:\n"
    "    pass\n"
    "else:\n"
    "    pass\n"
    "for i in r:\n"
    "    break\n"
    "else:\n"
    "    continue\n"
    "while t:\n"
    "    pass\n"
    "try:\n"
    "    pass\n"
    "except E as e:\n"
    "    pass\n"
    "finally:\n"
    "    pass\n"
    "with open(p) as h, q:\n"
    "    pass\n"
    "async def g():\n"
    "    await w\n";

PyMod compound() {
  SourceRanges s(kCompound);
  // A span runs from the start of one occurrence to the end of another, so this statement reaches
  // from "if" to the third pass, at the end of its else branch. The elif and else branches are
  // siblings in one flat list, not nested if statements, and the else clause is the one without a
  // test.
  auto if_stmt = StmtIf{
      .range = s.span("if", 0, "pass", 2),
      .test = s.name("a"),
      .body = list<PyStmt>(s.pass(0)),
      .elif_else_clauses = list<ElifElseClause>(
          ElifElseClause{.range = s.span("elif", 0, "pass", 1), .test = s.name("b"), .body = list<PyStmt>(s.pass(1))},
          ElifElseClause{.range = s.span("else", 0, "pass", 2), .body = list<PyStmt>(s.pass(2))})};
  // The else block of a loop is a plain statement list and has no clause node, unlike the else of
  // an if. Its continue is therefore printed directly under StmtFor, right after the break from
  // the body.
  auto for_stmt = StmtFor{.range = s.span("for", 0, "continue", 0),
                          .target = s.name("i", 0, ExprContext::Store),
                          .iter = s.name("r"),
                          .body = list<PyStmt>(StmtBreak{.range = s.at("break")}),
                          .orelse = list<PyStmt>(StmtContinue{.range = s.at("continue")})};
  auto while_stmt = StmtWhile{.range = s.span("while", 0, "pass", 3), .test = s.name("t"), .body = list<PyStmt>(s.pass(3))};
  // The try statement ends at pass 6, in its finally block, while the handler has a range of its
  // own that ends at pass 5. The finally block has no node either, so its pass appears as a direct
  // child after the handler. The name e is an identifier and is not printed, which leaves E as the
  // only expression under the handler.
  auto try_stmt = StmtTry{
      .range = s.span("try", 0, "pass", 6),
      .body = list<PyStmt>(s.pass(4)),
      .handlers = list<ExceptHandler>(ExceptHandler{.range = s.span("except", 0, "pass", 5),
                                                    .type = s.name("E"),
                                                    .name = s.ident("e"),
                                                    .body = list<PyStmt>(s.pass(5))}),
      .finalbody = list<PyStmt>(s.pass(6))};
  // The first item has a range from the call through its target, "open(p) as h", and the call
  // within it covers just "open(p)". The target h is a child of the item, next to the call. The
  // second item has no target, so its range and that of its expression are the same single q.
  auto with_stmt = StmtWith{
      .range = s.span("with", 0, "pass", 7),
      .items = list<WithItem>(
          WithItem{.range = s.at("open(p) as h"),
                   .context_expr = ExprCall{.range = s.at("open(p)"),
                                            .func = s.name("open"),
                                            .arguments = Arguments{.range = s.at("(p)"), .args = list<PyExpr>(s.name("p"))}},
                   .optional_vars = s.name("h", 0, ExprContext::Store)},
          WithItem{.range = s.at("q"), .context_expr = s.name("q")}),
      .body = list<PyStmt>(s.pass(7))};
  // The function has no parameters but still has a Parameters node, with an empty range placed
  // between the parentheses, one past the start of "()". The dump prints it as "Parameters: " with
  // nothing after the space, and that trailing space is part of the expected text. Being async is
  // a flag on the ordinary function node, whose range begins at "async".
  auto async_def = StmtFunctionDef{
      .range = s.span("async", 0, "await w", 0),
      .is_async = true,
      .name = s.ident("g"),
      .parameters = Parameters{.range = TextRange::empty(s.at("()").start() + 1)},
      .body = list<PyStmt>(expr_stmt(ExprAwait{.range = s.at("await w"), .value = s.name("w")}))};
  return ModModule{.range = s.whole(),
                   .body = list<PyStmt>(std::move(if_stmt), std::move(for_stmt), std::move(while_stmt),
                                        std::move(try_stmt), std::move(with_stmt), std::move(async_def))};
}

// Covers statements that own blocks and clauses. The order to keep is header expressions first,
// then the body, then the clauses or trailing blocks, with the target of the for loop ahead of the
// iterable.
TEST(SourceOrder, CompoundStatementsAndClauses) {
  EXPECT_EQ(dump(compound(), kCompound),
            "ModModule: if a: ...\n"
            "  StmtIf: if a: ...\n"
            "    ExprName: a\n"
            "    StmtPass: pass\n"
            "    ElifElseClause: elif b: ...\n"
            "      ExprName: b\n"
            "      StmtPass: pass\n"
            "    ElifElseClause: else: ...\n"
            "      StmtPass: pass\n"
            "  StmtFor: for i in r: ...\n"
            "    ExprName: i\n"
            "    ExprName: r\n"
            "    StmtBreak: break\n"
            "    StmtContinue: continue\n"
            "  StmtWhile: while t: ...\n"
            "    ExprName: t\n"
            "    StmtPass: pass\n"
            "  StmtTry: try: ...\n"
            "    StmtPass: pass\n"
            "    ExceptHandler: except E as e: ...\n"
            "      ExprName: E\n"
            "      StmtPass: pass\n"
            "    StmtPass: pass\n"
            "  StmtWith: with open(p) as h, q: ...\n"
            "    WithItem: open(p) as h\n"
            "      ExprCall: open(p)\n"
            "        ExprName: open\n"
            "        Arguments: (p)\n"
            "          ExprName: p\n"
            "      ExprName: h\n"
            "    WithItem: q\n"
            "      ExprName: q\n"
            "    StmtPass: pass\n"
            "  StmtFunctionDef: async def g(): ...\n"
            "    Parameters: \n"
            "    StmtExpr: await w\n"
            "      ExprAwait: await w\n"
            "        ExprName: w\n");
}

// One statement per line, twelve in all, in the same order as the list in the builder. The tree is
// put together by hand and not by a parser, so a line needs only the right shape for its node:
// "nonlocal n" stands at module level here.
constexpr std::string_view kSimple =
    "import os.path as op\n"
    "from . import *\n"
    "global g\n"
    "nonlocal n\n"
    "del d\n"
    "assert t, m\n"
    "raise X from Y\n"
    "v: int = 1\n"
    "v += 2\n"
    "type A[U] = list\n"
    "!ls\n"
    "x = %time\n";

PyMod simple_statements() {
  SourceRanges s(kSimple);
  // Names that are plain identifiers leave no trace in the dump: global and nonlocal print as
  // single lines, and an Alias has no children for its name or asname. Names that are expressions,
  // such as the targets of del, the annotated assignment and the type alias, do appear as ExprName
  // children. The relative import sets level to 1 for its one dot and gives no module. The v in "v
  // += 2" is occurrence 1, after the one in "v: int = 1".
  return ModModule{
      .range = s.whole(),
      .body = list<PyStmt>(
          StmtImport{.range = s.at("import os.path as op"),
                     .names = list<Alias>(
                         Alias{.range = s.at("os.path as op"), .name = s.ident("os.path"), .asname = s.ident("op")})},
          StmtImportFrom{.range = s.at("from . import *"),
                         .names = list<Alias>(Alias{.range = s.at("*"), .name = s.ident("*")}),
                         .level = 1},
          StmtGlobal{.range = s.at("global g"), .names = list<Identifier>(s.ident("g"))},
          StmtNonlocal{.range = s.at("nonlocal n"), .names = list<Identifier>(s.ident("n"))},
          StmtDelete{.range = s.at("del d"), .targets = list<PyExpr>(s.name("d", 0, ExprContext::Del))},
          StmtAssert{.range = s.at("assert t, m"), .test = s.name("t"), .msg = s.name("m")},
          StmtRaise{.range = s.at("raise X from Y"), .exc = s.name("X"), .cause = s.name("Y")},
          StmtAnnAssign{.range = s.at("v: int = 1"),
                        .target = s.name("v", 0, ExprContext::Store),
                        .annotation = s.name("int"),
                        .value = s.integer("1", 1),
                        .simple = true},
          StmtAugAssign{.range = s.at("v += 2"),
                        .target = s.name("v", 1, ExprContext::Store),
                        .op = BinaryOperator::Add,
                        .value = s.integer("2", 2)},
          StmtTypeAlias{.range = s.at("type A[U] = list"),
                        .name = s.name("A", 0, ExprContext::Store),
                        .type_params = TypeParams{.range = s.at("[U]"),
                                                  .type_params = list<TypeParam>(TypeParamTypeVar{
                                                      .range = s.at("U"), .name = s.ident("U")})},
                        .value = s.name("list")},
          StmtIpyEscapeCommand{.range = s.at("!ls"), .kind = IpyEscapeKind::Shell, .value = Text("ls")},
          StmtAssign{.range = s.at("x = %time"),
                     .targets = list<PyExpr>(s.name("x", 0, ExprContext::Store)),
                     .value = ExprIpyEscapeCommand{
                         .range = s.at("%time"), .kind = IpyEscapeKind::Magic, .value = Text("time")}})};
}

// Checks the statements without blocks. The optional parts come after what they qualify: the
// message after the assert test, the cause after the raised exception, and the assigned value
// after the annotation. For the type alias, the type parameters fall between the name and the
// value. The escape commands are leaves whose printed range includes the "!" or "%" that their
// stored value leaves out.
TEST(SourceOrder, SimpleStatements) {
  EXPECT_EQ(dump(simple_statements(), kSimple),
            "ModModule: import os.path as op ...\n"
            "  StmtImport: import os.path as op\n"
            "    Alias: os.path as op\n"
            "  StmtImportFrom: from . import *\n"
            "    Alias: *\n"
            "  StmtGlobal: global g\n"
            "  StmtNonlocal: nonlocal n\n"
            "  StmtDelete: del d\n"
            "    ExprName: d\n"
            "  StmtAssert: assert t, m\n"
            "    ExprName: t\n"
            "    ExprName: m\n"
            "  StmtRaise: raise X from Y\n"
            "    ExprName: X\n"
            "    ExprName: Y\n"
            "  StmtAnnAssign: v: int = 1\n"
            "    ExprName: v\n"
            "    ExprName: int\n"
            "    ExprNumberLiteral: 1\n"
            "  StmtAugAssign: v += 2\n"
            "    ExprName: v\n"
            "    ExprNumberLiteral: 2\n"
            "  StmtTypeAlias: type A[U] = list\n"
            "    ExprName: A\n"
            "    TypeParams: [U]\n"
            "      TypeParamTypeVar: U\n"
            "    ExprName: list\n"
            "  StmtIpyEscapeCommand: !ls\n"
            "  StmtAssign: x = %time\n"
            "    ExprName: x\n"
            "    ExprIpyEscapeCommand: %time\n");
}

// Four cases that between them use the mapping, class, or, sequence, star, value, singleton and
// capture patterns, plus the wildcard and a guard.
constexpr std::string_view kMatch =
    "match s:\n"
    "    case {\"k\": v, **rest}:\n"
    "        pass\n"
    "    case Cls(a, k=b):\n"
    "        pass\n"
    "    case [1, *r] | None if g:\n"
    "        pass\n"
    "    case _:\n"
    "        pass\n";

PyMod match_statement() {
  SourceRanges s(kMatch);
  // A capture pattern is a PatternMatchAs with a name and no inner pattern, and its range is the
  // name itself. It looks up the first occurrence of the text, so it fits only names whose first
  // use in the source is the capture.
  auto capture = [&](std::string_view name) {
    return Pattern(PatternMatchAs{.range = s.at(name), .name = s.ident(name)});
  };
  // Keys and patterns are two parallel lists, paired by index: the key "k" goes with the capture
  // v. The **rest part is kept as a bare identifier, so it lies within the printed range but has
  // no line of its own. The key prints as two nested nodes with the same range, the string
  // expression and the single literal it is made of.
  auto mapping = PatternMatchMapping{
      .range = s.at("{\"k\": v, **rest}"),
      .keys = list<PyExpr>(ExprStringLiteral{
          .range = s.at("\"k\""),
          .value = StringLiteralValue::single(StringLiteral{
              .range = s.at("\"k\""), .value = Text("k"), .flags = {StringLiteralFlags::DOUBLE_QUOTES}})}),
      .patterns = list<Pattern>(capture("v")),
      .rest = s.ident("rest")};
  // The arguments are a node of their own that includes the parentheses. In the keyword pattern, k
  // is the identifier of the attribute and only the capture b is a child. It is occurrence 1 of k,
  // because the mapping key in the first case comes earlier.
  auto class_pattern = PatternMatchClass{
      .range = s.at("Cls(a, k=b)"),
      .cls = s.name("Cls"),
      .arguments = PatternArguments{
          .range = s.at("(a, k=b)"),
          .patterns = list<Pattern>(capture("a")),
          .keywords = list<PatternKeyword>(
              PatternKeyword{.range = s.at("k=b"), .attr = s.ident("k", 1), .pattern = capture("b")})}};
  // The range ends at None and leaves out "if g", since the guard belongs to the case and not to
  // the pattern. The literal 1 is wrapped in a PatternMatchValue holding an expression, whereas
  // None is a PatternMatchSingleton that stores an enum value and therefore has no child.
  auto alternatives = PatternMatchOr{
      .range = s.at("[1, *r] | None"),
      .patterns = list<Pattern>(
          PatternMatchSequence{.range = s.at("[1, *r]"),
                               .patterns = list<Pattern>(PatternMatchValue{.range = s.at("1"), .value = s.integer("1", 1)},
                                                         PatternMatchStar{.range = s.at("*r"), .name = s.ident("r")})},
          PatternMatchSingleton{.range = s.at("None"), .value = Singleton::None})};
  // The cases span from the n-th "case" to the n-th "pass", so the two indices move together. The
  // third is the one with a guard, which is printed between the pattern and the body. The wildcard
  // in the last case is a PatternMatchAs with neither a name nor a pattern.
  auto cases = list<MatchCase>(
      MatchCase{.range = s.span("case", 0, "pass", 0), .pattern = std::move(mapping), .body = list<PyStmt>(s.pass(0))},
      MatchCase{.range = s.span("case", 1, "pass", 1), .pattern = std::move(class_pattern), .body = list<PyStmt>(s.pass(1))},
      MatchCase{.range = s.span("case", 2, "pass", 2),
                .pattern = std::move(alternatives),
                .guard = s.name("g"),
                .body = list<PyStmt>(s.pass(2))},
      MatchCase{.range = s.span("case", 3, "pass", 3),
                .pattern = PatternMatchAs{.range = s.at("_")},
                .body = list<PyStmt>(s.pass(3))});
  // The match statement is the only one in the module, and its range drops the last character, the
  // newline, so that it ends with the final pass while the module keeps the whole text.
  return ModModule{.range = s.whole(),
                   .body = list<PyStmt>(StmtMatch{.range = TextRange(s.whole().start(), s.whole().end() - 1),
                                                  .subject = s.name("s"),
                                                  .cases = std::move(cases)})};
}

// Checks that patterns nest as the text does. For the mapping, the key must come before the
// pattern it is paired with, although the two are held in different lists.
TEST(SourceOrder, MatchPatterns) {
  EXPECT_EQ(dump(match_statement(), kMatch),
            "ModModule: match s: ...\n"
            "  StmtMatch: match s: ...\n"
            "    ExprName: s\n"
            "    MatchCase: case {\"k\": v, **rest}: ...\n"
            "      PatternMatchMapping: {\"k\": v, **rest}\n"
            "        ExprStringLiteral: \"k\"\n"
            "          StringLiteral: \"k\"\n"
            "        PatternMatchAs: v\n"
            "      StmtPass: pass\n"
            "    MatchCase: case Cls(a, k=b): ...\n"
            "      PatternMatchClass: Cls(a, k=b)\n"
            "        ExprName: Cls\n"
            "        PatternArguments: (a, k=b)\n"
            "          PatternMatchAs: a\n"
            "          PatternKeyword: k=b\n"
            "            PatternMatchAs: b\n"
            "      StmtPass: pass\n"
            "    MatchCase: case [1, *r] | None if g: ...\n"
            "      PatternMatchOr: [1, *r] | None\n"
            "        PatternMatchSequence: [1, *r]\n"
            "          PatternMatchValue: 1\n"
            "            ExprNumberLiteral: 1\n"
            "          PatternMatchStar: *r\n"
            "        PatternMatchSingleton: None\n"
            "      ExprName: g\n"
            "      StmtPass: pass\n"
            "    MatchCase: case _: ...\n"
            "      PatternMatchAs: _\n"
            "      StmtPass: pass\n");
}

// One expression statement per line, 22 in all. Many short names are used again on later lines,
// which is why the builder passes occurrence numbers: "es" appears in four comprehensions and is
// looked up as 0, 1, 2 and 3 in turn. Changing a line can shift the numbers used for the lines
// below it.
constexpr std::string_view kExpressions =
    "f(a, k=1, *b, **c)\n"
    "x.y[1:2:3]\n"
    "-u\n"
    "lambda p, *q: p or q and r\n"
    "{k: v, **m}\n"
    "{s}\n"
    "[e for e in es if e]\n"
    "{e2 for e2 in es}\n"
    "{k2: v2 async for k2 in es}\n"
    "(g for g in es)\n"
    "[l] + (t,)\n"
    "(n := 1) < 2 <= 3\n"
    "f\"a{x!r:>{w}}b\" 'c'\n"
    "t\"{y=}\"\n"
    "b\"x\" b\"y\"\n"
    "\"s1\" \"s2\"\n"
    "None, True, ..., 1.5, 2j\n"
    "await z\n"
    "yield\n"
    "yield from z2\n"
    "*st,\n"
    "{**m2 for m2 in ms}\n";

PyMod expressions() {
  SourceRanges s(kExpressions);
  ThinList<PyStmt> body;
  // Appends one expression as a statement. The calls below follow the lines of the source, because
  // the expected dump lists the statements in that order.
  auto add = [&](PyExpr e) { body.push_back(expr_stmt(std::move(e))); };

  // Positional arguments and keywords are held in two lists, here a and *b in one, k=1 and **c in
  // the other, though the source mixes them. The dump must merge them by position into a, k=1, *b,
  // **c; walking one list after the other would put *b before k=1. The **c is a Keyword without an
  // arg.
  add(ExprCall{.range = s.at("f(a, k=1, *b, **c)"),
               .func = s.name("f"),
               .arguments = Arguments{
                   .range = s.at("(a, k=1, *b, **c)"),
                   .args = list<PyExpr>(s.name("a"), ExprStarred{.range = s.at("*b"), .value = s.name("b")}),
                   .keywords = list<Keyword>(
                       Keyword{.range = s.at("k=1"), .arg = s.ident("k"), .value = s.integer("1", 1)},
                       Keyword{.range = s.at("**c"), .value = s.name("c")})}});
  // The 1 here is occurrence 1, since "k=1" on the line above holds the first. In the calls to
  // integer, the middle argument is the value and the last one the occurrence. The attribute name
  // y is an identifier, so x is the only child printed under "x.y".
  add(ExprSubscript{.range = s.at("x.y[1:2:3]"),
                    .value = ExprAttribute{.range = s.at("x.y"), .value = s.name("x"), .attr = s.ident("y")},
                    .slice = ExprSlice{.range = s.at("1:2:3"),
                                       .lower = s.integer("1", 1, 1),
                                       .upper = s.integer("2", 2),
                                       .step = s.integer("3", 3)}});
  add(ExprUnaryOp{.range = s.at("-u"), .op = UnaryOperator::USub, .operand = s.name("u")});
  // "and" binds tighter than "or", so the body is an Or over two values, the second being an And
  // with a range of its own. The p and q in the body are occurrence 1, because occurrence 0 of
  // both is the parameter. As with functions, the range of *q includes the star.
  add(ExprLambda{
      .range = s.at("lambda p, *q: p or q and r"),
      .parameters = Parameters{.range = s.at("p, *q"),
                               .args = list<ParameterWithDefault>(s.parameter("p")),
                               .vararg = Parameter{.range = s.at("*q"), .name = s.ident("q")}},
      .body = ExprBoolOp{.range = s.at("p or q and r"),
                         .op = BoolOperator::Or,
                         .values = list<PyExpr>(s.name("p", 1),
                                                ExprBoolOp{.range = s.at("q and r"),
                                                           .op = BoolOperator::And,
                                                           .values = list<PyExpr>(s.name("q", 1), s.name("r"))})}});
  // An item without a key stands for a ** entry, so **m adds just the value m. The items have no
  // line in the dump; their keys and values are printed directly under the dictionary, as k, v, m.
  add(ExprDict{.range = s.at("{k: v, **m}"),
               .items = list<DictItem>(DictItem{.key = s.name("k", 1), .value = s.name("v")},
                                       DictItem{.value = s.name("m")})});
  add(ExprSet{.range = s.at("{s}"), .elts = list<PyExpr>(s.name("s"))});
  // The element is written before the for clause and is printed first, although it uses the name
  // that the clause binds. The three uses of e are told apart by occurrence: 0 is the element, 1
  // the target and 2 the condition. The target, iterable and condition belong to the Comprehension
  // and not to the list.
  add(ExprListComp{.range = s.at("[e for e in es if e]"),
                   .elt = s.name("e", 0),
                   .generators = list<Comprehension>(Comprehension{.range = s.at("for e in es if e"),
                                                                   .target = s.name("e", 1, ExprContext::Store),
                                                                   .iter = s.name("es", 0),
                                                                   .ifs = list<PyExpr>(s.name("e", 2))})});
  add(ExprSetComp{.range = s.at("{e2 for e2 in es}"),
                  .elt = s.name("e2", 0),
                  .generators = list<Comprehension>(Comprehension{
                      .range = s.at("for e2 in es"), .target = s.name("e2", 1), .iter = s.name("es", 1)})});
  // The key and value are both children of the expression itself, ahead of the Comprehension. The
  // async marker is a flag, and the range of the clause starts at "async" rather than at "for".
  add(ExprDictComp{.range = s.at("{k2: v2 async for k2 in es}"),
                   .key = s.name("k2", 0),
                   .value = s.name("v2"),
                   .generators = list<Comprehension>(Comprehension{.range = s.at("async for k2 in es"),
                                                                   .target = s.name("k2", 1),
                                                                   .iter = s.name("es", 2),
                                                                   .is_async = true})});
  // The range includes the parentheses, which the parenthesized flag records. The iterable is the
  // fourth "es" in the source, hence occurrence 3.
  add(ExprGenerator{.range = s.at("(g for g in es)"),
                    .elt = s.name("g", 0),
                    .generators = list<Comprehension>(Comprehension{
                        .range = s.at("for g in es"), .target = s.name("g", 1), .iter = s.name("es", 3)}),
                    .parenthesized = true});
  // The tuple counts its parentheses in its range and sets the flag for them, whereas the tuples
  // further down are written without parentheses and do not set it.
  add(ExprBinOp{.range = s.at("[l] + (t,)"),
                .left = ExprList{.range = s.at("[l]"), .elts = list<PyExpr>(s.name("l"))},
                .op = BinaryOperator::Add,
                .right = ExprTuple{.range = s.at("(t,)"), .elts = list<PyExpr>(s.name("t")), .parenthesized = true}});
  // A chained comparison is one node: a left operand, then two lists of equal length in which
  // operator i stands before comparator i. Here Lt goes with 2 and LtE with 3. Operators are enum
  // values and are not printed. The range of the named expression leaves out its parentheses, but
  // the comparison starts at the opening one, since that is where its text begins.
  add(ExprCompare{.range = s.at("(n := 1) < 2 <= 3"),
                  .left = ExprNamed{.range = s.at("n := 1"),
                                    .target = s.name("n", 0, ExprContext::Store),
                                    .value = s.integer("1", 1, 2)},
                  .ops = list<CompareOperator>(CompareOperator::Lt, CompareOperator::LtE),
                  .comparators = list<PyExpr>(s.integer("2", 2, 1), s.integer("3", 3, 1))});

  // Kept in a variable because the one-letter literal parts are located by offset from it and not
  // by searching for "a" or "b", which also occur elsewhere in the source.
  TextRange fstring = s.at("f\"a{x!r:>{w}}b\"");
  // The format spec begins after the colon, so its first character is the literal ">" and the rest
  // is the nested element {w}.
  TextRange spec = s.at(">{w}");
  auto format_spec = InterpolatedStringFormatSpec{
      .range = spec,
      .elements = list<InterpolatedStringElement>(
          InterpolatedStringLiteralElement{.range = TextRange::at(spec.start(), 1), .value = Text(">")},
          InterpolatedElement{.range = s.at("{w}"), .expression = s.name("w")})};
  // Literal text and replacement fields alternate in one list. The "a" lies at start + 2, past the
  // f and the opening quote. The "b" lies at end - 2, just before the closing quote: the string is
  // 15 characters long, so that is offset 13. The conversion !r is an enum value without a node,
  // and the format spec is printed under the field after its expression.
  auto fstring_part = FString{
      .range = fstring,
      .elements = list<InterpolatedStringElement>(
          InterpolatedStringLiteralElement{.range = TextRange::at(fstring.start() + 2, 1), .value = Text("a")},
          InterpolatedElement{.range = s.at("{x!r:>{w}}"),
                              .expression = s.name("x", 1),
                              .conversion = ConversionFlag::Repr,
                              .format_spec = std::move(format_spec)},
          InterpolatedStringLiteralElement{.range = TextRange::at(fstring.end() - 2, 1), .value = Text("b")}),
      .flags = {FStringFlags::DOUBLE_QUOTES}};
  // The expression covers both adjacent literals, while each part keeps its own range. Parts may
  // be of different kinds, so the f-string and the plain 'c' are siblings below the one
  // expression.
  add(ExprFString{
      .range = s.at("f\"a{x!r:>{w}}b\" 'c'"),
      .value = FStringValue::concatenated(list<FStringPart>(
          std::move(fstring_part), StringLiteral{.range = s.at("'c'"), .value = Text("c")}))});
  // A single part is wrapped with single() instead of concatenated(), yet the dump still shows the
  // TString as a node of its own below the expression with the same range. The "=" is kept as
  // debug text and adds no child, so y is the only one.
  add(ExprTString{.range = s.at("t\"{y=}\""),
                  .value = TStringValue::single(TString{
                      .range = s.at("t\"{y=}\""),
                      .elements = list<InterpolatedStringElement>(InterpolatedElement{
                          .range = s.at("{y=}"), .expression = s.name("y", 1), .debug_text = DebugText("y=", 0, 1)}),
                      .flags = {TStringFlags::DOUBLE_QUOTES}})});
  add(ExprBytesLiteral{.range = s.at("b\"x\" b\"y\""),
                       .value = BytesLiteralValue::concatenated(list<BytesLiteral>(
                           BytesLiteral{.range = s.at("b\"x\""), .value = Text("x")},
                           BytesLiteral{.range = s.at("b\"y\""), .value = Text("y")}))});
  // Adjacent string literals make one expression with the separate literals as its children. Their
  // values hold the contents without quotes, while the ranges include them.
  add(ExprStringLiteral{.range = s.at("\"s1\" \"s2\""),
                        .value = StringLiteralValue::concatenated(list<StringLiteral>(
                            StringLiteral{.range = s.at("\"s1\""), .value = Text("s1")},
                            StringLiteral{.range = s.at("\"s2\""), .value = Text("s2")}))});
  // Gathers the constant forms, which are leaves in the dump. The number literals take a value of
  // a matching type: a double for 1.5 and a Complex with only its imaginary part given for 2j.
  add(ExprTuple{.range = s.at("None, True, ..., 1.5, 2j"),
                .elts = list<PyExpr>(ExprNoneLiteral{.range = s.at("None")},
                                     ExprBooleanLiteral{.range = s.at("True"), .value = true},
                                     ExprEllipsisLiteral{.range = s.at("...")},
                                     ExprNumberLiteral{.range = s.at("1.5"), .value = 1.5},
                                     ExprNumberLiteral{.range = s.at("2j"), .value = Complex{.imag = 2.0}})});
  add(ExprAwait{.range = s.at("await z"), .value = s.name("z")});
  // A bare yield has no value and so no child. Occurrence 0 is the line with yield alone; the word
  // appears again in "yield from z2" on the next line.
  add(ExprYield{.range = s.at("yield", 0)});
  add(ExprYieldFrom{.range = s.at("yield from z2"), .value = s.name("z2")});
  add(ExprTuple{.range = s.at("*st,"), .elts = list<PyExpr>(ExprStarred{.range = s.at("*st"), .value = s.name("st")})});
  // With no key set, this stands for the ** form, the same convention as in the dictionary items
  // above. The dump then goes straight from the value m2 to the Comprehension.
  add(ExprDictComp{.range = s.at("{**m2 for m2 in ms}"),
                   .value = s.name("m2", 0),
                   .generators = list<Comprehension>(Comprehension{
                       .range = s.at("for m2 in ms"), .target = s.name("m2", 1), .iter = s.name("ms")})});
  return ModModule{.range = s.whole(), .body = std::move(body)};
}

// Checks the expression forms. The lines most likely to catch a change in the walk are those where
// stored order and text order differ, such as the mixed call arguments, or where a part has no
// node, such as comparison operators and dictionary items.
TEST(SourceOrder, ExpressionsAndLiterals) {
  EXPECT_EQ(dump(expressions(), kExpressions),
            "ModModule: f(a, k=1, *b, **c) ...\n"
            "  StmtExpr: f(a, k=1, *b, **c)\n"
            "    ExprCall: f(a, k=1, *b, **c)\n"
            "      ExprName: f\n"
            "      Arguments: (a, k=1, *b, **c)\n"
            "        ExprName: a\n"
            "        Keyword: k=1\n"
            "          ExprNumberLiteral: 1\n"
            "        ExprStarred: *b\n"
            "          ExprName: b\n"
            "        Keyword: **c\n"
            "          ExprName: c\n"
            "  StmtExpr: x.y[1:2:3]\n"
            "    ExprSubscript: x.y[1:2:3]\n"
            "      ExprAttribute: x.y\n"
            "        ExprName: x\n"
            "      ExprSlice: 1:2:3\n"
            "        ExprNumberLiteral: 1\n"
            "        ExprNumberLiteral: 2\n"
            "        ExprNumberLiteral: 3\n"
            "  StmtExpr: -u\n"
            "    ExprUnaryOp: -u\n"
            "      ExprName: u\n"
            "  StmtExpr: lambda p, *q: p or q and r\n"
            "    ExprLambda: lambda p, *q: p or q and r\n"
            "      Parameters: p, *q\n"
            "        ParameterWithDefault: p\n"
            "          Parameter: p\n"
            "        Parameter: *q\n"
            "      ExprBoolOp: p or q and r\n"
            "        ExprName: p\n"
            "        ExprBoolOp: q and r\n"
            "          ExprName: q\n"
            "          ExprName: r\n"
            "  StmtExpr: {k: v, **m}\n"
            "    ExprDict: {k: v, **m}\n"
            "      ExprName: k\n"
            "      ExprName: v\n"
            "      ExprName: m\n"
            "  StmtExpr: {s}\n"
            "    ExprSet: {s}\n"
            "      ExprName: s\n"
            "  StmtExpr: [e for e in es if e]\n"
            "    ExprListComp: [e for e in es if e]\n"
            "      ExprName: e\n"
            "      Comprehension: for e in es if e\n"
            "        ExprName: e\n"
            "        ExprName: es\n"
            "        ExprName: e\n"
            "  StmtExpr: {e2 for e2 in es}\n"
            "    ExprSetComp: {e2 for e2 in es}\n"
            "      ExprName: e2\n"
            "      Comprehension: for e2 in es\n"
            "        ExprName: e2\n"
            "        ExprName: es\n"
            "  StmtExpr: {k2: v2 async for k2 in es}\n"
            "    ExprDictComp: {k2: v2 async for k2 in es}\n"
            "      ExprName: k2\n"
            "      ExprName: v2\n"
            "      Comprehension: async for k2 in es\n"
            "        ExprName: k2\n"
            "        ExprName: es\n"
            "  StmtExpr: (g for g in es)\n"
            "    ExprGenerator: (g for g in es)\n"
            "      ExprName: g\n"
            "      Comprehension: for g in es\n"
            "        ExprName: g\n"
            "        ExprName: es\n"
            "  StmtExpr: [l] + (t,)\n"
            "    ExprBinOp: [l] + (t,)\n"
            "      ExprList: [l]\n"
            "        ExprName: l\n"
            "      ExprTuple: (t,)\n"
            "        ExprName: t\n"
            "  StmtExpr: (n := 1) < 2 <= 3\n"
            "    ExprCompare: (n := 1) < 2 <= 3\n"
            "      ExprNamed: n := 1\n"
            "        ExprName: n\n"
            "        ExprNumberLiteral: 1\n"
            "      ExprNumberLiteral: 2\n"
            "      ExprNumberLiteral: 3\n"
            "  StmtExpr: f\"a{x!r:>{w}}b\" 'c'\n"
            "    ExprFString: f\"a{x!r:>{w}}b\" 'c'\n"
            "      FString: f\"a{x!r:>{w}}b\"\n"
            "        InterpolatedStringLiteralElement: a\n"
            "        InterpolatedElement: {x!r:>{w}}\n"
            "          ExprName: x\n"
            "          InterpolatedStringFormatSpec: >{w}\n"
            "            InterpolatedStringLiteralElement: >\n"
            "            InterpolatedElement: {w}\n"
            "              ExprName: w\n"
            "        InterpolatedStringLiteralElement: b\n"
            "      StringLiteral: 'c'\n"
            "  StmtExpr: t\"{y=}\"\n"
            "    ExprTString: t\"{y=}\"\n"
            "      TString: t\"{y=}\"\n"
            "        InterpolatedElement: {y=}\n"
            "          ExprName: y\n"
            "  StmtExpr: b\"x\" b\"y\"\n"
            "    ExprBytesLiteral: b\"x\" b\"y\"\n"
            "      BytesLiteral: b\"x\"\n"
            "      BytesLiteral: b\"y\"\n"
            "  StmtExpr: \"s1\" \"s2\"\n"
            "    ExprStringLiteral: \"s1\" \"s2\"\n"
            "      StringLiteral: \"s1\"\n"
            "      StringLiteral: \"s2\"\n"
            "  StmtExpr: None, True, ..., 1.5, 2j\n"
            "    ExprTuple: None, True, ..., 1.5, 2j\n"
            "      ExprNoneLiteral: None\n"
            "      ExprBooleanLiteral: True\n"
            "      ExprEllipsisLiteral: ...\n"
            "      ExprNumberLiteral: 1.5\n"
            "      ExprNumberLiteral: 2j\n"
            "  StmtExpr: await z\n"
            "    ExprAwait: await z\n"
            "      ExprName: z\n"
            "  StmtExpr: yield\n"
            "    ExprYield: yield\n"
            "  StmtExpr: yield from z2\n"
            "    ExprYieldFrom: yield from z2\n"
            "      ExprName: z2\n"
            "  StmtExpr: *st,\n"
            "    ExprTuple: *st,\n"
            "      ExprStarred: *st\n"
            "        ExprName: st\n"
            "  StmtExpr: {**m2 for m2 in ms}\n"
            "    ExprDictComp: {**m2 for m2 in ms}\n"
            "      ExprName: m2\n"
            "      Comprehension: for m2 in ms\n"
            "        ExprName: m2\n"
            "        ExprName: ms\n");
}

TEST(SourceOrder, ExpressionRoot) {
  constexpr std::string_view source = "(a)";
  SourceRanges s(source);
  // The module's range is that of the expression inside the parentheses, offsets 1 to 2 of "(a)",
  // so the root prints as "a" and not as "(a)". This root holds one expression directly, with no
  // statement in between.
  PyMod mod = ModExpression{.range = s.at("a"), .body = s.name("a")};
  EXPECT_EQ(dump(mod, source), "ModExpression: a\n  ExprName: a\n");
}

// Together the fixtures reach every node kind but Identifier, which is a leaf
// of its parent.
TEST(SourceOrder, FixturesReachEveryNodeKind) {
  // Shared by the dumps below, which must add to it and not clear it, as the check is on the kinds
  // from all six trees together. It holds kind values and not references to nodes, so it stays
  // valid after the temporary trees are gone. The returned strings are not needed here.
  std::vector<NodeKind> seen;
  dump(definitions(), kDefinitions, &seen);
  dump(compound(), kCompound, &seen);
  dump(simple_statements(), kSimple, &seen);
  dump(match_statement(), kMatch, &seen);
  dump(expressions(), kExpressions, &seen);
  // Adds the one kind that the five fixtures lack, since their roots are ModModule. The ranges are
  // written out directly because the source is the single character "a".
  PyMod expression_root = ModExpression{.range = TextRange(0, 1), .body = ExprName{.range = TextRange(0, 1), .id = Name("a")}};
  dump(expression_root, "a", &seen);
  std::set<NodeKind> kinds(seen.begin(), seen.end());
  std::vector<std::string_view> missing;
  // Goes through the kinds by number, which relies on the enumerators running from 0 to
  // kNodeKindCount - 1 without gaps. A newly added kind that no fixture uses ends up in the list,
  // and its name is printed in the failure message.
  for (int k = 0; k < kNodeKindCount; ++k) {
    auto kind = static_cast<NodeKind>(k);
    if (kind != NodeKind::Identifier && !kinds.contains(kind)) missing.push_back(test_support::kind_name(kind));
  }
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
