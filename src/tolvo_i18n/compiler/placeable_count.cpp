// Placeable counts of linked outputs.
#include "tolvo_i18n/compiler/placeable_count.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <functional>
#include <span>
#include <tuple>
#include <unordered_set>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

uint64_t add(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

uint64_t count_of(uint64_t known) { return known == kSaturated ? kSaturated : known - 1; }

// The variants of one select that some argument can make it take.
struct SelectableVariants {
  bool every = true;  // a string select, or a select of a term's value (which has no parameters)
  PluralCategories categories = kEveryPluralCategory;  // the category keys values of the type take
  bool integers = false;  // an `int` selector: exact keys with a fraction are never equal to it
  const fl::Variant* only = nullptr;  // the one variant a combination of classes takes

  bool selects(const fl::Variant& variant) const {
    if (only != nullptr) return &variant == only;
    if (every || variant.is_default) return true;
    if (const auto* key = std::get_if<fl::Identifier>(&variant.key))
      return (plural_category_bit(key->name.text()) & categories) != 0;
    if (!integers) return true;
    const auto& number = std::get<fl::NumberLiteral>(variant.key);
    const std::optional<std::string> value = canonical_decimal_text(number.value.text());
    return value && value->find('.') == std::string::npos;
  }
};

// Numeric keys beside a category key other than the default's: exact keys
// may leave that category no value.
bool mixes_keys(const fl::SelectExpression& select) {
  bool numeric = false, category = false;
  for (const fl::Variant& variant : select.variants) {
    if (std::holds_alternative<fl::NumberLiteral>(variant.key)) numeric = true;
    else if (!variant.is_default) category = true;
  }
  return numeric && category;
}

void note(std::vector<SelectedVariable>& into, std::string_view name, uint8_t selects, bool mixed) {
  for (SelectedVariable& known : into) {
    if (known.name != name) continue;
    known.selects = static_cast<uint8_t>(std::min(2, known.selects + selects));
    known.mixed = known.mixed || mixed;
    return;
  }
  into.push_back(SelectedVariable{name, selects, mixed});
}

bool entangled(const SelectedVariable& variable) { return variable.selects > 1 || variable.mixed; }

// The keys of one select, to find the variant a value takes.
struct SelectKeys {
  std::vector<std::pair<std::string, uint32_t>> exact;       // canonical value, variant; sorted
  std::vector<std::pair<std::string_view, uint32_t>> named;  // identifier key, variant; sorted
  uint32_t fallback = 0;                                     // the default variant

  explicit SelectKeys(const fl::SelectExpression& select) {
    for (uint32_t i = 0; i < select.variants.size(); ++i) {
      const fl::Variant& variant = select.variants[i];
      if (variant.is_default) fallback = i;
      if (const auto* identifier = std::get_if<fl::Identifier>(&variant.key)) {
        named.emplace_back(identifier->name.text(), i);
      } else if (auto value = canonical_decimal_text(std::get<fl::NumberLiteral>(variant.key).value.text())) {
        exact.emplace_back(std::move(*value), i);
      }
    }
    std::stable_sort(exact.begin(), exact.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  // The variant a value whose canonical text is `value` (empty: equal to no
  // exact key) and whose category, or text, is `key` takes: the exact
  // key's, else the one keyed `key`, else the default.
  uint32_t taken(std::string_view value, std::string_view key) const {
    if (!value.empty()) {
      const auto found = std::lower_bound(exact.begin(), exact.end(), value,
                                          [](const auto& entry, std::string_view v) { return entry.first < v; });
      if (found != exact.end() && found->first == value) return found->second;
    }
    if (!key.empty()) {
      const auto found = std::lower_bound(named.begin(), named.end(), key,
                                          [](const auto& entry, std::string_view k) { return entry.first < k; });
      if (found != named.end() && found->first == key) return found->second;
    }
    return fallback;
  }
};

// The variables a pattern's reach counts together, the selects on them,
// the classes of their values, and the combination of classes counted.
class Classes {
 public:
  struct Variable {
    std::string_view name;
    std::string_view type;  // empty until a select on it is collected
    std::vector<const fl::SelectExpression*> selects;
    std::vector<bool> ordinal;       // of each select
    std::vector<uint32_t> chosen;    // the variant each select takes, class after class
    size_t classes = 0;
    size_t at = 0;  // the class counted
  };

  explicit Classes(const std::vector<SelectedVariable>& reach) {
    for (const SelectedVariable& variable : reach)
      if (entangled(variable)) variables_.push_back(Variable{variable.name});
  }

  bool collecting() const { return collecting_; }

  // Notes `select`, on `form.variable` of type `type`, while collecting.
  void collect(const fl::SelectExpression& select, const SelectorForm& form, std::string_view type) {
    for (uint32_t v = 0; v < variables_.size(); ++v) {
      Variable& variable = variables_[v];
      if (variable.name != form.variable) continue;
      if (!variable.type.empty() && variable.type != type) fits_ = false;
      variable.type = type;
      selects_.emplace_back(&select, v, static_cast<uint32_t>(variable.selects.size()));
      variable.selects.push_back(&select);
      variable.ordinal.push_back(form.ordinal);
      return;
    }
  }

  // The variant of `select` the combination takes; null for a select on
  // another variable.
  const fl::Variant* chosen(const fl::SelectExpression& select) const {
    const auto found = std::lower_bound(selects_.begin(), selects_.end(), &select,
                                        [](const auto& entry, const fl::SelectExpression* s) {
                                          return std::less<>()(std::get<0>(entry), s);
                                        });
    if (found == selects_.end() || std::get<0>(*found) != &select) return nullptr;
    const Variable& variable = variables_[std::get<1>(*found)];
    return &select.variants[variable.chosen[variable.at * variable.selects.size() + std::get<2>(*found)]];
  }

  // Ends collecting: makes the classes of each variable, by the rules of
  // `rules`. False when some variable cannot be counted by classes or the
  // combinations pass `budget` (or `kClassCombinationBudget`).
  bool make(BundleLocaleReach& rules, uint64_t budget) {
    budget = std::min(budget, kClassCombinationBudget);
    collecting_ = false;
    std::sort(selects_.begin(), selects_.end(),
              [](const auto& a, const auto& b) { return std::less<>()(std::get<0>(a), std::get<0>(b)); });
    if (!fits_) return false;
    uint64_t combinations = 1;
    for (Variable& variable : variables_) {
      if (variable.selects.empty()) continue;
      if (!make_classes(variable, rules, budget / combinations)) return false;
      combinations = variable.classes > budget / combinations ? budget + 1 : combinations * variable.classes;
      if (combinations > budget) return false;
    }
    return true;
  }

  // Moves to the next combination; false after the last.
  bool next() {
    for (Variable& variable : variables_) {
      if (variable.classes == 0) continue;
      if (++variable.at < variable.classes) return true;
      variable.at = 0;
    }
    return false;
  }

 private:
  // Adds the class whose selects take `taken`, unless one takes the same;
  // false once the variable has more than `budget` classes.
  bool add(Variable& variable, const std::vector<uint32_t>& taken, uint64_t budget) {
    std::string key(reinterpret_cast<const char*>(taken.data()), taken.size() * sizeof(uint32_t));
    if (!seen_.insert(std::move(key)).second) return true;
    variable.chosen.insert(variable.chosen.end(), taken.begin(), taken.end());
    return ++variable.classes <= budget;
  }

  // Makes the classes of `variable`; false when it cannot be counted by
  // classes or has more than `budget`.
  bool make_classes(Variable& variable, BundleLocaleReach& rules, uint64_t budget) {
    seen_.clear();
    const size_t n = variable.selects.size();
    std::vector<uint32_t> taken(n);
    std::vector<SelectKeys> keys_of;
    keys_of.reserve(n);
    for (const fl::SelectExpression* select : variable.selects) keys_of.emplace_back(*select);
    // Every key of a string select, and one other text.
    if (variable.type == "str") {
      std::vector<std::string_view> keys;
      for (const SelectKeys& select : keys_of)
        for (const auto& [key, variant] : select.named) keys.push_back(key);
      keys.emplace_back();  // one other text
      for (std::string_view key : keys) {
        for (size_t j = 0; j < n; ++j) taken[j] = keys_of[j].taken({}, key);
        if (!add(variable, taken, budget)) return false;
      }
      return true;
    }
    const bool integers = variable.type == "int";
    if (!integers && variable.type != "Decimal") return false;
    bool used[2] = {false, false};
    for (size_t j = 0; j < n; ++j) used[variable.ordinal[j] ? 1 : 0] = true;
    const PluralRuleSet* sets[2] = {used[0] ? rules.rules(false) : nullptr, used[1] ? rules.rules(true) : nullptr};
    for (int m = 0; m < 2; ++m)
      if (used[m] && sets[m] == nullptr) return false;
    // The exact keys a value of the type can equal.
    std::vector<std::string> exact;
    for (const SelectKeys& select : keys_of)
      for (const auto& [value, variant] : select.exact)
        if (!integers || value.find('.') == std::string::npos) exact.push_back(value);
    std::sort(exact.begin(), exact.end());
    exact.erase(std::unique(exact.begin(), exact.end()), exact.end());
    bool within = true;
    auto take = [&](std::string_view value, std::string_view cardinal, std::string_view ordinal) {
      for (size_t j = 0; j < n; ++j) taken[j] = keys_of[j].taken(value, variable.ordinal[j] ? ordinal : cardinal);
      within = within && add(variable, taken, budget);
    };
    if (integers) {
      // Each exact key, with the categories of its value.
      for (const std::string& value : exact) {
        std::string names[2];
        for (int m = 0; m < 2; ++m)
          if (used[m]) names[m] = plural_category_of(*sets[m], value).value_or(std::string());
        take(value, names[0], names[1]);
        if (!within) return false;
      }
      // One integer of each pair of categories some integer that is no exact
      // key takes: a scanned integer or its negative.
      std::span<const PluralCategories> scanned[2];
      for (int m = 0; m < 2; ++m) {
        if (!used[m]) continue;
        scanned[m] = sets[m]->scanned();
        if (scanned[m].empty()) return false;
      }
      const std::span<const int64_t> values = scanned_integers();
      uint64_t pairs = 0;
      char text[24];
      for (size_t i = 0; i < values.size(); ++i) {
        const PluralCategories bits[2] = {used[0] ? scanned[0][i] : PluralCategories{0},
                                          used[1] ? scanned[1][i] : PluralCategories{0}};
        const uint64_t pair = uint64_t{1} << (std::bit_width(bits[0]) * 8 + std::bit_width(bits[1]));
        if ((pairs & pair) != 0) continue;
        if (!exact.empty()) {
          text[0] = '-';
          const auto written = std::to_chars(text + 1, text + sizeof text, values[i]);
          const std::string_view positive(text + 1, static_cast<size_t>(written.ptr - text - 1));
          const std::string_view negative(text, positive.size() + 1);
          const bool free_positive = !std::binary_search(exact.begin(), exact.end(), positive);
          const bool free_negative = values[i] != 0 && !std::binary_search(exact.begin(), exact.end(), negative);
          if (!free_positive && !free_negative) continue;
        }
        pairs |= pair;
        take({}, plural_category_name(bits[0]), plural_category_name(bits[1]));
      }
      return within;
    }
    // A decimal: every pair of categories of the rules, beside each exact
    // key and on its own. (A value too long for the rules to read fails
    // the selector, and the format with it: no class.)
    PluralCategories categories[2] = {0, 0};
    for (int m = 0; m < 2; ++m) categories[m] = used[m] ? sets[m]->reach().decimals : PluralCategories{0};
    std::vector<std::string_view> names[2];
    for (int m = 0; m < 2; ++m) {
      for (PluralCategories rest = categories[m]; rest != 0; rest &= static_cast<PluralCategories>(rest - 1))
        names[m].push_back(plural_category_name(static_cast<PluralCategories>(rest & -rest)));
      if (names[m].empty()) names[m].push_back({});
    }
    exact.emplace_back();  // no exact key
    for (const std::string& value : exact)
      for (std::string_view cardinal : names[0])
        for (std::string_view ordinal : names[1]) {
          take(value, cardinal, ordinal);
          if (!within) return false;
        }
    return true;
  }

  std::vector<Variable> variables_;
  // Each collected select, its variable and its number among that variable's.
  std::vector<std::tuple<const fl::SelectExpression*, uint32_t, uint32_t>> selects_;
  std::unordered_set<std::string> seen_;
  bool collecting_ = true;
  bool fits_ = true;  // false when one variable is selected on as two types
};

// What the selects of one pattern can take in one bundle locale: the
// pattern's parameter types and the locale's rules. It notes the variables
// selected on in `noted`, when given, and takes the variants a combination
// of `classes` takes, when given.
struct Selection {
  const Contract* contract;  // null for a term's value
  BundleLocaleReach& rules;
  std::vector<SelectedVariable>* noted = nullptr;
  Classes* classes = nullptr;

  SelectableVariants of(const fl::SelectExpression& select) {
    if (contract == nullptr) return {};
    const SelectorForm form = read_selector_form(select.selector);
    if (form.fault != SelectorForm::Fault::kNone) return {};
    const auto type = contract->find(form.variable);
    if (type == contract->end()) return {};
    const bool plural = type->second == "int" || type->second == "Decimal";
    if (!plural && type->second != "str") return {};
    if (noted != nullptr) note(*noted, form.variable, 1, plural && mixes_keys(select));
    if (classes != nullptr) {
      // Collecting walks every variant.
      if (classes->collecting()) {
        classes->collect(select, form, type->second);
        return {};
      }
      if (const fl::Variant* only = classes->chosen(select)) return SelectableVariants{false, 0, false, only};
    }
    if (!plural) return {};
    const PluralReach& reach = rules.reach(form.ordinal);
    if (type->second == "int") return SelectableVariants{false, reach.integers, true};
    return SelectableVariants{false, reach.decimals, false};
  }
};

// The sum over one pattern whose reached patterns are all counted: the walk
// follows the pattern's own tree, whose nesting the parser and the link-unit
// reader bound, and reads a reference's count through `reached`.
template <class Reached>
class PatternSum {
 public:
  PatternSum(Reached& reached, Selection& selection) : reached_(reached), selection_(selection) {}

  // The pattern elements walked so far.
  uint64_t walked() const { return walked_; }

  uint64_t pattern(const fl::Pattern& p) {
    uint64_t sum = 0;
    walked_ += p.elements.size();
    for (const fl::PatternElement& element : p.elements) {
      if (const auto* placeable = std::get_if<fl::Placeable>(&element.value))
        sum = add(sum, add(1, expression(*placeable->expression)));
    }
    return sum;
  }

 private:
  uint64_t expression(const fl::Expression& e) {
    if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&e.value))
      return inline_value(*inline_expression);
    const auto& select = std::get<fl::SelectExpression>(e.value);
    const SelectableVariants selectable = selection_.of(select);
    // The default variant is always among them.
    uint64_t least = kSaturated;
    for (const fl::Variant& variant : select.variants)
      if (selectable.selects(variant)) least = std::min(least, pattern(variant.value));
    return add(inline_value(select.selector), least);
  }

  uint64_t arguments(const fl::CallArguments& call) {
    uint64_t sum = 0;
    for (const fl::InlineExpression& argument : call.positional) sum = add(sum, inline_value(argument));
    for (const fl::NamedArgument& argument : call.named) sum = add(sum, inline_value(argument.value));
    return sum;
  }

  uint64_t inline_value(const fl::InlineExpression& e) {
    if (std::holds_alternative<fl::MessageReference>(e.value)) return reached_(e);
    if (const auto* term = std::get_if<fl::TermReference>(&e.value))
      return add(term->arguments ? arguments(*term->arguments) : 0, reached_(e));
    if (const auto* placeable = std::get_if<fl::Placeable>(&e.value)) return expression(*placeable->expression);
    if (const auto* function = std::get_if<fl::FunctionReference>(&e.value)) return arguments(function->arguments);
    return 0;
  }

  Reached& reached_;
  Selection& selection_;
  uint64_t walked_ = 0;
};

}  // namespace

