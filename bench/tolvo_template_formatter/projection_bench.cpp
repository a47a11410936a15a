// The contract projection of generated templates of 10 KB, 100 KB and 1 MB
// against parsing the same texts: the projection parses once itself, so the
// ratio shows what projecting bodies, tags, attributes and expressions adds.
#include <benchmark/benchmark.h>

#include <string>

#include "generated_templates.h"
#include "tolvo_template_formatter/contract_projection.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tolvo_bench::generated_template;

void BM_ParseTemplate(benchmark::State& state) {
  const std::string text = generated_template(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
    if (!tree) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTemplate)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ContractProjection(benchmark::State& state) {
  const std::string text = generated_template(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto projection = tf::build_contract_projection(text);
    if (!projection) state.SkipWithError(projection.error().text().c_str());
    benchmark::DoNotOptimize(projection);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ContractProjection)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
