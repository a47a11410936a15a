// How many placeables one format of a linked output expands: every
// placeable of its pattern and of the patterns its message and term
// references reach, counted as the Fluent resolver counts them against its
// budget, so that an output the resolver would always stop on is refused
// when it is compiled.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/plural_reach.h"
#include "tolvo_i18n/compiler/plural_rule_set.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "vesk_fluent/bundle.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// The most placeables the runtime expands in one format.
inline constexpr uint64_t kFormattablePlaceables = vesk::fluent::kMaxPlaceables;

/// The most combinations of argument classes the count walks for one group
/// of variables of an output (see `PlaceableCounts::count`), and the most
/// steps the walk of one group takes: a step is a select or a reference to
/// a pattern whose reach selects on some variable, met in a pattern or
/// variant evaluated for some combination (each pattern evaluated once per
/// compile for the classes its reach reads). Past either, that group falls
/// back to the least variant of each of its selects on its own, a bound
/// from below: it never refuses an output some argument formats, and may
/// let one through that none does. Other groups are still counted exactly.
inline constexpr uint64_t kClassCombinationBudget = 4096;
inline constexpr uint64_t kClassWalkBudget = uint64_t{1} << 22;

/// The plural rules of one bundle locale at a time, as the runtime's loader
/// gives them, loaded when a select first asks: most patterns hold none,
/// and a compile of thousands of locales loads no rules for those. The
/// locale before the last is kept too: outputs that fall back to another
/// locale turn back from it at the next output.
class BundleLocaleReach {
 public:
  /// Makes `locale` (a bundle locale's text) the one asked about.
  void use(const std::string& locale) {
    if (locale == last_.locale) return;
    std::swap(last_, before_);
    if (locale == last_.locale) return;
    last_ = Rules{locale};
  }
  /// What its cardinal (`ordinal` false) or ordinal rules reach; every
  /// category when they cannot be loaded (the bundle then fails to load).
  const PluralReach& reach(bool ordinal);
  /// Its cardinal or ordinal rules; null when they cannot be loaded.
  const PluralRuleSet* rules(bool ordinal);

 private:
  struct Rules {
    std::string locale;
    bool loaded = false;
    std::shared_ptr<const PluralRuleSet> cardinal;
    std::shared_ptr<const PluralRuleSet> ordinal;
  };
  Rules last_;
  Rules before_;
};

/// A variable some select of a pattern's reach selects on, by name: how many
/// selects on it the reach holds (1, or 2 for two or more) and whether one
/// of them has numeric keys beside a category key other than its default.
struct SelectedVariable {
  std::string_view name;
  uint8_t selects = 0;
  bool mixed = false;
};

/// The placeable counts of the patterns of one compile, by their number in
/// the memo's store: a pattern's count depends on the pattern alone (its
/// references are chosen in its own catalog's locale, its terms in its own
/// catalog, and its selects select by the rules of that locale, which is
/// the bundle locale of every output that reaches it), so each pattern is
/// counted once, however many outputs reach it.
class PlaceableCounts {
 public:
  PlaceableCounts();
  ~PlaceableCounts();
  PlaceableCounts(const PlaceableCounts&) = delete;
  PlaceableCounts& operator=(const PlaceableCounts&) = delete;

