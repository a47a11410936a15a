// The debug text of syntax trees: exact texts of every record shape, floats
// against Python's repr, escapes, node indices, and a writer that refuses.
#include "vesk_python_ast/debug_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "expr_builders.h"
#include "tree_fixture.h"
#include "vesk_python_literal/oracle.h"

namespace {

using namespace vesk;
using test_support::SourceRanges;
using test_support::stop_message;

// An expression prints as its kind in parentheses around its record, so `Await(` names the variant
// and `ExprAwait {` the record it holds. The expected texts are full matches, which fixes field
// order, spacing and the spelling of an index that was never set, `NodeIndex(None)`.
TEST(DebugText, AwaitNone) {
  PyExpr await = ExprAwait{.range = TextRange(0, 10), .value = ExprNoneLiteral{.range = TextRange(6, 10)}};
  EXPECT_EQ(debug_text(await),
            "Await(ExprAwait { node_index: NodeIndex(None), range: 0..10, value: NoneLiteral(ExprNoneLiteral { "
            "node_index: NodeIndex(None), range: 6..10 }) })");
}

TEST(DebugText, LambdaWithAndWithoutParameters) {
  // The ranges come from the source text: in "lambda x: x" the first x sits at 7..8 and the
  // second, asked for with occurrence 1, at 10..11. The whole text is 11 bytes long.
  SourceRanges src("lambda x: x");
  PyExpr with = ExprLambda{
      .range = src.whole(),
      .parameters = Parameters{.range = src.at("x"), .args = test_support::list<ParameterWithDefault>(src.parameter("x"))},
      .body = src.name("x", 1)};
  // A present optional is wrapped in `Some(...)` while an absent one is plain `None`. Field order
  // depends on the record: the expression records print node_index before range, but Parameters,
  // Parameter and Identifier print range first.
  EXPECT_EQ(debug_text(with),
            R"x(Lambda(ExprLambda { node_index: NodeIndex(None), range: 0..11, parameters: Some(Parameters { range: 7..8, node_index: NodeIndex(None), posonlyargs: [], args: [ParameterWithDefault { range: 7..8, node_index: NodeIndex(None), parameter: Parameter { range: 7..8, node_index: NodeIndex(None), name: Identifier { id: Name("x"), range: 7..8, node_index: NodeIndex(None) }, annotation: None }, default: None }], vararg: None, kwonlyargs: [], kwarg: None }), body: Name(ExprName { node_index: NodeIndex(None), range: 10..11, id: Name("x"), ctx: Load }) }))x");
  // With no parameter list the field is `None`, which differs from `Some` around a Parameters
  // record with empty lists. The body still prints directly, without a `Some`, because it isn't
  // optional.
  PyExpr without = ExprLambda{.range = TextRange(0, 9), .body = ExprNumberLiteral{.range = TextRange(8, 9), .value = Int::small(0)}};
  EXPECT_EQ(debug_text(without),
            "Lambda(ExprLambda { node_index: NodeIndex(None), range: 0..9, parameters: None, body: "
            "NumberLiteral(ExprNumberLiteral { node_index: NodeIndex(None), range: 8..9, value: Int(0) }) })");
}

// The ranges follow the source in the comment below: the field 2..11 includes both braces, the
// name is at 3..4, and the format specification 7..10 starts after the colon and ends before the
// closing brace. A single f-string prints as `Single(FString(FString {`, one wrapper deeper than a
// single bytes literal, because the part kind is named as well.
TEST(DebugText, InterpolationWithConversionAndFormatSpec) {
  // f'{x!r:>10}'
  PyExpr fstring = ExprFString{
      .range = TextRange(0, 12),
      .value = FStringValue::single(FString{
          .range = TextRange(0, 12),
          .elements = test_support::build::elements(InterpolatedElement{
              .range = TextRange(2, 11),
              .expression = ExprName{.range = TextRange(3, 4), .id = Name("x")},
              .conversion = ConversionFlag::Repr,
              .format_spec = InterpolatedStringFormatSpec{
                  .range = TextRange(7, 10),
                  .elements = test_support::build::elements(
                      InterpolatedStringLiteralElement{.range = TextRange(7, 10), .value = Text(">10")})}})})};
  EXPECT_EQ(debug_text(fstring),
            R"x(FString(ExprFString { node_index: NodeIndex(None), range: 0..12, value: FStringValue { inner: Single(FString(FString { range: 0..12, node_index: NodeIndex(None), elements: [Interpolation(InterpolatedElement { range: 2..11, node_index: NodeIndex(None), expression: Name(ExprName { node_index: NodeIndex(None), range: 3..4, id: Name("x"), ctx: Load }), debug_text: None, conversion: Repr, format_spec: Some(InterpolatedStringFormatSpec { range: 7..10, node_index: NodeIndex(None), elements: [Literal(InterpolatedStringLiteralElement { range: 7..10, node_index: NodeIndex(None), value: ">10" })] }) })], flags: FStringFlags { quote_style: Single, prefix: Regular, triple_quoted: false, unclosed: false } })) } }))x");
}

// The joined text "ab" is not stored when the literal is built; printing it is what creates it.
// The test therefore prints twice, once computing the text and once with it already present, and
// both must give the same output.
TEST(DebugText, ConcatenatedStringPrintsItsJoinedText) {
  // 'a' "b"
  PyExpr concatenated = ExprStringLiteral{
      .range = TextRange(0, 7),
      .value = StringLiteralValue::concatenated(test_support::list<StringLiteral>(
          StringLiteral{.range = TextRange(0, 3), .value = Text("a")},
          StringLiteral{.range = TextRange(4, 7), .value = Text("b"), .flags = {StringLiteralFlags::DOUBLE_QUOTES}}))};
  const std::string expected =
      R"x(StringLiteral(ExprStringLiteral { node_index: NodeIndex(None), range: 0..7, value: StringLiteralValue { inner: Concatenated(ConcatenatedStringLiteral { strings: [StringLiteral { range: 0..3, node_index: NodeIndex(None), value: "a", flags: StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false } }, StringLiteral { range: 4..7, node_index: NodeIndex(None), value: "b", flags: StringLiteralFlags { quote_style: Double, prefix: Empty, triple_quoted: false, unclosed: false } }], value: "ab" }) } }))x";
  // This is a reference into the tree, not a copy, so the two checks of has_joined_value see the
  // state that printing changes. Alternative 1 of `inner` is the concatenated form.
  const auto& value = std::get<1>(concatenated.as<ExprStringLiteral>().value.inner);
  // This check must come before the first debug_text call, which fills in the joined value.
  EXPECT_FALSE(value.has_joined_value());
  EXPECT_EQ(debug_text(concatenated), expected);
  EXPECT_TRUE(value.has_joined_value());
  EXPECT_EQ(debug_text(concatenated), expected);
}

// Bytes print as a list of numbers rather than as quoted text. The byte 0xff has to appear as 255,
// so each byte must be read as unsigned; read as a signed char it would come out as -1.
TEST(DebugText, LiteralFlagsAndBytes) {
  PyExpr raw_bytes = ExprBytesLiteral{
      .range = TextRange(0, 5),
      .value = BytesLiteralValue::single(BytesLiteral{
          .range = TextRange(0, 5), .value = Text("x\xff"), .flags = {BytesLiteralFlags::R_PREFIX_UPPER}})};
  EXPECT_EQ(debug_text(raw_bytes),
            R"x(BytesLiteral(ExprBytesLiteral { node_index: NodeIndex(None), range: 0..5, value: BytesLiteralValue { inner: Single(BytesLiteral { range: 0..5, node_index: NodeIndex(None), value: [120, 255], flags: BytesLiteralFlags { quote_style: Single, prefix: Raw { uppercase_r: true }, triple_quoted: false, unclosed: false } }) } }))x");

  struct Case {
    uint8_t bits;
    const char* text;
  };
  // The rows set flag bits directly, without a literal around them. No quote bit means Single and
  // no prefix bit means Empty. The INVALID bit in the last row leaves no trace in the text: only
  // the four named fields print.
  const Case string_flags[] = {
      {0, "StringLiteralFlags { quote_style: Single, prefix: Empty, triple_quoted: false, unclosed: false }"},
      {StringLiteralFlags::DOUBLE_QUOTES | StringLiteralFlags::TRIPLE_QUOTED | StringLiteralFlags::U_PREFIX,
       "StringLiteralFlags { quote_style: Double, prefix: Unicode, triple_quoted: true, unclosed: false }"},
      {StringLiteralFlags::R_PREFIX_LOWER | StringLiteralFlags::UNCLOSED,
       "StringLiteralFlags { quote_style: Single, prefix: Raw { uppercase: false }, triple_quoted: false, unclosed: "
       "true }"},
      {StringLiteralFlags::R_PREFIX_UPPER | StringLiteralFlags::INVALID,
       "StringLiteralFlags { quote_style: Single, prefix: Raw { uppercase: true }, triple_quoted: false, unclosed: "
       "false }"},
  };
  // The cast makes a failure message show the bits as a number, since a uint8_t would be streamed
  // as a character.
  for (const Case& c : string_flags) EXPECT_EQ(debug_text(StringLiteralFlags{c.bits}), c.text) << int(c.bits);
  // The raw prefix names its field `uppercase_r` here and in bytes literals, but `uppercase` in
  // string literals. A shared printing routine would have to keep that difference.
  EXPECT_EQ(debug_text(TStringFlags{TStringFlags::R_PREFIX_LOWER | TStringFlags::UNCLOSED}),
            "TStringFlags { quote_style: Single, prefix: Raw { uppercase_r: false }, triple_quoted: false, "
            "unclosed: true }");
  // The default prefix also has its own name here: Regular, where string literals say Empty.
  EXPECT_EQ(debug_text(FStringFlags{FStringFlags::DOUBLE_QUOTES | FStringFlags::TRIPLE_QUOTED}),
            "FStringFlags { quote_style: Double, prefix: Regular, triple_quoted: true, unclosed: false }");
}

// The records are built without ranges, so each prints 0..0, and the rows differ in which
// optionals and lists are filled. A keyword without a name and a dict item without a key stand for
// `**kw` and `**d`, and both print `None` in that place. Empty lists print as `[]`.
TEST(DebugText, AbsentAndPresentOptionalsAndEmptyLists) {
  using namespace test_support::build;
  struct Case {
    PyExpr expr;
    const char* text;
  };
  // `None` has two sources in these texts: an absent optional, such as the slice bounds, and the
  // enum value ConversionFlag::None in the f-string row. The DictComp row shows the opposite case,
  // a key that is optional in the record and so prints inside `Some(...)` although its value
  // beside it does not.
  Case cases[] = {
      {ExprYield{},
       "Yield(ExprYield { node_index: NodeIndex(None), range: 0..0, value: None })"},
      {call(name("f"), exprs()),
       "Call(ExprCall { node_index: NodeIndex(None), range: 0..0, func: Name(ExprName { node_index: NodeIndex(None), "
       "range: 0..0, id: Name(\"f\"), ctx: Load }), arguments: Arguments { range: 0..0, node_index: NodeIndex(None), "
       "args: [], keywords: [] } })"},
      {call(name("f"), exprs(), keyword(std::nullopt, name("kw"))),
       "Call(ExprCall { node_index: NodeIndex(None), range: 0..0, func: Name(ExprName { node_index: NodeIndex(None), "
       "range: 0..0, id: Name(\"f\"), ctx: Load }), arguments: Arguments { range: 0..0, node_index: NodeIndex(None), "
       "args: [], keywords: [Keyword { range: 0..0, node_index: NodeIndex(None), arg: None, value: "
       "Name(ExprName { node_index: NodeIndex(None), range: 0..0, id: Name(\"kw\"), ctx: Load }) }] } })"},
      {ExprDict{.items = test_support::list<DictItem>(DictItem{.value = name("d")})},
       "Dict(ExprDict { node_index: NodeIndex(None), range: 0..0, items: [DictItem { key: None, value: "
       "Name(ExprName { node_index: NodeIndex(None), range: 0..0, id: Name(\"d\"), ctx: Load }) }] })"},
      {ExprDictComp{.key = name("k"), .value = name("v")},
       "DictComp(ExprDictComp { node_index: NodeIndex(None), range: 0..0, key: Some(Name(ExprName { node_index: "
       "NodeIndex(None), range: 0..0, id: Name(\"k\"), ctx: Load })), value: Name(ExprName { node_index: "
       "NodeIndex(None), range: 0..0, id: Name(\"v\"), ctx: Load }), generators: [] })"},
      {fstring(fstring_part(elements(field(name("x"))))),
       "FString(ExprFString { node_index: NodeIndex(None), range: 0..0, value: FStringValue { inner: "
       "Single(FString(FString { range: 0..0, node_index: NodeIndex(None), elements: [Interpolation("
       "InterpolatedElement { range: 0..0, node_index: NodeIndex(None), expression: Name(ExprName { node_index: "
       "NodeIndex(None), range: 0..0, id: Name(\"x\"), ctx: Load }), debug_text: None, conversion: None, "
       "format_spec: None })], flags: FStringFlags { quote_style: Single, prefix: Regular, triple_quoted: false, "
       "unclosed: false } })) } })"},
      {ExprCompare{.left = name("a"),
                   .ops = test_support::list<CompareOperator>(CompareOperator::Lt, CompareOperator::NotIn),
                   .comparators = exprs(name("b"), name("c"))},
       "Compare(ExprCompare { node_index: NodeIndex(None), range: 0..0, left: Name(ExprName { node_index: "
       "NodeIndex(None), range: 0..0, id: Name(\"a\"), ctx: Load }), ops: [Lt, NotIn], comparators: [Name(ExprName "
       "{ node_index: NodeIndex(None), range: 0..0, id: Name(\"b\"), ctx: Load }), Name(ExprName { node_index: "
       "NodeIndex(None), range: 0..0, id: Name(\"c\"), ctx: Load })] })"},
      {ExprSlice{}, "Slice(ExprSlice { node_index: NodeIndex(None), range: 0..0, lower: None, upper: None, step: None })"},
      {ExprIpyEscapeCommand{.kind = IpyEscapeKind::Magic2, .value = Text("time")},
       "IpyEscapeCommand(ExprIpyEscapeCommand { node_index: NodeIndex(None), range: 0..0, kind: Magic2, value: "
       "\"time\" })"},
      {tuple(exprs(), true, ExprContext::Store),
       "Tuple(ExprTuple { node_index: NodeIndex(None), range: 0..0, elts: [], ctx: Store, parenthesized: true })"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.expr), c.text);
}

// The two numbers are the start and end offsets of the expression within the text. For " x = "
// with 1 and 2, the leading part is byte 0, the expression is byte 1, and the trailing part is
// everything from byte 2 on, " = ".
TEST(DebugText, DebugTextPartsAndIndices) {
  // f'{ x = }': the text runs from after the brace to the closing brace.
  EXPECT_EQ(debug_text(DebugText(" x = ", 1, 2)), R"x(DebugText { leading: " ", expression: "x", trailing: " = " })x");
  ExprName numbered{.range = TextRange(3, 4), .id = Name("x")};
  // The debug text shows the stored number, which is one more than the index: 6 prints as 7, and
  // index 0 prints as 1. Zero is thus never the stored form of index 0.
  numbered.node_index.set(NodeIndex::from_index(6));
  EXPECT_EQ(debug_text(numbered),
            R"x(ExprName { node_index: NodeIndex(7), range: 3..4, id: Name("x"), ctx: Load })x");
  EXPECT_EQ(debug_text(NodeIndex::from_index(0)), "NodeIndex(1)");

  // The zero is written straight into the object's memory, because from_index(0) gives 1. Printing
  // such a value must stop with this message instead of printing `NodeIndex(0)` or
  // `NodeIndex(None)`.
  NodeIndex zero;
  std::memset(static_cast<void*>(&zero), 0, sizeof zero);
  EXPECT_EQ(stop_message([&] { (void)debug_text(zero); }), "value stored was a valid `NodeIndex`");
}

TEST(DebugText, TextsAreQuotedOnOneLine) {
  PyExpr weird = test_support::build::str("say \"hi\"\\\n\t'caf\xC3\xA9' e\xCC\x81");
  const std::string text = debug_text(weird);
  EXPECT_NE(text.find(R"x(value: "say \"hi\"\\\n\t'café' e\u{301}")x"), std::string::npos) << text;
  // The whole text is searched, not just the value, so a raw line break anywhere in the record
  // fails the test.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Identifiers go through the same quoting as literal text.
  EXPECT_EQ(debug_text(Name("a\"b")), R"x(Name("a\"b"))x");
}

TEST(DebugText, Numbers) {
  struct Case {
    NumberLiteralValue value;
    const char* text;
  };
  // 18446744073709551615 is the largest 64-bit unsigned value, the top of what Int::small is given
  // here. The big integer, one bit longer, prints the text it was built from, with its 0x prefix
  // and underscores intact. A complex number prints as a record, without a wrapper like
  // `Float(...)`.
  const Case cases[] = {
      {Int::small(0), "Int(0)"},
      {Int::small(18446744073709551615u), "Int(18446744073709551615)"},
      {Int::big("0x_1_0000_0000_0000_0000"), "Int(0x_1_0000_0000_0000_0000)"},
      {0.1, "Float(0.1)"},
      {1.0, "Float(1.0)"},
      {1e16, "Float(1e16)"},
      {1e-5, "Float(1e-5)"},
      {std::numeric_limits<double>::infinity(), "Float(inf)"},
      {std::nan(""), "Float(NaN)"},
      {Complex{0.0, 2.0}, "Complex { real: 0.0, imag: 2.0 }"},
      {Complex{1.5, 1e300}, "Complex { real: 1.5, imag: 1e300 }"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_text(c.value), c.text);

  struct FloatCase {
    double value;
    const char* text;
  };
  // The rows sit on both sides of the switch to an exponent. Values from 0.0001 up to but not
  // including 1e16 print in plain form with at least one decimal: 9999999999999998.0 is the last
  // double below 1e16, and 9.999999999999999e-05 is just under the lower bound. The ends of the
  // double range, 5e-324 and 1.7976931348623157e308, check that the shortest digits that identify
  // the value are used.
  const FloatCase floats[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {1000000000000000.0, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {9.999999999999999e-05, "9.999999999999999e-5"},
      {2.5e-5, "2.5e-5"},
      {1e300, "1e300"},
      {123.456, "123.456"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-1.5, "-1.5"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  // A bare double prints without the `Float(...)` that the same value gets inside a
  // NumberLiteralValue.
  for (const FloatCase& c : floats) EXPECT_EQ(debug_text(c.value), c.text);
}

// Python's repr with the exponent spelled as the debug text spells it:
// "1e+16" becomes "1e16" and "1e-05" becomes "1e-5".
std::string respelled_exponent(std::string repr) {
  // Reprs such as "0.5" or "inf" have no exponent and come back unchanged.
  const size_t e = repr.find('e');
  if (e == std::string::npos) return repr;
  // `digits` ends up at the first exponent digit. In "1e-05" it starts at 2, on the sign, moves to
  // 3, and the loop erases the zero there to leave "1e-5". The loop stops while one digit remains,
  // so an exponent is never emptied.
  size_t digits = e + 1;
  if (repr[digits] == '+') {
    // Erasing the plus moves the first digit into its place, so `digits` needs no step forward
    // here, unlike after a minus, which stays in the text.
    repr.erase(digits, 1);
  } else if (repr[digits] == '-') {
    ++digits;
  }
  while (digits + 1 < repr.size() && repr[digits] == '0') repr.erase(digits, 1);
  return repr;
}

TEST(DebugText, RandomFloatsAgreeWithPythonRepr) {
  const auto lines = vesk_test::oracle_lines("floats", 1'000'000, 20240612);
  // Without this check a missing Python would give no lines, the loop would not run, and the test
  // would pass having compared nothing.
  ASSERT_EQ(lines.size(), 1'000'000u) << "Python did not answer";
  int failures = 0;
  for (const auto& [bits_text, repr] : lines) {
    uint64_t bits = 0;
    // The oracle sends each float as the hexadecimal digits of its bit pattern. Reinterpreting
    // those bits gives exactly the double Python had, with no decimal parsing in between that
    // could round it.
    std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits, 16);
    const std::string text = debug_text(std::bit_cast<double>(bits));
    if (text != respelled_exponent(repr)) {
      ADD_FAILURE() << bits_text << ": " << text << " != " << repr;
      // Stopping at ten failures keeps a systematic error from printing up to a million messages.
      if (++failures == 10) return;
    }
  }
}

// A writer that takes `budget` pieces and refuses every later one.
struct RefusingSink {
  int budget;
  // Counts attempts made after the budget ran out, so a walk that ignores a refusal can be told
  // from one that stops.
  int refused = 0;
  std::string taken;
  // DebugWriter takes a plain function and a context pointer, so the sink is passed as `void*` and
  // cast back here. The sink must outlive the writer's use of it.
  static bool write(void* context, std::string_view text) {
    auto& sink = *static_cast<RefusingSink*>(context);
    // A refused piece is not added to `taken`, which therefore holds just the accepted output.
    if (sink.budget == 0) {
      ++sink.refused;
      return false;
    }
    --sink.budget;
    sink.taken.append(text);
    return true;
  }
};

TEST(DebugText, RefusedWriteStopsAtOnce) {
  using namespace test_support::build;
  // The tree includes a string that needs an escape, a float and a keyword, so refusals can fall
  // among different kinds of output.
  PyExpr expr = call(name("f"), exprs(str("a\nb"), floating(0.5)), keyword("k", name("v")));
  const std::string full = debug_text(expr);
  // A budget of 0 refuses the very first piece; the others stop the walk further in. The full text
  // must take more than 40 pieces, or the last round would succeed.
  for (int budget : {0, 1, 7, 40}) {
    RefusingSink sink{budget};
    DebugWriter writer(&RefusingSink::write, &sink);
    EXPECT_FALSE(write_debug(expr, writer));
    // Exactly one refusal is expected: two or more would mean that some level of the walk dropped
    // the false result and kept writing.
    EXPECT_EQ(sink.refused, 1) << "wrote on after a refusal";
    // What was accepted must be a prefix of the full text, so stopping early may not reorder or
    // skip pieces.
    EXPECT_EQ(full.substr(0, sink.taken.size()), sink.taken);
  }
  // With room for 1048576 pieces nothing is refused, which shows that the false results above came
  // from the budget and not from the tree.
  RefusingSink generous{1 << 20};
  DebugWriter writer(&RefusingSink::write, &generous);
  EXPECT_TRUE(write_debug(expr, writer));
  EXPECT_EQ(generous.taken, full);
}

}  // namespace
