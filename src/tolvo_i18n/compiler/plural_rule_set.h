// One locale's cardinal or ordinal plural rules as TOLVO_PLURAL selects with
// them, and what they reach, kept beside them: the runtime and the compile's
// placeable count read the same rules, whatever loader made them.
#pragma once

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/plural_reach.h"

namespace tolvo::i18n {

/// One plural rule set with the number formatter whose output it reads
/// (visible fraction digits count). Read-only once made but for what it
/// reaches, which is made once, when first asked, from any thread.
struct PluralRuleSet {
  std::unique_ptr<icu::PluralRules> rules;
  icu::number::LocalizedNumberFormatter formatter;
  /// `formatter` showing exactly 1..8 fraction digits, made at load time:
  /// a formatter made per call never reaches ICU's compiled fast path.
  std::array<icu::number::LocalizedNumberFormatter, 8> with_fraction_digits;

  /// The categories values of each type take under these rules.
  const PluralReach& reach() const;
  /// The category bit of each of `scanned_integers()`, in that order.
  std::span<const PluralCategories> scanned() const;
  /// The category bit of each of `scanned_integers()` plus
  /// `kBeyondScanStep`, in that order.
  std::span<const PluralCategories> beyond() const;

 private:
  mutable std::once_flag reach_once_;
  mutable PluralReach reach_;
  mutable std::once_flag scanned_once_;
  mutable std::vector<PluralCategories> scanned_;
  mutable std::once_flag beyond_once_;
  mutable std::vector<PluralCategories> beyond_;
};

/// The category `set` gives the decimal text `value` (not an exact match)
/// as TOLVO_PLURAL selects it: its written fraction digits count, and its
/// sign does not. None when the text cannot be read as an exact decimal
/// (beyond the reader's limits, for one): TOLVO_PLURAL then refuses its
/// arguments, and although the select it feeds takes its default variant,
/// the message fails to format with that refusal ("Function refused its
/// arguments: TOLVO_PLURAL()").
std::optional<std::string> plural_category_of(const PluralRuleSet& set, std::string_view value);

}  // namespace tolvo::i18n
