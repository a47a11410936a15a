// The file-system host under the database: odd files give values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "os_host.h"

namespace {

namespace fs = std::filesystem;
using vesk::db::FileLocation;
using vesk::db::SourceReadError;

TEST(OsHostTest, OddFilesGiveValues) {
  // The process id in the name keeps two runs at the same time out of each other's directory, and
  // remove_all clears what an earlier run with the same id left behind.
  const fs::path dir = fs::path(testing::TempDir()) / ("vesk_db_os_host." + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.py");
  // The link's target is never created, so reading through the link fails, yet the link itself is
  // still an entry of the directory.
  fs::create_symlink(dir / "nowhere.py", dir / "dangling.py");
  std::ofstream(dir / "empty.py").close();
  // The bytes c, a, f take offsets 0 to 2. The byte 0xE9 at offset 3 must be followed by a
  // continuation byte in UTF-8, but a blank follows, hence "byte 3" in the expected message.
  std::ofstream(dir / "latin1.py") << "caf\xe9 = 1\n";
  std::ofstream(dir / "n.ipynb") << R"({"cells": [], "metadata": {}, "nbformat": 4, "nbformat_minor": 5})";
  std::ofstream(dir / "broken.ipynb") << "{";

  vesk::sourcedb::OsHostSystem host;
  vesk::db::SourceDatabase db(host);
  struct Case {
    const char* name;
    std::optional<SourceReadError> failure;
    // Independent of failure: broken.ipynb fails to parse and is still expected to count as a
    // notebook.
    bool notebook;
  };
  const Case cases[] = {
      {"folder.py", SourceReadError{SourceReadError::Kind::FileUnreadable, "Is a directory"}, false},
      {"dangling.py", SourceReadError{SourceReadError::Kind::FileUnreadable, "No such file or directory"}, false},
      {"empty.py", std::nullopt, false},
      {"latin1.py", SourceReadError{SourceReadError::Kind::FileUnreadable, "invalid UTF-8 at byte 3"}, false},
      {"n.ipynb", std::nullopt, true},
      {"broken.ipynb",
       SourceReadError{SourceReadError::Kind::NotebookUnreadable,
                       "Expected a Jupyter Notebook, which must be internally stored as JSON, but this file isn't "
                       "valid JSON: unexpected end of input, expected a key at line 1 column 2"},
       true},
  };
  for (const Case& c : cases) {
    const auto text = vesk::db::source_text(db, db.create_file(FileLocation::system((dir / c.name).string())));
    EXPECT_EQ(text.read_failure(), c.failure) << c.name;
    EXPECT_EQ(text.is_notebook(), c.notebook) << c.name;
  }
  const auto listing = vesk::db::directory_listing_query(db, db.create_file(FileLocation::system(dir.string())));
  ASSERT_TRUE(listing->has_value());
  // Six entries: the folder, the dangling link and four files. Creation began with folder.py, so
  // broken.ipynb in front shows that the listing is ordered by name.
  EXPECT_EQ((*listing)->entries.size(), 6u);
  EXPECT_EQ((*listing)->entries[0].name.view(), "broken.ipynb");
  fs::remove_all(dir);
}

}  // namespace