  /// The count of `served`, what serves the output `resolved` was resolved
  /// for: its placeables, each plus what its expression expands; a message
  /// reference expands its served pattern, a term reference its term's
  /// value, a nested placeable its expression, a select its selector and
  /// the variant it takes.
  ///
  /// Each select is first counted on its own, at the variant that expands
  /// least of those some argument can select in the bundle locale
  /// `resolved.locale`. A string select can take every variant. A plural
  /// or ordinal select takes the category keys the locale's rules give some
  /// value of the selector's type (`PluralReach`), the exact keys such a
  /// value can equal (for an `int`, those whose canonical value has no
  /// fraction), and its default variant when its own key is among those
  /// or some category the rules give a value of the type has no key (a
  /// value of it equal to no exact key takes the default).
  ///
  /// Selects on one variable constrain each other, and exact keys can
  /// leave a category key no value: where the reach holds two selects on a
  /// variable, or a plural select with numeric keys beside a category key
  /// other than its default, the count takes the classes of values that
  /// resolve all selects on that variable alike. For an `int`: each integer
  /// exact key, and one integer of each (cardinal, ordinal) category pair
  /// that some integer equal to no exact key takes: among
  /// `scanned_integers()` and their negatives, or, where exact keys equal
  /// all those of a pair, one past them (`free_integer_beyond_scan`; a pair
  /// whose search runs out of tries counts as taken). For a `Decimal`: each
  /// exact key beside every category pair of the rules, and every pair
  /// alone (a bound from below: not every pair is taken by a decimal). For
  /// a `str`: each key some select takes other than by its default, and
  /// one other text. (A value too long for the rules to read fails its
  /// selectors, and the format with them: it is no class.)
  ///
  /// Selects tie variables together: a select ties its variable to every
  /// variable selected on in its variants' reach (nested selects and the
  /// messages and terms its variants reference). A term's value uses no
  /// variable, but the runtime formats the messages it references with the
  /// caller's arguments, so their selects are the caller's. The count is
  /// what the reach outside the selects expands plus, for each group of
  /// variables tied together, the least its selects expand over the
  /// combinations of the classes of its variables counted by classes, its
  /// other selects at their least variant; a group whose combinations or
  /// walk pass `kClassCombinationBudget` or `kClassWalkBudget` counts its
  /// selects each on its own. What a pattern expands for given classes of
  /// the variables its reach selects on is kept for the whole compile, so
  /// that a pattern reached by many outputs is evaluated once for each
  /// class. Saturates at UINT64_MAX. Walks references on an explicit stack.
  uint64_t count(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                 const ServedOutput& served);

 private:
  struct Pending {
    size_t catalog;
    const vesk::fluent::Pattern* pattern;
    uint32_t index;
    const Contract* contract;  // the parameter types of the pattern's output; null for a term's value
  };
  // The count of pattern number `index`, plus one (0: not counted yet).
  uint64_t& slot(uint32_t index) {
    if (index >= counts_.size()) counts_.resize(std::max<size_t>(index + 1, 2 * counts_.size()), 0);
    return counts_[index];
  }
  // The pattern a message or term reference of a pattern of `catalog`
  // reaches; none for another expression.
  bool target(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved, size_t catalog,
              const vesk::fluent::InlineExpression& expression, Pending& reached);
  // Notes in `own_` the variables selected on in the reach of pattern
  // number `index`, which a pattern being summed references (once).
  void note_reached(uint32_t index);
  // Keeps `own_` as the variables selected on in the reach of pattern
  // number `index`: its own selects and those of the patterns it reaches.
  void keep_selected(uint32_t index);
  // Counts `root` and every pattern it reaches not counted yet, each with
  // its selects on their own.
  void count_patterns(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                      const Pending& root);
  // The count of `root` with the variables its reach selects on in ways
  // that constrain each other counted by classes, group by group.
  uint64_t count_by_classes(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                            const Pending& root);

  class ClassWalk;

  std::vector<uint64_t> counts_;
  std::vector<Pending> stack_;
  // By pattern number: scanned, its references being counted.
  std::vector<bool> waiting_;
  // By pattern number: the variables selected on in its reach.
  std::vector<std::vector<SelectedVariable>> selected_;
  std::vector<SelectedVariable> own_;  // the variables a pattern's reach selects on, as it is summed
  std::vector<uint32_t> merged_;       // the patterns whose variables `own_` holds
  // By pattern number: the count of an output's pattern by classes, plus one.
  std::vector<uint64_t> classed_;
  BundleLocaleReach rules_;  // of the bundle locale counted in
  // The patterns' shapes and their values by classes, made at the first
  // output counted by classes.
  std::unique_ptr<ClassWalk> classes_;
};

/// The refusal of an output whose every format would expand `count`
/// placeables, more than `kFormattablePlaceables`: "I18N_REFERENCE_EXPANSION",
/// "message <output name> in catalog <path> expands <count> placeables in
/// one format; at most 100 can be formatted" ("expands at least" for a
/// saturated count), located at the output's definition in `catalog`.
I18nError placeable_limit_error(const CatalogGraph& graph, const OutputKey& output, size_t catalog, uint64_t count);

}  // namespace tolvo::i18n
