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
#include <string>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/plural_reach.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "vesk_fluent/bundle.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// The most placeables the runtime expands in one format.
inline constexpr uint64_t kFormattablePlaceables = vesk::fluent::kMaxPlaceables;

/// What the plural rules of one bundle locale at a time reach, loaded when a
/// select first asks: most patterns hold none, and a compile of thousands
/// of locales loads no rules for those. The locale before the last is kept
/// too: outputs that fall back to another locale turn back from it at the
/// next output.
class BundleLocaleReach {
 public:
  /// Makes `locale` (a bundle locale's text) the one asked about.
  void use(const std::string& locale) {
    if (locale == last_.locale) return;
    std::swap(last_, before_);
    if (locale == last_.locale) return;
    last_ = Rules{locale};
  }
  /// What its cardinal (`ordinal` false) or ordinal rules reach.
  const PluralReach& reach(bool ordinal);

 private:
  struct Rules {
    std::string locale;
    bool loaded = false;
    PluralReach cardinal;
    PluralReach ordinal;
  };
  Rules last_;
  Rules before_;
};

/// The placeable counts of the patterns of one compile, by their number in
/// the memo's store: a pattern's count depends on the pattern alone (its
/// references are chosen in its own catalog's locale, its terms in its own
/// catalog, and its selects select by the rules of that locale, which is
/// the bundle locale of every output that reaches it), so each pattern is
/// counted once, however many outputs reach it.
class PlaceableCounts {
 public:
  /// The count of `served`, what serves the output `resolved` was resolved
  /// for: its placeables, each plus what its expression expands; a message
  /// reference expands its served pattern, a term reference its term's
  /// value, a nested placeable its expression, a select its selector and,
  /// of the variants some argument can select in the bundle locale
  /// `resolved.locale`, the one that expands least. A string select can
  /// take every variant. A plural or ordinal select takes its default
  /// variant, the category keys the locale's rules give some value of the
  /// selector's type (`PluralReach`), and the exact keys such a value can
  /// equal: for an `int`, those whose canonical value has no fraction.
  /// Saturates at UINT64_MAX. Walks references on an explicit stack.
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

  std::vector<uint64_t> counts_;
  std::vector<Pending> stack_;
  // By pattern number: scanned, its references being counted.
  std::vector<bool> waiting_;
  BundleLocaleReach rules_;  // of the bundle locale counted in
};

/// The refusal of an output whose every format would expand `count`
/// placeables, more than `kFormattablePlaceables`: "I18N_REFERENCE_EXPANSION",
/// "message <output name> in catalog <path> expands <count> placeables in
/// one format; at most 100 can be formatted" ("expands at least" for a
/// saturated count), located at the output's definition in `catalog`.
I18nError placeable_limit_error(const CatalogGraph& graph, const OutputKey& output, size_t catalog, uint64_t count);

}  // namespace tolvo::i18n
