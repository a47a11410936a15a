// Fuzz target of the vendored archive: the first byte gives the length of a
// vendored path that follows it, the rest is the archive. Opening either
// refuses the bytes or gives a directory whose every read produces UTF-8
// text no longer than its entry's recorded size, or an error.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "vesk_db/vendored.h"
#include "vesk_db/zip_directory.h"
#include "vesk_support/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vesk::fuzzing::require;
  if (size == 0) return 0;
  const std::string_view input = vesk::fuzzing::as_text(data, size);
  const size_t path_length = std::min<size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
  const std::string_view path = input.substr(1, path_length);
  const std::string_view bytes = input.substr(1 + path_length);

  auto directory = vesk::db::ZipDirectory::open(bytes, nullptr);
  auto archive = vesk::db::VendoredArchive::open_static(bytes);
  require(directory.has_value() == archive.has_value());
  if (!directory) {
    require(!directory.error().description.empty());
    return 0;
  }
  for (size_t i = 0; i < archive->size(); ++i) {
    const vesk::db::ZipEntry& entry = (*directory)->entries()[i];
    auto raw = (*directory)->read(entry);
    if (raw) require(raw->size() == entry.uncompressed_size);
    auto text = archive->read_entry_text(i);
    if (text) require(vesk::is_valid_utf8(*text) && text->size() == entry.uncompressed_size);
    require(vesk::is_valid_utf8(entry.name));
  }
  try {
    auto text = archive->read_text(path);
    if (text) require(vesk::is_valid_utf8(*text));
  } catch (const vesk::InternalStop& stop) {
    // Only a root component stops.
    require(std::string_view(stop.message()).starts_with("Unsupported component in a vendored path: "));
    require(path.starts_with('/'));
  }
  return 0;
}
