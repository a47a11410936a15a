// ZipDirectory: the checked central directory of an in-memory zip archive,
// and reading one entry's bytes out of it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk_notebook/read_error.h"

namespace vesk::db {

/// One entry of the central directory, with its data located and checked.
struct ZipEntry {
  /// UTF-8 (names without the UTF-8 flag are decoded from CP437).
  std::string name;
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint32_t crc32 = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
};

/// The central directory of zip bytes, parsed and checked once; immutable
/// afterwards and shared by every reader.
///
/// Opening refuses, with an invalid-data I/O error naming the fault and its
/// byte offset: a missing end record; a missing, truncated or inconsistent
/// ZIP64 locator or end record; a directory outside the bytes or with more
/// entries than its size holds; a directory record with a bad signature or
/// fields running past it; a local header outside the bytes, without its
/// signature or naming another entry; entry data running into the
/// directory; entries whose headers and data overlap; a name flagged UTF-8
/// that is not.
class ZipDirectory {
 public:
  /// Parses `bytes`, which `owner` (when set) keeps alive; otherwise they
  /// must outlive the directory.
  static std::expected<std::shared_ptr<const ZipDirectory>, IoError> open(std::string_view bytes,
                                                                           std::shared_ptr<const std::string> owner);

  const std::vector<ZipEntry>& entries() const { return entries_; }
  /// The index of the entry named exactly `name` (the last of equal names).
  const ZipEntry* find(std::string_view name) const;

  /// The uncompressed bytes of `entry`, produced under the entry's recorded
  /// size: unsupported for encryption, methods other than stored (0) and
  /// deflated (8), and sizes of 4 GiB or more; invalid data for a deflated
  /// entry recorded larger than deflate can produce from its compressed
  /// bytes, a stored entry with two different sizes, output of another
  /// length than recorded, a stream not ending at the compressed size, or a
  /// CRC-32 mismatch. Nothing is reserved before the sizes are checked.
  std::expected<std::string, IoError> read(const ZipEntry& entry) const;

 private:
  std::shared_ptr<const std::string> owner_;
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string_view, uint32_t> by_name_;
};

}  // namespace vesk::db
