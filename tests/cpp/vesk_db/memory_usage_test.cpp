// Memory accounting of the source database's values: the measures of every
// value type, shared allocations counted once per run, deep trees on a small
// stack, and the report against the bytes the allocator handed out.
#include "vesk_db/memory_usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_host.h"
#include "os_host.h"
#include "test_support/allocation_counter.h"
#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "test_support/small_stack.h"
#include "../vesk_source_file/stop_message.h"
#include "vesk_db/database.h"
#include "vesk_memory_usage/heap_tracker.h"
#include "vesk_python_ast/mod.h"

namespace {

using vesk_test::stop_message;
using vesk::db::FileLocation;
using vesk::db::SourceDatabase;
using vesk::db::SourceText;
using vesk::memory::AccountingRun;
using vesk_test::FakeHostSystem;

constexpr vesk::PythonVersion kTarget{3, 11};

vesk::db::ParsedModuleHandle parse(SourceDatabase& db, FakeHostSystem& host, const std::string& path,
                                   const std::string& source) {
  host.system_texts[path] = source;
  return vesk::db::parsed_module(db, db.python_file(db.create_file(FileLocation::system(path)), kTarget));
}

TEST(MemoryUsage, MeasuresByValueType) {
  const std::string long_path = "project/package/module_with_a_long_name.py";
  const SourceText text = SourceText::from_text(std::string(100, 'x'));
  const size_t text_bytes = vesk::db::heap_bytes(text);
  EXPECT_GE(text_bytes, 100u);

  // Two File records whose overrides are the same SourceText.
  const FileLocation first = FileLocation::system(long_path), second = FileLocation::system(long_path + "i");
  const size_t outside = vesk::db::file_heap_bytes(second, text);
  EXPECT_EQ(outside, second.path.capacity() + text_bytes);
  EXPECT_EQ(vesk::db::file_heap_bytes(first, text), first.path.capacity() + text_bytes);
  {
    AccountingRun run;
    EXPECT_EQ(vesk::db::file_heap_bytes(first, text), first.path.capacity() + text_bytes);
    EXPECT_EQ(vesk::db::file_heap_bytes(second, text), second.path.capacity());
  }

  // A notebook counts its payload's inline size and a failure's message only:
  // as much as an empty text.
  const size_t empty_text = vesk::db::heap_bytes(SourceText::from_text(""));
  EXPECT_GT(empty_text, 0u);
  std::vector<vesk::NotebookCell> cells;
  cells.emplace_back(vesk::CodeCell{.source = std::string(200, 'a')});
  const auto notebook = vesk::build_notebook(std::move(cells), {}, 4, 5, true);
  EXPECT_EQ(vesk::db::heap_bytes(SourceText::from_notebook(notebook)), empty_text);
  const std::string message = "Expected Jupyter Notebook format 4, found: 3";
  EXPECT_EQ(vesk::db::heap_bytes(SourceText::from_notebook(
                notebook, vesk::db::SourceReadError{vesk::db::SourceReadError::Kind::NotebookUnreadable, message})),
            empty_text + message.capacity());

  // A line index of an empty text: its one line start.
  const auto empty_index = vesk::line_index_from_source_text("");
  ASSERT_EQ(empty_index->line_count(), 1u);
  EXPECT_EQ(vesk::db::heap_bytes(empty_index), sizeof(vesk::LineIndex) + empty_index->line_starts_capacity() * 4);
  // Of a longer text that is not ASCII: its line starts and the counts of
  // lines and of characters of its blocks of 256 bytes (4 and 3 here).
  const auto accented_index = vesk::line_index_from_source_text(std::string(600, 'a') + "\xC3\xA9");
  ASSERT_GE(accented_index->block_counts_capacity(), 7u);
  EXPECT_EQ(vesk::db::heap_bytes(accented_index), sizeof(vesk::LineIndex) +
                                                      accented_index->line_starts_capacity() * 4 +
                                                      accented_index->block_counts_capacity() * 4);

  // Directory listings: names up to 24 bytes stay inline.
  vesk::db::DirectoryListing listing;
  listing.entries.push_back({vesk::db::ShortString(std::string(24, 'n')), 1});
  listing.entries.push_back({vesk::db::ShortString("a.py"), 1});
  EXPECT_EQ(vesk::db::heap_bytes(vesk::db::DirectoryListingResult(listing)),
            2 * sizeof(vesk::db::DirectoryListingEntry));
  listing.entries.push_back({vesk::db::ShortString(std::string(25, 'n')), 1});
  EXPECT_EQ(vesk::db::heap_bytes(vesk::db::DirectoryListingResult(listing)),
            3 * sizeof(vesk::db::DirectoryListingEntry) + 25);
  const std::string error = "No such file or directory (os error 2)";
  EXPECT_EQ(vesk::db::heap_bytes(vesk::db::DirectoryListingResult(
                std::unexpected(vesk::db::DirectoryListingError{vesk::IoErrorKind::NotFound, error}))),
            error.size());

  // A ParsedModule: its module, measured afresh each time even within a run,
  // and nothing once released.
  FakeHostSystem host;
  SourceDatabase db(host);
  const auto parsed = parse(db, host, "m.py", "def f(a, b=1):\n    return a.attribute_name_longer_than_16 + b\n");
  const size_t module_bytes = vesk::db::heap_bytes(*parsed);
  EXPECT_GT(module_bytes, sizeof(vesk::db::IndexedModule));
  {
    AccountingRun run;
    EXPECT_EQ(vesk::db::heap_bytes(*parsed), module_bytes);
    EXPECT_EQ(vesk::db::heap_bytes(*parsed), module_bytes);
  }
  parsed->clear();
  EXPECT_EQ(vesk::db::heap_bytes(*parsed), 0u);

  // The report: one entry per record and memo, named by type and query; a
  // PythonFile owns nothing; the run is over afterwards.
  vesk::db::line_index(db, vesk::db::File{0});
  // A FileRoot owns its path text (long enough to live on the heap).
  const std::string root_path = "/projects/a/root/long/enough/for/the/heap";
  db.create_file_root(root_path, vesk::db::FileRootKind::Project);
  const vesk::query::MemoryReport report = db.memory_report();
  EXPECT_FALSE(vesk::memory::in_accounting_run());
  std::vector<std::pair<std::string_view, std::string_view>> names;
  for (const auto& entry : report.entries) {
    names.emplace_back(entry.type_name, entry.query_name);
    EXPECT_GT(entry.inline_bytes, 0u);
    if (entry.type_name == "PythonFile") {
      EXPECT_EQ(entry.heap_bytes, 0u);
    }
    if (entry.type_name == "FileRoot") {
      EXPECT_GE(entry.heap_bytes, root_path.size());
    }
    if (!entry.query_name.empty()) {
      EXPECT_GT(entry.bookkeeping_bytes, sizeof(vesk::query::MemoBase));
    }
  }
  using Names = std::vector<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(names, (Names{{"File", ""},
                          {"FileRoot", ""},
                          {"PythonFile", ""},
                          {"SourceText", "source_text"},
                          {"LineIndex", "line_index"},
                          {"ParsedModule", "parsed_module"}}));
}

TEST(MemoryUsage, SharedAllocationsCountOnce) {
  // A module whose long identifier is shared by clones counts its buffer once.
  auto module_of = [](bool shared) {
    const vesk::Name name("identifier_longer_than_sixteen");
    vesk::PyParsedModule parsed{vesk::ModModule{}, {}, {}, {}};
    for (int i = 0; i < 3; ++i) {
      vesk::Name id = shared ? name : vesk::Name(name.view());
      parsed.syntax.body.emplace_back(vesk::StmtExpr{.value = vesk::ExprName{.id = std::move(id)}});
    }
    return vesk::db::ParsedModule(vesk::db::File{0}, kTarget, vesk::db::index_module(std::move(parsed)));
  };
  const size_t block = vesk::Name("identifier_longer_than_sixteen").heap_block_bytes();
  EXPECT_EQ(block, 8u + 30u);
  EXPECT_EQ(vesk::db::heap_bytes(module_of(false)) - vesk::db::heap_bytes(module_of(true)), 2 * block);

  // A SourceText: in full every time outside a run, once within one, and in
  // full in each thread's own run.
  const SourceText text = SourceText::from_text(std::string(64, 't'));
  const size_t full = vesk::db::heap_bytes(text);
  EXPECT_EQ(vesk::db::heap_bytes(text), full);
  {
    AccountingRun run;
    EXPECT_EQ(vesk::db::heap_bytes(text), full);
    EXPECT_EQ(vesk::db::heap_bytes(text), 0u);
    size_t in_threads[2] = {};
    std::thread a([&] {
      AccountingRun own;
      in_threads[0] = vesk::db::heap_bytes(text) + vesk::db::heap_bytes(text);
    });
    std::thread b([&] {
      AccountingRun own;
      in_threads[1] = vesk::db::heap_bytes(text);
    });
    a.join();
    b.join();
    EXPECT_EQ(in_threads[0], full);
    EXPECT_EQ(in_threads[1], full);
  }
}

TEST(MemoryUsage, MeasuringFromInsideAMeasureStops) {
  const SourceText text = SourceText::from_text("x = 1\n");
  // A measure holds the tracker while it reads or extends the set; another
  // measure started meanwhile on the same thread stops.
  EXPECT_EQ(stop_message([&] {
              vesk::memory::TrackerBorrow open_use;
              vesk::db::heap_bytes(text);
            }),
            "heap tracker is already in use on this thread");
}

TEST(MemoryUsage, DeepTreesOnASmallStack) {
  std::string chain = "a";
  for (int i = 1; i < 1'000'000; ++i) chain += "+a";
  const std::string nested = std::string(200, '(') + "a" + std::string(200, ')');
  for (const std::string* source : {static_cast<const std::string*>(&chain), &nested}) {
    FakeHostSystem host;
    SourceDatabase db(host);
    const auto parsed = parse(db, host, "deep.py", *source);
    const size_t ordinary = vesk::db::heap_bytes(*parsed);
    size_t small = 0;
    tolvo_test::run_with_stack(256 * 1024, [&] { small = vesk::db::heap_bytes(*parsed); });
    EXPECT_EQ(small, ordinary);
    if (source == &chain) {
      EXPECT_GT(ordinary, 999'999u * sizeof(vesk::PyExpr));
    }
  }
}

// The report's total against the growth of the bytes live in the allocator
// across building a database of every (sampled) .py file of `root`.
void expect_report_matches_allocator(const std::string& root, unsigned long step) {
  // Installed packages are left out: only the library's own modules.
  std::vector<std::string> files = tolvo_test::python_files_below(root);
  std::erase_if(files, [](const std::string& path) { return path.find("/site-packages/") != std::string::npos; });
  ASSERT_FALSE(files.empty());

  vesk::sourcedb::OsHostSystem host;
  const long long before = tolvo_test::live_heap_bytes();
  auto db = std::make_unique<SourceDatabase>(host);
  for (size_t i = 0; i < files.size(); i += step) {
    const vesk::db::File file = db->create_file(FileLocation::system(files[i]));
    vesk::db::source_text(*db, file);
    vesk::db::line_index(*db, file);
    vesk::db::parsed_module(*db, db->python_file(file, kTarget));
  }
  const long long growth = tolvo_test::live_heap_bytes() - before;
  const vesk::query::MemoryReport report = db->memory_report();
  size_t total = 0;
  for (const auto& entry : report.entries) total += entry.inline_bytes + entry.heap_bytes + entry.bookkeeping_bytes;
  std::cout << root << ": " << (files.size() + step - 1) / step << " files, report " << total
            << " bytes, allocator growth " << growth << " bytes ("
            << 100.0 * (static_cast<double>(total) - static_cast<double>(growth)) / static_cast<double>(growth)
            << "%)\n";
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(growth), 0.05 * static_cast<double>(growth));
}

TEST(MemoryUsage, ReportAgreesWithTheAllocatorOnTheLibrary) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library on this machine";
  const unsigned long step = tolvo_test::oracle_step(5);
  expect_report_matches_allocator(*root, step);
  std::string stdlib =
      tolvo_test::python_output("-c \"import sysconfig; print(sysconfig.get_path('stdlib'))\"");
  while (!stdlib.empty() && std::isspace(static_cast<unsigned char>(stdlib.back()))) stdlib.pop_back();
  if (!stdlib.empty() && stdlib != *root && std::filesystem::is_directory(stdlib))
    expect_report_matches_allocator(stdlib, step);
}

}  // namespace
