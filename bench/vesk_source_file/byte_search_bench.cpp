// Each path of the byte searches on a 1 MB text of source-like lines (ASCII
// with one non-ASCII byte at the very end): a vector path is kept only where
// it beats the portable one here.
#include <benchmark/benchmark.h>

#include <string>

#include "vesk_source_file/byte_search_paths.h"

namespace {

namespace paths = vesk::byte_search_paths;

const std::string& text() {
  static const std::string result = [] {
    std::string out;
    const std::string line = "    value = compute(items[index], \"key\", 42)  # a comment\n";
    while (out.size() < (1u << 20)) out += line;
    out += "\xC3\xA9";
    return out;
  }();
  return result;
}

template <class Path>
void BM_FindNonAscii(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state)
    benchmark::DoNotOptimize(Path::template find<vesk::kNonAsciiBytes, true>(t.data(), 0, t.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

template <class Path>
void BM_CountLineFeeds(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) benchmark::DoNotOptimize(Path::count_byte(t.data(), 0, t.size(), '\n'));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

template <class Path>
void BM_EachLineFeed(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    size_t last = 0;
    Path::template for_each<vesk::kLineFeedByte>(t.data(), t.size(), [&](size_t at) { last += at; });
    benchmark::DoNotOptimize(last);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

BENCHMARK(BM_FindNonAscii<paths::Portable>);
BENCHMARK(BM_CountLineFeeds<paths::Portable>);
BENCHMARK(BM_EachLineFeed<paths::Portable>);
#if defined(__SSE2__)
BENCHMARK(BM_FindNonAscii<paths::Sse2>);
BENCHMARK(BM_CountLineFeeds<paths::Sse2>);
BENCHMARK(BM_EachLineFeed<paths::Sse2>);
#endif

}  // namespace
