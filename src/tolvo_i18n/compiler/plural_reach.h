// Which plural categories the values of a parameter type can take under a
// locale's cardinal or ordinal rules: what a plural or ordinal select can
// choose, read from the rules TOLVO_PLURAL selects with.
#pragma once

#include <unicode/plurrule.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace tolvo::i18n {

struct PluralRuleSet;

/// A set of the six plural categories, a bit each.
using PluralCategories = uint8_t;
inline constexpr PluralCategories kEveryPluralCategory = 0x3f;

/// The bit of the category `name` ("zero", "one", "two", "few", "many",
/// "other"); 0 for any other text.
PluralCategories plural_category_bit(std::string_view name);

/// The name of the category whose bit is the lowest set in `categories`;
/// empty for none.
std::string_view plural_category_name(PluralCategories categories);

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

/// What `rules` reach; every category for both when ICU fails to answer.
/// (ICU asks for a mutable object to list samples; nothing is changed.)
PluralReach plural_reach(icu::PluralRules& rules);

/// The non-negative integers whose categories tell which categories of a
/// locale's cardinal and ordinal rules some integer takes together: 0 to
/// 1,099 (every residue of the moduli 10, 100 and 1,000 the rules read,
/// past each of their constants) and k·10^j for k 1 to 9 and j 3 to 14 (the
/// rules that set the millions apart). A negative integer takes the
/// categories of its absolute value.
std::span<const int64_t> scanned_integers();

/// The category bit `rules` give each of `scanned_integers()`, in order
/// (0 where ICU fails to answer), each plus `offset`.
void scan_integers(const icu::PluralRules& rules, std::span<PluralCategories> out, int64_t offset = 0);

/// The step of the integers sought beyond the scan: a multiple of every
/// modulus the rules read (10 to 1,000,000) past every constant they
/// compare an integer with, so that x + t·10^6 for t >= 1 all take the
/// categories x + 10^6 takes.
inline constexpr int64_t kBeyondScanStep = 1'000'000;

/// The most integers `free_integer_beyond_scan` tries for one pair.
inline constexpr uint32_t kBeyondScanTries = 64;

/// What the search beyond the scan found.
struct BeyondScan {
  enum class Outcome : uint8_t {
    kFound,      // `value` takes the pair and is not keyed
    kNone,       // no integer past the scan takes the pair: its integers are the scanned ones
    kUndecided,  // every integer tried was keyed
  };
  Outcome outcome = Outcome::kNone;
  int64_t value = 0;
};

/// An integer that takes the cardinal category `cardinal_bit` under
/// `cardinal` and the ordinal category `ordinal_bit` under `ordinal` (a
/// null set with a 0 bit: that mode is not asked) and for which `keyed`
/// (given a non-negative integer) is false: `keyed` tells whether it and
/// its negative are both taken by exact keys. Tries, for t = 1, 2, …, the
/// integers x + t·10^6 of each scanned x (in scan order) whose x + 10^6
/// takes the pair, each checked with the rules, at most `tries` of them.
/// kNone when no x + 10^6 takes the pair: then only scanned integers take
/// it (the rules compare an integer with constants below 1,000 and read
/// residues of moduli dividing 10^6, so an integer past the scan takes
/// what the x + 10^6 of its residue takes).
BeyondScan free_integer_beyond_scan(const PluralRuleSet* cardinal, PluralCategories cardinal_bit,
                                    const PluralRuleSet* ordinal, PluralCategories ordinal_bit,
                                    const std::function<bool(int64_t)>& keyed, uint32_t tries = kBeyondScanTries);

}  // namespace tolvo::i18n
