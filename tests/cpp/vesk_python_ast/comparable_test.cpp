// The comparable form: which differences it drops and which it keeps, its
// debug text, and what it views of the tree it was built from.
#include "vesk_python_ast/comparable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "expr_builders.h"
#include "tree_fixture.h"
#include "vesk_python_ast/equality.h"

namespace {

using namespace vesk;
using namespace vesk::test_support::build;

// The form views `expr`, so it is built and printed within one expression while the caller still
// holds the tree.
std::string form_text(const PyExpr& expr) { return comparable_expr_debug_text(comparable_expr_from(expr)); }

// The two offsets split the text around the expression. In "x=" with 0 and 1, nothing comes before
// the expression, `x` is byte 0, and "=" is what follows it. The offsets do not appear in the
// printed form, which shows the text alone.
DebugText debug_text_of(std::string_view text, uint32_t leading_end, uint32_t expression_end) {
  return DebugText(text, leading_end, expression_end);
}

// Holds functions that build the trees rather than the trees themselves, so `expect_forms` owns
// both trees for as long as it uses their forms. `what` is the label printed when a check fails.
struct Pair {
  const char* what;
  std::function<PyExpr()> a;
  std::function<PyExpr()> b;
};

// Two forms are equal exactly when their debug texts are.
void expect_forms(const Pair& pair, bool equal) {
  // The trees are declared before their forms and so destroyed after them. The forms view names
  // and strings inside the trees, so they must not outlive them.
  PyExpr a = pair.a();
  PyExpr b = pair.b();
  ComparableExpr fa = comparable_expr_from(a);
  ComparableExpr fb = comparable_expr_from(b);
  // Equality is checked in both directions, since a comparison that walks just the left side's
  // lists could miss an extra item on the right.
  EXPECT_EQ(comparable_expr_eq(fa, fb), equal) << pair.what;
  EXPECT_EQ(comparable_expr_eq(fb, fa), equal) << pair.what;
  // Ties the debug text to equality. A field that equality compares but the text leaves out, or
  // the other way round, fails here as soon as a pair differs in that field alone. A new field of
  // a form therefore belongs in both.
  EXPECT_EQ(comparable_expr_debug_text(fa) == comparable_expr_debug_text(fb), equal)
      << pair.what << "\n  " << comparable_expr_debug_text(fa) << "\n  " << comparable_expr_debug_text(fb);
}

TEST(ComparableForm, DropsWhereAndHowAnExpressionWasWritten) {
  constexpr uint8_t kDouble = StringLiteralFlags::DOUBLE_QUOTES;
  // Each pair differs in a detail that the form must drop. Neighbouring parts are joined, so 'a'
  // 'b' becomes "ab", and an f-string's literal runs join across its parts too. Large integers
  // keep their text but are normalised: underscores go and letters become lower case, so
  // `0XABCD_0000_0000_0000_0000` equals `0xabcd0000000000000000`. The NaN pair needs a comparison
  // of bits, because `==` says that a NaN differs from itself. In debug texts CR LF and a lone CR
  // both become LF, so "x\r=\r" equals "x\n=\n".
  const Pair pairs[] = {
      {"load and store context", [] { return name("x"); }, [] { return name("x", ExprContext::Store); }},
      {"(1, 2) and 1, 2", [] { return tuple(exprs(integer(1), integer(2)), true); },
       [] { return tuple(exprs(integer(1), integer(2)), false, ExprContext::Store); }},
      {"'a' and \"a\"", [] { return str("a"); }, [] { return str_parts(str_part("a", kDouble)); }},
      {"'a' and r'a'", [] { return str("a"); }, [] { return str_parts(str_part("a", StringLiteralFlags::R_PREFIX_LOWER)); }},
      {"'a' and u'''a'''", [] { return str("a"); },
       [] { return str_parts(str_part("a", StringLiteralFlags::U_PREFIX | StringLiteralFlags::TRIPLE_QUOTED)); }},
      {"'a' 'b' and 'ab'", [] { return str_parts(str_part("a"), str_part("b", kDouble)); }, [] { return str("ab"); }},
      {"b'a' b'b' and b'ab'", [] { return bytes(bytes_part("a"), bytes_part("b")); }, [] { return bytes(bytes_part("ab")); }},
      {"0x10 and 16 (one value)", [] { return integer(16); }, [] { return integer(16); }},
      {"0XABCD_0000_0000_0000_0000 and 0xabcd0000000000000000",
       [] { return big_integer("0XABCD_0000_0000_0000_0000"); }, [] { return big_integer("0xabcd0000000000000000"); }},
      {"a NaN and the same NaN", [] { return floating(std::numeric_limits<double>::quiet_NaN()); },
       [] { return floating(std::numeric_limits<double>::quiet_NaN()); }},
      {"f'a{x}' 'b' and f'a{x}b'",
       [] { return fstring(fstring_part(elements(piece("a"), field(name("x")))), str_part("b")); },
       [] { return fstring(fstring_part(elements(piece("a"), field(name("x")), piece("b")))); }},
      {"f'a{x}' 'b' f'c' and f'a{x}bc'",
       [] {
         // Three parts with a run that crosses two borders: "b" comes from a plain string and "c"
         // from an f-string with other quotes, yet they must form the single literal "bc".
         return fstring(fstring_part(elements(piece("a"), field(name("x")))), str_part("b"),
                        fstring_part(elements(piece("c")), FStringFlags::DOUBLE_QUOTES));
       },
       [] { return fstring(fstring_part(elements(piece("a"), field(name("x")), piece("bc")))); }},
      // CPython's tree holds no empty text: an empty piece beside an
      // f-string is no piece at all.
      {"f'{x}' '' and f'{x}'", [] { return fstring(fstring_part(elements(field(name("x")))), str_part("")); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
      {"'' f'{x}' f'' and f'{x}'",
       [] { return fstring(str_part(""), fstring_part(elements(field(name("x")))), fstring_part(elements())); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
      {"f'' \"\" and f''", [] { return fstring(fstring_part(elements()), str_part("", kDouble)); },
       [] { return fstring(fstring_part(elements())); }},
      {"t'a' t'{x}b' and t'a{x}b'",
       [] { return tstring(tstring_part(elements(piece("a"))), tstring_part(elements(field(name("x")), piece("b")))); },
       [] { return tstring(tstring_part(elements(piece("a"), field(name("x")), piece("b")))); }},
      {"t'a' t'b' and t'ab'", [] { return tstring(tstring_part(elements(piece("a"))), tstring_part(elements(piece("b")))); },
       [] { return tstring(tstring_part(elements(piece("ab")))); }},
      {"CR LF and LF in a debug text",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x\r\n=", 0, 1))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x\n=", 0, 1))))); }},
      {"lone CR and LF in a debug text",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x\r=\r", 0, 1))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x\n=\n", 0, 1))))); }},
  };
  // The forms must be equal here although the trees were written differently. A pair moves to the
  // other table if its difference starts to count.
  for (const Pair& pair : pairs) expect_forms(pair, true);
}

