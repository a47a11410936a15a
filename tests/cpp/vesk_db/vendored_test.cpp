// The vendored archive over archives written by Python's zipfile and by the
// zip program, and over crafted ones that break one rule each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "fake_host.h"
#include "test_support/allocation_counter.h"
#include "test_support/command_output.h"
#include "vesk_db/zip_directory.h"

namespace {

using vesk::IoErrorKind;
using vesk::db::VendoredArchive;

// Checks that a vendored zip archive hands out the right text for a path, and that damaged or
// unsupported input is refused with a specific error. The fixture folder is prepared once before
// the tests; archive() and open_error() load a file from it and open it, one expecting success and
// the other failure. Some faults must surface when the archive is opened, others only when the
// entry concerned is read. Ordinary failures come back as IoError values, while a rooted path
// raises InternalStop, which stop_message() turns into text that can be compared. The last test
// goes through SourceDatabase instead of calling the archive directly.
std::string stop_message(auto&& call) {
  try {
    call();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

class VendoredTest : public testing::Test {
 protected:
  // The fixtures are made once and shared by the test processes CTest runs
  // side by side: each makes its own folder and renames it into place, and
  // the first to finish wins.
  static void SetUpTestSuite() {
    dir_ = std::filesystem::path(testing::TempDir()) / "vesk_db_zip_fixtures_v1";
    if (std::filesystem::exists(dir_ / "done")) return;
    const auto own = std::filesystem::path(dir_.string() + "." + std::to_string(::getpid()));
    // A folder left behind by an earlier process that had the same id would otherwise mix its
    // files with the new ones.
    std::filesystem::remove_all(own);
    tolvo_test::python_output(VESK_DB_FIXTURE_SCRIPT " " + own.string());
    // The marker is written before the rename, so it appears under the shared name together with
    // the complete set of fixtures, never ahead of them.
    std::ofstream(own / "done").close();
    std::error_code error;
    // Renaming onto a folder that already has files in it fails. The error_code overload reports
    // that instead of throwing, so losing the race only costs this process its own copy.
    std::filesystem::rename(own, dir_, error);
    if (error) std::filesystem::remove_all(own);
  }
  // Binary mode keeps CR LF and compressed bytes as they are. A file that can't be opened yields
  // an empty string, which then shows up as a failure to open the archive.
  static std::shared_ptr<const std::string> bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // ASSERT macros can't be used in a function that returns a value, so a failure is recorded with
  // EXPECT and an empty archive lets the caller go on.
  static VendoredArchive archive(const std::string& name) {
    auto opened = VendoredArchive::open_shared(bytes(name));
    EXPECT_TRUE(opened.has_value()) << name << ": " << (opened ? "" : opened.error().description);
    return opened ? *opened : VendoredArchive();
  }
  static vesk::IoError open_error(const std::string& name) {
    auto opened = VendoredArchive::open_shared(bytes(name));
    EXPECT_FALSE(opened.has_value()) << name;
    return opened ? vesk::IoError{} : opened.error();
  }
  static inline std::filesystem::path dir_;
};

TEST_F(VendoredTest, PathsNameEntries) {
  for (const char* name : {"stored.zip", "deflated.zip", "zip64.zip"}) {
    const VendoredArchive a = archive(name);
    struct Case {
      const char* path;
      std::string text;  // "!kind" for an error of that kind
    };
    // The same table runs against all three archives, so the way an entry is stored must not
    // change its text. In "a/b/../c.pyi" the parent step removes b, giving a/c.pyi; in
    // "../../x.pyi" the leading parent steps have nothing to remove and are dropped.
    const Case cases[] = {
        {"stdlib/os/path.pyi/", "def join(a: str, *p: str) -> str: ...\n"},
        {"stdlib/os/path.pyi", "def join(a: str, *p: str) -> str: ...\n"},
        {"a/b/../c.pyi", "x: int\r\ny: int\r\n"},
        {"./x.pyi", "caf\u00e9 = \"\u20ac\"\n"},
        {"../../x.pyi", "caf\u00e9 = \"\u20ac\"\n"},
        {"a/./b.pyi", "!not found"},  // only normal components: looked up as it is
        {"a//b.pyi", "!not found"},
        {"empty.pyi", ""},
        {"missing.pyi", "!not found"},
        {"latin1.pyi", "!invalid data"},
    };
    for (const Case& c : cases) {
      auto text = a.read_text(c.path);
      if (c.text.starts_with('!')) {
        // ASSERT, because the next check reads error(), which is only valid when no text was
        // returned.
        ASSERT_FALSE(text.has_value()) << name << " " << c.path;
        EXPECT_EQ(text.error().kind, c.text == "!not found" ? IoErrorKind::NotFound : IoErrorKind::InvalidData)
            << name << " " << c.path << ": " << text.error().description;
      } else {
        ASSERT_TRUE(text.has_value()) << name << " " << c.path << ": " << text.error().description;
        EXPECT_EQ(*text, c.text) << name << " " << c.path;
      }
    }
    EXPECT_EQ(a.read_text("missing.pyi").error().description, "no entry named missing.pyi in the vendored archive");
    EXPECT_EQ(a.read_text("latin1.pyi").error().description, "invalid UTF-8 at byte 3");
    EXPECT_EQ(a.read_text("big.pyi")->size(), 208890u);
    // A root component is not reported as a missing entry: it stops the call with an exception.
    EXPECT_EQ(stop_message([&] { a.read_text("/x.pyi"); }), "Unsupported component in a vendored path: /");
  }
}

TEST_F(VendoredTest, NormalisingPaths) {
  std::string storage;
  EXPECT_EQ(vesk::db::normalise_vendored_path("a/b.pyi//", storage), "a/b.pyi");
  EXPECT_TRUE(storage.empty());  // no string was built
  // Traced: a is pushed, the first ".." removes it, the second finds nothing to remove, b is
  // pushed, "." is skipped, and c is pushed and removed again, leaving "b".
  EXPECT_EQ(vesk::db::normalise_vendored_path("a/../../b/./c/..", storage), "b");
  EXPECT_EQ(vesk::db::normalise_vendored_path("..", storage), "");
  EXPECT_EQ(vesk::db::normalise_vendored_path("", storage), "");
}

TEST_F(VendoredTest, RefusedEntries) {
  struct Case {
    const char* archive;
    const char* entry;
    IoErrorKind kind;
    const char* description;  // a part of it
  };
  // Each of these archives must open; only reading the named entry fails. Unsupported marks
  // entries that need a feature the reader lacks, InvalidData those whose bytes and records
  // disagree.
  const Case cases[] = {
      {"encrypted.zip", "secret.pyi", IoErrorKind::Unsupported, "Password required to decrypt file"},
      {"method12.zip", "bz.py", IoErrorKind::Unsupported, "compression method 12"},
      {"zip64_4gib.zip", "four.py", IoErrorKind::Unsupported, "larger than 4 GiB"},
      {"bad_crc.zip", "crc.py", IoErrorKind::InvalidData, "CRC-32"},
      {"inflates_more.zip", "more.py", IoErrorKind::InvalidData, "more than its recorded 100 bytes"},
      {"huge_recorded.zip", "huge.py", IoErrorKind::InvalidData, "more than deflate can produce"},
      {"stored_sizes.zip", "sizes.py", IoErrorKind::InvalidData, "records two sizes"},
      {"truncated_stream.zip", "cut.py", IoErrorKind::InvalidData, "cut.py"},
      {"trailing_bytes.zip", "tail.py", IoErrorKind::InvalidData, "ends after"},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(dir_ / c.archive)) continue;  // no zip program
    const VendoredArchive a = archive(c.archive);
    auto text = a.read_text(c.entry);
    ASSERT_FALSE(text.has_value()) << c.archive;
    EXPECT_EQ(text.error().kind, c.kind) << c.archive << ": " << text.error().description;
    EXPECT_NE(text.error().description.find(c.description), std::string::npos) << text.error().description;
  }
  // The counterpart to the refusals: this archive's entry must still be readable.
  EXPECT_TRUE(archive("zip64_plain.zip").read_text("small.py").has_value());
}

TEST_F(VendoredTest, ImpossibleSizesReserveNothing) {
  const VendoredArchive a = archive("huge_recorded.zip");
  std::expected<std::string, vesk::IoError> text;
  // The archive is opened beforehand, so only the allocations of the read itself are counted.
  const long calls = tolvo_test::allocations_during([&] { text = a.read_text("huge.py"); });
  ASSERT_FALSE(text.has_value());
  // The description's own strings only: nothing near the recorded size.
  EXPECT_LE(calls, 12);
}

TEST_F(VendoredTest, MalformedArchivesAreRefusedWhenOpened) {
  EXPECT_NE(open_error("overlap.zip").description.find("overlap"), std::string::npos);
  EXPECT_NE(open_error("local_signature.zip").description.find("local header of sig.py has a bad signature"),
            std::string::npos);
  const std::shared_ptr<const std::string> whole = bytes("deflated.zip");
  std::vector<std::string> inputs = {"", "plain text, not an archive\n"};
  // Adds the first 1/16 to 15/16 of a good archive; for 1600 bytes the cuts fall at 100, 200 and
  // so on up to 1500. A zip's end record sits at its end, so every cut damages it.
  for (size_t k = 1; k < 16; ++k) inputs.push_back(whole->substr(0, whole->size() * k / 16));
  for (const std::string& input : inputs) {
    auto opened = VendoredArchive::open_static(input);
    ASSERT_FALSE(opened.has_value()) << input.size();
    EXPECT_EQ(opened.error().kind, IoErrorKind::InvalidData);
    EXPECT_FALSE(opened.error().description.empty());
  }
}

TEST_F(VendoredTest, LargeAndForeignArchives) {
  const VendoredArchive many = archive("many.zip");
  // More than 65535 entries, the most that the 16-bit count in the classic end record can express.
  // Reading the last one shows that the index reaches the whole way.
  ASSERT_EQ(many.size(), 70000u);
  EXPECT_EQ(many.read_text("m/69999.py"), "n = 69999\n");
  if (std::filesystem::exists(dir_ / "cp437.zip")) {
    const VendoredArchive cp437 = archive("cp437.zip");
    std::ifstream names(dir_ / "cp437.names");
    std::vector<std::string> want;
    for (std::string line; std::getline(names, line);) want.push_back(line);
    std::vector<std::string> got;
    // Names are gathered by index, so the comparison checks their order as well as their decoding.
    for (size_t i = 0; i < cp437.size(); ++i) got.emplace_back(cp437.entry_name(i));
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), "filename_with_\u00e6o\u00e5.txt"), got.end());
  }
}

