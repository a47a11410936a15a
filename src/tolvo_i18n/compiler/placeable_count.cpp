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
  // Some category values of the type take has no key: a value of it that
  // equals no exact key takes the default variant.
  bool unnamed = true;

  bool selects(const fl::Variant& variant) const {
    if (every || (variant.is_default && unnamed)) return true;
    // Otherwise a variant is taken only by a value its key names.
    if (const auto* key = std::get_if<fl::Identifier>(&variant.key))
      return (plural_category_bit(key->name.text()) & categories) != 0;
    if (!integers) return true;
    const auto& number = std::get<fl::NumberLiteral>(variant.key);
    const std::optional<std::string> value = canonical_decimal_text(number.value.text());
    return value && value->find('.') == std::string::npos;
  }
};

// The categories the identifier keys of `select` name.
PluralCategories named_categories(const fl::SelectExpression& select) {
  PluralCategories named = 0;
  for (const fl::Variant& variant : select.variants)
    if (const auto* key = std::get_if<fl::Identifier>(&variant.key)) named |= plural_category_bit(key->name.text());
  return named;
}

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

  // Ends collecting.
  void collected() {
    collecting_ = false;
    std::sort(selects_.begin(), selects_.end(),
              [](const auto& a, const auto& b) { return std::less<>()(std::get<0>(a), std::get<0>(b)); });
  }

  // The variable of `select` and its number among that variable's selects,
  // once collected; none for a select on another variable.
  std::optional<std::pair<uint32_t, uint32_t>> place_of(const fl::SelectExpression& select) const {
    const auto found = std::lower_bound(selects_.begin(), selects_.end(), &select,
                                        [](const auto& entry, const fl::SelectExpression* s) {
                                          return std::less<>()(std::get<0>(entry), s);
                                        });
    if (found == selects_.end() || std::get<0>(*found) != &select) return std::nullopt;
    return std::pair{std::get<1>(*found), std::get<2>(*found)};
  }

  // The number of the variant select `number` of variable `variable` takes
  // in the combination.
  uint32_t chosen(uint32_t variable, uint32_t number) const {
    const Variable& of = variables_[variable];
    return of.chosen[of.at * of.selects.size() + number];
  }

  // Makes the classes of each variable, by the rules of `rules`, once
  // collected. False when some variable cannot be counted by classes or the
  // combinations pass `budget` (or `kClassCombinationBudget`).
  bool make(BundleLocaleReach& rules, uint64_t budget) {
    budget = std::min(budget, kClassCombinationBudget);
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
      // key takes: a scanned integer or its negative, or one past the scan
      // where exact keys equal every scanned integer of the pair.
      std::span<const PluralCategories> scanned[2];
      for (int m = 0; m < 2; ++m) {
        if (!used[m]) continue;
        scanned[m] = sets[m]->scanned();
        if (scanned[m].empty()) return false;
      }
      const std::span<const int64_t> values = scanned_integers();
      uint64_t pairs = 0;  // those taken
      uint64_t keyed = 0;  // those whose scanned integers are exact keys so far
      std::vector<std::pair<PluralCategories, PluralCategories>> keyed_pairs;
      char text[24];
      auto is_keyed = [&](int64_t value) {
        text[0] = '-';
        const auto written = std::to_chars(text + 1, text + sizeof text, value);
        const std::string_view positive(text + 1, static_cast<size_t>(written.ptr - text - 1));
        const std::string_view negative(text, positive.size() + 1);
        return std::binary_search(exact.begin(), exact.end(), positive) &&
               (value == 0 || std::binary_search(exact.begin(), exact.end(), negative));
      };
      for (size_t i = 0; i < values.size(); ++i) {
        const PluralCategories bits[2] = {used[0] ? scanned[0][i] : PluralCategories{0},
                                          used[1] ? scanned[1][i] : PluralCategories{0}};
        const uint64_t pair = uint64_t{1} << (std::bit_width(bits[0]) * 8 + std::bit_width(bits[1]));
        if ((pairs & pair) != 0) continue;
        if (!exact.empty() && is_keyed(values[i])) {
          if ((keyed & pair) == 0) keyed_pairs.emplace_back(bits[0], bits[1]);
          keyed |= pair;
          continue;
        }
        pairs |= pair;
        take({}, plural_category_name(bits[0]), plural_category_name(bits[1]));
      }
      for (const auto& [cardinal, ordinal] : keyed_pairs) {
        const uint64_t pair = uint64_t{1} << (std::bit_width(cardinal) * 8 + std::bit_width(ordinal));
        if ((pairs & pair) != 0) continue;
        const BeyondScan found = free_integer_beyond_scan(sets[0], cardinal, sets[1], ordinal, is_keyed);
        // Past the tries the pair counts as taken: a bound from below.
        if (found.outcome == BeyondScan::Outcome::kNone) continue;
        take({}, plural_category_name(cardinal), plural_category_name(ordinal));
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
// selected on in `noted`, when given, and collects the selects on the
// variables of `classes` while it collects, walking every variant.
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
    if (classes != nullptr && classes->collecting()) {
      // Collecting walks every variant.
      classes->collect(select, form, type->second);
      return {};
    }
    if (!plural) return {};
    const PluralReach& reach = rules.reach(form.ordinal);
    const bool integers = type->second == "int";
    const PluralCategories categories = integers ? reach.integers : reach.decimals;
    // Without a category key beside the default's, every value equal to no
    // exact key takes the default; with one, exact keys may name every
    // value of a category without a key, and the select is counted by
    // classes (`mixes_keys`).
    return SelectableVariants{false, categories, integers, (categories & ~named_categories(select)) != 0};
  }
};

