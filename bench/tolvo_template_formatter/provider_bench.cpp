// Benchmark of the built-in Python expression provider: each expression
// parsed three times, its comments mapped, formatted inside the wrapper,
// printed, unwrapped and proved equal to the input.
//   BM_FormatPythonExpression: the texts of VESK_EXPRESSION_SEGMENTS, each
//                              ended by a NUL byte, at width 80
// bench/template_expression_provider.py runs it against CPython's
// ast.parse + ast.unparse of the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/expression_segments.h"
#include "tolvo_template_formatter/python_provider.h"

namespace {

void BM_FormatPythonExpression(benchmark::State& state) {
  const std::vector<std::string> texts = bench::expression_segments();
  if (texts.empty()) {
    state.SkipWithError("set VESK_EXPRESSION_SEGMENTS");
    return;
  }
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::string& text : texts) {
      auto out = tolvo::template_formatter::format_python_expression(text, 80, "\n");
      failed += out ? 0 : 1;
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["expressions"] = static_cast<double>(texts.size());
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_FormatPythonExpression)->Unit(benchmark::kMillisecond);

}  // namespace
