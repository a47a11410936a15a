// The edit set of a pass: adding, the protected-range rules, the whole-set
// check and applying.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tolvo_template_formatter/source_edits.h"

namespace {

namespace tf = tolvo::template_formatter;

using Range = std::pair<uint64_t, uint64_t>;

const std::string kText(50, 'x');
const std::vector<tf::ProtectedRange> kRanges = {{10, 20, 0}, {30, 40, 1}};

// Whether pushing (start, end) over `kText` and `kRanges` keeps the edit.
bool kept(uint64_t start, uint64_t end) {
  std::vector<tf::SourceEdit> edits;
  EXPECT_TRUE(tf::push_source_edit(kText, kRanges, edits, start, end, "y").has_value());
  return edits.size() == 1;
}

TEST(SourceEdits, ProtectedRangesDropTheEditsTheyTouch) {
  const struct {
    uint64_t start, end;
    bool kept;
  } cases[] = {
      {10, 10, false},  // insertion at the start of a "fmt: off" region
      {15, 15, false},
      {20, 20, false},  // and at its end
      {30, 30, false},  // at the start of a "fmt: skip" target
      {40, 40, true},   // at its end
      {25, 25, true},
      {5, 10, true},    // a gap ending where a range starts
      {20, 30, true},   // between two ranges, meeting both at their edges
      {5, 11, false},
      {19, 21, false},
      {39, 45, false},
      {0, 50, false},   // over both
      {41, 50, true},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.start, c.end), c.kept) << c.start << ".." << c.end;
  // The lookup over many ranges gives the answer of a scan of all of them.
  std::vector<tf::ProtectedRange> many;
  for (uint64_t i = 0; i < 200; ++i) many.push_back({i * 10 + 2, i * 10 + 6, static_cast<uint8_t>(i % 2)});
  for (uint64_t start = 0; start < 2010; ++start) {
    for (uint64_t end : {start, start + 1, start + 4, start + 13}) {
      bool scanned = false;
      for (const tf::ProtectedRange& r : many) {
        scanned = scanned || (start == end ? r.start <= start && (start < r.end || (start == r.end && r.skip == 0))
                                           : start < r.end && r.start < end);
      }
      ASSERT_EQ(tf::touches_protected_range(many, start, end), scanned) << start << ".." << end;
    }
  }
}

TEST(SourceEdits, AddingChecksSpansAndSkipsEditsThatChangeNothing) {
  const std::string text = "a\xC3\xA9" "b";  // "aéb"
  std::vector<tf::SourceEdit> edits;
  ASSERT_TRUE(tf::push_source_edit(text, {}, edits, 1, 3, "\xC3\xA9").has_value());
  EXPECT_TRUE(edits.empty());
  for (const Range& span : {Range{2, 3}, Range{1, 2}, Range{3, 1}, Range{4, 5}}) {
    auto pushed = tf::push_source_edit(text, {}, edits, span.first, span.second, "z");
    ASSERT_FALSE(pushed.has_value());
    EXPECT_EQ(pushed.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
    EXPECT_EQ(pushed.error().range, span);
    EXPECT_EQ(pushed.error().message, "formatter source span is not on UTF-8 boundaries");
  }
  EXPECT_TRUE(edits.empty());
}

TEST(SourceEdits, SortingKeepsTheOrderOfEqualSpansWhateverTheRuns) {
  // Sets made of 0 to 12 ascending runs, spans drawn from a few offsets so
  // that equal spans meet within and across runs; each edit's text is its
  // place in the set. The order must be that of a stable sort.
  std::mt19937 random(7);
  for (int runs = 0; runs <= 12; ++runs) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<tf::SourceEdit> edits;
      for (int run = 0; run < runs; ++run) {
        std::vector<std::pair<uint64_t, uint64_t>> spans(1 + random() % 6);
        for (auto& span : spans) {
          span.first = random() % 5;
          span.second = span.first + random() % 2;
        }
        std::sort(spans.begin(), spans.end());
        for (const auto& [start, end] : spans) edits.push_back({std::to_string(edits.size()), start, end});
      }
      std::vector<tf::SourceEdit> expected = edits;
      std::stable_sort(expected.begin(), expected.end(), [](const tf::SourceEdit& a, const tf::SourceEdit& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
      });
      tf::sort_source_edits(edits);
      std::vector<std::string> got, want;
      for (const tf::SourceEdit& e : edits) got.push_back(e.replacement);
      for (const tf::SourceEdit& e : expected) want.push_back(e.replacement);
      EXPECT_EQ(got, want) << runs << " runs, trial " << trial;
    }
  }
}

TEST(SourceEdits, TheSortedSetIsCheckedAndAppliedInOneSweep) {
  const std::string text = "0123456789";
  {
    std::vector<tf::SourceEdit> edits = {{"a", 4, 6}, {"b", 2, 5}};
    tf::sort_source_edits(edits);
    auto checked = tf::check_source_edits(text, edits, {});
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind, tf::TemplateFormatErrorKind::Invariant);
    EXPECT_FALSE(checked.error().range);
    EXPECT_EQ(checked.error().message, "formatter produced overlapping source edits");
  }
  {
    // Meeting end to start, and two insertions at one offset in the order
    // they were added.
    std::vector<tf::SourceEdit> edits = {{"B", 4, 6}, {"[", 8, 8}, {"A", 2, 4}, {"]", 8, 8}};
    tf::sort_source_edits(edits);
    ASSERT_TRUE(tf::check_source_edits(text, edits, {}).has_value());
    EXPECT_EQ(tf::apply_source_edits(text, edits).value(), "01AB67[]89");
  }
  EXPECT_EQ(tf::apply_source_edits(text, {}).value(), text);
  {
    // An edit that slipped past the adding rules is a broken invariant.
    const std::vector<tf::SourceEdit> edits = {{"x", 3, 3}};
    const std::vector<tf::ProtectedRange> ranges = {{2, 5, 1}};
    auto checked = tf::check_source_edits(text, edits, ranges);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, "formatter edit intersects a protected suppression range");
    EXPECT_EQ(checked.error().kind, tf::TemplateFormatErrorKind::Invariant);
  }
  {
    const std::string accented = "\xC3\xA9\xC3\xA9";
    const std::vector<tf::SourceEdit> inside = {{"x", 1, 2}};
    auto checked = tf::check_source_edits(accented, inside, {});
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, "formatter source span is not on UTF-8 boundaries");
    auto applied = tf::apply_source_edits(accented, inside);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().message, "formatter edit does not fall on UTF-8 source boundaries");
    EXPECT_EQ(applied.error().range, (Range{1, 2}));
  }
}

}  // namespace
