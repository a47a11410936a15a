// An in-memory host for the source database's tests: scripted answers per
// path, and a log of every operation called.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vesk_db/database.h"

namespace vesk_test {

// Answers the database's host operations from maps that a test fills beforehand. Each operation
// goes through lookup, which logs the call and copies out the scripted answer, and a path without
// an entry gives an empty optional or a NotFound error. Paths are matched as exact text, with no
// normalising, so a test must use the same spelling as the location it creates.
class FakeHostSystem : public vesk::db::HostSystem {
 public:
  using PySourceType = vesk::db::PySourceType;
  using IoError = vesk::IoError;

  std::map<std::string, PySourceType> system_types, virtual_types;
  std::map<std::string, std::expected<std::string, IoError>> system_texts, virtual_texts;
  std::map<std::string, std::expected<vesk::NotebookDocument, vesk::NotebookReadError>> system_notebooks,
      virtual_notebooks;
  std::map<std::string, vesk::db::DirectoryRead> directories;
  /// "operation path" for every call, in order.
  std::vector<std::string> calls;

  std::optional<PySourceType> system_source_type(std::string_view path) override {
    return lookup(system_types, "system_source_type", path);
  }
  std::optional<PySourceType> virtual_source_type(std::string_view path) override {
    return lookup(virtual_types, "virtual_source_type", path);
  }
  std::expected<std::string, IoError> read_system_text(std::string_view path) override {
    // The map's values are themselves expected objects, so value_or replaces only a missing entry;
    // a scripted error is passed on unchanged.
    return lookup(system_texts, "read_system_text", path).value_or(not_found(path));
  }
  std::expected<vesk::NotebookDocument, vesk::NotebookReadError> read_system_notebook(std::string_view path) override {
    return lookup(system_notebooks, "read_system_notebook", path)
        .value_or(std::unexpected(vesk::NotebookReadError::io(not_found(path).error())));
  }
  std::expected<std::string, IoError> read_virtual_text(std::string_view path) override {
    return lookup(virtual_texts, "read_virtual_text", path).value_or(not_found(path));
  }
  std::expected<vesk::NotebookDocument, vesk::NotebookReadError> read_virtual_notebook(std::string_view path) override {
    return lookup(virtual_notebooks, "read_virtual_notebook", path)
        .value_or(std::unexpected(vesk::NotebookReadError::io(not_found(path).error())));
  }
  vesk::db::DirectoryRead read_system_directory(std::string_view path) override {
    return lookup(directories, "read_system_directory", path).value_or(std::unexpected(not_found(path).error()));
  }

  /// The calls made so far, then forgets them.
  std::vector<std::string> take_calls() { return std::exchange(calls, {}); }

 private:
  // The path becomes part of the message, which tests compare in full. Operations with another
  // result type take the error out of this one and wrap it again.
  static std::expected<std::string, IoError> not_found(std::string_view path) {
    return std::unexpected(IoError{vesk::IoErrorKind::NotFound, "No such file or directory: " + std::string(path)});
  }
  template <class M>
  std::optional<typename M::mapped_type> lookup(const M& map, const char* operation, std::string_view path) {
    // Logged before the search, so a call for an unknown path is recorded too.
    calls.push_back(std::string(operation) + " " + std::string(path));
    auto it = map.find(std::string(path));
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace vesk_test
