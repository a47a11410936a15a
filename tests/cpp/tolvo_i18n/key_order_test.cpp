// The counting sort by a 64-bit key with ties settled by id, against a
// comparison sort of the same records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/key_order.h"

namespace tolvo::i18n {
namespace {

struct Record {
  uint64_t key;
  std::string id;
  size_t place;  // in the input, to tell a stable order

  bool operator==(const Record&) const = default;
};

// Keys of each shape the radix passes must handle: every key alike, keys
// that differ in one byte or a few, keys whose low bytes are alike (as the
// zero padding of short ids), and keys in no order at all.
TEST(KeyOrder, SortsAsAStableSortByKeyThenId) {
  struct Shape {
    const char* name;
    uint64_t (*key)(std::mt19937_64&);
  } shapes[] = {
      {"all alike", [](std::mt19937_64&) -> uint64_t { return 0x6d31000000000000ULL; }},
      {"one byte", [](std::mt19937_64& random) -> uint64_t { return 0x1100000000000000ULL | ((random() % 7) << 24); }},
      {"high bytes, low zero",
       [](std::mt19937_64& random) -> uint64_t { return (random() % 50000) << 40; }},
      {"scattered bytes",
       [](std::mt19937_64& random) -> uint64_t { return (random() & 0xFF000000FF0000FFULL) | 0x0000AB0000000000ULL; }},
      {"any", [](std::mt19937_64& random) -> uint64_t { return random(); }},
  };
  std::mt19937_64 random(7);
  for (const Shape& shape : shapes) {
    // Under the comparison-sort cut-off, just above it, and well beyond.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{5000}}) {
      std::vector<Record> items;
      for (size_t i = 0; i < size; ++i) {
        // Few ids, so that some records tie on key and id alike.
        items.push_back(Record{shape.key(random), "id" + std::to_string(random() % 5), i});
      }
      std::vector<Record> expected = items;
      std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
        return a.key != b.key ? a.key < b.key : a.id < b.id;
      });
      std::vector<Record> room;
      sort_by_key_then_id(
          items, room, [](const Record& r) { return r.key; }, [](const Record& r) { return r.id; });
      EXPECT_EQ(items, expected) << shape.name << ", " << size << " records";
    }
  }
}

}  // namespace
}  // namespace tolvo::i18n