// The counterpart of the test above: a form that dropped too much would pass that test and fail
// this one.
TEST(ComparableForm, KeepsWhatAnExpressionMeans) {
  // Some of these pairs are equal by value and must still differ. 0.0 and -0.0 are equal under
  // `==` but have different sign bits. `0x1_0000_0000_0000_0000` and `18446744073709551616` are
  // both 2 to the power 64, but a number too large for 64 bits is compared by its normalised text,
  // and the base is not converted. The pieces of a format spec stay apart, so ">" and "4" differ
  // from ">4", unlike the literal runs of the f-string itself. An empty spec also differs from no
  // spec.
  const Pair pairs[] = {
      {"'ab' and f'ab'", [] { return str("ab"); }, [] { return fstring(fstring_part(elements(piece("ab")))); }},
      {"'ab' and b'ab'", [] { return str("ab"); }, [] { return bytes(bytes_part("ab")); }},
      {"1 and 1.0", [] { return integer(1); }, [] { return floating(1.0); }},
      {"0.0 and -0.0", [] { return floating(0.0); }, [] { return floating(-0.0); }},
      {"complex parts", [] { return complex(0.0, 2.0); }, [] { return complex(-0.0, 2.0); }},
      {"two kept texts", [] { return big_integer("0x1_0000_0000_0000_0000"); },
       [] { return big_integer("18446744073709551616"); }},
      {"lambda x: x and lambda y: y", [] { return lambda(name("x"), parameter("x")); },
       [] { return lambda(name("y"), parameter("y")); }},
      {"lambda x=1: x and lambda x=2: x", [] { return lambda(name("x"), parameter("x", integer(1))); },
       [] { return lambda(name("x"), parameter("x", integer(2))); }},
      {"lambda: 0 and lambda x: 0", [] { return lambda(integer(0)); }, [] { return lambda(integer(0), parameter("x")); }},
      {"not x and ~x", [] { return unary(UnaryOperator::Not, name("x")); },
       [] { return unary(UnaryOperator::Invert, name("x")); }},
      {"yield and yield None", [] { return PyExpr(ExprYield{}); }, [] { return PyExpr(ExprYield{.value = none()}); }},
      {"f'{x}' and f'{x}' ' '", [] { return fstring(fstring_part(elements(field(name("x"))))); },
       [] { return fstring(fstring_part(elements(field(name("x")))), str_part(" ")); }},
      {"f'{x=}' and f'{x = }'",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x=", 0, 1))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x = ", 0, 1))))); }},
      {"f'{x!r}' and f'{x}'", [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::Repr)))); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
      {"f'{x:>4}' and f'{x}'",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, std::nullopt, elements(piece(">4")))))); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
      {"an empty format spec and none",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, std::nullopt, elements())))); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
      {"format spec pieces are not merged",
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, std::nullopt, elements(piece(">"), piece("4")))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, std::nullopt, elements(piece(">4")))))); }},
      {"keyword name and **", [] { return call(name("f"), exprs(), keyword("k", name("v"))); },
       [] { return call(name("f"), exprs(), keyword(std::nullopt, name("v"))); }},
      {"argument order", [] { return call(name("f"), exprs(name("a"), name("b"))); },
       [] { return call(name("f"), exprs(name("b"), name("a"))); }},
      {"t'{x}' and f'{x}'", [] { return tstring(tstring_part(elements(field(name("x"))))); },
       [] { return fstring(fstring_part(elements(field(name("x"))))); }},
  };
  for (const Pair& pair : pairs) expect_forms(pair, false);
}

