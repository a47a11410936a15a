// The vendored file system: opening the archive, normalising vendored paths
// and reading entries as UTF-8 text.
#include "vesk_db/vendored.h"

#include "vesk_db/path_components.h"
#include "vesk_db/zip_directory.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk::db {
namespace {

// The offset of the first byte of `text` that is not valid UTF-8.
size_t invalid_utf8_offset(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint32_t length = utf8_sequence_length(static_cast<unsigned char>(text[i]));
    // A length of 0 has to end the scan, since i would otherwise never advance. The remaining size
    // is tested before the slice, so "ab" followed by a cut-off sequence reports 2, where that
    // sequence begins.
    if (length == 0 || text.size() - i < length || !is_valid_utf8(text.substr(i, length))) return i;
    i += length;
  }
  // Reached only when each sequence was valid; the result is then the text's size.
  return i;
}

std::expected<std::string, IoError> as_text(std::expected<std::string, IoError> bytes) {
  // A read error passes through unchanged. The slower search for the offset runs only once the
  // whole text has failed the check.
  if (bytes && !is_valid_utf8(*bytes))
    return std::unexpected(IoError{IoErrorKind::InvalidData, "invalid UTF-8 at byte " + std::to_string(invalid_utf8_offset(*bytes))});
  return bytes;
}

}  // namespace

// Four signature bytes and 18 zero bytes make the 22 bytes of an end record with no entries, which
// open accepts, so value() has a directory to return.
VendoredArchive::VendoredArchive() : directory_(ZipDirectory::open("PK\x05\x06" + std::string(18, '\0'), nullptr).value()) {}

std::expected<VendoredArchive, IoError> VendoredArchive::open_static(std::string_view bytes) {
  auto directory = ZipDirectory::open(bytes, nullptr);
  if (!directory) return std::unexpected(std::move(directory.error()));
  return VendoredArchive(std::move(*directory));
}

std::expected<VendoredArchive, IoError> VendoredArchive::open_shared(std::shared_ptr<const std::string> bytes) {
  // The view must be taken before the pointer is moved from. It stays valid afterwards because the
  // string itself does not move. The pointer must not be null.
  const std::string_view view = *bytes;
  auto directory = ZipDirectory::open(view, std::move(bytes));
  if (!directory) return std::unexpected(std::move(directory.error()));
  return VendoredArchive(std::move(*directory));
}

size_t VendoredArchive::size() const { return directory_->entries().size(); }

std::string_view VendoredArchive::entry_name(size_t i) const { return directory_->entries()[i].name; }

std::expected<std::string, IoError> VendoredArchive::read_text(std::string_view path) const {
  // A private handle: the directory and bytes are shared, the read state is
  // this call's own.
  const std::shared_ptr<const ZipDirectory> handle = directory_;
  std::string storage;
  // The name may be a view of storage, so storage has to outlive its use in the lookup and the
  // error message.
  const std::string_view name = normalise_vendored_path(path, storage);
  const ZipEntry* entry = handle->find(name);
  if (entry == nullptr)
    return std::unexpected(IoError{IoErrorKind::NotFound, "no entry named " + std::string(name) + " in the vendored archive"});
  return as_text(handle->read(*entry));
}

std::expected<std::string, IoError> VendoredArchive::read_entry_text(size_t i) const {
  // The index is not checked; it must be below size().
  return as_text(directory_->read(directory_->entries()[i]));
}

std::string_view normalise_vendored_path(std::string_view path, std::string& storage) {
  bool all_normal = true;
  PathComponents scan(path);
  while (auto c = scan.next()) {
    // This first pass settles two things before anything is built: a root component stops, and
    // anything but normal names calls for a rebuild.
    if (c->kind == PathComponent::Kind::Root) stop("Unsupported component in a vendored path: " + std::string(c->text));
    all_normal = all_normal && c->kind == PathComponent::Kind::Normal;
  }
  if (all_normal) {
    while (path.ends_with('/')) path.remove_suffix(1);
    // A view of the caller's path: "a/b/" gives "a/b" without a copy, and an empty path gives an
    // empty name.
    return path;
  }
  std::vector<std::string_view> kept;
  PathComponents components(path);
  while (auto c = components.next()) {
    if (c->kind == PathComponent::Kind::CurDir) continue;
    if (c->kind == PathComponent::Kind::ParentDir) {
      // A ".." with nothing kept is dropped, so the result cannot climb above the root:
      // "../a/./b/../c" becomes "a/c".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(c->text);
  }
  // The kept pieces are views of the path, so the path must not itself point into storage, which
  // is overwritten here.
  storage.clear();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) storage += '/';
    storage += kept[i];
  }
  return storage;
}

}  // namespace vesk::db
