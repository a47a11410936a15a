// Parsing real expressions one at a time, as the template parser and
// safe_eval do: every expression of the list named by
// VESK_PARSER_BENCH_EXPRESSIONS (one per line; backslash, line feed and
// carriage return escaped as \\, \n, \r). bench/parser_vs_ast.py writes the
// list from the installed Python library and compares with CPython's
// `ast.parse(e, mode="eval")` on the same list.
//
// Parsing whole modules: every file named in VESK_PARSER_BENCH_FILES (one
// path per line). bench/module_parser_vs_ast.py lists the installed Python
// library and compares with CPython's `ast.parse` of the same files.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vesk_python_parser/parser_state.h"

namespace {

std::string unescape(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char next = line[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

const std::vector<std::string>& expressions() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    const char* path = std::getenv("VESK_PARSER_BENCH_EXPRESSIONS");
    if (path == nullptr) return out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) out.push_back(unescape(line));
    return out;
  }();
  return list;
}

// The entry point every template expression goes through.
void BM_ParseExpressions(benchmark::State& state) {
  const std::vector<std::string>& list = expressions();
  if (list.empty()) {
    state.SkipWithError("no expressions: run bench/parser_vs_ast.py or set VESK_PARSER_BENCH_EXPRESSIONS");
    return;
  }
  size_t failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::string& source : list) {
      auto parsed = vesk::parse_python_expression(source);
      failed += !parsed.has_value();
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["expressions"] = static_cast<double>(list.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["per_expression"] = benchmark::Counter(static_cast<double>(list.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseExpressions)->Unit(benchmark::kMillisecond);

// Whole modules as the formatter and the source database parse them.
void BM_ParseModules(benchmark::State& state) {
  static const std::vector<std::string> sources = [] {
    std::vector<std::string> out;
    const char* list = std::getenv("VESK_PARSER_BENCH_FILES");
    if (list == nullptr) return out;
    std::ifstream paths(list);
    std::string path;
    while (std::getline(paths, path)) {
      std::ifstream in(path, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  if (sources.empty()) {
    state.SkipWithError("no files: run bench/module_parser_vs_ast.py or set VESK_PARSER_BENCH_FILES");
    return;
  }
  size_t bytes = 0, failed = 0;
  for (const std::string& source : sources) bytes += source.size();
  for (auto _ : state) {
    failed = 0;
    for (const std::string& source : sources) {
      vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, vesk::ParseOptions{}));
      failed += !parsed.errors.empty();
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["files"] = static_cast<double>(sources.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseModules)->Unit(benchmark::kMillisecond);

// One long left-nested chain, built and released in loops.
void BM_ParseLongChain(benchmark::State& state) {
  std::string source = "a";
  for (int i = 0; i < 100000; ++i) source += " + a";
  for (auto _ : state) {
    auto parsed = vesk::parse_python_expression(source);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ParseLongChain)->Unit(benchmark::kMillisecond);

}  // namespace