// The sum over one pattern whose reached patterns are all counted: the walk
// follows the pattern's own tree, whose nesting the parser and the link-unit
// reader bound, and reads a reference's count through `reached`.
template <class Reached>
class PatternSum {
 public:
  PatternSum(Reached& reached, Selection& selection) : reached_(reached), selection_(selection) {}

  uint64_t pattern(const fl::Pattern& p) {
    uint64_t sum = 0;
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
};

// The count of the patterns of one output's reach that hold selects on the
// variables counted together, as steps that a combination of classes
// evaluates. Built once, walking each variant a combination can take, with
// what no combination changes summed then (text, the placeables of
// references to patterns outside those, the selects on other variables at
// their least), so that a combination evaluates only the selects on the
// variables counted together, the variants they take and the references
// to patterns that hold such selects: a reference costs a combination what
// a literal costs it.
class CombinationSum {
 public:
  // What a message or term reference reaches: a pattern counted by the
  // combination (its place in the walk order plus one), or the count of
  // one that no combination changes (`place` 0).
  struct Reached {
    uint32_t place = 0;
    uint64_t count = 0;
  };
  // A count: `constant` plus the value of `step`, when it has one.
  struct Part {
    uint64_t constant = 0;
    uint32_t step = kNoStep;
  };
  static constexpr uint32_t kNoStep = std::numeric_limits<uint32_t>::max();

  // The steps of `pattern`, whose selects take what `selection` lets them
  // and, on the variables of `classes`, what a combination takes; `reach`
  // gives what a reference (an inline expression) reaches. The walk follows
  // the pattern's own tree, whose nesting the parser and the link-unit
  // reader bound.
  template <class Reach>
  Part build(const fl::Pattern& pattern, Selection& selection, const Classes& classes, Reach& reach) {
    Builder<Reach> builder{*this, selection, classes, reach};
    return builder.pattern(pattern);
  }

  // The steps made so far: about what one combination evaluates at most.
  size_t steps() const { return steps_.size(); }

  // The value of `part` in the combination `classes` is at, where the
  // patterns counted by the combination before it in the walk order have
  // the counts `values`.
  uint64_t value(const Part& part, const Classes& classes, std::span<const uint64_t> values) const {
    return part.step == kNoStep ? part.constant : add(part.constant, value(part.step, classes, values));
  }

 private:
  enum class Kind : uint8_t {
    kSum,      // `constant` plus the children
    kChoose,   // the child of the variant select `number` of variable `variable` takes
    kLeast,    // the least of the children
    kPattern,  // the count of the pattern at place `variable` in the walk order
  };
  struct Step {
    Kind kind;
    uint32_t first = 0;  // children: `children_[first]` on
    uint32_t count = 0;
    uint32_t variable = 0;
    uint32_t number = 0;
    uint64_t constant = 0;
  };

  uint32_t push(Kind kind, uint64_t constant, std::span<const uint32_t> children, uint32_t variable = 0,
                uint32_t number = 0) {
    steps_.push_back(Step{kind, static_cast<uint32_t>(children_.size()), static_cast<uint32_t>(children.size()),
                          variable, number, constant});
    children_.insert(children_.end(), children.begin(), children.end());
    return static_cast<uint32_t>(steps_.size() - 1);
  }

  // One step for `part`.
  uint32_t step_of(const Part& part) {
    if (part.step == kNoStep) return push(Kind::kSum, part.constant, {});
    if (part.constant == 0) return part.step;
    return push(Kind::kSum, part.constant, std::span<const uint32_t>(&part.step, 1));
  }

  Part plus(const Part& a, const Part& b) {
    const uint64_t constant = add(a.constant, b.constant);
    if (a.step == kNoStep || b.step == kNoStep) return Part{constant, a.step == kNoStep ? b.step : a.step};
    const uint32_t both[2] = {a.step, b.step};
    return Part{0, push(Kind::kSum, constant, both)};
  }