const PluralRuleSet* BundleLocaleReach::rules(bool ordinal) {
  if (!last_.loaded) {
    last_.loaded = true;
    if (const auto parsed = parse_locale_strict(last_.locale)) {
      if (auto cardinal = load_plural_rules(*parsed, false); cardinal && *cardinal != nullptr)
        last_.cardinal = std::move(*cardinal);
      if (auto ordinal_rules = load_plural_rules(*parsed, true); ordinal_rules && *ordinal_rules != nullptr)
        last_.ordinal = std::move(*ordinal_rules);
    }
  }
  return ordinal ? last_.ordinal.get() : last_.cardinal.get();
}

const PluralReach& BundleLocaleReach::reach(bool ordinal) {
  static const PluralReach kEvery{};
  const PluralRuleSet* set = rules(ordinal);
  return set != nullptr ? set->reach() : kEvery;
}

bool PlaceableCounts::target(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                             size_t catalog, const fl::InlineExpression& expression, Pending& reached) {
  if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
    OutputKey key{std::string(message->id.name.text()), std::nullopt};
    if (message->attribute) key.attribute = std::string(message->attribute->name.text());
    const auto served = resolved.outputs.find(key);
    if (served == resolved.outputs.end()) vesk::stop("a counted reference was not resolved");
    reached = Pending{served->second.catalog, served->second.pattern, served->second.pattern_index,
                      served->second.contract};
    return true;
  }
  if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
    const auto& terms = graph.catalogs[catalog].parsed->terms;
    const auto found = terms.find(term->id.name.text());
    if (found == terms.end()) vesk::stop("a counted term was not resolved");
    const fl::Pattern& value = found->second->value;
    reached = Pending{catalog, &value, memo.pattern_facts(graph, catalog, value).index, nullptr};
    return true;
  }
  return false;
}

