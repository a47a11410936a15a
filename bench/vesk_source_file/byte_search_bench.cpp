// Each path of the byte searches and of the word scans on a 1 MB text of
// source-like lines (ASCII with one non-ASCII byte at the very end): a vector
// or word-at-a-time path is kept only where it beats the portable one here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "vesk_source_file/byte_search_paths.h"
#include "vesk_source_file/word_scan_paths.h"
#include "vesk_support/word_loads.h"

namespace {

namespace paths = vesk::byte_search_paths;

const std::string& text() {
  static const std::string result = [] {
    std::string out;
    // The line is 58 bytes long, so the loop stops after 18,079 copies, at 1,048,582 bytes.
    const std::string line = "    value = compute(items[index], \"key\", 42)  # a comment\n";
    while (out.size() < (1u << 20)) out += line;
    // This one character takes two bytes and brings the text to 1,048,584. Placed last, it makes a
    // search for non-ASCII bytes cross all the lines before its first hit; nearer the front, the
    // search would end early and the byte rate would be wrong.
    out += "\xC3\xA9";
    return out;
  }();
  return result;
}

// Path is a type whose static functions do the work, so each implementation runs under the same
// loop and text and only the path differs.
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

// Unlike the count, this pays for a callback at each hit, 18,079 of them per pass.
template <class Path>
void BM_EachLineFeed(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    size_t last = 0;
    // Adding up the positions gives each callback an effect on a value that is kept, so the calls
    // cannot be dropped as unused.
    Path::template for_each<vesk::kLineFeedByte>(t.data(), t.size(), [&](size_t at) { last += at; });
    benchmark::DoNotOptimize(last);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

// Only the final byte, 0xA9, has the form of a UTF-8 continuation byte, so this times a scan that
// finds almost nothing.
template <class Path>
void BM_CountContinuations(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) benchmark::DoNotOptimize(Path::continuation_bytes(t.data(), t.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

template <class Path>
void BM_MeasureText(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) benchmark::DoNotOptimize(Path::measure(t.data(), t.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

// The case fold a word at a time over the text's words, as lower_ascii
// folds a name.
template <class Path>
void BM_LowerAscii(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    uint64_t folded = 0;
    // The bound keeps the eight-byte load inside the text and would leave out a shorter tail. At
    // the present size there is none: 1,048,584 bytes are exactly 131,073 words.
    for (size_t at = 0; at + 8 <= t.size(); at += 8) {
      folded ^= Path::lower_ascii(vesk::load_word(t.data() + at));
    }
    benchmark::DoNotOptimize(folded);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(t.size()));
}

namespace words = vesk::word_scan_paths;
BENCHMARK(BM_CountContinuations<words::Portable>);
BENCHMARK(BM_CountContinuations<words::Words>);
BENCHMARK(BM_MeasureText<words::Portable>);
BENCHMARK(BM_MeasureText<words::Words>);
BENCHMARK(BM_LowerAscii<words::Portable>);
BENCHMARK(BM_LowerAscii<words::Words>);

BENCHMARK(BM_FindNonAscii<paths::Portable>);
BENCHMARK(BM_CountLineFeeds<paths::Portable>);
BENCHMARK(BM_EachLineFeed<paths::Portable>);
#if defined(__SSE2__)
// The compiler defines the macro only when the target has SSE2; elsewhere the portable searches
// are registered alone.
BENCHMARK(BM_FindNonAscii<paths::Sse2>);
BENCHMARK(BM_CountLineFeeds<paths::Sse2>);
BENCHMARK(BM_EachLineFeed<paths::Sse2>);
#endif

}  // namespace
