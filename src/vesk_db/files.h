// The input records of the source database (File, FileRoot), the interned
// PythonFile, and the host system the database reads files through.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_notebook/notebook.h"
#include "vesk_notebook/read_error.h"

namespace vesk::db {

/// Where a file lives: a path of the host's file system, of the host's own
/// namespace of virtual documents, or relative to the vendored archive's root.
struct FileLocation {
  enum class Kind : uint8_t { System = 0, Virtual = 1, Vendored = 2 };
  Kind kind = Kind::System;
  /// UTF-8.
  std::string path;

  static FileLocation system(std::string path) { return {Kind::System, std::move(path)}; }
  static FileLocation virtual_path(std::string path) { return {Kind::Virtual, std::move(path)}; }
  static FileLocation vendored(std::string path) { return {Kind::Vendored, std::move(path)}; }

  friend bool operator==(const FileLocation&, const FileLocation&) = default;
};

/// A file's revision: the host raises it whenever the file's contents change.
__extension__ typedef unsigned __int128 FileRevision;

/// Kept for the host; no query reads it.
enum class FileStatus : uint8_t { Exists, IsADirectory, NotFound };

/// The kind of a root directory, recorded when it is created.
enum class FileRootKind : uint8_t { Project, LibrarySearchPath };

/// Handles of the database's records; valid for the database's life.
struct File {
  uint32_t id;
  friend bool operator==(File, File) = default;
};
struct FileRoot {
  uint32_t id;
  friend bool operator==(FileRoot, FileRoot) = default;
};
/// A File together with the Python version it is parsed for; equal pairs
/// give the same PythonFile.
struct PythonFile {
  uint32_t id;
  friend bool operator==(PythonFile, PythonFile) = default;
};

struct RecordHash {
  size_t operator()(File f) const { return f.id; }
  size_t operator()(PythonFile f) const { return f.id; }
};

/// The kind of a Python source as the host reports it.
enum class PySourceType : uint8_t { Python = 0, Stub = 1, Ipynb = 2 };

/// One item of a directory the host read: the entry's path (UTF-8) and its
/// file type in the host's own one-byte enumeration.
struct DirectoryItem {
  std::string path;
  uint8_t file_type = 0;
};

/// A directory read: an I/O error, or the items, each an entry or an error.
using DirectoryRead = std::expected<std::vector<std::expected<DirectoryItem, IoError>>, IoError>;

/// What the embedding host supplies: how files, notebooks and directories
/// are read. The database calls these and nothing else of the host.
class HostSystem {
 public:
  virtual ~HostSystem() = default;
  /// The source kind of a system path, when the host knows it.
  virtual std::optional<PySourceType> system_source_type(std::string_view path) = 0;
  /// The source kind of a virtual path, when the host knows it.
  virtual std::optional<PySourceType> virtual_source_type(std::string_view path) = 0;
  virtual std::expected<std::string, IoError> read_system_text(std::string_view path) = 0;
  virtual std::expected<NotebookDocument, NotebookReadError> read_system_notebook(std::string_view path) = 0;
  virtual std::expected<std::string, IoError> read_virtual_text(std::string_view path) = 0;
  virtual std::expected<NotebookDocument, NotebookReadError> read_virtual_notebook(std::string_view path) = 0;
  virtual DirectoryRead read_system_directory(std::string_view path) = 0;
};

}  // namespace vesk::db
