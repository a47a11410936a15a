// Lexing throughput over every .py file of the installed Python library
// (VESK_BENCH_ROOT overrides the folder). Compare with CPython's tokenize on
// the same files: bench/lexer_vs_tokenize.py.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vesk_python_parser/lexer.h"

namespace {

// The list is a static local filled by its lambda on the first call, so the disk is read once and
// later calls return the same vector. A root that is not a directory gives an empty list, which
// BM_LexLibrary reports as a skip.
const std::vector<std::string>& library_sources() {
  static const std::vector<std::string> sources = [] {
    const char* env = std::getenv("VESK_BENCH_ROOT");
    const std::filesystem::path root = env ? env : "/usr/lib/python3.11";
    std::vector<std::string> out;
    if (!std::filesystem::is_directory(root)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      // The symlink test is needed because is_regular_file follows links: a link to a .py file
      // under the same root would otherwise be lexed a second time.
      if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".py") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return sources;
}

// Each file into one token list, pre-sized the way the parser sizes it.
void BM_LexLibrary(benchmark::State& state) {
  const std::vector<std::string>& sources = library_sources();
  if (sources.empty()) {
    state.SkipWithError("no Python library to lex");
    return;
  }
  size_t bytes = 0, tokens = 0;
  for (const std::string& s : sources) bytes += s.size();
  vesk::PyTokens list;
  for (auto _ : state) {
    // Starting again at zero makes the counter hold the tokens of one pass, however many
    // iterations run.
    tokens = 0;
    for (const std::string& source : sources) {
      vesk::Lexer lexer(source, 0, vesk::Mode::Module);
      list.clear();
      // Clearing alone would keep the storage of the largest file so far, and later files would
      // then skip the allocation that belongs to their cost.
      list.shrink_to_fit();
      list.reserve(vesk::initial_token_capacity(source.size()));
      while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) list.push_back(lexer.current_token());
      tokens += list.size();
      benchmark::DoNotOptimize(list.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(sources.size());
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_LexLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
