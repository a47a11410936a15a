// Which plural categories the values of a parameter type can take under a
// locale's cardinal or ordinal rules: what a plural or ordinal select can
// choose, read from the rules TOLVO_PLURAL selects with.
#pragma once

#include <cstdint>
#include <string_view>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

/// A set of the six plural categories, a bit each.
using PluralCategories = uint8_t;
inline constexpr PluralCategories kEveryPluralCategory = 0x3f;

/// The bit of the category `name` ("zero", "one", "two", "few", "many",
/// "other"); 0 for any other text.
PluralCategories plural_category_bit(std::string_view name);

/// The categories one rule set gives.
struct PluralReach {
  /// Those some integer takes: the categories the rules give the integers
  /// among their samples. The plural data lists integer samples for every
  /// category an integer can take (a rule without them holds for no
  /// integer); the rules are asked for the category of each sample, so
  /// every category kept is one an integer does take. Rules without any
  /// samples (the root rule "other") give all their categories.
  PluralCategories integers = kEveryPluralCategory;
  /// Those some decimal takes (a decimal may have fraction digits): every
  /// category of the rules.
  PluralCategories decimals = kEveryPluralCategory;
};

/// What the values of each type reach under the cardinal (`ordinal` false)
/// or ordinal rules that the bundle of `locale` selects with, kept once a
/// process per locale and kind. Every category for both when the rules
/// cannot be loaded (the bundle then fails to load on its own).
PluralReach plural_reach(const LocaleId& locale, bool ordinal);

}  // namespace tolvo::i18n
