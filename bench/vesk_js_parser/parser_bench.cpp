// Parse throughput of the JavaScript parser on the largest installed
// JavaScript files (each alone) and on the whole corpus of
// /usr/lib/node_modules and /usr/share/javascript. Compare with esprima-fork
// on the same files: bench/js_parser.py.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vesk_js_parser/parser.h"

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

void BM_ParseCorpus(benchmark::State& state) {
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
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
