// The scans of embedded bodies on the machine's JavaScript and CSS: the
// multi-line token scan and the provider form (unindenting) of the largest
// .js files under /usr/lib/node_modules and of every .css file under
// /usr/share and the Rust toolchains' documentation, each beside a memchr
// pass that counts the line terminators "\n" and "\r" of the same bytes (the
// floor any scan of the text must pay). `FullScan` is the largest .js file in
// which the scan finds nothing and so reads the text to its end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tolvo_template_formatter/embedded_body.h"

namespace {

namespace tf = tolvo::template_formatter;

struct SourceFile {
  std::string name;
  std::string text;
};

std::vector<SourceFile> files_under(const std::vector<std::filesystem::path>& roots, const char* extension) {
  std::vector<SourceFile> out;
  for (const auto& root : roots) {
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error)) {
      if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != extension) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      out.push_back({entry.path().filename().string(),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.text.size() > b.text.size(); });
  return out;
}

// The .js files under /usr/lib/node_modules, largest first.
const std::vector<SourceFile>& js_files() {
  static const std::vector<SourceFile> files = files_under({"/usr/lib/node_modules"}, ".js");
  return files;
}

// The largest .js file that scans to its end.
const SourceFile* full_scan_file() {
  static const SourceFile* file = [] {
    for (const SourceFile& f : js_files())
      if (!tf::has_multiline_token(f.text, tf::EmbeddedLanguage::JavaScript)) return &f;
    return static_cast<const SourceFile*>(nullptr);
  }();
  return file;
}

// Every .css file under /usr/share and the Rust toolchains' documentation.
const std::vector<SourceFile>& css_files() {
  static const std::vector<SourceFile> files = [] {
    std::vector<std::filesystem::path> roots = {"/usr/share"};
    const char* rustup = std::getenv("RUSTUP_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path toolchains = rustup != nullptr ? std::filesystem::path(rustup) / "toolchains"
                                             : home != nullptr ? std::filesystem::path(home) / ".rustup/toolchains"
                                                               : std::filesystem::path();
    std::error_code error;
    if (!toolchains.empty() && std::filesystem::is_directory(toolchains, error))
      for (const auto& toolchain : std::filesystem::directory_iterator(toolchains, error))
        roots.push_back(toolchain.path() / "share/doc");
    return files_under(roots, ".css");
  }();
  return files;
}

// The number of "\n" and "\r" in `text`, found with memchr.
size_t count_line_terminators(const std::string& text) {
  size_t count = 0;
  for (char terminator : {'\n', '\r'}) {
    const char* at = text.data();
    const char* end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, terminator, static_cast<size_t>(end - at)))) != nullptr) {
      ++count;
      ++at;
    }
  }
  return count;
}

const SourceFile* js_file(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const SourceFile* file = index < js_files().size() ? &js_files()[index] : nullptr;
  if (file == nullptr) state.SkipWithError("no JavaScript files under /usr/lib/node_modules");
  return file;
}

void run_scan(benchmark::State& state, const SourceFile& file, tf::EmbeddedLanguage language) {
  bool found = false;
  for (auto _ : state) {
    found = tf::has_multiline_token(file.text, language);
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(file.name + (found ? " (true)" : " (false)"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}

void run_memchr(benchmark::State& state, const SourceFile& file) {
  for (auto _ : state) benchmark::DoNotOptimize(count_line_terminators(file.text));
  state.SetLabel(file.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.text.size()));
}

void BM_HasMultilineToken_Js(benchmark::State& state) {
  if (const SourceFile* file = js_file(state)) run_scan(state, *file, tf::EmbeddedLanguage::JavaScript);
}
BENCHMARK(BM_HasMultilineToken_Js)->DenseRange(0, 2);

void BM_Memchr_Js(benchmark::State& state) {
  if (const SourceFile* file = js_file(state)) run_memchr(state, *file);
}
BENCHMARK(BM_Memchr_Js)->DenseRange(0, 2);

void BM_HasMultilineToken_FullScan(benchmark::State& state) {
  if (const SourceFile* file = full_scan_file())
    run_scan(state, *file, tf::EmbeddedLanguage::JavaScript);
  else
    state.SkipWithError("no .js file without multi-line tokens");
}
BENCHMARK(BM_HasMultilineToken_FullScan);

void BM_Memchr_FullScan(benchmark::State& state) {
  if (const SourceFile* file = full_scan_file())
    run_memchr(state, *file);
  else
    state.SkipWithError("no .js file without multi-line tokens");
}
BENCHMARK(BM_Memchr_FullScan);

void BM_UnindentEmbeddedBody_Js(benchmark::State& state) {
  const SourceFile* file = js_file(state);
  if (file == nullptr) return;
  for (auto _ : state) benchmark::DoNotOptimize(tf::unindent_embedded_body(file->text));
  state.SetLabel(file->name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file->text.size()));
}
BENCHMARK(BM_UnindentEmbeddedBody_Js)->Arg(0);

// Every CSS file per iteration: `operation` 0 scans, 1 unindents, 2 counts
// line terminators with memchr.
void BM_CssFiles(benchmark::State& state) {
  if (css_files().empty()) {
    state.SkipWithError("no .css files");
    return;
  }
  size_t bytes = 0;
  size_t multiline = 0;
  for (const SourceFile& file : css_files()) {
    bytes += file.text.size();
    multiline += tf::has_multiline_token(file.text, tf::EmbeddedLanguage::Css);
  }
  const int64_t operation = state.range(0);
  for (auto _ : state) {
    for (const SourceFile& file : css_files()) {
      if (operation == 0)
        benchmark::DoNotOptimize(tf::has_multiline_token(file.text, tf::EmbeddedLanguage::Css));
      else if (operation == 1)
        benchmark::DoNotOptimize(tf::unindent_embedded_body(file.text));
      else
        benchmark::DoNotOptimize(count_line_terminators(file.text));
    }
  }
  static const char* const kNames[] = {"has_multiline_token", "unindent_embedded_body", "memchr"};
  state.SetLabel(std::string(kNames[operation]) + ", " + std::to_string(css_files().size()) + " files, " +
                 std::to_string(multiline) + " multi-line");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CssFiles)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
