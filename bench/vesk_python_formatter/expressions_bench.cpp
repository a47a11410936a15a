// Benchmarks of formatting single expressions (parse, comment placement,
// formatting and printing, as `pyfmt --expression` does).
//   BM_FormatExpressions: the texts of VESK_EXPRESSION_SEGMENTS, each ended
//                         by a NUL byte
//   BM_CallChain/N: the fluent chain (a.b().b()…) of N calls in parentheses
//   BM_OperatorChain/N: the operator chain (1+1+…) of N operands in
//                       parentheses
//   BM_ParseExpressions: the parse alone of the same texts
//   BM_ListLiteral/N: a list display of N elements (names, tuples, calls)
// bench/expressions_vs_unparse.py runs them against CPython's ast.unparse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/expression_segments.h"
#include "tools/pyfmt/expression_run.h"

namespace {

void BM_FormatExpressions(benchmark::State& state) {
  const std::vector<std::string> texts = bench::expression_segments();
  if (texts.empty()) {
    state.SkipWithError("set VESK_EXPRESSION_SEGMENTS");
    return;
  }
  const vesk::PythonFormatOptions options;
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::string& text : texts) {
      auto out = pyfmt::format_expression_text(text, options);
      failed += out ? 0 : 1;
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["expressions"] = static_cast<double>(texts.size());
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_FormatExpressions)->Unit(benchmark::kMillisecond);

// The parse alone (with the comment and parenthesized ranges), the share of
// the run that formatting does not control.
void BM_ParseExpressions(benchmark::State& state) {
  const std::vector<std::string> texts = bench::expression_segments();
  vesk::ParseOptions options = vesk::kDefaultExpressionOptions;
  options.target_version = vesk::kPy315;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(text, 0, options));
      vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(parsed.tokens);
      benchmark::DoNotOptimize(ranges);
    }
  }
}
BENCHMARK(BM_ParseExpressions)->Unit(benchmark::kMillisecond);

// Formats `text`, a chain of `units` members or operands, and reports the
// time per unit as `per_<unit>` (and the count in thousands as
// `per_<unit>_count`).
void time_chain(benchmark::State& state, const std::string& text, size_t units, const std::string& unit) {
  const vesk::PythonFormatOptions options;
  for (auto _ : state) {
    auto out = pyfmt::format_expression_text(text, options);
    if (!out) state.SkipWithError(out.error().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.counters["per_" + unit + "_count"] = static_cast<double>(units) / 1000.0;
  state.counters["per_" + unit] = benchmark::Counter(static_cast<double>(units),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_CallChain(benchmark::State& state) {
  const size_t members = static_cast<size_t>(state.range(0));
  std::string text = "(a";
  for (size_t i = 0; i < members; ++i) text += ".b()";
  text += ")";
  time_chain(state, text, members, "member");
}
BENCHMARK(BM_CallChain)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Left-deep operator chains, as deep as they are long.
void BM_OperatorChain(benchmark::State& state) {
  const size_t operands = static_cast<size_t>(state.range(0));
  std::string text = "(1";
  for (size_t i = 1; i < operands; ++i) text += "+1";
  text += ")";
  time_chain(state, text, operands, "operand");
}
BENCHMARK(BM_OperatorChain)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_ListLiteral(benchmark::State& state) {
  const size_t elements = static_cast<size_t>(state.range(0));
  static constexpr const char* kUnits[] = {"item", "(a, b)", "f(x)", "{k: v}", "-n"};
  std::string text = "[";
  for (size_t i = 0; i < elements; ++i) {
    text += kUnits[i % std::size(kUnits)];
    text += ", ";
  }
  text += "]";
  time_chain(state, text, elements, "element");
}
BENCHMARK(BM_ListLiteral)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMicrosecond);

}  // namespace
