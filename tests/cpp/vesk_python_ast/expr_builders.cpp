// The expression holding every kind, for tests of the whole-tree walks.
#include "expr_builders.h"

namespace vesk::test_support {

// `at` is the one counter that the range-making lambdas below share. Braced initializers run left
// to right, but C++ leaves the order of function arguments open, so do not rely on which name in
// `exprs(nm("a"), nm("b"))` gets the lower range.
PyExpr every_kind(TextSize start) {
  using namespace build;
  // Every node gets its own one-byte range, in building order.
  TextSize at = start;
  // Each call uses up one byte. With `start` = 0 the first call gives 0..1 and the second 1..2, so
  // two nodes never get the same range from it.
  auto r = [&at] { return TextRange::at(at++, 1); };
  // An identifier has a range of its own besides that of the node holding it, so it takes a byte
  // too.
  auto id = [&](std::string_view text) { return Identifier{.id = Name(text), .range = r()}; };
  auto nm = [&](std::string_view text, ExprContext ctx = ExprContext::Load) -> PyExpr {
    return ExprName{.range = r(), .id = Name(text), .ctx = ctx};
  };
  auto num = [&](NumberLiteralValue value) -> PyExpr { return ExprNumberLiteral{.range = r(), .value = std::move(value)}; };
  auto lit = [&](std::string_view text) -> InterpolatedStringElement {
    return InterpolatedStringLiteralElement{.range = r(), .value = Text(text)};
  };
  // A lambda and not a shared value: each comprehension calls it and so gets fresh ranges. It
  // yields one async clause with two conditions, so lists of conditions with more than one entry
  // are covered.
  auto generators = [&] {
    return ThinList<Comprehension>::of(Comprehension{.range = r(),
                                                     .target = nm("item", ExprContext::Store),
                                                     .iter = nm("a_rather_long_iterable_name"),
                                                     .ifs = exprs(nm("keep"), nm("also_keep")),
                                                     .is_async = true});
  };
  // At 36 bytes this does not fit inside a Name, while the short names do. Using both makes
  // copying and comparing go through both ways of storing text.
  const std::string_view long_name = "identifier_longer_than_sixteen_bytes";

  ThinList<PyExpr> all;
  // Three operands under a single operator, as in `a or b or c`, are one flat list and not nested
  // pairs.
  all.push_back(ExprBoolOp{.range = r(), .op = BoolOperator::Or, .values = exprs(nm("a"), nm("b"), nm("c"))});
  all.push_back(ExprNamed{.range = r(), .target = nm("n", ExprContext::Store), .value = num(Int::small(1))});
  all.push_back(ExprBinOp{.range = r(), .left = nm(long_name), .op = BinaryOperator::FloorDiv, .right = num(2.5)});
  all.push_back(ExprUnaryOp{.range = r(), .op = UnaryOperator::Not, .operand = nm("x")});
  // Corresponds to `lambda p, /, <long_name>: int = 3, *args, k=None, **kwargs: dict: p` in
  // structure. Parameters with and without a default or annotation are mixed, so both the present
  // and the absent case of each optional field occur.
  all.push_back(ExprLambda{
      .range = r(),
      .parameters = Parameters{.range = r(),
                               .posonlyargs = ThinList<ParameterWithDefault>::of(ParameterWithDefault{
                                   .range = r(), .parameter = Parameter{.range = r(), .name = id("p")}}),
                               .args = ThinList<ParameterWithDefault>::of(ParameterWithDefault{
                                   .range = r(),
                                   .parameter = Parameter{.range = r(), .name = id(long_name), .annotation = nm("int")},
                                   .default_ = num(Int::small(3))}),
                               .vararg = Parameter{.range = r(), .name = id("args")},
                               .kwonlyargs = ThinList<ParameterWithDefault>::of(ParameterWithDefault{
                                   .range = r(), .parameter = Parameter{.range = r(), .name = id("k")}, .default_ = none()}),
                               .kwarg = Parameter{.range = r(), .name = id("kwargs"), .annotation = nm("dict")}},
      .body = nm("p")});
  // Here the parameter list itself is absent, which is different from an empty one. It comes after
  // the full lambda because first_of_kind() returns the earlier of two elements of the same kind.
  all.push_back(ExprLambda{.range = r(), .body = ExprEllipsisLiteral{.range = r()}});
  all.push_back(ExprIf{.range = r(), .test = nm("t"), .body = nm("b"), .orelse = nm("o")});
  // Corresponds to `{k: v, **mapping}`: an item without a key is an unpacking, so code walking the
  // items must not expect a key.
  all.push_back(ExprDict{.range = r(),
                         .items = ThinList<DictItem>::of(DictItem{.key = nm("k"), .value = nm("v")},
                                                         DictItem{.value = nm("mapping")})});
  // 99999999999999999999 is above 18446744073709551615, the largest 64-bit value, so the set holds
  // both a small and a big integer.
  all.push_back(ExprSet{.range = r(), .elts = exprs(num(Int::small(1)), num(Int::big("99999999999999999999")))});
  all.push_back(ExprListComp{.range = r(), .elt = nm("item"), .generators = generators()});
  all.push_back(ExprSetComp{.range = r(), .elt = nm("item"), .generators = generators()});
  all.push_back(ExprDictComp{.range = r(), .key = nm("k"), .value = nm("v"), .generators = generators()});
  // The second dict comprehension leaves out the key, the counterpart of the keyless item above.
  all.push_back(ExprDictComp{.range = r(), .value = nm("m"), .generators = generators()});
  all.push_back(ExprGenerator{.range = r(), .elt = nm("item"), .generators = generators(), .parenthesized = true});
  all.push_back(ExprAwait{.range = r(), .value = nm("coroutine")});
  all.push_back(ExprYield{.range = r()});
  all.push_back(ExprYield{.range = r(), .value = nm("y")});
  all.push_back(ExprYieldFrom{.range = r(), .value = nm("it")});
  // Corresponds to `a < b is not c`. Operator i stands before comparator i, so the two lists must
  // have equal length.
  all.push_back(ExprCompare{.range = r(),
                            .left = nm("a"),
                            .ops = ThinList<CompareOperator>::of(CompareOperator::Lt, CompareOperator::IsNot),
                            .comparators = exprs(nm("b"), nm("c"))});
  {
    // The keywords are built ahead of the call, so their ranges are lower than the call's own. The
    // second has no name, which is the form of `**kw`.
    ThinList<Keyword> keywords;
    keywords.push_back(Keyword{.range = r(), .arg = id("key"), .value = num(Complex{0.0, 2.0})});
    keywords.push_back(Keyword{.range = r(), .value = nm("kw")});
    all.push_back(ExprCall{
        .range = r(),
        .func = ExprAttribute{.range = r(), .value = nm("obj"), .attr = id(long_name)},
        .arguments = Arguments{.range = r(),
                               .args = exprs(nm("a"), ExprStarred{.range = r(), .value = nm("rest")}),
                               .keywords = std::move(keywords)}});
  }
  {
    // 'pre' f'a{x!r:>{width}}' f'{y = }'
    InterpolatedElement nested{.range = r(), .expression = nm("width")};
    InterpolatedElement with_spec{
        .range = r(),
        .expression = nm("x"),
        .conversion = ConversionFlag::Repr,
        .format_spec = InterpolatedStringFormatSpec{.range = r(), .elements = elements(lit(">"), std::move(nested))}};
    InterpolatedElement with_debug{
        .range = r(), .expression = nm("y"), .debug_text = DebugText("y = ", 0, 1), .conversion = ConversionFlag::Str};
    // The order of parts and elements matters outside this function: the deep-difference equality
    // test reaches `width` as part 1, element 1, specification element 1. Plain and formatted
    // parts are mixed on purpose of coverage.
    all.push_back(ExprFString{
        .range = r(),
        .value = FStringValue::concatenated(ThinList<FStringPart>::of(
            FStringPart(StringLiteral{.range = r(), .value = Text("pre"), .flags = {StringLiteralFlags::U_PREFIX}}),
            FStringPart(FString{.range = r(), .elements = elements(lit("a"), std::move(with_spec))}),
            FStringPart(FString{.range = r(),
                                .elements = elements(std::move(with_debug)),
                                .flags = {FStringFlags::DOUBLE_QUOTES}})))});
  }
  // Built with `single`, while the f-string, string and bytes values here use `concatenated`, so
  // both forms of a literal value occur in the tree.
  all.push_back(ExprTString{
      .range = r(),
      .value = TStringValue::single(TString{
          .range = r(),
          .elements = elements(lit("t"), InterpolatedElement{.range = r(), .expression = nm("z")}),
          .flags = {TStringFlags::R_PREFIX_UPPER}})});
  all.push_back(ExprStringLiteral{
      .range = r(),
      .value = StringLiteralValue::concatenated(ThinList<StringLiteral>::of(
          StringLiteral{.range = r(), .value = Text("a text longer than the inline capacity")},
          StringLiteral{.range = r(), .value = Text("b"), .flags = {StringLiteralFlags::TRIPLE_QUOTED}}))});
  // The byte 0xff can never occur in valid UTF-8, so code handling this value must treat it as raw
  // bytes and not as text.
  all.push_back(ExprBytesLiteral{
      .range = r(),
      .value = BytesLiteralValue::concatenated(ThinList<BytesLiteral>::of(
          BytesLiteral{.range = r(), .value = Text("\x01\xff")}, BytesLiteral{.range = r(), .value = Text("z")}))});
  all.push_back(ExprBooleanLiteral{.range = r(), .value = true});
  all.push_back(ExprNoneLiteral{.range = r()});
  // Corresponds to `seq[1::s]`: the upper bound is absent between two that are present.
  all.push_back(ExprSubscript{.range = r(),
                              .value = nm("seq"),
                              .slice = ExprSlice{.range = r(), .lower = num(Int::small(1)), .step = nm("s")},
                              .ctx = ExprContext::Del});
  all.push_back(ExprList{.range = r(), .elts = exprs(nm("l")), .ctx = ExprContext::Store});
  all.push_back(ExprTuple{.range = r(), .elts = exprs(nm("t1"), nm("t2")), .parenthesized = true});
  all.push_back(ExprIpyEscapeCommand{.range = r(), .kind = IpyEscapeKind::Shell, .value = Text("ls -la")});
  // `at` is read only now, after all elements have taken their ranges, so the list spans from
  // `start` to the end of the last one handed out.
  return ExprList{.range = TextRange(start, at), .elts = std::move(all)};
}

}  // namespace vesk::test_support
