// The plural categories integers and decimals reach, held against ICU's own
// selection over integers for every locale with plural rules, and the pairs
// of a cardinal and an ordinal category the integers the count scans take.
#include "tolvo_i18n/compiler/plural_reach.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/compiler/plural_rule_set.h"
#include "tolvo_i18n/format/format_locale.h"

namespace tolvo::i18n {
namespace {

PluralCategories bits(std::initializer_list<std::string_view> names) {
  PluralCategories out = 0;
  for (std::string_view name : names) out |= plural_category_bit(name);
  return out;
}

PluralCategories bit_of(const icu::UnicodeString& name) {
  std::string text;
  name.toUTF8String(text);
  return plural_category_bit(text);
}

PluralReach reach_of(const char* locale, bool ordinal) {
  return (*load_plural_rules(*parse_locale_strict(locale), ordinal))->reach();
}

TEST(PluralReach, CategoryBits) {
  EXPECT_EQ(bits({"zero", "one", "two", "few", "many", "other"}), kEveryPluralCategory);
  EXPECT_EQ(plural_category_bit("Other"), 0);
  EXPECT_EQ(plural_category_bit(""), 0);
}

TEST(PluralReach, CategoryNames) {
  for (std::string_view name : {"zero", "one", "two", "few", "many", "other"})
    EXPECT_EQ(plural_category_name(plural_category_bit(name)), name);
  EXPECT_EQ(plural_category_name(bits({"few", "other"})), "few");  // the lowest bit's
  EXPECT_EQ(plural_category_name(0), "");
}

TEST(PluralReach, KnownLocales) {
  struct Case {
    const char* locale;
    bool ordinal;
    PluralCategories integers;
    PluralCategories decimals;
  };
  const Case cases[] = {
      {"en", false, bits({"one", "other"}), bits({"one", "other"})},
      {"en", true, bits({"one", "two", "few", "other"}), bits({"one", "two", "few", "other"})},
      // other only for fractions.
      {"ru", false, bits({"one", "few", "many"}), bits({"one", "few", "many", "other"})},
      // many at every million.
      {"fr", false, bits({"one", "many", "other"}), bits({"one", "many", "other"})},
      {"ar", false, kEveryPluralCategory, kEveryPluralCategory},
      {"ja", false, bits({"other"}), bits({"other"})},
      // No ordinal data: the root rule.
      {"ru", true, bits({"other"}), bits({"other"})},
  };
  for (const Case& c : cases) {
    const PluralReach reach = reach_of(c.locale, c.ordinal);
    EXPECT_EQ(reach.integers, c.integers) << c.locale << (c.ordinal ? " ordinal" : "");
    EXPECT_EQ(reach.decimals, c.decimals) << c.locale << (c.ordinal ? " ordinal" : "");
  }
}

// Integers past every constant of the rules and every residue their moduli
// (10 to 1,000,000) tell apart in the first 20,000, and multiples of each
// power of ten up to 10^12 (below the 15 digits the runtime selects by
// double).
std::vector<double> wide_integers() {
  std::vector<double> values;
  for (int n = 0; n <= 20000; ++n) values.push_back(n);
  for (double power = 1e3; power <= 1e12; power *= 10)
    for (int k = 1; k < 100; ++k) values.push_back(power * k);
  return values;
}

TEST(PluralReach, EqualsSelectionOverIntegersInEveryLocale) {
  const std::vector<double> integers = wide_integers();
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::StringEnumeration> locales(icu::PluralRules::getAvailableLocales(status));
  ASSERT_TRUE(U_SUCCESS(status));
  int checked = 0;
  while (const char* name = locales->next(nullptr, status)) {
    const std::string tag = icu::Locale(name).toLanguageTag<std::string>(status);
    const auto locale = parse_locale_strict(tag);
    if (!locale) continue;
    for (const bool ordinal : {false, true}) {
      const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
          icu_format_locale(*locale), ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, status));
      ASSERT_TRUE(U_SUCCESS(status)) << tag;
      PluralCategories selected = 0;
      for (const double n : integers) selected |= bit_of(rules->select(n));
      PluralCategories keywords = 0;
      const std::unique_ptr<icu::StringEnumeration> names(rules->getKeywords(status));
      int sampled = 0;
      while (const icu::UnicodeString* keyword = names->snext(status)) {
        keywords |= bit_of(*keyword);
        double sample = 0;
        sampled += rules->getSamples(*keyword, &sample, 1, status) > 0 ? 1 : 0;
      }
      // Every category has samples, decimal ones at least, but for the root
      // rule "other" alone.
      if (keywords != plural_category_bit("other")) {
        EXPECT_EQ(sampled, std::popcount(keywords)) << tag;
      }
      const PluralReach reach = (*load_plural_rules(*locale, ordinal))->reach();
      EXPECT_EQ(reach.integers, selected) << tag << (ordinal ? " ordinal" : " cardinal");
      EXPECT_EQ(reach.decimals, keywords) << tag << (ordinal ? " ordinal" : " cardinal");
      ++checked;
    }
    // The integers the count scans take every pair of a cardinal and an
    // ordinal category that the integers above take.
    const auto cardinal = *load_plural_rules(*locale, false);
    const auto ordinal = *load_plural_rules(*locale, true);
    uint64_t wide = 0;
    for (const double n : integers)
      wide |= uint64_t{1} << (std::countr_zero(bit_of(cardinal->rules->select(n))) * 8 +
                              std::countr_zero(bit_of(ordinal->rules->select(n))));
    uint64_t scanned = 0;
    const std::span<const PluralCategories> cardinals = cardinal->scanned();
    const std::span<const PluralCategories> ordinals = ordinal->scanned();
    ASSERT_EQ(cardinals.size(), tolvo::i18n::scanned_integers().size());
    for (size_t i = 0; i < cardinals.size(); ++i)
      scanned |= uint64_t{1} << (std::countr_zero(cardinals[i]) * 8 + std::countr_zero(ordinals[i]));
    EXPECT_EQ(wide & ~scanned, 0u) << tag;  // no pair missed
    // An integer past the scan takes a pair some scanned x + 10^6 takes:
    // where none does, only scanned integers take the pair.
    uint64_t beyond = 0;
    const std::span<const PluralCategories> cardinals_beyond = cardinal->beyond();
    const std::span<const PluralCategories> ordinals_beyond = ordinal->beyond();
    ASSERT_EQ(cardinals_beyond.size(), cardinals.size());
    for (size_t i = 0; i < cardinals_beyond.size(); ++i)
      beyond |= uint64_t{1} << (std::countr_zero(cardinals_beyond[i]) * 8 + std::countr_zero(ordinals_beyond[i]));
    const std::span<const int64_t> scanned_values = scanned_integers();
    for (const double n : integers) {
      if (std::find(scanned_values.begin(), scanned_values.end(), static_cast<int64_t>(n)) != scanned_values.end())
        continue;
      const uint64_t pair = uint64_t{1} << (std::countr_zero(bit_of(cardinal->rules->select(n))) * 8 +
                                            std::countr_zero(bit_of(ordinal->rules->select(n))));
      ASSERT_NE(beyond & pair, 0u) << tag << " " << n;
    }
  }
  EXPECT_GT(checked, 400);
}