  uint64_t value(uint32_t index, const Classes& classes, std::span<const uint64_t> values) const {
    const Step& step = steps_[index];
    const std::span<const uint32_t> children(children_.data() + step.first, step.count);
    switch (step.kind) {
      case Kind::kSum: {
        uint64_t sum = step.constant;
        for (const uint32_t child : children) sum = add(sum, value(child, classes, values));
        return sum;
      }
      case Kind::kChoose:
        return value(children[classes.chosen(step.variable, step.number)], classes, values);
      case Kind::kLeast: {
        uint64_t least = kSaturated;
        for (const uint32_t child : children) least = std::min(least, value(child, classes, values));
        return least;
      }
      case Kind::kPattern:
        return values[step.variable];
    }
    return kSaturated;
  }

  template <class Reach>
  struct Builder {
    CombinationSum& sum;
    Selection& selection;
    const Classes& classes;
    Reach& reach;

    Part pattern(const fl::Pattern& p) {
      uint64_t constant = 0;
      std::vector<uint32_t> parts;
      for (const fl::PatternElement& element : p.elements) {
        const auto* placeable = std::get_if<fl::Placeable>(&element.value);
        if (placeable == nullptr) continue;
        const Part part = expression(*placeable->expression);
        constant = add(constant, add(1, part.constant));
        if (part.step != kNoStep) parts.push_back(part.step);
      }
      if (parts.empty()) return Part{constant};
      return Part{0, sum.push(Kind::kSum, constant, parts)};
    }

    Part expression(const fl::Expression& e) {
      if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&e.value))
        return inline_value(*inline_expression);
      const auto& select = std::get<fl::SelectExpression>(e.value);
      const Part selector = inline_value(select.selector);
      std::vector<uint32_t> variants;
      if (const auto place = classes.place_of(select)) {
        for (const fl::Variant& variant : select.variants) variants.push_back(sum.step_of(pattern(variant.value)));
        return sum.plus(selector, Part{0, sum.push(Kind::kChoose, 0, variants, place->first, place->second)});
      }
      // On another variable: the least variant it can take.
      const SelectableVariants selectable = selection.of(select);
      uint64_t least = kSaturated;
      for (const fl::Variant& variant : select.variants) {
        if (!selectable.selects(variant)) continue;
        const Part part = pattern(variant.value);
        if (part.step == kNoStep) least = std::min(least, part.constant);
        else variants.push_back(sum.step_of(part));
      }
      if (variants.empty()) return sum.plus(selector, Part{least});
      if (least != kSaturated) variants.push_back(sum.push(Kind::kSum, least, {}));
      return sum.plus(selector, Part{0, sum.push(Kind::kLeast, 0, variants)});
    }

    Part arguments(const fl::CallArguments& call) {
      Part part;
      for (const fl::InlineExpression& argument : call.positional) part = sum.plus(part, inline_value(argument));
      for (const fl::NamedArgument& argument : call.named) part = sum.plus(part, inline_value(argument.value));
      return part;
    }

    Part reached(const fl::InlineExpression& e) {
      const Reached target = reach(e);
      if (target.place == 0) return Part{target.count};
      return Part{0, sum.push(Kind::kPattern, 0, {}, target.place - 1)};
    }

    Part inline_value(const fl::InlineExpression& e) {
      if (std::holds_alternative<fl::MessageReference>(e.value)) return reached(e);
      if (const auto* term = std::get_if<fl::TermReference>(&e.value))
        return sum.plus(term->arguments ? arguments(*term->arguments) : Part{}, reached(e));
      if (const auto* placeable = std::get_if<fl::Placeable>(&e.value)) return expression(*placeable->expression);
      if (const auto* function = std::get_if<fl::FunctionReference>(&e.value)) return arguments(function->arguments);
      return Part{};
    }
  };

  std::vector<Step> steps_;
  std::vector<uint32_t> children_;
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
  for (const Pending& pending : order) {
    Selection collect{pending.contract, rules_, nullptr, &classes};
    auto nothing = [](const fl::InlineExpression&) -> uint64_t { return 0; };
    PatternSum<decltype(nothing)> sum(nothing, collect);
    static_cast<void>(sum.pattern(*pending.pattern));
  }
  classes.collected();
  // Each pattern's steps, made once; a combination evaluates at most all.
  CombinationSum program;
  std::vector<CombinationSum::Part> parts;
  parts.reserve(order.size());
  for (const Pending& pending : order) {
    auto reach = [&](const fl::InlineExpression& expression) -> CombinationSum::Reached {
      Pending reached{};
      if (!target(graph, memo, resolved, pending.catalog, expression, reached))
        vesk::stop("a counted reference has no target");
      const uint32_t place = place_[reached.index];
      return place != 0 ? CombinationSum::Reached{place} : CombinationSum::Reached{0, count_of(slot(reached.index))};
    };
    Selection selection{pending.contract, rules_};
    parts.push_back(program.build(*pending.pattern, selection, classes, reach));
  }
  uint64_t least = alone;
  if (classes.make(rules_, kClassWalkBudget / std::max<uint64_t>(program.steps(), 1))) {
    std::vector<uint64_t> values(order.size(), 0);
    least = kSaturated;
    do {
      for (size_t at = 0; at < order.size(); ++at) values[at] = program.value(parts[at], classes, values);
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
