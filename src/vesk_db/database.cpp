// SourceDatabase records: creation, interning, and the record tables'
// registrations.
#include "vesk_db/database.h"

namespace vesk::db {
namespace {

// Creates file and root records, whose ids are positions in their vectors, and interns Python
// files so that equal file and version pairs share one id. Entries must therefore never be erased
// or reordered, or ids already handed out would name other records.
const query::Registration kFileRegistration(query::TableInfo::Kind::InputRecord, "File");
const query::Registration kFileRootRegistration(query::TableInfo::Kind::InputRecord, "FileRoot");
const query::Registration kPythonFileRegistration(query::TableInfo::Kind::InternedRecord, "PythonFile");

}  // namespace

SourceDatabase::SourceDatabase(HostSystem& host, VendoredArchive vendored)
    : host_(host), vendored_(std::move(vendored)) {}

File SourceDatabase::create_file(FileLocation path, std::optional<uint32_t> permissions, FileRevision revision,
                                 FileStatus status) {
  // Paths are not compared, so two calls with one path make two files. The source text starts out
  // absent.
  files_.push_back(FileData{new_field(std::move(path)), new_field(permissions), new_field(revision), new_field(status),
                            new_field(std::optional<SourceText>())});
  return File{static_cast<uint32_t>(files_.size() - 1)};
}

FileRoot SourceDatabase::create_file_root(std::string path, FileRootKind kind) {
  roots_.push_back(FileRootData{new_field(std::move(path)), new_field(kind)});
  return FileRoot{static_cast<uint32_t>(roots_.size() - 1)};
}

PythonFile SourceDatabase::python_file(File file, PythonVersion target) {
  // Version 3.12 packs to 3 * 256 + 12 = 780; distinct versions stay distinct while `minor` is
  // below 256.
  const std::pair<uint32_t, uint16_t> key{file.id, static_cast<uint16_t>(target.major << 8 | target.minor)};
  // The size before the append is the new record's index; a repeated key keeps its earlier id.
  auto [it, inserted] = python_file_ids_.try_emplace(key, static_cast<uint32_t>(python_files_.size()));
  if (inserted) python_files_.emplace_back(file, target);
  return PythonFile{it->second};
}

}  // namespace vesk::db