void PlaceableCounts::note_reached(uint32_t index) {
  if (index >= selected_.size() || selected_[index].empty()) return;
  // Each pattern once, however often it is referenced.
  if (std::find(merged_.begin(), merged_.end(), index) != merged_.end()) return;
  merged_.push_back(index);
  for (const SelectedVariable& variable : selected_[index]) note(own_, variable.name, variable.selects, variable.mixed);
}

void PlaceableCounts::keep_selected(uint32_t index) {
  if (own_.empty()) return;
  if (index >= selected_.size()) selected_.resize(std::max<size_t>(index + 1, 2 * selected_.size()));
  selected_[index] = own_;
}

uint64_t PlaceableCounts::count_by_classes(const CatalogGraph& graph, InterfaceMemo& memo,
                                           const LocaleOutputs& resolved, const Pending& root) {
  const uint64_t alone = count_of(slot(root.index));
  Classes classes(selected_[root.index]);
  auto depends = [&](uint32_t index) {
    if (index >= selected_.size()) return false;
    for (const SelectedVariable& variable : selected_[index])
      for (const SelectedVariable& counted : selected_[root.index])
        if (counted.name == variable.name && entangled(counted)) return true;
    return false;
  };
  // The patterns of the reach that hold selects on the variables counted
  // together, each after those it references (the others count as
  // counted); by pattern number, its place in `order` plus one.
  constexpr uint32_t kVisiting = std::numeric_limits<uint32_t>::max();
  std::vector<Pending> order;
  std::vector<std::pair<Pending, bool>> walk{{root, false}};
  if (place_.size() < counts_.size()) place_.resize(counts_.size(), 0);
  while (!walk.empty()) {
    const auto [top, done] = walk.back();
    walk.pop_back();
    if (done) {
      place_[top.index] = static_cast<uint32_t>(order.size() + 1);
      order.push_back(top);
      continue;
    }
    if (place_[top.index] != 0) continue;
    place_[top.index] = kVisiting;
    walk.emplace_back(top, true);
    for_each_inline_expression(*top.pattern, [&](const fl::InlineExpression& expression) {
      Pending reached{};
      if (target(graph, memo, resolved, top.catalog, expression, reached) && place_[reached.index] == 0 &&
          depends(reached.index))
        walk.emplace_back(reached, false);
    });
  }
  // A combination walks about what collecting walks (every variant).
  uint64_t walked = 0;
  for (const Pending& pending : order) {
    Selection collect{pending.contract, rules_, nullptr, &classes};
    auto nothing = [](const fl::InlineExpression&) -> uint64_t { return 0; };
    PatternSum<decltype(nothing)> sum(nothing, collect);
    static_cast<void>(sum.pattern(*pending.pattern));
    walked += sum.walked();
  }
  uint64_t least = alone;
  if (classes.make(rules_, kClassWalkBudget / std::max<uint64_t>(walked, 1))) {
    std::vector<uint64_t> values(order.size(), 0);
    least = kSaturated;
    size_t at = 0;
    auto reached_count = [&](const fl::InlineExpression& expression) -> uint64_t {
      Pending reached{};
      if (!target(graph, memo, resolved, order[at].catalog, expression, reached)) return 0;
      const uint32_t place = place_[reached.index];
      return place != 0 ? values[place - 1] : count_of(slot(reached.index));
    };
    do {
      for (at = 0; at < order.size(); ++at) {
        Selection selection{order[at].contract, rules_, nullptr, &classes};
        PatternSum<decltype(reached_count)> sum(reached_count, selection);
        values[at] = sum.pattern(*order[at].pattern);
      }
      least = std::min(least, values.back());
    } while (least > kFormattablePlaceables && classes.next());
  }
  for (const Pending& pending : order) place_[pending.index] = 0;
  return least;
}