TEST(ComparableForm, DebugTextRows) {
  // `source` is a label for failure messages and is never parsed. The builder call beside it
  // decides the tree, so a changed row needs its tree and its text changed together.
  struct Row {
    const char* source;
    PyExpr expr;
    const char* text;
  };
  // Floats print as the bits of the double read as an integer: 1.0 has the biased exponent 1023,
  // and 1023 times 2 to the power 52 is 4607182418800017408. For 0.5 the exponent is 1022, and
  // infinity has 2047. Both parts of a complex number print the same way. A t-string lists its
  // literals apart from its interpolations with one more literal than interpolations, so `t'{x}'`
  // has two empty ones. Whether a generator was parenthesized, or a name is a store target, leaves
  // no trace in the text.
  Row rows[] = {
      {"x + 1", binop(name("x"), BinaryOperator::Add, integer(1)),
       R"x(BinOp(ExprBinOp { left: Name(ExprName { id: "x" }), op: Add, right: NumberLiteral(ExprNumberLiteral { value: Int(1) }) }))x"},
      {"f(a, *b, k=1.0)",
       call(name("f"), exprs(name("a"), ExprStarred{.value = name("b")}), keyword("k", floating(1.0))),
       R"x(Call(ExprCall { func: Name(ExprName { id: "f" }), arguments: ComparableArguments { args: [Name(ExprName { id: "a" }), Starred(ExprStarred { value: Name(ExprName { id: "b" }) })], keywords: [ComparableKeyword { arg: Some("k"), value: NumberLiteral(ExprNumberLiteral { value: Float(4607182418800017408) }) }] } }))x"},
      {"lambda: None", lambda(none()), R"x(Lambda(ExprLambda { parameters: None, body: NoneLiteral }))x"},
      {"f'a{x!r}'", fstring(fstring_part(elements(piece("a"), field(name("x"), ConversionFlag::Repr)))),
       R"x(FString(ExprFString { value: ComparableFString { elements: [Literal("a"), InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: "x" }), debug_text: None, conversion: Repr, format_spec: None })] } }))x"},
      {"t'{x}'", tstring(tstring_part(elements(field(name("x"))))),
       R"x(TString(ExprTString { value: ComparableTString { strings: [Literal(""), Literal("")], interpolations: [InterpolatedElement { expression: Name(ExprName { id: "x" }), debug_text: None, conversion: None, format_spec: None }] } }))x"},
      {"'a' 'b'", str_parts(str_part("a"), str_part("b")),
       R"x(StringLiteral(ExprStringLiteral { value: ComparableStringLiteral { value: "ab" } }))x"},
      {"b'hi'", bytes(bytes_part("hi")),
       R"x(BytesLiteral(ExprBytesLiteral { value: ComparableBytesLiteral { value: [104, 105] } }))x"},
      {"True", boolean(true), "BoolLiteral(ExprBoolLiteral { value: true })"},
      {"...", ellipsis(), "EllipsisLiteral"},
      {"yield", ExprYield{}, "Yield(ExprYield { value: None })"},
      {"0.5", floating(0.5), "NumberLiteral(ExprNumberLiteral { value: Float(4602678819172646912) })"},
      {"1e999", floating(std::numeric_limits<double>::infinity()),
       "NumberLiteral(ExprNumberLiteral { value: Float(9218868437227405312) })"},
      {"2j", complex(0.0, 2.0),
       "NumberLiteral(ExprNumberLiteral { value: Complex { real: 0, imag: 4611686018427387904 } })"},
      {"0X_1_ABCD_0000_0000_0000", big_integer("0X_1_ABCD_0000_0000_0000"),
       "NumberLiteral(ExprNumberLiteral { value: Int(0x1abcd000000000000) })"},
      {"{**d}", ExprDict{.items = test_support::list<DictItem>(DictItem{.value = name("d")})},
       R"x(Dict(ExprDict { items: [ComparableDictItem { key: None, value: Name(ExprName { id: "d" }) }] }))x"},
      {"f(**m)", call(name("f"), exprs(), keyword(std::nullopt, name("m"))),
       R"x(Call(ExprCall { func: Name(ExprName { id: "f" }), arguments: ComparableArguments { args: [], keywords: [ComparableKeyword { arg: None, value: Name(ExprName { id: "m" }) }] } }))x"},
      {"f()", call(name("f"), exprs()),
       R"x(Call(ExprCall { func: Name(ExprName { id: "f" }), arguments: ComparableArguments { args: [], keywords: [] } }))x"},
      {"f'{x=}'", fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x=", 0, 1))))),
       R"x(FString(ExprFString { value: ComparableFString { elements: [InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: "x" }), debug_text: Some(ComparableDebugText { text: "x=" }), conversion: None, format_spec: None })] } }))x"},
      {"f'''{x\r\n=}'''", fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, debug_text_of("x\r\n=", 0, 1))))),
       R"x(FString(ExprFString { value: ComparableFString { elements: [InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: "x" }), debug_text: Some(ComparableDebugText { text: "x\n=" }), conversion: None, format_spec: None })] } }))x"},
      {"f'{x:{w}>}'",
       fstring(fstring_part(elements(field(name("x"), ConversionFlag::Ascii, std::nullopt, elements(field(name("w")), piece(">")))))),
       R"x(FString(ExprFString { value: ComparableFString { elements: [InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: "x" }), debug_text: None, conversion: Ascii, format_spec: Some([InterpolatedElement(InterpolatedElement { expression: Name(ExprName { id: "w" }), debug_text: None, conversion: None, format_spec: None }), Literal(">")]) })] } }))x"},
      {"f''", fstring(fstring_part(elements())), "FString(ExprFString { value: ComparableFString { elements: [] } })"},
      {"{**m for m in ms}",
       ExprDictComp{.value = name("m"),
                    .generators = test_support::list<Comprehension>(
                        Comprehension{.target = name("m", ExprContext::Store), .iter = name("ms")})},
       R"x(DictComp(ExprDictComp { key: None, value: Name(ExprName { id: "m" }), generators: [ComparableComprehension { target: Name(ExprName { id: "m" }), iter: Name(ExprName { id: "ms" }), ifs: [], is_async: false }] }))x"},
      {"a < b < c",
       ExprCompare{.left = name("a"),
                   .ops = test_support::list<CompareOperator>(CompareOperator::Lt, CompareOperator::Lt),
                   .comparators = exprs(name("b"), name("c"))},
       R"x(Compare(ExprCompare { left: Name(ExprName { id: "a" }), ops: [Lt, Lt], comparators: [Name(ExprName { id: "b" }), Name(ExprName { id: "c" })] }))x"},
      {"lambda a, /, b=1, *c, d, **e: 0",
       ExprLambda{.parameters = Parameters{.posonlyargs = test_support::list<ParameterWithDefault>(parameter("a")),
                                           .args = test_support::list<ParameterWithDefault>(parameter("b", integer(1))),
                                           .vararg = Parameter{.name = Identifier{.id = Name("c")}},
                                           .kwonlyargs = test_support::list<ParameterWithDefault>(parameter("d")),
                                           .kwarg = Parameter{.name = Identifier{.id = Name("e")}, .annotation = name("T")}},
                  .body = integer(0)},
       R"x(Lambda(ExprLambda { parameters: Some(ComparableParameters { posonlyargs: [ComparableParameterWithDefault { def: ComparableParameter { arg: "a", annotation: None }, default: None }], args: [ComparableParameterWithDefault { def: ComparableParameter { arg: "b", annotation: None }, default: Some(NumberLiteral(ExprNumberLiteral { value: Int(1) })) }], vararg: Some(ComparableParameter { arg: "c", annotation: None }), kwonlyargs: [ComparableParameterWithDefault { def: ComparableParameter { arg: "d", annotation: None }, default: None }], kwarg: Some(ComparableParameter { arg: "e", annotation: Some(Name(ExprName { id: "T" })) }) }), body: NumberLiteral(ExprNumberLiteral { value: Int(0) }) }))x"},
      {"a.real[1:]", ExprSubscript{.value = ExprAttribute{.value = name("a"), .attr = Identifier{.id = Name("real")}},
                                   .slice = ExprSlice{.lower = integer(1)}},
       R"x(Subscript(ExprSubscript { value: Attribute(ExprAttribute { value: Name(ExprName { id: "a" }), attr: "real" }), slice: Slice(ExprSlice { lower: Some(NumberLiteral(ExprNumberLiteral { value: Int(1) })), upper: None, step: None }) }))x"},
      {"(x := -y) if z else w",
       ExprIf{.test = name("z"),
              .body = ExprNamed{.target = name("x", ExprContext::Store), .value = unary(UnaryOperator::USub, name("y"))},
              .orelse = name("w")},
       R"x(IfExp(ExprIf { test: Name(ExprName { id: "z" }), body: NamedExpr(ExprNamed { target: Name(ExprName { id: "x" }), value: UnaryOp(ExprUnaryOp { op: USub, operand: Name(ExprName { id: "y" }) }) }), orelse: Name(ExprName { id: "w" }) }))x"},
      {"(x async for x in y)",
       ExprGenerator{.elt = name("x"),
                     .generators = test_support::list<Comprehension>(
                         Comprehension{.target = name("x", ExprContext::Store), .iter = name("y"), .is_async = true}),
                     .parenthesized = true},
       R"x(GeneratorExp(ExprGenerator { elt: Name(ExprName { id: "x" }), generators: [ComparableComprehension { target: Name(ExprName { id: "x" }), iter: Name(ExprName { id: "y" }), ifs: [], is_async: true }] }))x"},
      {"!ls", ExprIpyEscapeCommand{.kind = IpyEscapeKind::Shell, .value = Text("ls \"x\"\n")},
       R"x(IpyEscapeCommand(ExprIpyEscapeCommand { kind: Shell, value: "ls \"x\"\n" }))x"},
  };
  // The whole text is compared, so spaces, field order and record names are part of what is fixed
  // here. The outer name and the record name may differ, as in `IfExp(ExprIf { ... })`.
  for (const Row& row : rows) EXPECT_EQ(form_text(row.expr), row.text) << row.source;
}

