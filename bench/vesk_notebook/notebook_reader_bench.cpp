// Reading notebook files into documents (bench/notebook_reader.py runs it
// beside Python's json.loads of the same texts).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vesk_notebook/reader.h"

namespace {

// The texts of the files listed, one path a line, in the file named by
// VESK_NOTEBOOK_BENCH_FILES.
const std::vector<std::string>& notebook_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const char* list = std::getenv("VESK_NOTEBOOK_BENCH_FILES");
    if (list == nullptr) return out;
    std::ifstream paths(list);
    for (std::string path; std::getline(paths, path);) {
      std::ifstream in(path, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return texts;
}

void BM_ReadNotebooks(benchmark::State& state) {
  const std::vector<std::string>& texts = notebook_texts();
  if (texts.empty()) {
    state.SkipWithError("no files: run bench/notebook_reader.py or set VESK_NOTEBOOK_BENCH_FILES");
    return;
  }
  size_t bytes = 0, failed = 0;
  for (const std::string& text : texts) bytes += text.size();
  for (auto _ : state) {
    failed = 0;
    for (const std::string& text : texts) {
      auto doc = vesk::read_notebook_json(text);
      failed += !doc.has_value();
      benchmark::DoNotOptimize(doc);
    }
  }
  state.counters["failed"] = static_cast<double>(failed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadNotebooks)->Unit(benchmark::kMillisecond);

// The JSON reader alone, for the share of the schema check and the
// document's building.
void BM_ParseNotebookJson(benchmark::State& state) {
  const std::vector<std::string>& texts = notebook_texts();
  if (texts.empty()) {
    state.SkipWithError("no files: run bench/notebook_reader.py or set VESK_NOTEBOOK_BENCH_FILES");
    return;
  }
  size_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size();
  for (auto _ : state)
    for (const std::string& text : texts) {
      auto value = vesk::parse_json(text);
      benchmark::DoNotOptimize(value);
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseNotebookJson)->Unit(benchmark::kMillisecond);

}  // namespace
