// Throughput of the Fluent parser over the language-pack corpus (every .ftl
// file below VESK_FLUENT_CORPUS, or the directory named by the environment
// variable of the same name), one resource per file as the compiler parses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_fluent/parser.h"

namespace {

namespace fl = vesk::fluent;

// Loads every corpus file into memory on the first call, then times parsing alone, so disk reads
// stay out of the measured loop. The benchmark borrows the cached slices by reference, and they
// live until the process ends. A missing directory and one without matching files both give an
// empty list, which skips the benchmark with an error.
const std::vector<fl::SharedSourceSlice>& corpus() {
  static const std::vector<fl::SharedSourceSlice> sources = [] {
    const char* configured = std::getenv("VESK_FLUENT_CORPUS");
    // A variable that is set but empty still wins over the compiled-in path, and then leads to an
    // empty corpus.
    const std::filesystem::path root = configured != nullptr ? configured : VESK_FLUENT_CORPUS;
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".ftl") paths.push_back(entry.path());
      }
    }
    // Directory iteration has no specified order; sorting makes each run parse the files in the
    // same sequence.
    std::sort(paths.begin(), paths.end());
    std::vector<fl::SharedSourceSlice> out;
    for (const auto& path : paths) {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      out.push_back(fl::source_slice_from_str(text.str()));
    }
    return out;
  }();
  return sources;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto& sources = corpus();
  if (sources.empty()) {
    state.SkipWithError("no Fluent corpus: run scripts/setup --test");
    return;
  }
  size_t bytes = 0;
  // This is the size of one pass, multiplied by the iteration count at the end: 300 bytes over 5
  // iterations report 1500.
  for (const auto& source : sources) bytes += source.size();
  size_t entries = 0;
  for (auto _ : state) {
    for (const auto& source : sources) {
      fl::ParseResult result = fl::parse_resource(source);
      entries += result.resource.entries.size();
      benchmark::DoNotOptimize(result.errors);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(sources.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