// Covers the conversion, the equality and the debug text in one pass over a tree from the fixture.
// A new kind of expression is covered here once `every_kind` builds it.
TEST(ComparableForm, EveryKindConvertsAndEqualsItsRebuild) {
  PyExpr a = test_support::every_kind(0);
  PyExpr b = test_support::every_kind(100);
  // The two trees must differ under the strict equality. If they were the same there, equal forms
  // would say nothing about what the conversion drops.
  ASSERT_FALSE(expr_eq(a, b));
  ComparableExpr fa = comparable_expr_from(a);
  ComparableExpr fb = comparable_expr_from(b);
  EXPECT_TRUE(comparable_expr_eq(fa, fb));
  // The operator must agree with the named function, since other code may use either.
  EXPECT_TRUE(fa == fb);
  const std::string text = comparable_expr_debug_text(fa);
  EXPECT_EQ(text, comparable_expr_debug_text(fb));
  // A plain search of the whole text, so the names and strings that `every_kind` puts in the tree
  // must not contain "node_index" or "range" themselves.
  EXPECT_EQ(text.find("node_index"), std::string::npos);
  EXPECT_EQ(text.find("range"), std::string::npos);
  // Line breaks inside values are printed as a backslash and an n, as in the row for `!ls`, so a
  // form stays on one line whatever its strings hold.
  EXPECT_EQ(text.find('\n'), std::string::npos);

  // A moved form keeps its records in place.
  ComparableExpr moved = std::move(fa);
  EXPECT_EQ(comparable_expr_debug_text(moved), text);
  // Assigns over a form that already holds records of its own. From here on `fb` views tree `a`
  // and no longer tree `b`, which is fine because `a` was declared first and lives to the end of
  // the test.
  fb = std::move(moved);
  EXPECT_EQ(comparable_expr_debug_text(fb), text);
}

