// Benchmarks of comment-map building (collection and placement; parsing is
// done before timing).
//   BM_BuildCommentsMaps: the files named one per line in VESK_COMMENT_FILES
//   BM_CommentsPerCopy/N: the file VESK_COMMENT_DENSE repeated N times
// bench/comments_vs_tokenize.py runs both against CPython's tokenize.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace {

// Times building comment maps for Python sources, either for a list of files or for one file
// repeated to show how the cost per comment changes with size. Both benchmarks take their input
// from environment variables, then read, parse and collect ranges before timing starts. They hand
// the results to one shared loop, which builds a map for each file per iteration. Source, tree and
// ranges of a file stay together in one heap object, because building a map needs all three.
struct ParsedFile {
  std::string source;
  std::optional<vesk::PyParsed> parsed;
  vesk::CommentAndParenRanges ranges;
};

std::unique_ptr<ParsedFile> parse(std::string source) {
  auto file = std::make_unique<ParsedFile>();
  // The text is stored in its final place before parsing, so the parser and the later map building
  // see the same string at the same address, even when the vector of files grows.
  file->source = std::move(source);
  vesk::ParseOptions options;
  options.target_version = vesk::kPy315;
  options.mode = vesk::Mode::Module;
  file->parsed = vesk::parser_parse(vesk::parser_new_at(file->source, 0, options));
  // A source with syntax errors yields null, and both callers leave it out of the timed set.
  if (!file->parsed->errors.empty()) return nullptr;
  file->ranges = vesk::collect_comment_and_paren_ranges(file->parsed->tokens);
  return file;
}

std::string read(const std::string& path) {
  // Binary mode keeps line endings as they are in the file. A file that cannot be opened reads as
  // an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void build_all(benchmark::State& state, const std::vector<std::unique_ptr<ParsedFile>>& files) {
  size_t comments = 0;
  for (const auto& f : files) comments += f->ranges.comments.size();
  for (auto _ : state) {
    for (const auto& f : files) {
      // The map is dropped at the end of each turn, so its release is part of the measured time.
      vesk::SharedComments map = vesk::build_comments_map(vesk::NodeRef(f->parsed->syntax), f->source, f->ranges);
      benchmark::DoNotOptimize(map.map().size());
    }
  }
  state.counters["comments"] = static_cast<double>(comments);
  // The inverted rate is time per comment: 1000 comments built in 2 ms per iteration show as 2 µs.
  state.counters["per_comment"] = benchmark::Counter(
      static_cast<double>(comments), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildCommentsMaps(benchmark::State& state) {
  const char* list = std::getenv("VESK_COMMENT_FILES");
  if (list == nullptr) {
    state.SkipWithError("VESK_COMMENT_FILES names no file list");
    return;
  }
  std::vector<std::unique_ptr<ParsedFile>> files;
  std::ifstream in(list);
  std::string path;
  while (std::getline(in, path))
    if (auto file = parse(read(path))) files.push_back(std::move(file));
  build_all(state, files);
}
BENCHMARK(BM_BuildCommentsMaps)->Unit(benchmark::kMillisecond);

void BM_CommentsPerCopy(benchmark::State& state) {
  const char* dense = std::getenv("VESK_COMMENT_DENSE");
  if (dense == nullptr) {
    state.SkipWithError("VESK_COMMENT_DENSE names no file");
    return;
  }
  const std::string one = read(dense);
  std::string source;
  // Nothing is put between the copies, so the file must end in a newline to keep its last line
  // apart from the next copy's first.
  for (int64_t i = 0; i < state.range(0); ++i) source += one;
  std::vector<std::unique_ptr<ParsedFile>> files;
  if (auto file = parse(std::move(source))) files.push_back(std::move(file));
  build_all(state, files);
}
// If the cost is linear, per_comment stays about level from 10 to 1000 copies; a rise shows work
// that grows faster than the source.
BENCHMARK(BM_CommentsPerCopy)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
