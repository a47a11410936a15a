// The directory listing of a File: its entries sorted by name, or why the
// directory could not be listed.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "vesk_db/short_string.h"
#include "vesk_notebook/read_error.h"

namespace vesk::db {

/// One entry: its file name and the host's file type.
struct DirectoryListingEntry {
  ShortString name;
  uint8_t file_type = 0;

  friend bool operator==(const DirectoryListingEntry&, const DirectoryListingEntry&) = default;
};

/// The entries of a directory, sorted by the bytes of their names.
struct DirectoryListing {
  std::vector<DirectoryListingEntry> entries;

  friend bool operator==(const DirectoryListing&, const DirectoryListing&) = default;
};

/// Why a directory could not be listed.
struct DirectoryListingError {
  IoErrorKind kind;
  std::string message;

  friend bool operator==(const DirectoryListingError&, const DirectoryListingError&) = default;
};

/// The value of `directory_listing_query`, shared and immutable.
using DirectoryListingResult = std::expected<DirectoryListing, DirectoryListingError>;
using DirectoryListingHandle = std::shared_ptr<const DirectoryListingResult>;

}  // namespace vesk::db
