// VendoredArchive: an in-memory zip archive whose entries are read as
// vendored source files.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "vesk_notebook/read_error.h"

namespace vesk::db {

class ZipDirectory;

/// The vendored file system: zip bytes (static or shared) with a central
/// directory parsed and checked once when opened. Copies share the bytes and
/// the directory; reads keep their state to themselves and take no lock, so
/// any number of threads may read one archive at once.
class VendoredArchive {
 public:
  /// An archive with no entries.
  VendoredArchive();
  /// Opens zip bytes that outlive every copy of the archive (static data).
  static std::expected<VendoredArchive, IoError> open_static(std::string_view bytes);
  /// Opens zip bytes shared with the archive.
  static std::expected<VendoredArchive, IoError> open_shared(std::shared_ptr<const std::string> bytes);

  /// The number of entries.
  size_t size() const;
  /// The UTF-8 name of entry `i` (in directory order).
  std::string_view entry_name(size_t i) const;

  /// The text of the entry a vendored path names (`normalise_vendored_path`):
  /// not found when there is none; invalid data for a malformed entry or
  /// contents that are not UTF-8; unsupported for an encrypted entry
  /// ("Password required to decrypt file"), another compression method, or
  /// an entry of 4 GiB or more. Stops with "Unsupported component in a
  /// vendored path: " and the component for a path with a root component.
  std::expected<std::string, IoError> read_text(std::string_view path) const;
  /// The text of entry `i`, with the same errors.
  std::expected<std::string, IoError> read_entry_text(size_t i) const;

 private:
  explicit VendoredArchive(std::shared_ptr<const ZipDirectory> directory) : directory_(std::move(directory)) {}

  std::shared_ptr<const ZipDirectory> directory_;
};

/// The entry name a vendored path stands for: the path itself without its
/// trailing "/" when every component is a normal name (returned as a view of
/// `path`, no copy); otherwise rebuilt into `storage` from its components
/// ("." skipped, ".." removing the last kept one, the archive root never
/// left). Stops with "Unsupported component in a vendored path: " followed by
/// the component's text for a root component.
std::string_view normalise_vendored_path(std::string_view path, std::string& storage);

}  // namespace vesk::db
