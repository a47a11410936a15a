// Parse throughput of the JavaScript parser on the largest installed
// JavaScript files (each alone) and on the whole corpus of
// /usr/lib/node_modules and /usr/share/javascript, with and without the
// scope analysis; and the parse and the analysis of N generated
// `let vN = vM;` lines, time per line and per reference as N grows, beside a
// bare walk of the same trees: the tree alone outgrows the caches, so the
// walk shows what memory costs per line at each size; and the analysis with
// the caches emptied before each run, every size reading from memory. Compare with
// esprima-fork on the same files: bench/js_parser.py.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"
#include "vesk_js_scope/scope_analysis.h"

namespace {

struct SourceFile {
  std::string name;
  std::string text;
};

// Every regular .js file of the corpus, largest first.
const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> out;
    for (const char* root : {"/usr/lib/node_modules", "/usr/share/javascript"}) {
      if (!std::filesystem::is_directory(root)) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".js") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.push_back({entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
      }
    }
    std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) { return a.text.size() > b.text.size(); });
    return out;
  }();
  return files;
}

void BM_ParseLargestFile(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  if (corpus().size() <= index) {
    state.SkipWithError("no JavaScript corpus");
    return;
  }
  const SourceFile& file = corpus()[index];
  state.SetLabel(file.name);
  for (auto _ : state) {
    vesk::JsParsedProgram parsed = vesk::parse_js_module(file.text);
    benchmark::DoNotOptimize(parsed.program);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_ParseLargestFile)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Every corpus file per iteration, parsed and, with `analyse`, analysed.
void run_corpus(benchmark::State& state, bool analyse) {
  if (corpus().empty()) {
    state.SkipWithError("no JavaScript corpus");
    return;
  }
  size_t bytes = 0;
  for (const SourceFile& file : corpus()) bytes += file.text.size();
  for (auto _ : state) {
    for (const SourceFile& file : corpus()) {
      vesk::JsParsedProgram parsed = vesk::parse_js_module(file.text);
      benchmark::DoNotOptimize(parsed.program);
      if (!analyse || !parsed.ok()) continue;
      vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
      benchmark::DoNotOptimize(analysis.references.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ParseCorpus(benchmark::State& state) { run_corpus(state, false); }
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseAndAnalyseCorpus(benchmark::State& state) { run_corpus(state, true); }
BENCHMARK(BM_ParseAndAnalyseCorpus)->Unit(benchmark::kMillisecond);

// Page faults of the calling thread so far.
double page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// The counter `faults`: page faults per iteration since `before`.
void count_faults(benchmark::State& state, double before) {
  state.counters["faults"] = benchmark::Counter((page_faults() - before) / static_cast<double>(state.iterations()));
}

// `lines` declarations, each reading an earlier one.
std::string declarations(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "let v" + std::to_string(i) + " = v" + std::to_string(i / 2) + ";\n";
  return text;
}

// The analysis alone of `lines` declarations; the counter is the time per
// reference (one per line). The analysis keeps its working tables per
// thread, and tables of 1 MB or more are large blocks the thread keeps when
// they are freed; with a second argument of 1 the heap also keeps what is
// freed, for the smaller tables: by default glibc may give memory back to
// the kernel after each run, so that it pays for fresh pages on the next.
void BM_AnalyseDeclarations(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  if (state.range(1) == 1) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  const std::string text = declarations(lines);
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(text);
  const double faults = page_faults();
  for (auto _ : state) {
    vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
    benchmark::DoNotOptimize(analysis.references.data());
  }
  count_faults(state, faults);
  state.counters["per_reference"] = benchmark::Counter(static_cast<double>(lines),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyseDeclarations)->ArgsProduct({{10000, 50000, 200000}, {0}})->Unit(benchmark::kMillisecond);

// The same analysis with the caches emptied before each run (a 256 MB
// buffer is written, outside the timing): every size then reads its tree
// and tables from memory, as a program analysed once does, where the runs
// above keep the smaller trees in the caches from one run to the next.
void BM_AnalyseDeclarationsCold(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = declarations(lines);
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(text);
  std::vector<char> sweep(size_t{256} << 20);
  char round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(sweep.begin(), sweep.end(), ++round);
    benchmark::ClobberMemory();
    state.ResumeTiming();
    vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
    benchmark::DoNotOptimize(analysis.references.data());
  }
  state.counters["per_reference"] = benchmark::Counter(static_cast<double>(lines),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyseDeclarationsCold)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The parse alone of the same `lines` declarations; the counter is the time
// per line, so that work moved between the parse and the analysis shows.
// Both count page faults per run: a tree or table mapped afresh for each
// run pays one per 4 KB.
void BM_ParseDeclarations(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = declarations(lines);
  const double faults = page_faults();
  for (auto _ : state) {
    vesk::JsParsedProgram parsed = vesk::parse_js_module(text);
    benchmark::DoNotOptimize(parsed.program);
  }
  count_faults(state, faults);
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseDeclarations)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A walk of the same trees that does nothing at the nodes; the counter is
// the time per line.
void BM_WalkDeclarations(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = declarations(lines);
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(text);
  vesk::JsVisitor visitor;
  for (auto _ : state) vesk::walk_js(*parsed.program, visitor);
  state.counters["per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkDeclarations)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Last, as the heap's settings stay for the rest of the process.
BENCHMARK(BM_AnalyseDeclarations)->ArgsProduct({{10000, 50000, 200000}, {1}})->Unit(benchmark::kMillisecond);

}  // namespace
