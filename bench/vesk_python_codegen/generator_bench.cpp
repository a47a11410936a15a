// Printing expression trees: a list of mixed calls (the shape
// bench/codegen_vs_unparse.py times with ast.unparse), long strings that need
// escapes, and float texts.
#include <benchmark/benchmark.h>

#include <random>

#include "vesk_python_ast/ast.h"
#include "vesk_python_codegen/generator.h"
#include "vesk_python_literal/float.h"

namespace {

using namespace vesk;

// Times turning values into Python source text: a list of mixed calls, one long string literal and
// a batch of floats. Small builders assemble the expression nodes by hand, leaving their ranges at
// the default, and the benchmarks pass the finished tree to the generator. The float benchmark
// uses no tree and calls the literal writer directly. All input is prepared before the timed
// loops, so they cover the printing and the handling of the output strings.
PyExpr name(std::string_view id) { return ExprName{.id = Name(id)}; }

PyExpr binary(PyExpr left, BinaryOperator op, PyExpr right) {
  // Operands are taken by value and moved in, so nested calls hand their subtrees up without a
  // deep copy.
  return ExprBinOp{.left = std::move(left), .op = op, .right = std::move(right)};
}

PyExpr string(std::string_view value) {
  return ExprStringLiteral{.value = StringLiteralValue::single(StringLiteral{.value = Text(value)})};
}

// f(x.attr, "it's \u00e9\n", 1.5e-05, a + b * (c - d), f'v={v!r:>10}')
PyExpr mixed_call() {
  ThinList<PyExpr> args;
  args.push_back(ExprAttribute{.value = name("x"), .attr = Identifier{.id = Name("attr")}});
  args.push_back(string("it's \u00e9\n"));
  args.push_back(ExprNumberLiteral{.value = 1.5e-05});
  // The tree has no node for parentheses: the subtraction sits under the multiplication, and that
  // nesting alone makes the printed text need them.
  args.push_back(binary(name("a"), BinaryOperator::Add,
                        binary(name("b"), BinaryOperator::Mult, binary(name("c"), BinaryOperator::Sub, name("d")))));
  // Built innermost first, since each list is moved into the node that owns it and is not used
  // afterwards.
  ThinList<InterpolatedStringElement> spec;
  spec.push_back(InterpolatedStringLiteralElement{.value = Text(">10")});
  ThinList<InterpolatedStringElement> elements;
  elements.push_back(InterpolatedStringLiteralElement{.value = Text("v=")});
  elements.push_back(InterpolatedElement{.expression = name("v"),
                                         .conversion = ConversionFlag::Repr,
                                         .format_spec = InterpolatedStringFormatSpec{.elements = std::move(spec)}});
  args.push_back(ExprFString{.value = FStringValue::single(FString{.elements = std::move(elements)})});
  return ExprCall{.func = name("f"), .arguments = Arguments{.args = std::move(args)}};
}

void BM_GenerateMixedList(benchmark::State& state) {
  ThinList<PyExpr> elts;
  for (int64_t i = 0; i < state.range(0); ++i) elts.push_back(mixed_call());
  const PyExpr list = ExprList{.elts = std::move(elts)};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = expression_to_source(list);
    // The list never changes, so each run gives the same size and the last one stands for all when
    // multiplied by the iterations.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GenerateMixedList)->Arg(10000);

// One string of 1 MB: ASCII with a newline, a quote and a non-ASCII letter
// every 64 bytes.
void BM_GenerateLongString(benchmark::State& state) {
  // Whole pieces are appended, so the value ends at or slightly past 1 MB; the throughput below
  // therefore uses its real size. That counts bytes of input, where the mixed list counts bytes of
  // output.
  std::string value;
  while (value.size() < (1u << 20)) value += "lorem ipsum dolor sit amet, consectetur adipiscing elit sed\n'\u00e9";
  const PyExpr literal = string(value);
  for (auto _ : state) benchmark::DoNotOptimize(expression_to_source(literal));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * value.size()));
}
BENCHMARK(BM_GenerateLongString);

void BM_FloatText(benchmark::State& state) {
  // The fixed seed gives the same values on each run of the program, which keeps timings
  // comparable.
  std::mt19937_64 random(1);
  std::vector<double> values(4096);
  for (double& v : values) v = std::uniform_real_distribution<double>(0, 1e6)(random);
  std::string out;
  for (auto _ : state) {
    // Clearing keeps the string's capacity, so once the first pass has grown it, later passes time
    // the formatting and not the allocation.
    out.clear();
    for (double v : values) append_float_literal(out, v);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FloatText);

}  // namespace
