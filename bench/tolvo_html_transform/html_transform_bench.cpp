// Throughput of mark_html and transform_html over the machine's HTML files.
//
// The corpus is a deterministic sample of the *.html files below /usr, /opt
// and /root (every file in path order, spread evenly until about 10 MB),
// read once. Files that transform_html refuses are left out of its run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolvo_html_transform/marker.h"
#include "tolvo_html_transform/transform.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kCorpusBytes = 10u << 20;
constexpr size_t kMaxFileBytes = 4u << 20;

std::vector<std::string> load_corpus() {
  std::vector<fs::path> paths;
  for (const char* root : {"/usr", "/opt", "/root"}) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code file_ec;
      if (it->path().extension() == ".html" && it->is_regular_file(file_ec) && !it->is_symlink(file_ec) &&
          it->file_size(file_ec) <= kMaxFileBytes) {
        paths.push_back(it->path());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> corpus;
  size_t total = 0;
  // Walk the sorted list with a stride that spreads the sample over it.
  const size_t stride = std::max<size_t>(1, paths.size() / 2000);
  for (size_t start = 0; start < stride && total < kCorpusBytes; ++start) {
    for (size_t i = start; i < paths.size() && total < kCorpusBytes; i += stride) {
      std::ifstream in(paths[i], std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      std::string data = std::move(text).str();
      if (data.find('\0') != std::string::npos) continue;
      total += data.size();
      corpus.push_back(std::move(data));
    }
  }
  return corpus;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> files = load_corpus();
  return files;
}

const std::vector<std::string> kRoot = {"data-root-id"};
const std::vector<std::string> kAll = {"data-v-123"};

void BM_MarkHtml(benchmark::State& state) {
  const std::vector<std::string>& files = corpus();  // loaded outside the timing
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      tolvo::html::MarkedHtml marked = tolvo::html::mark_html(file, kRoot, "c-render-id");
      benchmark::DoNotOptimize(marked.text.data());
      bytes += file.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_MarkHtml)->Unit(benchmark::kMillisecond);

void BM_TransformHtml(benchmark::State& state) {
  const tolvo::html::TransformOptions options{kRoot, kAll, false, "data-id"};
  std::vector<const std::string*> accepted;
  for (const std::string& file : corpus()) {
    if (tolvo::html::transform_html(file, options)) accepted.push_back(&file);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string* file : accepted) {
      auto result = tolvo::html::transform_html(*file, options);
      benchmark::DoNotOptimize(result->html.data());
      bytes += file->size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(accepted.size());
}
BENCHMARK(BM_TransformHtml)->Unit(benchmark::kMillisecond);

}  // namespace
