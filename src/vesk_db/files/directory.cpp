// The directory_listing_query query.
#include "vesk_db/files/directory.h"

#include <algorithm>

#include "vesk_db/database.h"
#include "vesk_db/path_components.h"

namespace vesk::db {
namespace {

// Lists a system directory through the host and memoises the outcome per File.
// directory_listing_query asks the query table, and execute turns the host's raw items into
// entries sorted by name. Failures are not thrown: they become part of the shared, immutable
// result.
const query::Registration kDirectoryListingQueryRegistration(query::TableInfo::Kind::Query, DirectoryListingQuery::kName);

}  // namespace

DirectoryListingHandle DirectoryListingQuery::execute(SourceDatabase& db, const File& directory) {
  // The results are dropped on purpose: the reads make the listing depend on revision and
  // permissions, since the host's read is not a tracked input.
  db.revision(directory);
  db.permissions(directory);
  const FileLocation& location = db.path(directory);
  if (location.kind != FileLocation::Kind::System)
    return std::make_shared<const DirectoryListingResult>(std::unexpected(
        DirectoryListingError{IoErrorKind::InvalidInput, "directory listings are only supported for system paths"}));
  DirectoryRead items = db.host().read_system_directory(location.path);
  if (!items)
    return std::make_shared<const DirectoryListingResult>(
        std::unexpected(DirectoryListingError{items.error().kind, std::move(items.error().description)}));
  DirectoryListing listing;
  listing.entries.reserve(4);
  for (const auto& item : *items) {
    // A failed item is skipped, so one bad entry does not lose the listing.
    if (!item) continue;
    const auto name = path_file_name(item->path);
    if (!name) continue;
    listing.entries.push_back({ShortString(*name), item->file_type});
  }
  std::stable_sort(listing.entries.begin(), listing.entries.end(),
                   [](const DirectoryListingEntry& a, const DirectoryListingEntry& b) {
                     return a.name.view() < b.name.view();
                   });
  // The memory report counts entries by size, so spare capacity is given up here.
  listing.entries.shrink_to_fit();
  return std::make_shared<const DirectoryListingResult>(std::move(listing));
}

DirectoryListingHandle directory_listing_query(SourceDatabase& db, File directory) {
  return db.directory_listing_table().fetch(db, directory);
}

}  // namespace vesk::db
