// TOLVO_PLURAL and NUMBER as the resolver calls them, in an English bundle.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tolvo_i18n/compiler/locale_bundle.h"

namespace {

using namespace tolvo::i18n;
namespace fluent = vesk::fluent;

// Built on the first call and kept for the rest of the run, so the plural benchmarks and BM_Number
// share one bundle, set up before their timed loops. The profile is registered as "default"
// because BM_Number asks for that name.
const fluent::FluentBundle& english_bundle() {
  static const fluent::FluentBundle bundle = [] {
    fluent::FluentBundle b{"en"};
    FormatRegistrySpec registry;
    registry.number.emplace("default", NumberProfile{});
    if (!build_locale_bundle(b, *parse_locale_strict("en"), registry)) std::abort();
    return b;
  }();
  return bundle;
}

// Wraps each value in its own positional list up front, so the loop times only the calls. One
// iteration calls the function once per value, hence the items are iterations times lists.
void run_plural(benchmark::State& state, const std::vector<std::string>& values, std::vector<fluent::NamedValue> named) {
  const fluent::FluentFunction& plural = *english_bundle().function("TOLVO_PLURAL");
  std::vector<std::vector<fluent::FluentValue>> arguments;
  for (const std::string& value : values) arguments.push_back({value});
  for (auto _ : state) {
    for (const auto& positional : arguments) benchmark::DoNotOptimize(plural(positional, named));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arguments.size()));
}

std::vector<std::string> integers() {
  std::vector<std::string> out;
  // 37 and 1001 share no factor, so the thousand values are distinct: i = 27 gives 999, i = 28
  // wraps to 35, and of 0 to 1000 only 964 is missing.
  for (int i = 0; i < 1000; ++i) out.push_back(std::to_string(i * 37 % 1001));
  return out;
}

void BM_TolvoPluralIntegers(benchmark::State& state) { run_plural(state, integers(), {}); }
BENCHMARK(BM_TolvoPluralIntegers);

void BM_TolvoPluralFractions(benchmark::State& state) {
  std::vector<std::string> values;
  for (const std::string& i : integers()) values.push_back(i + ".5");
  run_plural(state, values, {});
}
BENCHMARK(BM_TolvoPluralFractions);

void BM_TolvoPluralExact(benchmark::State& state) {
  // Only 0 (i = 0) and 1 (i = 487) equal a number in this list; the other 998 values match
  // neither.
  run_plural(state, integers(), {{"exact", std::string("0:none,1:single")}});
}
BENCHMARK(BM_TolvoPluralExact);

void BM_Number(benchmark::State& state) {
  const fluent::FluentFunction& number = *english_bundle().function("NUMBER");
  std::vector<std::vector<fluent::FluentValue>> arguments;
  // The fraction is not padded: i = 5 gives "39595.5" and i = 42 gives "332598.42".
  for (int i = 0; i < 1000; ++i) arguments.push_back({std::to_string(i * 7919) + "." + std::to_string(i % 100)});
  const std::vector<fluent::NamedValue> named = {{"profile", std::string("default")}};
  for (auto _ : state) {
    for (const auto& positional : arguments) benchmark::DoNotOptimize(number(positional, named));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arguments.size()));
}
BENCHMARK(BM_Number);

}  // namespace
