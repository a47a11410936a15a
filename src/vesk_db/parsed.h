// parsed_module: a PythonFile's source parsed into one module (a notebook's
// code cells merged), every node numbered, and the node table beside it.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "vesk_db/files.h"
#include "vesk_python_ast/node_index_table.h"
#include "vesk_python_parser/parser.h"

namespace vesk::db {

class SourceDatabase;

/// A parsed module with its nodes numbered and the table from number to
/// node. Immutable once handed out; the table points into `parsed`, so the
/// two live and die together in one shared allocation.
struct IndexedModule {
  /// The module, its tokens, its parse errors and its unsupported-syntax
  /// records (for a notebook: all cells', in cell order, offsets into the
  /// joined source).
  PyParsedModule parsed;
  NodeIndexTable table;
};

/// The value of `parsed_module`: the file, the version it was parsed for and
/// a handle of the indexed module. The handle is replaced atomically, so a
/// holder may release the module (`clear`) while others read it; a reader
/// that took the module keeps it alive.
class ParsedModule {
 public:
  ParsedModule(File file, PythonVersion target_version, std::shared_ptr<const IndexedModule> module)
      : file_(file), target_version_(target_version), module_(std::move(module)) {}
  ParsedModule(const ParsedModule&) = delete;
  ParsedModule& operator=(const ParsedModule&) = delete;

  File file() const { return file_; }
  PythonVersion target_version() const { return target_version_; }
  /// The indexed module, or null once released.
  std::shared_ptr<const IndexedModule> module() const { return module_.load(std::memory_order_acquire); }
  /// Releases this value's hold on the indexed module.
  void clear() const { module_.store(nullptr, std::memory_order_release); }

 private:
  File file_;
  PythonVersion target_version_;
  mutable std::atomic<std::shared_ptr<const IndexedModule>> module_;
};

using ParsedModuleHandle = std::shared_ptr<const ParsedModule>;

/// `parsed_module` (python file) → its ParsedModule. A new parse always
/// counts as a change.
struct ParsedModuleQuery {
  static constexpr std::string_view kName = "parsed_module";
  using Key = PythonFile;
  using Value = ParsedModuleHandle;
  using Db = SourceDatabase;
  using Hash = RecordHash;
  static Value execute(Db& db, const Key& file);
  static bool equal(const Value& a, const Value& b) { return a == b; }
  static std::string_view type_name(const Value&) { return "ParsedModule"; }
  static size_t heap_bytes(const Value& value);
};

/// Numbers the nodes of `parsed` and returns it with its table, in one new
/// shared allocation.
std::shared_ptr<const IndexedModule> index_module(PyParsedModule parsed);

/// Parses a notebook's joined source cell by cell: `boundaries` holds each
/// code cell's start and then the text's end; every cell ends with the "\n"
/// that separates it from the next. The cells' statements, tokens, errors
/// and unsupported-syntax records are merged in order, with one
/// non-logical-newline token for each separator between two cells. Stops on
/// malformed boundaries (see the messages in the definition).
PyParsedModule parse_notebook_cells(std::string_view joined_source, std::span<const TextSize> boundaries,
                                    const ParseOptions& options);

}  // namespace vesk::db
