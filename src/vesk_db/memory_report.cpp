// The source database's memory report: its records and the memos of its
// queries, measured in one accounting run.
#include "vesk_db/database.h"
#include "vesk_db/memory_usage.h"

namespace vesk::db {

// Builds the memory report: one entry for each File, FileRoot and PythonFile record, followed by
// what the four query tables report for their memos. The heap_bytes functions measure a single
// memoised value, while memory_report measures the records itself.
size_t SourceTextQuery::heap_bytes(const Value& value) { return db::heap_bytes(value); }
// The db:: prefix is needed: inside these members the plain name finds the member itself and hides
// the namespace's overloads.
size_t LineIndexQuery::heap_bytes(const Value& value) { return db::heap_bytes(value); }
size_t DirectoryListingQuery::heap_bytes(const Value& value) { return db::heap_bytes(*value); }
size_t ParsedModuleQuery::heap_bytes(const Value& value) { return db::heap_bytes(*value); }

query::MemoryReport SourceDatabase::memory_report() {
  Entry entry(*this);
  return query::collect_memory_report([&](query::MemoryReport& report) {
    // sizeof(FileData) minus this sum is reported as overhead, meaning bookkeeping and padding. A
    // field added to FileData must be added here too, or its value counts as overhead.
    constexpr size_t kFileValues = sizeof(FileLocation) + sizeof(std::optional<uint32_t>) + sizeof(FileRevision) +
                                   sizeof(FileStatus) + sizeof(std::optional<SourceText>);
    for (const FileData& file : files_)
      report.entries.push_back({"File", {}, kFileValues,
                                file_heap_bytes(file.path.peek(), file.source_text_override.peek()),
                                sizeof(FileData) - kFileValues});
    constexpr size_t kRootValues = sizeof(std::string) + sizeof(FileRootKind);
    for (const FileRootData& root : roots_)
      report.entries.push_back({"FileRoot", {}, kRootValues, file_root_heap_bytes(root.path.peek()),
                                sizeof(FileRootData) - kRootValues});
    // An interned record: its fields, and its slot in the interning table.
    constexpr size_t kInternSlot = sizeof(void*) + sizeof(std::pair<const std::pair<uint32_t, uint16_t>, uint32_t>) +
                                   sizeof(void*);
    // Each record has the same fixed cost, so only the count matters.
    for (size_t i = 0; i < python_files_.size(); ++i)
      report.entries.push_back(
          {"PythonFile", {}, sizeof(std::pair<File, PythonVersion>), python_file_heap_bytes(), kInternSlot});
    source_text_.report_memory(report);
    line_index_.report_memory(report);
    directory_listing_.report_memory(report);
    parsed_module_.report_memory(report);
  });
}

}  // namespace vesk::db
