// directory_listing_query: sorting, dropped items, errors, what it depends
// on, and names held inline.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "test_support/allocation_counter.h"

namespace {

using vesk::IoError;
using vesk::IoErrorKind;
using vesk::db::DirectoryItem;
using vesk::db::FileLocation;
using vesk::db::SourceDatabase;
using vesk_test::FakeHostSystem;

// Scripts directories in a fake host, queries them through a database, and checks the resulting
// entries, errors and number of runs; the last test measures the string type that holds the names.
// A listing is either a value with entries or an error, so this helper is for listings that
// succeeded. It copies the names out in their stored order, which lets the tests compare order as
// well as content.
std::vector<std::string> names(const vesk::db::DirectoryListingHandle& listing) {
  std::vector<std::string> out;
  for (const auto& entry : (*listing)->entries) out.emplace_back(entry.name.view());
  return out;
}

TEST(DirectoryListingTest, EntriesAreSortedByTheirBytes) {
  FakeHostSystem host;
  using Items = std::vector<std::expected<DirectoryItem, IoError>>;
  // Of seven items four remain: the failed one and the two paths without a final name, d/.. and /,
  // are dropped without failing the listing. Byte order puts B before a, and a before a.py because
  // it is a prefix of it.
  host.directories["d"] = Items{DirectoryItem{"d/b.py", 1},
                                DirectoryItem{"d/a.py", 1},
                                std::unexpected(IoError{IoErrorKind::PermissionDenied, "denied"}),
                                DirectoryItem{"d/B.py", 1},
                                DirectoryItem{"d/..", 2},
                                DirectoryItem{"/", 2},
                                DirectoryItem{"d/a", 2}};
  host.directories["empty"] = Items{};
  SourceDatabase db(host);
  const auto d = db.create_file(FileLocation::system("d"));
  const auto listing = vesk::db::directory_listing_query(db, d);
  ASSERT_TRUE(listing->has_value());
  EXPECT_EQ(names(listing), (std::vector<std::string>{"B.py", "a", "a.py", "b.py"}));
  EXPECT_EQ((*listing)->entries[1].file_type, 2);
  // The vector holds no spare room for the three dropped items.
  EXPECT_EQ((*listing)->entries.capacity(), 4u);
  const auto empty = vesk::db::directory_listing_query(db, db.create_file(FileLocation::system("empty")));
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->entries.empty());
}

TEST(DirectoryListingTest, ErrorsAreValues) {
  FakeHostSystem host;
  SourceDatabase db(host);
  for (const FileLocation& location : {FileLocation::virtual_path("v"), FileLocation::vendored("stdlib")}) {
    const auto listing = vesk::db::directory_listing_query(db, db.create_file(location));
    ASSERT_FALSE(listing->has_value());
    EXPECT_EQ(listing->error(), (vesk::db::DirectoryListingError{IoErrorKind::InvalidInput,
                                                                  "directory listings are only supported for system paths"}));
  }
  // Both locations must be refused before the host is asked. This check has to come before the
  // next query, which does reach the host and would add to the log.
  EXPECT_TRUE(host.take_calls().empty());
  const auto missing = vesk::db::directory_listing_query(db, db.create_file(FileLocation::system("nowhere")));
  ASSERT_FALSE(missing->has_value());
  EXPECT_EQ(missing->error(),
            (vesk::db::DirectoryListingError{IoErrorKind::NotFound, "No such file or directory: nowhere"}));
}

TEST(DirectoryListingTest, WhatRunsTheListingAgain) {
  FakeHostSystem host;
  host.directories["d"] = std::vector<std::expected<DirectoryItem, IoError>>{DirectoryItem{"d/x.py", 1}};
  SourceDatabase db(host);
  const auto d = db.create_file(FileLocation::system("d"), 0755);
  const auto first = vesk::db::directory_listing_query(db, d);
  auto runs = [&] { return db.directory_listing_table().executions(); };
  vesk::db::directory_listing_query(db, d);
  EXPECT_EQ(runs(), 1u);
  // The status is not something the listing depends on, so the count stays at 1, while the
  // permissions and the revision below each cause a run.
  db.set_status(d, vesk::db::FileStatus::IsADirectory);
  vesk::db::directory_listing_query(db, d);
  EXPECT_EQ(runs(), 1u);
  db.set_permissions(d, 0700);
  EXPECT_EQ(vesk::db::directory_listing_query(db, d), first);  // ran, equal: the old value is kept
  EXPECT_EQ(runs(), 2u);
  // Changing the host's map notifies nobody; the new revision is what makes the next query run and
  // see y.py.
  host.directories["d"] = std::vector<std::expected<DirectoryItem, IoError>>{DirectoryItem{"d/y.py", 1}};
  db.set_revision(d, 1);
  EXPECT_EQ(names(vesk::db::directory_listing_query(db, d)), (std::vector<std::string>{"y.py"}));
  EXPECT_EQ(runs(), 3u);
  // The handle taken before the rerun still reads the old listing.
  EXPECT_EQ(names(first), (std::vector<std::string>{"x.py"}));
}

TEST(DirectoryListingTest, NamesUpTo24BytesNeedNoAllocation) {
  // Both strings are built before counting starts, so their own buffers do not show up in the
  // results.
  const std::string name24(24, 'n'), name25(25, 'n');
  long calls = tolvo_test::allocations_during([&] {
    vesk::db::ShortString s(name24);
    EXPECT_FALSE(s.on_heap());
    EXPECT_EQ(s.view(), name24);
  });
  EXPECT_EQ(calls, 0);
  calls = tolvo_test::allocations_during([&] {
    vesk::db::ShortString s(name25);
    EXPECT_TRUE(s.on_heap());
    vesk::db::ShortString moved = std::move(s);
    EXPECT_EQ(moved.view(), name25);
  });
  // The single allocation is the buffer of s. Moving hands that buffer over; a copy would make the
  // count 2.
  EXPECT_EQ(calls, 1);
  // Assigns an inline text over one on the heap, so the target has to change its kind of storage.
  vesk::db::ShortString a(name25), b(name24);
  a = b;
  EXPECT_EQ(a, b);
}

}  // namespace
