// The first repeated name of a list: pair by pair and by sorting on hashes,
// against each other on random lists, with hashes cut down until distinct
// names collide; and the case-folding name hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/name_repeats.h"
#include "tolvo_template_parser/tag_tables.h"

namespace {

using tolvo::template_parser::name_hash;
using tolvo::template_parser::NameRepeat;
using tolvo::template_parser::RepeatFinder;

struct Found {
  std::optional<NameRepeat> scanned;
  std::optional<NameRepeat> sorted;
};

/// Both ways over the names of `list` at the places in `places`, with
/// `accept` deciding which repeats count.
template <class Accept>
Found find_both(const std::vector<std::string>& list, const std::vector<uint32_t>& places, Accept accept,
                uint32_t hash_mask) {
  auto compare = [&](uint32_t a, uint32_t b) { return list[a].compare(list[b]); };
  RepeatFinder scan(list.size() + RepeatFinder::kScanned + 1), sort(list.size() + RepeatFinder::kScanned + 1);
  for (const uint32_t place : places) {
    scan.add(place, name_hash(list[place], false));
    sort.add(place, name_hash(list[place], false));
  }
  return {scan.first_repeat_scanned(compare, accept), sort.first_repeat_sorted(compare, accept, hash_mask)};
}

TEST(RepeatFinder, FindsTheEarliestAcceptedRepeat) {
  const std::vector<std::string> list = {"a", "b", "c", "b", "a", "c", "b"};
  const std::vector<uint32_t> every = {0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    bool (*accept)(const NameRepeat&);
    std::optional<NameRepeat> expected;
  };
  const Case cases[] = {
      {"any repeat", [](const NameRepeat&) { return true; }, NameRepeat{1, 3}},
      {"not b", [](const NameRepeat& r) { return r.first != 1; }, NameRepeat{0, 4}},
      {"the third b, from the first", [](const NameRepeat& r) { return r.later == 6; }, NameRepeat{1, 6}},
      {"none", [](const NameRepeat&) { return false; }, std::nullopt},
  };
  for (const uint32_t mask : {~uint32_t{0}, uint32_t{0}}) {
    for (const Case& c : cases) {
      const Found found = find_both(list, every, c.accept, mask);
      EXPECT_EQ(found.scanned, c.expected) << c.what;
      EXPECT_EQ(found.sorted, c.expected) << c.what << ", mask " << mask;
    }
  }
  // Places left out take no part: without place 1, "b" first stands at 3.
  const Found found = find_both(list, {0, 2, 3, 4, 5, 6}, cases[0].accept, ~uint32_t{0});
  EXPECT_EQ(found.scanned, (NameRepeat{0, 4}));
  EXPECT_EQ(found.sorted, (NameRepeat{0, 4}));
}

TEST(RepeatFinder, SortingAgreesWithPairwiseScanning) {
  std::mt19937 random(20261213);
  // Hashes cut to nothing, to one or three bits, and whole: runs of one hash
  // hold many distinct names, or only equal ones.
  const uint32_t masks[] = {0, 1, 7, ~uint32_t{0}};
  for (int round = 0; round < 3000; ++round) {
    const size_t size = random() % 80;
    const size_t alphabet = 1 + random() % 40;
    std::vector<std::string> list;
    std::vector<uint32_t> places;
    for (size_t i = 0; i < size; ++i) {
      list.push_back("n" + std::to_string(random() % alphabet));
      if (random() % 5 != 0) places.push_back(static_cast<uint32_t>(i));
    }
    // Some repeats do not count, decided by their two places alone.
    const uint32_t salt = random();
    auto accept = [&](const NameRepeat& r) { return ((r.first * 31 + r.later) ^ salt) % 3 != 0; };
    const Found found = find_both(list, places, accept, masks[round % 4]);
    ASSERT_EQ(found.scanned, found.sorted) << "round " << round;
  }
}

TEST(RepeatFinder, ManyNamesAndFewAreTakenTheirOwnWay) {
  // A long list with its only repeat at the end, and a short one.
  std::vector<std::string> list;
  for (int i = 0; i < 100000; ++i) list.push_back("a" + std::to_string(i));
  list.push_back("a99998");
  auto compare = [&](uint32_t a, uint32_t b) { return list[a].compare(list[b]); };
  auto any = [](const NameRepeat&) { return true; };
  RepeatFinder many(list.size());
  EXPECT_TRUE(many.wants_hashes());
  for (uint32_t i = 0; i < list.size(); ++i) many.add(i, name_hash(list[i], false));
  EXPECT_EQ(many.first_repeat(compare, any), (NameRepeat{99998, 100000}));

  RepeatFinder few(3);
  EXPECT_FALSE(few.wants_hashes());
  for (const uint32_t i : {99997u, 99998u, 100000u}) few.add(i, 0);
  EXPECT_EQ(few.first_repeat(compare, any), (NameRepeat{99998, 100000}));
}

TEST(NameHash, FoldsExactlyTheAsciiCapitals) {
  // Every byte value at every place of names around the eight-byte word:
  // folding the capitals first changes nothing, and without folding a
  // capital counts as itself.
  for (size_t length = 1; length <= 17; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(length, 'q');
        name[at] = static_cast<char>(byte);
        std::string lowered = name;
        lowered[at] = tolvo::template_parser::ascii_lower(name[at]);
        ASSERT_EQ(name_hash(name, true), name_hash(lowered, true)) << length << " " << at << " " << byte;
        if (byte >= 'A' && byte <= 'Z') {
          ASSERT_NE(name_hash(name, false), name_hash(lowered, false));
        }
      }
    }
  }
  EXPECT_NE(name_hash("ab", true), name_hash(std::string_view("ab\0", 3), true));
}

}  // namespace
