/*
 * Checks the order of definitions filed into a bundle, the detection of different texts under one
 * id, and the storing of source positions in 32 bits. The fixture files definitions into a bundle;
 * in_id_order then gives the ordered list that repeats_id and find_collision read, and collision
 * turns the definition found into an error. The filing position passed with each definition
 * settles both the order of repeats and which collision counts as the first. The position test
 * stands apart and uses no bundle.
 */
#include "tolvo_i18n/compiler/bundle_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/source_map_records.h"

namespace tolvo::i18n {
namespace {

// Definitions filed into one bundle, each kept where it is.
struct Filed {
  // Deques leave existing elements in place when one is added at the end. Each definition points
  // into its text, and the tests compare definitions by address, so a container that moves its
  // elements would break both.
  std::deque<std::string> texts;
  std::deque<Lowered> definitions;
  Bundle bundle{std::pmr::get_default_resource()};

  void file(std::string_view id, std::string text, bool term = false) {
    texts.push_back(std::move(text));
    Lowered& lowered = definitions.emplace_back();
    lowered.id = InternalId(id, "");
    lowered.id_size = static_cast<uint8_t>(id.size());
    lowered.text_data = texts.back().data();
    lowered.text_size = texts.back().size();
    // The last argument is the zero-based filing position, so the first definition is filed as 0.
    bundle.file(lowered, term, definitions.size() - 1);
  }
  std::vector<std::string> ordered_ids() const {
    std::vector<std::string> ids;
    for (const IdOrder& entry : in_id_order(bundle, std::pmr::get_default_resource()))
      ids.emplace_back(entry.definition->id.view());
    return ids;
  }
};

TEST(BundleDefinitions, IdOrderIsByteOrderWithRepeatsInFilingOrder) {
  // Prefixed ids of every length around the eight bytes a key holds, ids
  // sharing those bytes, and (in a second bundle) ids without the prefix.
  std::mt19937 random(7);
  for (const bool prefixed : {true, false}) {
    Filed filed;
    std::vector<std::string> ids;
    for (int n = 0; n < 300; ++n) {
      std::string id = prefixed ? "tolvo-" : (n % 2 ? "a" : "");
      const size_t length = random() % 12;
      // Drawing from only four bytes makes shared beginnings common. The byte 0xff must sort after
      // f, which fails if bytes are compared as signed.
      for (size_t i = 0; i < length; ++i) id += "0af\xff"[random() % 4];
      if (n % 7 == 0 && !ids.empty()) id = ids[random() % ids.size()];  // filed again
      ids.push_back(id);
      filed.file(id, "text");
    }
    std::vector<std::string> sorted = ids;
    // Equal strings look alike in this comparison, so it proves the order of ids only; the loop
    // below checks the order of repeats.
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_EQ(filed.ordered_ids(), sorted) << prefixed;
    EXPECT_EQ(filed.bundle.prefixed, prefixed);
    // Repeats follow the first of their id, in filing order.
    const IdOrders ordered = in_id_order(filed.bundle, std::pmr::get_default_resource());
    for (size_t n = 1; n < ordered.size(); ++n) {
      if (repeats_id(ordered, n)) {
        EXPECT_LT(ordered[n - 1].definition->filed, ordered[n].definition->filed);
      }
    }
  }
}

TEST(BundleDefinitions, TheEarliestFiledOtherTextUnderAnIdCollides) {
  Filed filed;
  filed.file("tolvo-b", "one\n");
  filed.file("tolvo-a", "x");
  filed.file("tolvo-b", "one\n");   // the same text again: no collision
  filed.file("tolvo-term-t", "t", true);
  filed.file("tolvo-term-t", "u", true);  // filed 4th
  filed.file("tolvo-a", "y");             // filed 5th
  // Each definition counts its id, its text and 4 more, repeats included: 2 * 15 + 2 * 12 + 2 * 17
  // = 88.
  EXPECT_EQ(filed.bundle.text_size, 2 * (7 + 4 + 4) + 2 * (7 + 1 + 4) + 2 * (12 + 1 + 4));
  EXPECT_EQ(filed.definitions[0].line_feeds, 1u);
  const Lowered* first = nullptr;
  find_collision(in_id_order(filed.bundle, std::pmr::get_default_resource()), first);
  // tolvo-a sorts before the term, but its differing text is filed 5th and the term's 4th, so
  // filing position decides and not id order.
  ASSERT_EQ(first, &filed.definitions[4]);
  const I18nError error = collision(*first);
  EXPECT_EQ(error.code, "I18N_INTERNAL_ID_COLLISION");
  EXPECT_EQ(error.message, "internal term ID tolvo-term-t identifies different terms");
  // A collision filed earlier, in another bundle, stays the first.
  const Lowered* earlier = &filed.definitions[1];
  find_collision(in_id_order(filed.bundle, std::pmr::get_default_resource()), earlier);
  EXPECT_EQ(earlier, &filed.definitions[1]);
  EXPECT_EQ(collision(filed.definitions[5]).message, "internal ID tolvo-a identifies different messages");
}

TEST(SourceMapRecords, PositionsPastThirtyTwoBitsAreMarkedWide) {
  struct Case {
    vesk::LineCol position;
    uint32_t line, column;
  };
  const uint64_t big = uint64_t{1} << 32;
  // 4294967294 is the largest value kept as it is. A line of 4294967295 or a column of 2^32 marks
  // the whole position: the line becomes kWide and the column 0, even where the other part would
  // fit.
  for (const Case& c : {Case{{1, 1}, 1, 1}, Case{{UINT32_MAX - 1, UINT32_MAX - 1}, UINT32_MAX - 1, UINT32_MAX - 1},
                        Case{{UINT32_MAX, 1}, KeptRecord::kWide, 0}, Case{{1, big}, KeptRecord::kWide, 0}}) {
    KeptRecord record{};
    record.set_positions(c.position, vesk::LineCol{2, 3});
    EXPECT_EQ(record.authored_line, c.line) << c.position.line;
    EXPECT_EQ(record.authored_column, c.column) << c.position.column;
    EXPECT_EQ(record.generated_line, 2u);
    EXPECT_EQ(record.generated_column, 3u);
  }
}

}  // namespace
}  // namespace tolvo::i18n
