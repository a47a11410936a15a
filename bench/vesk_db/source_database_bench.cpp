// The source database over real files (bench/source_database_incremental.py
// runs it beside Python doing the same reads).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "os_host.h"

namespace {

using namespace vesk;

// The paths listed, one a line, in the file named by VESK_SOURCEDB_BENCH_FILES.
const std::vector<std::string>& paths() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    const char* name = std::getenv("VESK_SOURCEDB_BENCH_FILES");
    if (name == nullptr) return out;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }();
  return list;
}

struct Loaded {
  sourcedb::OsHostSystem host;
  db::SourceDatabase database{host};
  std::vector<db::File> files;

  Loaded() {
    for (const std::string& path : paths()) files.push_back(database.create_file(db::FileLocation::system(path)));
  }
  size_t pass() {
    size_t bytes = 0;
    for (db::File file : files) {
      bytes += db::source_text(database, file).python_text().size();
      benchmark::DoNotOptimize(db::line_index(database, file));
    }
    return bytes;
  }
};

// A fresh database reads every file and builds its line index.
void BM_ColdPass(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_incremental.py");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    Loaded loaded;
    bytes = loaded.pass();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ColdPass)->Unit(benchmark::kMillisecond);

// After one file's revision bump, every query is asked again.
void BM_SecondPass(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_incremental.py");
    return;
  }
  Loaded loaded;
  loaded.pass();
  uint64_t source_runs = 0, line_runs = 0;
  for (auto _ : state) {
    const uint64_t s0 = loaded.database.source_text_table().executions();
    const uint64_t l0 = loaded.database.line_index_table().executions();
    loaded.database.set_revision(loaded.files[0], loaded.database.revision(loaded.files[0]) + 1);
    loaded.pass();
    source_runs = loaded.database.source_text_table().executions() - s0;
    line_runs = loaded.database.line_index_table().executions() - l0;
  }
  state.counters["source_text_runs"] = static_cast<double>(source_runs);
  state.counters["line_index_runs"] = static_cast<double>(line_runs);
}
BENCHMARK(BM_SecondPass)->Unit(benchmark::kMillisecond);

// Every entry of the zip named by VESK_SOURCEDB_BENCH_ZIP read as text.
void BM_VendoredReads(benchmark::State& state) {
  const char* name = std::getenv("VESK_SOURCEDB_BENCH_ZIP");
  if (name == nullptr) {
    state.SkipWithError("no zip: run bench/source_database_incremental.py");
    return;
  }
  auto bytes = sourcedb::read_file_bytes(name);
  auto archive = db::VendoredArchive::open_shared(std::make_shared<const std::string>(std::move(bytes.value())));
  if (!archive) {
    state.SkipWithError(archive.error().description.c_str());
    return;
  }
  size_t total = 0, failed = 0;
  for (auto _ : state) {
    total = 0;
    failed = 0;
    for (size_t i = 0; i < archive->size(); ++i) {
      auto text = archive->read_entry_text(i);
      if (text) total += text->size();
      else ++failed;
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["failed"] = static_cast<double>(failed);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_VendoredReads)->Unit(benchmark::kMillisecond);

}  // namespace
