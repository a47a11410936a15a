// Formatting whole files: parse, comment placement, formatting and printing
// of each file from memory, as `pyfmt FILE` does (files read before timing).
//   BM_FormatFiles: the files listed in VESK_FORMAT_FILES, one path a line
// bench/format_vs_black.py runs it against Black on the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pyfmt/module_run.h"

namespace {

std::vector<std::string> listed_files() {
  std::vector<std::string> out;
  const char* list = std::getenv("VESK_FORMAT_FILES");
  if (list == nullptr) return out;
  std::ifstream paths(list);
  for (std::string path; std::getline(paths, path);) {
    std::ifstream in(path, std::ios::binary);
    out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

void BM_FormatFiles(benchmark::State& state) {
  const std::vector<std::string> sources = listed_files();
  if (sources.empty()) {
    state.SkipWithError("set VESK_FORMAT_FILES");
    return;
  }
  const vesk::PythonFormatOptions options;
  size_t bytes = 0;
  for (const std::string& source : sources) bytes += source.size();
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::string& source : sources) {
      pyfmt::ModuleRun run = pyfmt::format_module_text(source, options);
      failed += run.error.empty() ? 0 : 1;
      benchmark::DoNotOptimize(run.code);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(sources.size());
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_FormatFiles)->Unit(benchmark::kMillisecond);

}  // namespace
