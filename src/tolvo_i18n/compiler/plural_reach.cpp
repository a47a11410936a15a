// The plural categories the values of a parameter type can take.
#include "tolvo_i18n/compiler/plural_reach.h"

#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/plural_rule_set.h"

namespace tolvo::i18n {
namespace {

// Position is meaning here: entry i is bit 1u << i, so "few" at index 3 is bit 8. Both the
// name-to-bit and the bit-to-name lookups read this order.
constexpr std::array<std::string_view, 6> kCategoryNames = {"zero", "one", "two", "few", "many", "other"};

// Samples asked of a category: its integer samples come first, and a
// category any integer takes lists several of them.
constexpr int32_t kSamples = 64;

// The runtime selects with an integral double up to this size.
constexpr double kLargestSelectedDouble = 1e15;

PluralCategories category_bit(const icu::UnicodeString& name) {
  std::string text;
  name.toUTF8String(text);
  return plural_category_bit(text);
}

// Yields 0 to 1099, then 1 to 9 times each power of ten from 10^3 to 10^14, so the largest is 9 *
// 10^14, still below `kLargestSelectedDouble`. 1000 occurs twice. The category arrays are matched
// to this list by index, so its order must stay fixed while the program runs.
std::vector<int64_t> make_scanned_integers() {
  std::vector<int64_t> out;
  for (int64_t n = 0; n < 1100; ++n) out.push_back(n);
  for (int64_t power = 1000; power <= 100'000'000'000'000; power *= 10)
    for (int64_t k = 1; k <= 9; ++k) out.push_back(k * power);
  return out;
}

}  // namespace

// An unknown name gives 0, which adds nothing when a caller ORs it into a set.
PluralCategories plural_category_bit(std::string_view name) {
  for (size_t i = 0; i < kCategoryNames.size(); ++i)
    if (kCategoryNames[i] == name) return static_cast<PluralCategories>(1u << i);
  return 0;
}

// Of several bits the lowest names the result: "one" and "few" together give "one". The zero test
// keeps an empty set from indexing past the table.
std::string_view plural_category_name(PluralCategories categories) {
  return categories == 0 ? std::string_view() : kCategoryNames[static_cast<size_t>(std::countr_zero(categories))];
}

// Starts from empty sets and ORs categories in; a failure discards the partial result for a
// default `PluralReach`.
PluralReach plural_reach(icu::PluralRules& rules) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::StringEnumeration> keywords(rules.getKeywords(status));
  if (U_FAILURE(status) || keywords == nullptr) return PluralReach{};
  PluralReach reach{0, 0};
  bool sampled = false;
  std::array<double, kSamples> samples{};
  while (const icu::UnicodeString* keyword = keywords->snext(status)) {
    reach.decimals |= category_bit(*keyword);
    // The integer samples, or the decimal ones of a category without: the
    // category the rules give each integral value is one an integer takes.
    const int32_t count = rules.getSamples(*keyword, samples.data(), kSamples, status);
    if (U_FAILURE(status)) return PluralReach{};
    sampled = sampled || count > 0;
    for (int32_t i = 0; i < count; ++i) {
      const double value = samples[static_cast<size_t>(i)];
      // A fractional sample such as 1.5 is no integer and is skipped. For an integral one the
      // rules are asked again, since a value sampled under one keyword as a decimal may select
      // another as an integer.
      if (value == std::floor(value) && std::fabs(value) < kLargestSelectedDouble)
        reach.integers |= category_bit(rules.select(value));
    }
  }
  // `snext` also returns null on failure, so the end of the loop alone doesn't prove that every
  // keyword was seen.
  if (U_FAILURE(status)) return PluralReach{};
  // With no samples at all nothing is known of integers, so they're given every category found.
  if (!sampled) reach.integers = reach.decimals;
  return reach;
}

std::span<const int64_t> scanned_integers() {
  static const std::vector<int64_t> scanned = make_scanned_integers();
  return scanned;
}

