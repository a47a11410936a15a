// Timing one plan of a formatting pass over a parsed text, shared by the
// benchmarks of the driver and of deep control tags.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo_bench {

/// Parses `text` once, then times `build_source_inventory` (comment map,
/// structural plan, sorts) over it in the state's loop.
inline void time_one_plan(benchmark::State& state, const std::string& text) {
  namespace tp = tolvo::template_parser;
  auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
  if (!tree) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    auto inventory = tolvo::template_formatter::build_source_inventory(text, *tree);
    if (!inventory) state.SkipWithError(inventory.error().message.c_str());
    benchmark::DoNotOptimize(inventory);
  }
}

}  // namespace tolvo_bench