TEST_F(VendoredTest, ThreadsReadOneArchiveAtOnce) {
  const VendoredArchive a = archive("deflated.zip");
  std::vector<std::expected<std::string, vesk::IoError>> single;
  // Results read on one thread serve as the reference. Errors are kept too, so an entry that fails
  // must fail identically on every thread.
  for (size_t i = 0; i < a.size(); ++i) single.push_back(a.read_entry_text(i));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < a.size(); ++i)
          if (a.read_entry_text(i) != single[i]) ++mismatches;
    });
  // Joining comes before the counter is read, and before the locals that the threads hold by
  // reference go away.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, 0);
}

TEST_F(VendoredTest, SourceTextOfVendoredFiles) {
  vesk_test::FakeHostSystem host;
  vesk::db::SourceDatabase db(host, archive("deflated.zip"));
  const auto file = db.create_file(vesk::db::FileLocation::vendored("stdlib/os/path.pyi"));
  // Creating a file for a path the archive lacks succeeds; the failure appears only when its text
  // is asked for.
  const auto missing = db.create_file(vesk::db::FileLocation::vendored("nope.pyi"));
  EXPECT_EQ(vesk::db::source_text(db, file).python_text(), "def join(a: str, *p: str) -> str: ...\n");
  const auto failed = vesk::db::source_text(db, missing);
  EXPECT_EQ(failed.python_text(), "");
  ASSERT_TRUE(failed.read_failure().has_value());
  EXPECT_EQ(failed.read_failure()->kind, vesk::db::SourceReadError::Kind::FileUnreadable);
  EXPECT_EQ(failed.read_failure()->message, "no entry named nope.pyi in the vendored archive");
  // Vendored text comes from the archive alone, so the host system must have seen no calls.
  EXPECT_TRUE(host.take_calls().empty());
  // A revision bump of a vendored file reads nothing again.
  db.set_revision(file, 7);
  vesk::db::source_text(db, file);
  // Two executions: one for the existing file and one for the missing one. The call after the
  // revision bump was answered from the stored result.
  EXPECT_EQ(db.source_text_table().executions(), 2u);
  // A root component stops the query and leaves the database usable.
  const auto rooted = db.create_file(vesk::db::FileLocation::vendored("/abs.pyi"));
  EXPECT_EQ(stop_message([&] { vesk::db::source_text(db, rooted); }), "Unsupported component in a vendored path: /");
  EXPECT_EQ(vesk::db::source_text(db, file).python_text(), "def join(a: str, *p: str) -> str: ...\n");
}

}  // namespace
