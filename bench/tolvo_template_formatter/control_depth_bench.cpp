// Planning one pass and building the contract projection of control tags
// nested 125 to 1,000 deep (`c-if` and `c-for` around a text), the limit
// of template nesting. Items are levels: time per level must stay flat as the
// depth grows, since every control body is laid out once whatever encloses it.
#include <benchmark/benchmark.h>

#include <string>

#include "plan_timing.h"
#include "tolvo_template_formatter/contract_projection.h"

namespace {

namespace tf = tolvo::template_formatter;

// Shape 0: `c-if` in `c-if`; shape 1: `c-for` in `c-for` (loop variables
// may not shadow each other). A text at the bottom.
std::string nested_control_tags(int64_t depth, int64_t shape) {
  std::string text;
  for (int64_t i = 0; i < depth; ++i)
    text += shape == 0 ? std::string("<c-if cond=\"a\">") : "<c-for each=\"x" + std::to_string(i) + " in y\">";
  text += "x";
  for (int64_t i = 0; i < depth; ++i) text += shape == 0 ? "</c-if>" : "</c-for>";
  return text;
}

void depths(benchmark::internal::Benchmark* bench) {
  for (int64_t shape : {0, 1})
    for (int64_t depth : {125, 250, 500, 1000}) bench->Args({depth, shape});
  bench->Unit(benchmark::kMicrosecond);
}

void BM_PlanNestedControlTags(benchmark::State& state) {
  tolvo_bench::time_one_plan(state, nested_control_tags(state.range(0), state.range(1)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanNestedControlTags)->Apply(depths);

void BM_ProjectNestedControlTags(benchmark::State& state) {
  const std::string text = nested_control_tags(state.range(0), state.range(1));
  for (auto _ : state) {
    auto projection = tf::build_contract_projection(text);
    if (!projection) state.SkipWithError(projection.error().text().c_str());
    benchmark::DoNotOptimize(projection);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectNestedControlTags)->Apply(depths);

}  // namespace