TEST(ComparableForm, ViewsTheTreeAndOwnsOnlyWhatItJoins) {
  // At 36 bytes this is past the sixteen that a `Name` holds inline, so its characters are in a
  // heap block. The call's two arguments cover the other cases: a string joined from two parts,
  // and an f-string whose literal run goes on into a plain string.
  const std::string_view long_name = "identifier_longer_than_sixteen_bytes";
  PyExpr tree = call(name(long_name), exprs(str_parts(str_part("a"), str_part("b")),
                                            fstring(fstring_part(elements(piece("x"))), str_part("y"))));
  ComparableExpr form = comparable_expr_from(tree);
  // `std::get` throws if the root is of another kind. The reference points into `form`, so `form`
  // must not be moved from or replaced while the checks below use it.
  const auto& call_form = std::get<comparable::ExprCall>(form.root().value);
  // Compares addresses, not characters: equal contents would also be found in a copy, while the
  // same address shows that the form views the bytes the tree already holds.
  EXPECT_EQ(std::get<comparable::ExprName>(call_form.func->value).id.data(),
            tree.as<ExprCall>().func->as<ExprName>().id.data());

  // The joined value of a concatenated string is built once, kept by the
  // node, and viewed by every form built after.
  const auto& joined = std::get<1>(tree.as<ExprCall>().arguments.args[0].as<ExprStringLiteral>().value.inner);
  // Checked before the test calls `value()` itself, so the joined text found here was made while
  // the form was being built.
  ASSERT_TRUE(joined.has_joined_value());
  const auto& string_form = std::get<comparable::ExprStringLiteral>(call_form.arguments.args[0].value);
  EXPECT_EQ(string_form.value.value.data(), joined.value().data());
  // A second form of the same tree must view the same joined bytes as the first. If each form
  // joined the parts anew, the address would differ. Both forms are alive at this point, so the
  // address cannot be that of a block freed and used again.
  ComparableExpr again = comparable_expr_from(tree);
  EXPECT_EQ(std::get<comparable::ExprStringLiteral>(std::get<comparable::ExprCall>(again.root().value).arguments.args[0].value)
                .value.value.data(),
            joined.value().data());

  // A literal run across two parts is made by the form.
  const auto& fstring_form = std::get<comparable::ExprFString>(call_form.arguments.args[1].value);
  // The tree has "x" in an f-string part and "y" in a plain string part, and the form has one
  // element. The size is asserted first because the next line reads element 0.
  ASSERT_EQ(fstring_form.value.elements.size(), 1u);
  // No node of the tree holds "xy" in one piece, so there is nothing to view. The form has to own
  // this text, and it lives as long as the form does.
  EXPECT_EQ(std::get<comparable::Text>(fstring_form.value.elements[0]), "xy");
}

}  // namespace
