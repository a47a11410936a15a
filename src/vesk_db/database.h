// SourceDatabase: the source database's records, its host and vendored
// archive, and the memo tables of its queries.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vesk_db/files.h"
#include "vesk_db/files/directory.h"
#include "vesk_db/parsed.h"
#include "vesk_db/source_text.h"
#include "vesk_db/vendored.h"
#include "vesk_python_parser/parser.h"
#include "vesk_query/database.h"
#include "vesk_source_file/line_index.h"

namespace vesk::db {

class SourceDatabase;

/// `source_text` (file) → the file's SourceText.
struct SourceTextQuery {
  static constexpr std::string_view kName = "source_text";
  using Key = File;
  using Value = SourceText;
  using Db = SourceDatabase;
  using Hash = RecordHash;
  static Value execute(Db& db, const Key& file);
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static std::string_view type_name(const Value&) { return "SourceText"; }
  static size_t heap_bytes(const Value& value);
};

/// `line_index` (file) → the line starts of the file's Python text.
struct LineIndexQuery {
  static constexpr std::string_view kName = "line_index";
  using Key = File;
  using Value = std::shared_ptr<const LineIndex>;
  using Db = SourceDatabase;
  using Hash = RecordHash;
  static Value execute(Db& db, const Key& file);
  static bool equal(const Value& a, const Value& b) { return a == b || *a == *b; }
  static std::string_view type_name(const Value&) { return "LineIndex"; }
  static size_t heap_bytes(const Value& value);
};

/// `directory_listing_query` (directory) → its listing or why there is none.
struct DirectoryListingQuery {
  static constexpr std::string_view kName = "directory_listing_query";
  using Key = File;
  using Value = DirectoryListingHandle;
  using Db = SourceDatabase;
  using Hash = RecordHash;
  static Value execute(Db& db, const Key& directory);
  static bool equal(const Value& a, const Value& b) { return a == b || *a == *b; }
  static std::string_view type_name(const Value& value) {
    return value->has_value() ? "DirectoryListing" : "DirectoryListingError";
  }
  static size_t heap_bytes(const Value& value);
};

/// The source database. The host creates and changes records through it
/// (every setter is a change, raising the revision) and calls the queries;
/// reads of record fields inside a query are that query's dependencies.
/// One thread at a time (see query::Database).
class SourceDatabase : public query::Database {
 public:
  explicit SourceDatabase(HostSystem& host, VendoredArchive vendored = {});

  HostSystem& host() { return host_; }
  const VendoredArchive& vendored() const { return vendored_; }

  File create_file(FileLocation path, std::optional<uint32_t> permissions = std::nullopt, FileRevision revision = 0,
                   FileStatus status = FileStatus::Exists);
  FileRoot create_file_root(std::string path, FileRootKind kind);
  /// The one PythonFile of (`file`, `target`).
  PythonFile python_file(File file, PythonVersion target);

  // Field reads, recorded as dependencies of the running query.
  const FileLocation& path(File file) { return read(data(file).path); }
  const std::optional<uint32_t>& permissions(File file) { return read(data(file).permissions); }
  FileRevision revision(File file) { return read(data(file).revision); }
  FileStatus status(File file) { return read(data(file).status); }
  const std::optional<SourceText>& source_text_override(File file) { return read(data(file).source_text_override); }
  /// The fields of an interned record never change.
  File python_file_file(PythonFile file) const { return python_files_.at(file.id).first; }
  PythonVersion python_file_target(PythonFile file) const { return python_files_.at(file.id).second; }

  // Setters: each is a change.
  void set_revision(File file, FileRevision revision) { set(data(file).revision, revision); }
  /// Test observers: changes of fields the queries read only in part (the
  /// directory listing reads the permissions, no query the status), so that
  /// tests see which queries a change runs again.
  void set_permissions(File file, std::optional<uint32_t> bits) { set(data(file).permissions, bits); }
  void set_status(File file, FileStatus status) { set(data(file).status, status); }
  void set_source_text_override(File file, std::optional<SourceText> text) {
    set(data(file).source_text_override, std::move(text));
  }

  /// What the database holds in memory: one entry per File, FileRoot and
  /// PythonFile record and per memoised result, measured within one
  /// accounting run on the calling thread.
  query::MemoryReport memory_report();

  /// Test observer: the interned PythonFile records, so that tests see that
  /// asking for one again interns nothing new.
  size_t python_file_count() const { return python_files_.size(); }

  query::QueryStorage<SourceTextQuery>& source_text_table() { return source_text_; }
  query::QueryStorage<LineIndexQuery>& line_index_table() { return line_index_; }
  query::QueryStorage<DirectoryListingQuery>& directory_listing_table() { return directory_listing_; }
  query::QueryStorage<ParsedModuleQuery>& parsed_module_table() { return parsed_module_; }

 private:
  struct FileData {
    query::InputField<FileLocation> path;
    query::InputField<std::optional<uint32_t>> permissions;
    query::InputField<FileRevision> revision;
    query::InputField<FileStatus> status;
    query::InputField<std::optional<SourceText>> source_text_override;
  };
  struct FileRootData {
    query::InputField<std::string> path;
    query::InputField<FileRootKind> kind;
  };
  struct PythonFileKeyHash {
    size_t operator()(const std::pair<uint32_t, uint16_t>& key) const { return key.first * 131u + key.second; }
  };

  FileData& data(File file) { return files_.at(file.id); }

  HostSystem& host_;
  VendoredArchive vendored_;
  // Deques keep the fields' addresses (the dependencies' stamps) stable.
  std::deque<FileData> files_;
  std::deque<FileRootData> roots_;
  std::deque<std::pair<File, PythonVersion>> python_files_;
  std::unordered_map<std::pair<uint32_t, uint16_t>, uint32_t, PythonFileKeyHash> python_file_ids_;

  query::QueryStorage<SourceTextQuery> source_text_;
  query::QueryStorage<LineIndexQuery> line_index_;
  query::QueryStorage<DirectoryListingQuery> directory_listing_;
  query::QueryStorage<ParsedModuleQuery> parsed_module_;
};

/// The file's text or notebook; every read failure is recorded in the value.
SourceText source_text(SourceDatabase& db, File file);
/// The line starts of the file's Python text (a notebook's joined source).
std::shared_ptr<const LineIndex> line_index(SourceDatabase& db, File file);
/// The sorted entries of a system directory, or why it has none.
DirectoryListingHandle directory_listing_query(SourceDatabase& db, File directory);
/// The file's source parsed for its target version, every node numbered.
ParsedModuleHandle parsed_module(SourceDatabase& db, PythonFile file);

/// Reading a file as text through its path's kind: system and virtual paths
/// read `revision` (a dependency only) and ask the host; vendored paths read
/// the archive.
std::expected<std::string, IoError> read_as_text(SourceDatabase& db, File file);
/// Reading a file as a notebook; a vendored path fails at once (Io, invalid
/// input, "Reading a notebook from the vendored file system is not
/// supported.").
std::expected<NotebookDocument, NotebookReadError> read_as_notebook(SourceDatabase& db, File file);

/// Whether the file is read as a notebook: the host's answer for system and
/// virtual paths (a system path the host does not know is a notebook exactly
/// when its extension is "ipynb"); never for vendored paths.
bool is_notebook_file(SourceDatabase& db, File file);

}  // namespace vesk::db
