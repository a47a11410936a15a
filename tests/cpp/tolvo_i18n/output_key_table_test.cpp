// OutputKeyTable against std::map: the same answers over a mix of added and
// sought keys, and entries that stay where they are while the table grows.
#include "tolvo_i18n/compiler/output_key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::i18n {
namespace {

// Keys from few ids and attributes, so that many repeat: short ids, ids of
// eight bytes and longer ones sharing their first eight, each with no
// attribute, an empty one or a named one.
OutputKey random_key(std::mt19937& random) {
  static const char* const kIds[] = {"a", "m1", "message1", "message12", "message-with-a-long-id", ""};
  static const char* const kAttributes[] = {"", "title", "t"};
  OutputKey key;
  key.message_id = kIds[random() % std::size(kIds)] + std::to_string(random() % 400);
  if (const size_t attribute = random() % 4; attribute < std::size(kAttributes))
    key.attribute = std::string(kAttributes[attribute]);
  return key;
}

TEST(OutputKeyTable, AnswersAsAnOrderedMapDoes) {
  for (const size_t reserved : {size_t{0}, size_t{3000}}) {
    std::mt19937 random(7);
    OutputKeyTable<int> table;
    table.reserve(reserved);
    std::map<OutputKey, int> reference;
    std::vector<std::pair<const OutputKeyTable<int>::Entry*, OutputKey>> held;
    for (int step = 0; step < 20000; ++step) {
      const OutputKey key = random_key(random);
      if (step % 3 == 0) {
        const auto* found = table.find(key);
        const auto expected = reference.find(key);
        ASSERT_EQ(found != nullptr, expected != reference.end()) << output_name(key);
        if (found != nullptr) {
          EXPECT_EQ(found->first, key);
          EXPECT_EQ(found->second, expected->second);
        }
        continue;
      }
      const auto [entry, added] = table.try_emplace(key, int{step});
      const auto [expected, expected_added] = reference.try_emplace(key, step);
      ASSERT_EQ(added, expected_added) << output_name(key);
      EXPECT_EQ(entry->first, key);
      EXPECT_EQ(entry->second, expected->second);
      if (added) held.emplace_back(entry, key);
    }
    EXPECT_EQ(table.size(), reference.size());
    EXPECT_GT(reference.size(), 2000u);
    // Every entry is where it was made, under its key, with its value.
    for (const auto& [entry, key] : held) {
      EXPECT_EQ(table.find(key), entry);
      EXPECT_EQ(entry->first, key);
      EXPECT_EQ(entry->second, reference.at(key));
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(held.front().second), nullptr);
  }
}

}  // namespace
}  // namespace tolvo::i18n
