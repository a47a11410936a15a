// Benchmarks of the document model: writing elements through the buffers and
// measuring text widths.
//   build/dev/bench/vesk_formatter/vesk_formatter_bench
// BM_TextWidthLibrary measures every line of the .py files below
// /usr/lib/python3.11 (VESK_BENCH_ROOT overrides the folder); compare with
// wcwidth on the same lines: bench/text_width.py.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/buffer.h"

namespace {

// Times two separate things: measuring the width of text lines, and writing format elements into
// buffers. The width benchmarks share one set of lines, loaded once into function statics, and
// differ in whether they go through the general entry point or one implementation called by
// pointer. The buffer benchmarks write the same element sequence, once straight into an element
// buffer and once through a wrapper around one, so the gap between their times is the cost of the
// wrapper. The formatting state needs a context type, and an empty one is enough here.
struct NoContext {};

// The lines of the library's .py files, without their line feeds.
const std::vector<std::string_view>& library_lines(size_t& bytes) {
  // The views in `lines` point into these strings, so nothing may be added here once splitting has
  // begun: a growing vector can move its strings and leave the views dangling. That is why all
  // files are read before the first is split.
  static std::vector<std::string> sources;
  static std::vector<std::string_view> lines;
  static size_t total = 0;
  // Emptiness doubles as the "not loaded yet" mark, so when no lines were found the next call
  // searches the folder again.
  if (lines.empty()) {
    const char* env = std::getenv("VESK_BENCH_ROOT");
    const std::filesystem::path root = env ? env : "/usr/lib/python3.11";
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // `is_regular_file` follows links, so links are ruled out first; otherwise a linked file
        // could be measured twice.
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".py") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      for (const std::string& source : sources) {
        std::string_view rest = source;
        while (!rest.empty()) {
          const size_t end = rest.find('\n');
          const std::string_view line = rest.substr(0, end);
          lines.push_back(line);
          total += line.size();
          // The last line may lack a line feed; `npos + 1` would wrap to 0 and the loop would
          // never end, so that case removes all that is left. "ab\ncd" gives "ab" (3 bytes
          // removed), then "cd" (2 removed). "ab\n" gives just "ab", with no empty line after it.
          rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
      }
    }
  }
  bytes = total;
  return lines;
}

void BM_TextWidthLibrary(benchmark::State& state) {
  size_t bytes = 0;
  const std::vector<std::string_view>& lines = library_lines(bytes);
  if (lines.empty()) {
    state.SkipWithError("no Python library to measure");
    return;
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    // Adding up the results makes each call count towards a value that is kept, so the compiler
    // cannot drop the calls.
    for (std::string_view line : lines) sum += vesk::text_width(line, 4).raw();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_TextWidthLibrary)->Unit(benchmark::kMillisecond);

// The same through each path, called by pointer: the vector path (0) and
// the vector path without its read-ahead (1), whose difference is that
// read-ahead's gain, and the portable path (2).
void BM_TextWidthLibraryPath(benchmark::State& state) {
  size_t bytes = 0;
  const std::vector<std::string_view>& lines = library_lines(bytes);
  // The position in this array is the benchmark's argument, so its order and length must match the
  // `DenseRange(0, 2)` of the registration.
  const vesk::text_width_paths::Function paths[] = {vesk::text_width_paths::vector512(),
                                                    vesk::text_width_paths::vector512_without_read_ahead(),
                                                    &vesk::text_width_paths::portable};
  const vesk::text_width_paths::Function path = paths[state.range(0)];
  // A vector entry can be null, so it is checked before the loop calls through it.
  if (lines.empty() || path == nullptr) {
    state.SkipWithError(lines.empty() ? "no Python library to measure" : "this processor has no vector path");
    return;
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    for (std::string_view line : lines) sum += path(line, 4).raw();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TextWidthLibraryPath)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One million elements of a typical mix (tokens, spaces, soft lines, groups
// and owned text), written one by one.
template <class Write>
void write_million(Write&& write) {
  static const std::string_view kText = "identifier";
  // Each round makes 10 writes, so 100000 rounds give the million that both callers report as
  // items processed. Adding or removing a write means changing the divisor too.
  for (int i = 0; i < 1000000 / 10; ++i) {
    write(vesk::FormatElement::start_group(vesk::GroupId::None, vesk::GroupMode::Flat));
    write(vesk::FormatElement::static_text("("));
    write(vesk::FormatElement::line(vesk::LineMode::Soft));
    write(vesk::FormatElement::source_code_slice({0, 10}, vesk::TextWidth::of(10)));
    write(vesk::FormatElement::static_text(","));
    write(vesk::FormatElement::line(vesk::LineMode::SpaceOrBreak));
    // The width of 10 is stated by hand and matches the ten letters of `kText`; change them
    // together.
    write(vesk::FormatElement::owned_text(kText, vesk::TextWidth::of(10)));
    write(vesk::FormatElement::line(vesk::LineMode::Soft));
    write(vesk::FormatElement::static_text(")"));
    write(vesk::FormatElement::end(vesk::TagKind::Group));
  }
}

void BM_WriteElementBuffer(benchmark::State& state) {
  vesk::FormatState<NoContext> format_state(NoContext{});
  for (auto _ : state) {
    // A new buffer for each iteration keeps elements from piling up across iterations, and puts
    // its creation and release inside the measured time.
    vesk::ElementBuffer<NoContext> buffer(format_state);
    write_million([&](vesk::FormatElement e) { buffer.write_element(std::move(e)); });
    benchmark::DoNotOptimize(buffer.elements().data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_WriteElementBuffer)->Unit(benchmark::kMillisecond);

void BM_WriteFlatContentBuffer(benchmark::State& state) {
  vesk::FormatState<NoContext> format_state(NoContext{});
  for (auto _ : state) {
    vesk::ElementBuffer<NoContext> inner(format_state);
    // The wrapper refers to `inner`, so it is declared second and destroyed first; the written
    // elements are read back from `inner`.
    vesk::FlatContentBuffer<NoContext> buffer(inner);
    write_million([&](vesk::FormatElement e) { buffer.write_element(std::move(e)); });
    benchmark::DoNotOptimize(inner.elements().data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_WriteFlatContentBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