uint64_t PlaceableCounts::count(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                                const ServedOutput& served) {
  const uint32_t root = served.pattern_index;
  const Pending top_pending{served.catalog, served.pattern, root, served.contract};
  if (const uint64_t known = slot(root); known == 0) {
    rules_.use(resolved.locale);
    count_patterns(graph, memo, resolved, top_pending);
  }
  // Selects that constrain each other are counted together.
  if (root >= selected_.size() || std::none_of(selected_[root].begin(), selected_[root].end(), entangled))
    return count_of(slot(root));
  if (root >= classed_.size()) classed_.resize(std::max<size_t>(root + 1, 2 * classed_.size()), 0);
  if (classed_[root] == 0) {
    rules_.use(resolved.locale);
    const uint64_t counted = count_by_classes(graph, memo, resolved, top_pending);
    classed_[root] = counted == kSaturated ? kSaturated : counted + 1;
  }
  return count_of(classed_[root]);
}

void PlaceableCounts::count_patterns(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                                     const Pending& root) {
  // Most patterns reference nothing: summed at once.
  if (const PatternFacts& facts = memo.pattern_store[root.index];
      facts.reference_count == 0 && facts.term_count == 0) {
    auto nothing = [](const fl::InlineExpression&) -> uint64_t { return 0; };
    own_.clear();
    Selection selection{root.contract, rules_, &own_};
    PatternSum<decltype(nothing)> sum(nothing, selection);
    const uint64_t counted = sum.pattern(*root.pattern);
    slot(root.index) = counted == kSaturated ? kSaturated : counted + 1;
    keep_selected(root.index);
    return;
  }
  // Each pattern on the stack is scanned for references not counted yet,
  // which go on the stack above it; once none is left it is summed. A
  // pattern is scanned at most twice: its references are all counted
  // before it comes to the top again. A pattern scanned and waiting is on
  // the path from the root: meeting it again would be a cycle, which
  // resolution refused.
  stack_.clear();
  stack_.push_back(root);
  while (!stack_.empty()) {
    const Pending top = stack_.back();
    if (slot(top.index) != 0) {
      stack_.pop_back();
      continue;
    }
    if (top.index >= waiting_.size()) waiting_.resize(top.index + 1, false);
    bool waiting = false;
    // A pattern that references nothing needs no scan.
    const PatternFacts& facts = memo.pattern_store[top.index];
    const bool references = facts.reference_count != 0 || facts.term_count != 0;
    if (references) {
      for_each_inline_expression(*top.pattern, [&](const fl::InlineExpression& expression) {
        Pending reached{};
        if (!target(graph, memo, resolved, top.catalog, expression, reached) || slot(reached.index) != 0) return;
        if (reached.index < waiting_.size() && waiting_[reached.index])
          vesk::stop("a reference cycle reached the placeable count");
        stack_.push_back(reached);
        waiting = true;
      });
    }
    if (waiting) {
      waiting_[top.index] = true;
      continue;
    }
    waiting_[top.index] = false;
    auto reached_count = [&](const fl::InlineExpression& expression) -> uint64_t {
      Pending reached{};
      if (!target(graph, memo, resolved, top.catalog, expression, reached)) return 0;
      note_reached(reached.index);
      return count_of(slot(reached.index));
    };
    own_.clear();
    merged_.clear();
    Selection selection{top.contract, rules_, &own_};
    PatternSum<decltype(reached_count)> sum(reached_count, selection);
    // Kept as the count plus one; a saturated count stays saturated.
    const uint64_t counted = sum.pattern(*top.pattern);
    slot(top.index) = counted == kSaturated ? kSaturated : counted + 1;
    keep_selected(top.index);
    stack_.pop_back();
  }
}

I18nError placeable_limit_error(const CatalogGraph& graph, const OutputKey& output, size_t catalog, uint64_t count) {
  const CheckedCatalog& checked = graph.catalogs[catalog];
  std::string message = "message ";
  vesk::append_bounded_quote(message, output_name(output));
  message += " in catalog ";
  vesk::append_bounded_quote(message, checked.spec.path);
  // A saturated count is a bound from below.
  message += (count == kSaturated ? " expands at least " : " expands ") + std::to_string(count) +
             " placeables in one format; at most " +
             std::to_string(kFormattablePlaceables) + " can be formatted";
  const SourceRange place = output_definition_span(*checked.parsed, output);
  I18nError error = attach_location(I18nError("I18N_REFERENCE_EXPANSION", std::move(message)), checked.spec.path,
                                    checked.spec.source, place.start, place.end);
  return set_error_message_id(std::move(error), output.message_id);
}

}  // namespace tolvo::i18n