// Fills `out` only up to its present size, so callers size it first; `out[i]` belongs to
// `scanned_integers()[i]`.
void scan_integers(const icu::PluralRules& rules, std::span<PluralCategories> out, int64_t offset) {
  const std::span<const int64_t> integers = scanned_integers();
  for (size_t i = 0; i < integers.size() && i < out.size(); ++i)
    out[i] = category_bit(rules.select(static_cast<double>(integers[i] + offset)));
}

// A zero bit leaves that rule set unconstrained. `kNone` means no scanned integer takes the pair
// one step on; `kUndecided` means missing rules, spent tries or an exhausted range.
BeyondScan free_integer_beyond_scan(const PluralRuleSet* cardinal, PluralCategories cardinal_bit,
                                    const PluralRuleSet* ordinal, PluralCategories ordinal_bit,
                                    const std::function<bool(int64_t)>& keyed, uint32_t tries) {
  const PluralRuleSet* sets[2] = {cardinal_bit != 0 ? cardinal : nullptr, ordinal_bit != 0 ? ordinal : nullptr};
  const PluralCategories wanted[2] = {cardinal_bit, ordinal_bit};
  std::span<const PluralCategories> beyond[2];
  for (int m = 0; m < 2; ++m) {
    if (wanted[m] == 0) continue;
    if (sets[m] == nullptr || sets[m]->rules == nullptr) return BeyondScan{BeyondScan::Outcome::kUndecided};
    beyond[m] = sets[m]->beyond();
  }
  // The scanned integers whose x + 10^6 takes the pair.
  const std::span<const int64_t> integers = scanned_integers();
  std::vector<int64_t> families;
  for (size_t i = 0; i < integers.size(); ++i) {
    bool takes = true;
    for (int m = 0; m < 2; ++m) takes = takes && (wanted[m] == 0 || beyond[m][i] == wanted[m]);
    if (takes) families.push_back(integers[i]);
  }
  if (families.empty()) return BeyondScan{BeyondScan::Outcome::kNone};
  uint32_t tried = 0;
  // Tries every family at one distance before going further: families 5 and 7 give 1000005,
  // 1000007, then 2000005.
  for (int64_t t = 1;; ++t) {
    bool within = false;
    for (const int64_t x : families) {
      const int64_t value = x + t * kBeyondScanStep;
      // The runtime selects an integer of up to 15 digits by its double.
      if (value >= static_cast<int64_t>(kLargestSelectedDouble)) continue;
      within = true;
      // Tested before counting, so exactly `tries` values are examined at most.
      if (tried == tries) return BeyondScan{BeyondScan::Outcome::kUndecided};
      ++tried;
      bool takes = true;
      for (int m = 0; m < 2; ++m) {
        if (wanted[m] != 0)
          takes = takes && category_bit(sets[m]->rules->select(static_cast<double>(value))) == wanted[m];
      }
      // The categories are selected afresh because family membership was established for the first
      // step only.
      if (takes && !keyed(value)) return BeyondScan{BeyondScan::Outcome::kFound, value};
    }
    // Ends the otherwise unbounded loop once every family has passed the size limit.
    if (!within) break;
  }
  return BeyondScan{BeyondScan::Outcome::kUndecided};
}

// Computed on first use, once even under concurrent calls; later calls return the same stored
// object.
const PluralReach& PluralRuleSet::reach() const {
  std::call_once(reach_once_, [this] { reach_ = rules != nullptr ? plural_reach(*rules) : PluralReach{}; });
  return reach_;
}

// Stays empty when `rules` is null, so callers check that before indexing.
std::span<const PluralCategories> PluralRuleSet::beyond() const {
  std::call_once(beyond_once_, [this] {
    if (rules == nullptr) return;
    beyond_.assign(scanned_integers().size(), 0);
    scan_integers(*rules, beyond_, kBeyondScanStep);
  });
  return beyond_;
}

std::span<const PluralCategories> PluralRuleSet::scanned() const {
  std::call_once(scanned_once_, [this] {
    if (rules == nullptr) return;
    scanned_.assign(scanned_integers().size(), 0);
    scan_integers(*rules, scanned_);
  });
  return scanned_;
}

}  // namespace tolvo::i18n
