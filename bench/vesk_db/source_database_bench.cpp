// The source database over real files (bench/source_database_incremental.py
// runs it beside Python doing the same reads; bench/source_database_vs_ast.py
// runs the parsed_module passes beside CPython's compile).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "os_host.h"
#include "vesk_db/memory_usage.h"
#include "vesk_python_parser/parser_state.h"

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

// A host whose text of one path can be replaced, for the incremental pass.
class EditableHost : public sourcedb::OsHostSystem {
 public:
  std::string edited_path, edited_text;
  std::expected<std::string, IoError> read_system_text(std::string_view path) override {
    if (path == edited_path) return edited_text;
    return OsHostSystem::read_system_text(path);
  }
};

struct Parsed {
  EditableHost host;
  db::SourceDatabase database{host};
  std::vector<db::PythonFile> files;

  Parsed() {
    for (const std::string& path : paths())
      files.push_back(database.python_file(database.create_file(db::FileLocation::system(path)), {3, 11}));
  }
  // Runs parsed_module on every file; returns the bytes parsed.
  size_t pass(size_t* nodes = nullptr, size_t* table_bits = nullptr) {
    size_t bytes = 0;
    for (db::PythonFile file : files) {
      const auto parsed = db::parsed_module(database, file);
      const auto module = parsed->module();
      bytes += db::source_text(database, database.python_file_file(file)).python_text().size();
      if (nodes) *nodes += module->table.size();
      if (table_bits) *table_bits += 64 * module->table.words.size() + 8 * sizeof(NodeBlock) * module->table.blocks.size();
    }
    return bytes;
  }
};

// A fresh database reads, parses and numbers every file.
void BM_ParsedModuleCold(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_vs_ast.py");
    return;
  }
  size_t bytes = 0, nodes = 0, table_bits = 0;
  for (auto _ : state) {
    Parsed parsed;
    nodes = table_bits = 0;
    bytes = parsed.pass(&nodes, &table_bits);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["table_bits_per_node"] = static_cast<double>(table_bits) / static_cast<double>(nodes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParsedModuleCold)->Unit(benchmark::kMillisecond);

// The sources of the files, read once.
const std::vector<std::string>& sources() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (const std::string& path : paths()) out.push_back(sourcedb::read_file_bytes(path).value_or(""));
    return out;
  }();
  return list;
}

// Parsing the loaded sources into modules (arg 0), and the same with the
// numbering and the node table (arg 1): the share of the second spent
// indexing.
void BM_ParseLoaded(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_vs_ast.py");
    return;
  }
  const bool index = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::string& source : sources()) {
      auto module = parsed_into_module(parser_parse(parser_new_at(source, 0, ParseOptions{{3, 11}, 202, Mode::Module})));
      bytes += source.size();
      if (index) {
        benchmark::DoNotOptimize(db::index_module(std::move(*module)));
      } else {
        benchmark::DoNotOptimize(module);
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseLoaded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// After one file's revision bump with a changed text, parsed_module is asked
// for every file again: one file is parsed again.
void BM_ParsedModuleSecondPass(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_vs_ast.py");
    return;
  }
  Parsed parsed;
  parsed.pass();
  const db::File first = parsed.database.python_file_file(parsed.files[0]);
  parsed.host.edited_path = paths()[0];
  const std::string original = sources()[0];
  uint64_t runs = 0;
  int edit = 0;
  for (auto _ : state) {
    parsed.host.edited_text = original + "\nedited_" + std::to_string(edit++) + " = 1\n";
    const uint64_t before = parsed.database.parsed_module_table().executions();
    parsed.database.set_revision(first, parsed.database.revision(first) + 1);
    parsed.pass();
    runs = parsed.database.parsed_module_table().executions() - before;
  }
  state.counters["parsed_module_runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_ParsedModuleSecondPass)->Unit(benchmark::kMillisecond);

// The process's resident size and glibc's bytes in use.
std::pair<double, double> memory_figures() {
  long long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return {static_cast<double>(resident * sysconf(_SC_PAGESIZE)), static_cast<double>(mallinfo2().uordblks)};
}

// A database of every file through source_text, line_index and
// parsed_module.
struct Built {
  sourcedb::OsHostSystem host;
  db::SourceDatabase database{host};

  Built() {
    for (const std::string& path : paths()) {
      const db::File file = database.create_file(db::FileLocation::system(path));
      db::source_text(database, file);
      db::line_index(database, file);
      db::parsed_module(database, database.python_file(file, {3, 11}));
    }
  }
};

// Building that database (and releasing it).
void BM_BuildDatabase(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_memory.py");
    return;
  }
  for (auto _ : state) {
    Built built;
    benchmark::DoNotOptimize(built.database);
  }
}
BENCHMARK(BM_BuildDatabase)->Unit(benchmark::kMillisecond);

// One memory report over that database, with its total beside the growth of
// the resident size and of glibc's bytes in use across building it.
void BM_MemoryReport(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_memory.py");
    return;
  }
  // The growth of the process's first build: later repetitions reuse the
  // memory the allocator kept.
  static std::pair<double, double> growth{-1, -1};
  const auto before = memory_figures();
  auto built = std::make_unique<Built>();
  const auto after = memory_figures();
  if (growth.first < 0) growth = {after.first - before.first, after.second - before.second};
  size_t total = 0, entries = 0;
  for (auto _ : state) {
    const query::MemoryReport report = built->database.memory_report();
    total = 0;
    for (const query::MemoryEntry& entry : report.entries)
      total += entry.inline_bytes + entry.heap_bytes + entry.bookkeeping_bytes;
    entries = report.entries.size();
  }
  state.counters["report_total"] = static_cast<double>(total);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["resident_growth"] = growth.first;
  state.counters["in_use_growth"] = growth.second;
}
BENCHMARK(BM_MemoryReport)->Unit(benchmark::kMillisecond);

// The syntax-tree part of that report (db::tree_heap_bytes) over every
// module of the database, with (0) and without (1) reading each block's
// nodes ahead: the benchmark line of that read-ahead.
void BM_MemoryReportTrees(benchmark::State& state) {
  if (paths().empty()) {
    state.SkipWithError("no files: run bench/source_database_memory.py");
    return;
  }
  auto built = std::make_unique<Built>();
  std::vector<std::shared_ptr<const db::IndexedModule>> modules;
  for (const std::string& path : paths()) {
    const db::File file = built->database.create_file(db::FileLocation::system(path));
    if (auto module = db::parsed_module(built->database, built->database.python_file(file, {3, 11}))->module())
      modules.push_back(std::move(module));
  }
  const bool ahead = state.range(0) == 0;
  size_t total = 0;
  for (auto _ : state) {
    memory::SeenAllocations seen;
    total = 0;
    for (const auto& module : modules)
      total += ahead ? db::tree_heap_bytes<ReadAhead::On>(*module, seen) : db::tree_heap_bytes<ReadAhead::Off>(*module, seen);
    benchmark::DoNotOptimize(total);
  }
  state.counters["tree_bytes"] = static_cast<double>(total);
  state.counters["modules"] = static_cast<double>(modules.size());
}
BENCHMARK(BM_MemoryReportTrees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
