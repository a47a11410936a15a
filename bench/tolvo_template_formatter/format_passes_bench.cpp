// Planning one pass and running every pass of the driver over generated
// templates of 10 KB, 100 KB and 1 MB, beside parsing the same texts in the
// same run. Shapes: 0 cards with expressions and code-bearing attributes,
// 1 the same markup without Python code (written unformatted), 2 that markup
// on one line.
#include <benchmark/benchmark.h>

#include <string>

#include "generated_templates.h"
#include "plan_timing.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

std::string shaped(const benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  switch (state.range(1)) {
    case 0:
      return tolvo_bench::generated_template(bytes);
    case 1:
      return tolvo_bench::generated_markup(bytes);
    default:
      return tolvo_bench::generated_one_line(bytes);
  }
}

void sizes_and_shapes(benchmark::internal::Benchmark* bench, int last_shape) {
  for (int shape = 0; shape <= last_shape; ++shape)
    for (int64_t bytes : {10 << 10, 100 << 10, 1 << 20}) bench->Args({bytes, shape});
  bench->Unit(benchmark::kMillisecond);
}

void BM_ParseForFormatting(benchmark::State& state) {
  const std::string text = shaped(state);
  for (auto _ : state) {
    auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
    if (!tree) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseForFormatting)->Apply([](auto* b) { sizes_and_shapes(b, 2); });

// The plan of one pass (comment map, structural plan, sorts) over a parsed
// text.
void BM_PlanOnePass(benchmark::State& state) {
  const std::string text = shaped(state);
  tolvo_bench::time_one_plan(state, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlanOnePass)->Apply([](auto* b) { sizes_and_shapes(b, 2); });

// Every pass of the driver: parse, plan, edits, until a pass changes nothing.
void BM_FormatPasses(benchmark::State& state) {
  const std::string text = shaped(state);
  uint64_t passes = 0;
  for (auto _ : state) {
    auto result = tf::run_format_passes(text);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    passes = result->passes;
    benchmark::DoNotOptimize(result);
  }
  state.counters["passes"] = static_cast<double>(passes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FormatPasses)->Apply([](auto* b) { sizes_and_shapes(b, 2); });

}  // namespace
