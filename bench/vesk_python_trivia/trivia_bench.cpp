// Benchmarks of the trivia tokenizer and the line index on a generated module.
//   build/dev/bench/vesk_python_trivia/vesk_python_trivia_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/line_index.h"

namespace {

// About 1 MB of Python-like text with comments, names, keywords, operators and
// a few non-ASCII names.
const std::string& module_text() {
  // Built once, on first use. The size is tested only between blocks of four lines and a blank
  // one, so the text passes 1,048,576 bytes by less than one block and ends in a complete block.
  static const std::string text = [] {
    std::string out;
    while (out.size() < (1 << 20)) {
      out += "def handler(request, *args, **kwargs):  # entry point\n";
      out += "    if request.method == GET and not cached:\n";
      // The two escapes are the UTF-8 bytes of one accented letter. The second escape ends by
      // itself because the s after it is not a hex digit.
      out += "        r\xC3\xA9sultat = compute(args) -> value  # fmt: skip\n";
      out += "    return {key: kwargs[key] for key in sorted(kwargs)}\n\n";
    }
    return out;
  }();
  return text;
}

void BM_ForwardTokenizeWholeModule(benchmark::State& state) {
  const std::string& text = module_text();
  for (auto _ : state) {
    auto tokenizer = vesk::simple_tokenizer_starts_at(0, text);
    size_t count = 0;
    while (auto token = tokenizer.next_simple_token()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ForwardTokenizeWholeModule);

void BM_BackwardTokenizeWholeModule(benchmark::State& state) {
  const std::string& text = module_text();
  std::vector<vesk::TextRange> comments;
  // The backward tokenizer takes the comment ranges as input, since a scan from the right reaches
  // a comment's text before its hash sign. They are gathered by one forward pass ahead of the
  // loop, so that pass is not part of the measured time.
  auto forward = vesk::simple_tokenizer_starts_at(0, text);
  while (auto token = forward.next_simple_token())
    if (token->kind == vesk::SimpleTokenKind::Comment) comments.push_back(token->range);
  for (auto _ : state) {
    auto tokenizer = vesk::simple_tokenizer_up_to(static_cast<vesk::TextSize>(text.size()), text, comments);
    size_t count = 0;
    while (auto token = tokenizer.next_simple_token_back()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BackwardTokenizeWholeModule);

// The typical question: the first significant token after a node and the
// line breaks after it, asked at every line start.
void BM_QuestionsPerLine(benchmark::State& state) {
  const std::string& text = module_text();
  // Built before the loop, so the time covers the questions and not the index.
  vesk::LineIndex index(text);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (vesk::TextSize start : index.line_starts()) {
      // A start with no token after it, such as the blank line that ends the text, adds nothing
      // here.
      if (auto token = vesk::first_non_trivia_token(start, text)) sum += token->end();
      sum += vesk::lines_after_trailing_comment(start, text) + vesk::lines_before(start, text);
    }
    benchmark::DoNotOptimize(sum);
  }
  // An item is a line, so the rate is lines per second although each line asks three questions.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(index.line_count()));
}
BENCHMARK(BM_QuestionsPerLine);

void BM_BuildLineIndex(benchmark::State& state) {
  const std::string& text = module_text();
  // The index is a temporary, so each iteration pays for building it and for destroying it.
  for (auto _ : state) benchmark::DoNotOptimize(vesk::LineIndex(text).line_count());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BuildLineIndex);

void BM_SourceLocationPerLine(benchmark::State& state) {
  const std::string& text = module_text();
  vesk::LineIndex index(text);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (vesk::TextSize start : index.line_starts()) {
      // Four bytes into the line gives a column past the first one: in the def line it is the h of
      // handler. On a blank line the offset falls into the next line instead. The blank line at
      // the very end starts one byte before the end of the text, where adding four would run past
      // it, so the start itself is used.
      vesk::TextSize offset = start + 4 <= text.size() ? start + 4 : start;
      sum += index.source_location(offset, text).column;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(index.line_count()));
}
BENCHMARK(BM_SourceLocationPerLine);

}  // namespace
