// Formatting whole files: parse, comment placement, formatting and printing
// of each file from memory, as `pyfmt FILE` does (files read before timing).
//   BM_FormatFiles: the files listed in VESK_FORMAT_FILES, one path a line
//   BM_AssignmentCall: `x[i] = f(a, a, ...)` with 10,000 to 80,000 arguments
//     (the value's shapes share one formatted call), time per argument
//   BM_ElifChain: an `if` with 10,000 to 80,000 `elif` clauses, time per clause
//   BM_NestedIf, BM_NestedCall: 25 to 200 nested `if` statements, or calls in
//     an assignment's value, time per level
// With VESK_FORMAT_TIMES set, BM_FormatFiles also writes the time of each
// listed file (best of five runs, in seconds) to that path, one a line; with
// VESK_FORMAT_DOCSTRING_CODE set it formats the code examples of docstrings.
// bench/format_vs_black.py runs them, BM_FormatFiles against Black on the
// same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Writes the best of five times of formatting each of `sources` to `path`.
void write_file_times(const std::vector<std::string>& sources, const vesk::PythonFormatOptions& options,
                      const char* path) {
  std::ofstream out(path);
  for (const std::string& source : sources) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      pyfmt::ModuleRun formatted = pyfmt::format_module_text(source, options);
      benchmark::DoNotOptimize(formatted.code);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    out << best << '\n';
  }
}

void BM_FormatFiles(benchmark::State& state) {
  const std::vector<std::string> sources = listed_files();
  if (sources.empty()) {
    state.SkipWithError("set VESK_FORMAT_FILES");
    return;
  }
  vesk::PythonFormatOptions options;
  if (std::getenv("VESK_FORMAT_DOCSTRING_CODE") != nullptr) options.docstring_code = vesk::DocstringCode::Enabled;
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
  if (const char* times = std::getenv("VESK_FORMAT_TIMES")) write_file_times(sources, options, times);
}
BENCHMARK(BM_FormatFiles)->Unit(benchmark::kMillisecond);

// Formats `source` as a module per iteration and reports the time per unit
// (`units` of them) as the counter `counter`.
void time_module(benchmark::State& state, const std::string& source, size_t units, const char* counter) {
  const vesk::PythonFormatOptions options;
  for (auto _ : state) {
    pyfmt::ModuleRun run = pyfmt::format_module_text(source, options);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(run.code);
  }
  state.counters[counter] = benchmark::Counter(
      static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AssignmentCall(benchmark::State& state) {
  const size_t arguments = static_cast<size_t>(state.range(0));
  std::string source = "x[i] = f(a";
  source.reserve(source.size() + 3 * arguments + 2);
  for (size_t i = 1; i < arguments; ++i) source += ", a";
  source += ")\n";
  time_module(state, source, arguments, "per_argument");
}
BENCHMARK(BM_AssignmentCall)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_ElifChain(benchmark::State& state) {
  const size_t clauses = static_cast<size_t>(state.range(0));
  std::string source = "if x == 0:\n    pass\n";
  source.reserve(source.size() + 32 * clauses);
  for (size_t i = 1; i < clauses; ++i) source += "elif x == " + std::to_string(i) + ":\n    pass\n";
  time_module(state, source, clauses, "per_clause");
}
BENCHMARK(BM_ElifChain)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_NestedIf(benchmark::State& state) {
  const size_t levels = static_cast<size_t>(state.range(0));
  std::string source;
  for (size_t i = 0; i < levels; ++i) source += std::string(4 * i, ' ') + "if x" + std::to_string(i) + ":\n";
  source += std::string(4 * levels, ' ') + "pass\n";
  time_module(state, source, levels, "per_level");
}
BENCHMARK(BM_NestedIf)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_NestedCall(benchmark::State& state) {
  const size_t levels = static_cast<size_t>(state.range(0));
  std::string source = "y = ";
  for (size_t i = 0; i < levels; ++i) source += "f(";
  source += "x" + std::string(levels, ')') + "\n";
  time_module(state, source, levels, "per_level");
}
BENCHMARK(BM_NestedCall)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
