// The plural categories the values of a parameter type can take.
#include "tolvo_i18n/compiler/plural_reach.h"

#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/locale/icu_answer_cache.h"

namespace tolvo::i18n {
namespace {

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

PluralReach reach_of(const LocaleId& locale, bool ordinal) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(
      icu_format_locale(locale), ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || rules == nullptr) return PluralReach{};
  const std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
  if (U_FAILURE(status) || keywords == nullptr) return PluralReach{};
  PluralReach reach{0, 0};
  bool sampled = false;
  std::array<double, kSamples> samples{};
  while (const icu::UnicodeString* keyword = keywords->snext(status)) {
    reach.decimals |= category_bit(*keyword);
    // The integer samples, or the decimal ones of a category without: the
    // category the rules give each integral value is one an integer takes.
    const int32_t count = rules->getSamples(*keyword, samples.data(), kSamples, status);
    if (U_FAILURE(status)) return PluralReach{};
    sampled = sampled || count > 0;
    for (int32_t i = 0; i < count; ++i) {
      const double value = samples[static_cast<size_t>(i)];
      if (value == std::floor(value) && std::fabs(value) < kLargestSelectedDouble)
        reach.integers |= category_bit(rules->select(value));
    }
  }
  if (U_FAILURE(status)) return PluralReach{};
  if (!sampled) reach.integers = reach.decimals;
  return reach;
}

}  // namespace

PluralCategories plural_category_bit(std::string_view name) {
  for (size_t i = 0; i < kCategoryNames.size(); ++i)
    if (kCategoryNames[i] == name) return static_cast<PluralCategories>(1u << i);
  return 0;
}

PluralReach plural_reach(const LocaleId& locale, bool ordinal) {
  static auto* known = new IcuAnswerCache<PluralReach>();  // never destroyed
  std::string key = write_canonical(locale);
  key += ordinal ? " ordinal" : " cardinal";
  return known->get(key, [&](const std::string&) { return reach_of(locale, ordinal); });
}

}  // namespace tolvo::i18n