std::shared_ptr<const PluralRuleSet> rules_of(const char* locale, bool ordinal) {
  return *load_plural_rules(*parse_locale_strict(locale), ordinal);
}

bool scanned(int64_t value) {
  const std::span<const int64_t> values = scanned_integers();
  return std::find(values.begin(), values.end(), value) != values.end();
}

TEST(PluralReach, FreeIntegerBeyondTheScan) {
  using Outcome = BeyondScan::Outcome;
  const auto sl = rules_of("sl", false);
  const auto en = rules_of("en", false);
  const auto en_ordinal = rules_of("en", true);
  const PluralCategories one = plural_category_bit("one");
  const PluralCategories few = plural_category_bit("few");
  const PluralCategories other = plural_category_bit("other");

  // sl one is every integer ending in 01: 1,000,001 is the first past the scan.
  BeyondScan found = free_integer_beyond_scan(sl.get(), one, nullptr, 0, scanned);
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.value, 1'000'001);
  // Keyed too, the next of the pair.
  found = free_integer_beyond_scan(sl.get(), one, nullptr, 0,
                                   [](int64_t v) { return scanned(v) || v == 1'000'001; });
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.value, 1'000'101);
  // Both modes: en cardinal other beside ordinal few.
  found = free_integer_beyond_scan(en.get(), other, en_ordinal.get(), few, scanned);
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.value, 1'000'003);
  // en one is 1 alone: nothing past the scan, however it is keyed.
  EXPECT_EQ(free_integer_beyond_scan(en.get(), one, nullptr, 0, scanned).outcome, Outcome::kNone);
  EXPECT_EQ(free_integer_beyond_scan(en.get(), one, en_ordinal.get(), one, scanned).outcome, Outcome::kNone);
  // Every integer keyed: the search stops after its tries.
  int asked = 0;
  found = free_integer_beyond_scan(sl.get(), one, nullptr, 0, [&](int64_t) {
    ++asked;
    return true;
  }, 10);
  EXPECT_EQ(found.outcome, Outcome::kUndecided);
  EXPECT_EQ(asked, 10);
  // Rules that cannot be loaded decide nothing.
  EXPECT_EQ(free_integer_beyond_scan(nullptr, one, nullptr, 0, scanned).outcome, Outcome::kUndecided);
}

}  // namespace
}  // namespace tolvo::i18n
