// OsHostSystem: a host of the source database over this machine's file
// system, shared by the sourcedb tool, the tests and the benchmarks.
#pragma once

#include <map>
#include <string>

#include "vesk_db/database.h"

namespace vesk::sourcedb {

/// System paths are read through the file system (the source kind is never
/// known, so the extension rule decides; notebooks are read with
/// read_notebook_json); virtual paths come from an in-memory map.
class OsHostSystem : public db::HostSystem {
 public:
  struct VirtualDocument {
    std::string text;
    std::optional<db::PySourceType> kind;
  };
  std::map<std::string, VirtualDocument, std::less<>> virtual_documents;

  std::optional<db::PySourceType> system_source_type(std::string_view path) override;
  std::optional<db::PySourceType> virtual_source_type(std::string_view path) override;
  std::expected<std::string, IoError> read_system_text(std::string_view path) override;
  std::expected<NotebookDocument, NotebookReadError> read_system_notebook(std::string_view path) override;
  std::expected<std::string, IoError> read_virtual_text(std::string_view path) override;
  std::expected<NotebookDocument, NotebookReadError> read_virtual_notebook(std::string_view path) override;
  db::DirectoryRead read_system_directory(std::string_view path) override;
};

/// The bytes of a file, or the operating system's error (its `strerror`
/// text, the kind from its errno).
std::expected<std::string, IoError> read_file_bytes(const std::string& path);

/// `bytes` when they are UTF-8; else invalid data "invalid UTF-8 at byte N".
std::expected<std::string, IoError> checked_utf8(std::string bytes);

}  // namespace vesk::sourcedb
