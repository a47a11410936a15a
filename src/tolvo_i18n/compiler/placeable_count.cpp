// Placeable counts of linked outputs.
#include "tolvo_i18n/compiler/placeable_count.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <functional>
#include <span>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// What the selects of one pattern can take in one bundle locale: the
// pattern's parameter types and the locale's rules. It notes the variables
// selected on in `noted`, when given.
struct Selection {
  const Contract* contract;  // null for a term's value
  BundleLocaleReach& rules;
  std::vector<SelectedVariable>* noted = nullptr;

  SelectableVariants of(const fl::SelectExpression& select) {
    if (contract == nullptr) return {};
    const SelectorForm form = read_selector_form(select.selector);
    if (form.fault != SelectorForm::Fault::kNone) return {};
    const auto type = contract->find(form.variable);
    if (type == contract->end()) return {};
    const bool plural = type->second == "int" || type->second == "Decimal";
    if (!plural && type->second != "str") return {};
    if (noted != nullptr) note(*noted, form.variable, 1, plural && mixes_keys(select));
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
    // The default variant is among them only where some value takes it:
    // its key names a category values of the type take, or such a category
    // has no key of its own. Every value takes some variant, so one is.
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

// Walks the patterns `root` reaches, each after those it references, on
// `stack`: a pattern on top that is not `done` is scanned (`scan` calls
// its second argument with each reached pattern not done yet, which goes
// on the stack above it); once its scan finds none, `finish` takes it. A
// pattern is scanned at most twice: its references are all done before it
// comes to the top again. A pattern met while it waits is on the path from
// the root: a cycle, which resolution refused; `cycle` is the stop's
// message.
template <class Item, class Done, class Scan, class Finish>
void each_after_its_references(std::vector<Item>& stack, std::vector<bool>& waiting, const Item& root, Done done,
                               Scan scan, Finish finish, std::string_view cycle) {
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const Item top = stack.back();
    if (done(top.index)) {
      stack.pop_back();
      continue;
    }
    if (top.index >= waiting.size()) waiting.resize(top.index + 1, false);
    bool waits = false;
    scan(top, [&](const Item& reached) {
      if (reached.index < waiting.size() && waiting[reached.index]) vesk::stop(cycle);
      stack.push_back(reached);
      waits = true;
    });
    if (waits) {
      waiting[top.index] = true;
      continue;
    }
    waiting[top.index] = false;
    finish(top);
    stack.pop_back();
  }
}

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

// The count by classes: each pattern whose reach selects on some variable is
// shaped once (what no variable changes summed, the selects and the
// references to such patterns kept as items), and its value for the classes
// of the variables its reach reads is kept for the whole compile.
class PlaceableCounts::ClassWalk {
 public:
  explicit ClassWalk(PlaceableCounts& counts) : counts_(counts) {}

  uint64_t count(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved, const Pending& root);

 private:
  // What a select reads of a value, for the variable's type.
  enum class Kind : uint8_t { kText, kInteger, kDecimal, kMixed };
  // A class of one variable's values, as its selects read it: for a text,
  // the text (a text id) or kNoText for a text equal to no key; for a
  // number, its exact value (a text id) or kNoText, and its cardinal and
  // ordinal category bits (0: a category no select of the reach names).
  using ClassValue = uint64_t;
  static constexpr uint32_t kNoText = std::numeric_limits<uint32_t>::max();
  static constexpr uint32_t kNoVariable = std::numeric_limits<uint32_t>::max();
  static constexpr uint16_t kNoVariant = std::numeric_limits<uint16_t>::max();
  static ClassValue class_value(uint32_t text, PluralCategories cardinal, PluralCategories ordinal) {
    return uint64_t{text} | uint64_t{cardinal} << 32 | uint64_t{ordinal} << 40;
  }
  static uint32_t class_text(ClassValue value) { return static_cast<uint32_t>(value); }
  static PluralCategories class_category(ClassValue value, bool ordinal) {
    return static_cast<PluralCategories>(value >> (ordinal ? 40 : 32));
  }

  // A select, or a reference to a pattern whose reach selects on some
  // variable, in a shape.
  struct Item {
    uint32_t target = 0;  // a select: its number in `selects_`; a reference: the pattern number
    bool select = false;
    uint64_t times = 1;   // a reference: how often it is made here in a row
    uint64_t alone = 0;   // its count with every select at its least variant on its own
    uint32_t vars_first = 0;  // the variables its reach selects on: sorted ids in `var_pool_`
    uint32_t vars_count = 0;
  };
  // A pattern or a variant: what no class changes, and its items.
  struct Shape {
    uint64_t constant = 0;
    uint32_t items_first = 0;
    uint32_t items_count = 0;
    bool selectable = true;  // a variant: some value of the type can take it
  };
  struct Select {
    uint32_t variable = kNoVariable;  // none: not on a parameter of a type selects read
    Kind kind = Kind::kText;
    bool ordinal = false;
    uint32_t fallback = 0;     // the default variant
    uint32_t keys_first = 0;   // (text id, variant) sorted by id in `select_keys_`: the identifier
    uint32_t keys_count = 0;   // keys of a string select, the exact values of a plural one
    uint16_t by_category[6] = {kNoVariant, kNoVariant, kNoVariant, kNoVariant, kNoVariant, kNoVariant};
    uint32_t variants_first = 0;  // in `variants_`
    uint32_t variants_count = 0;
  };
  // A variable some select of a pattern's reach selects on.
  struct Reach {
    uint32_t variable = 0;
    uint32_t group = 0;  // the least variable tied to it in the reach
    Kind kind = Kind::kText;
    uint8_t modes = 0;   // 1: a cardinal or string select, 2: an ordinal one
    PluralCategories named[2] = {0, 0};  // the categories cardinal and ordinal keys name
    uint32_t keys_first = 0;  // sorted text ids in `key_pool_`: the keys a select takes
    uint32_t keys_count = 0;  // other than by its default (a text), or the exact values
  };
  struct PatternShape {
    Shape shape;
    uint32_t reach_first = 0;  // in `reach_pool_`, sorted by variable; their ids in
    uint32_t reach_count = 0;  // `var_pool_` from `vars_first` on
    uint32_t vars_first = 0;
    bool built = false;
  };
  // What one select notes of its variable while a pattern is shaped.
  struct Noted {
    uint32_t variable;
    Kind kind;
    uint8_t modes;
    PluralCategories named[2];
    std::vector<uint32_t> keys;
  };
  // The pattern being shaped.
  struct Build {
    const CatalogGraph& graph;
    InterfaceMemo& memo;
    const LocaleOutputs& resolved;
    const Pending& pattern;
    std::vector<std::pair<uint32_t, uint32_t>> ties;  // variables tied together
    std::vector<Noted> noted;                          // by its own selects
    std::vector<uint32_t> reached;                     // patterns with variables it references
  };
  // A pattern number and the classes of the variables its reach selects on
  // that are counted by classes, as a key of `values_`: the number, then
  // for each such variable in id order its id and class.
  using Key = std::string;
  static constexpr size_t kPairSize = sizeof(uint32_t) + sizeof(ClassValue);
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  static uint32_t read_u32(const char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  static ClassValue read_class(const char* at) {
    ClassValue value;
    std::memcpy(&value, at + sizeof(uint32_t), sizeof value);
    return value;
  }
  static void append_u32(std::string& key, uint32_t value) { key.append(reinterpret_cast<const char*>(&value), 4); }
  static void append_pair(std::string& key, uint32_t variable, ClassValue value) {
    append_u32(key, variable);
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
  }

  uint32_t variable_id(std::string_view name) {
    const auto [found, added] = variable_ids_.try_emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    return found->second;
  }
  uint32_t text_id(std::string_view text) {
    if (const auto found = text_ids_.find(text); found != text_ids_.end()) return found->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    texts_.emplace_back(text);
    text_ids_.emplace(std::string(text), id);
    return id;
  }

  void build_shapes(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                    const Pending& root);
  void build_shape(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                   const Pending& pending);
  void shape_pattern(Build& build, const fl::Pattern& pattern, uint64_t& constant, std::vector<Item>& items);
  void shape_expression(Build& build, const fl::Expression& expression, uint64_t& constant, std::vector<Item>& items);
  void shape_inline(Build& build, const fl::InlineExpression& expression, uint64_t& constant,
                    std::vector<Item>& items);
  Item shape_select(Build& build, const fl::SelectExpression& select);
  bool has_variables(uint32_t pattern) const {
    return pattern < counts_.selected_.size() && !counts_.selected_[pattern].empty();
  }

  bool make_classes(const Reach& reach, std::vector<ClassValue>& classes, uint64_t budget);
  ClassValue canonical(const Reach& reach, ClassValue value) const;
  void restrict_key(uint32_t pattern, std::string_view classes, std::string& key) const;
  bool meets(const Item& item, std::string_view classes) const;
  const char* class_of(std::string_view classes, uint32_t variable) const;
  uint32_t taken(const Select& select, ClassValue value) const;
  std::optional<uint64_t> value_of(std::string_view key);
  template <class Reference>
  uint64_t walk(const Shape& shape, std::string_view classes, Reference& reference);

  PlaceableCounts& counts_;
  std::unordered_map<std::string_view, uint32_t> variable_ids_;
  std::vector<std::string_view> names_;  // by variable id
  std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>> text_ids_;
  std::vector<std::string> texts_;  // by text id
  std::vector<PatternShape> shapes_;  // by pattern number
  std::vector<Item> items_;
  std::vector<Shape> variants_;
  std::vector<Select> selects_;
  std::vector<std::pair<uint32_t, uint32_t>> select_keys_;
  std::vector<uint32_t> var_pool_;
  std::vector<Reach> reach_pool_;
  std::vector<uint32_t> key_pool_;
  std::vector<Pending> stack_;  // of `build_shapes`
  std::vector<bool> waiting_;   // by pattern number, while shapes are built
  // The value of each pattern for the classes of a key, the all-least
  // values aside (the counts of `counts_`).
  std::unordered_map<Key, uint64_t, KeyHash, std::equal_to<>> values_;
  struct Frame {
    Key key;
    bool scanned = false;
  };
  std::vector<Frame> frames_;  // of `value_of`
  std::vector<Key> missing_;
  std::string scratch_;
  uint64_t steps_ = 0;  // of the group being walked
};

void PlaceableCounts::ClassWalk::build_shapes(const CatalogGraph& graph, InterfaceMemo& memo,
                                              const LocaleOutputs& resolved, const Pending& root) {
  // As `count_patterns`: each pattern after those it references.
  each_after_its_references(
      stack_, waiting_, root,
      [&](uint32_t index) { return index < shapes_.size() && shapes_[index].built; },
      [&](const Pending& top, auto&& reach) {
        const PatternFacts& facts = memo.pattern_store[top.index];
        if (facts.reference_count == 0 && facts.term_count == 0) return;
        for_each_inline_expression(*top.pattern, [&](const fl::InlineExpression& expression) {
          Pending reached{};
          if (!counts_.target(graph, memo, resolved, top.catalog, expression, reached)) return;
          if (!has_variables(reached.index) || (reached.index < shapes_.size() && shapes_[reached.index].built))
            return;
          reach(reached);
        });
      },
      [&](const Pending& top) { build_shape(graph, memo, resolved, top); }, "a reference cycle reached the class walk");
}

void PlaceableCounts::ClassWalk::build_shape(const CatalogGraph& graph, InterfaceMemo& memo,
                                             const LocaleOutputs& resolved, const Pending& pending) {
  Build build{graph, memo, resolved, pending, {}, {}, {}};
  uint64_t constant = 0;
  std::vector<Item> items;
  shape_pattern(build, *pending.pattern, constant, items);
  PatternShape shape;
  shape.shape = Shape{constant, static_cast<uint32_t>(items_.size()), static_cast<uint32_t>(items.size())};
  items_.insert(items_.end(), items.begin(), items.end());

  // The variables of the reach: its own selects' and those of the patterns
  // it references, each with the keys of all.
  std::sort(build.reached.begin(), build.reached.end());
  build.reached.erase(std::unique(build.reached.begin(), build.reached.end()), build.reached.end());
  std::vector<uint32_t> variables;
  for (const Noted& noted : build.noted) variables.push_back(noted.variable);
  for (const uint32_t reached : build.reached) {
    const PatternShape& of = shapes_[reached];
    for (uint32_t i = 0; i < of.reach_count; ++i) {
      const Reach& reach = reach_pool_[of.reach_first + i];
      variables.push_back(reach.variable);
      if (reach.group != reach.variable) build.ties.emplace_back(reach.variable, reach.group);
    }
  }
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  auto place = [&](uint32_t variable) {
    return static_cast<uint32_t>(std::lower_bound(variables.begin(), variables.end(), variable) - variables.begin());
  };
  // Groups: each variable tied to the least of its group.
  std::vector<uint32_t> parent(variables.size());
  for (uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto find = [&](uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& [a, b] : build.ties) {
    const uint32_t x = find(place(a)), y = find(place(b));
    if (x != y) parent[std::max(x, y)] = std::min(x, y);
  }
  shape.reach_first = static_cast<uint32_t>(reach_pool_.size());
  shape.reach_count = static_cast<uint32_t>(variables.size());
  shape.vars_first = static_cast<uint32_t>(var_pool_.size());
  var_pool_.insert(var_pool_.end(), variables.begin(), variables.end());
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < variables.size(); ++i) {
    Reach reach;
    reach.variable = variables[i];
    reach.group = variables[find(i)];
    bool typed = false;
    keys.clear();
    // The widest key list of one source: kept as it is when the others add
    // nothing to it.
    uint32_t widest_first = 0, widest_count = 0;
    auto merge = [&](Kind kind, uint8_t modes, const PluralCategories named[2]) {
      if (typed && kind != reach.kind) reach.kind = Kind::kMixed;
      if (!typed) reach.kind = kind;
      typed = true;
      reach.modes |= modes;
      reach.named[0] |= named[0];
      reach.named[1] |= named[1];
    };
    for (const Noted& noted : build.noted) {
      if (noted.variable != reach.variable) continue;
      merge(noted.kind, noted.modes, noted.named);
      keys.insert(keys.end(), noted.keys.begin(), noted.keys.end());
    }
    for (const uint32_t reached : build.reached) {
      const PatternShape& of = shapes_[reached];
      const Reach* begin = reach_pool_.data() + of.reach_first;
      const Reach* found = std::lower_bound(begin, begin + of.reach_count, reach.variable,
                                            [](const Reach& r, uint32_t v) { return r.variable < v; });
      if (found == begin + of.reach_count || found->variable != reach.variable) continue;
      merge(found->kind, found->modes, found->named);
      keys.insert(keys.end(), key_pool_.begin() + found->keys_first,
                  key_pool_.begin() + found->keys_first + found->keys_count);
      if (found->keys_count > widest_count) {
        widest_first = found->keys_first;
        widest_count = found->keys_count;
      }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() == widest_count) {
      reach.keys_first = widest_first;
    } else {
      reach.keys_first = static_cast<uint32_t>(key_pool_.size());
      key_pool_.insert(key_pool_.end(), keys.begin(), keys.end());
    }
    reach.keys_count = static_cast<uint32_t>(keys.size());
    reach_pool_.push_back(reach);
  }
  shape.built = true;
  if (pending.index >= shapes_.size()) shapes_.resize(std::max<size_t>(pending.index + 1, 2 * shapes_.size()));
  shapes_[pending.index] = shape;
}

void PlaceableCounts::ClassWalk::shape_pattern(Build& build, const fl::Pattern& pattern, uint64_t& constant,
                                               std::vector<Item>& items) {
  for (const fl::PatternElement& element : pattern.elements) {
    const auto* placeable = std::get_if<fl::Placeable>(&element.value);
    if (placeable == nullptr) continue;
    constant = add(constant, 1);
    shape_expression(build, *placeable->expression, constant, items);
  }
}

void PlaceableCounts::ClassWalk::shape_expression(Build& build, const fl::Expression& expression,
                                                  uint64_t& constant, std::vector<Item>& items) {
  if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value)) {
    shape_inline(build, *inline_expression, constant, items);
    return;
  }
  const auto& select = std::get<fl::SelectExpression>(expression.value);
  shape_inline(build, select.selector, constant, items);
  items.push_back(shape_select(build, select));
}

void PlaceableCounts::ClassWalk::shape_inline(Build& build, const fl::InlineExpression& expression,
                                              uint64_t& constant, std::vector<Item>& items) {
  auto arguments = [&](const fl::CallArguments& call) {
    for (const fl::InlineExpression& argument : call.positional) shape_inline(build, argument, constant, items);
    for (const fl::NamedArgument& argument : call.named) shape_inline(build, argument.value, constant, items);
  };
  if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
    if (term->arguments) arguments(*term->arguments);
  } else if (const auto* placeable = std::get_if<fl::Placeable>(&expression.value)) {
    shape_expression(build, *placeable->expression, constant, items);
    return;
  } else if (const auto* function = std::get_if<fl::FunctionReference>(&expression.value)) {
    arguments(function->arguments);
    return;
  } else if (!std::holds_alternative<fl::MessageReference>(expression.value)) {
    return;
  }
  Pending reached{};
  if (!counts_.target(build.graph, build.memo, build.resolved, build.pattern.catalog, expression, reached))
    vesk::stop("a counted reference has no target");
  const uint64_t alone = count_of(counts_.slot(reached.index));
  // A term's value uses no variables, but the messages it references are
  // formatted with the caller's arguments (a compiled term is a message).
  if (!has_variables(reached.index)) {
    constant = add(constant, alone);
    return;
  }
  if (!items.empty() && !items.back().select && items.back().target == reached.index) {
    items.back().times = add(items.back().times, 1);
    items.back().alone = add(items.back().alone, alone);
    return;
  }
  const PatternShape& of = shapes_[reached.index];
  if (!of.built) vesk::stop("a reference was shaped before what it reaches");
  items.push_back(Item{reached.index, false, 1, alone, of.vars_first, of.reach_count});
  if (build.reached.empty() || build.reached.back() != reached.index) build.reached.push_back(reached.index);
}

PlaceableCounts::ClassWalk::Item PlaceableCounts::ClassWalk::shape_select(Build& build,
                                                                          const fl::SelectExpression& select) {
  Select shaped;
  Selection selection{build.pattern.contract, counts_.rules_};
  const SelectableVariants selectable = selection.of(select);
  const SelectorForm form = read_selector_form(select.selector);
  if (build.pattern.contract != nullptr && form.fault == SelectorForm::Fault::kNone) {
    if (const auto type = build.pattern.contract->find(form.variable); type != build.pattern.contract->end()) {
      const std::string_view name = type->second;
      if (name == "str" || name == "int" || name == "Decimal") {
        shaped.variable = variable_id(form.variable);
        shaped.kind = name == "str" ? Kind::kText : name == "int" ? Kind::kInteger : Kind::kDecimal;
        shaped.ordinal = form.ordinal;
      }
    }
  }
  Noted noted{shaped.variable, shaped.kind, static_cast<uint8_t>(shaped.ordinal ? 2 : 1), {0, 0}, {}};
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  for (uint32_t i = 0; i < select.variants.size(); ++i) {
    const fl::Variant& variant = select.variants[i];
    if (variant.is_default) shaped.fallback = i;
    if (const auto* identifier = std::get_if<fl::Identifier>(&variant.key)) {
      const std::string_view key = identifier->name.text();
      if (shaped.kind == Kind::kText) {
        const uint32_t id = text_id(key);
        keys.emplace_back(id, i);
        if (!variant.is_default) noted.keys.push_back(id);
      } else if (const PluralCategories bit = plural_category_bit(key); bit != 0) {
        const int at = std::countr_zero(bit);
        if (shaped.by_category[at] == kNoVariant) shaped.by_category[at] = static_cast<uint16_t>(i);
        noted.named[shaped.ordinal ? 1 : 0] |= bit;
      }
    } else if (shaped.kind != Kind::kText) {
      if (const auto value = canonical_decimal_text(std::get<fl::NumberLiteral>(variant.key).value.text())) {
        const uint32_t id = text_id(*value);
        keys.emplace_back(id, i);
        noted.keys.push_back(id);
      }
    }
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
             keys.end());
  // The variants, each with its items after those of the variants nested
  // in it.
  std::vector<Shape> variants;
  std::vector<uint32_t> variables;
  if (shaped.variable != kNoVariable) variables.push_back(shaped.variable);
  uint64_t least = kSaturated;
  std::vector<Item> items;
  uint32_t last_first = 0, last_count = 0;
  for (const fl::Variant& variant : select.variants) {
    uint64_t constant = 0;
    items.clear();
    shape_pattern(build, variant.value, constant, items);
    uint64_t alone = constant;
    for (const Item& item : items) {
      alone = add(alone, item.alone);
      // Variants often reach one pattern alike: its variables once.
      if (item.vars_first == last_first && item.vars_count == last_count) continue;
      last_first = item.vars_first;
      last_count = item.vars_count;
      variables.insert(variables.end(), var_pool_.begin() + item.vars_first,
                       var_pool_.begin() + item.vars_first + item.vars_count);
    }
    const bool taken = selectable.selects(variant);
    if (taken) least = std::min(least, alone);
    variants.push_back(Shape{constant, static_cast<uint32_t>(items_.size()), static_cast<uint32_t>(items.size()),
                             taken});
    items_.insert(items_.end(), items.begin(), items.end());
  }
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  // The select ties its variable to every variable of its variants' reach
  // (a select on no such variable ties those together).
  if (!variables.empty()) {
    const uint32_t anchor = shaped.variable != kNoVariable ? shaped.variable : variables.front();
    for (const uint32_t variable : variables)
      if (variable != anchor) build.ties.emplace_back(anchor, variable);
  }
  if (shaped.variable != kNoVariable) build.noted.push_back(std::move(noted));
  shaped.keys_first = static_cast<uint32_t>(select_keys_.size());
  shaped.keys_count = static_cast<uint32_t>(keys.size());
  select_keys_.insert(select_keys_.end(), keys.begin(), keys.end());
  shaped.variants_first = static_cast<uint32_t>(variants_.size());
  shaped.variants_count = static_cast<uint32_t>(variants.size());
  variants_.insert(variants_.end(), variants.begin(), variants.end());
  Item item{static_cast<uint32_t>(selects_.size()), true, 1, least, static_cast<uint32_t>(var_pool_.size()),
            static_cast<uint32_t>(variables.size())};
  var_pool_.insert(var_pool_.end(), variables.begin(), variables.end());
  selects_.push_back(shaped);
  return item;
}

bool PlaceableCounts::ClassWalk::make_classes(const Reach& reach, std::vector<ClassValue>& classes,
                                              uint64_t budget) {
  classes.clear();
  const std::span<const uint32_t> keys(key_pool_.data() + reach.keys_first, reach.keys_count);
  if (reach.kind == Kind::kMixed) return false;
  if (reach.kind == Kind::kText) {
    // Each key some select takes other than by its default, and one other text.
    if (keys.size() + 1 > budget) return false;
    for (const uint32_t key : keys) classes.push_back(class_value(key, 0, 0));
    classes.push_back(class_value(kNoText, 0, 0));
    return true;
  }
  const bool integers = reach.kind == Kind::kInteger;
  const bool used[2] = {(reach.modes & 1) != 0, (reach.modes & 2) != 0};
  BundleLocaleReach& rules = counts_.rules_;
  const PluralRuleSet* sets[2] = {used[0] ? rules.rules(false) : nullptr, used[1] ? rules.rules(true) : nullptr};
  for (int m = 0; m < 2; ++m)
    if (used[m] && sets[m] == nullptr) return false;
  auto add_class = [&](uint32_t value, PluralCategories cardinal, PluralCategories ordinal) {
    classes.push_back(class_value(value, cardinal & reach.named[0], ordinal & reach.named[1]));
  };
  // The exact keys a value of the type can equal, sorted by their text.
  std::vector<std::pair<std::string_view, uint32_t>> exact;
  for (const uint32_t key : keys)
    if (!integers || texts_[key].find('.') == std::string::npos) exact.emplace_back(texts_[key], key);
  std::sort(exact.begin(), exact.end());
  if (integers) {
    // Each exact key, with the categories of its value.
    for (const auto& [value, id] : exact) {
      PluralCategories bits[2] = {0, 0};
      for (int m = 0; m < 2; ++m)
        if (used[m]) bits[m] = plural_category_bit(plural_category_of(*sets[m], value).value_or(std::string()));
      add_class(id, bits[0], bits[1]);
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
      auto has = [&](std::string_view v) {
        const auto found = std::lower_bound(exact.begin(), exact.end(), v,
                                            [](const auto& entry, std::string_view x) { return entry.first < x; });
        return found != exact.end() && found->first == v;
      };
      return has(positive) && (value == 0 || has(negative));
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
      add_class(kNoText, bits[0], bits[1]);
    }
    for (const auto& [cardinal, ordinal] : keyed_pairs) {
      const uint64_t pair = uint64_t{1} << (std::bit_width(cardinal) * 8 + std::bit_width(ordinal));
      if ((pairs & pair) != 0) continue;
      const BeyondScan found = free_integer_beyond_scan(sets[0], cardinal, sets[1], ordinal, is_keyed);
      // Past the tries the pair counts as taken: a bound from below.
      if (found.outcome == BeyondScan::Outcome::kNone) continue;
      add_class(kNoText, cardinal, ordinal);
    }
  } else {
    // A decimal: every pair of categories of the rules, beside each exact
    // key and on its own.
    std::vector<PluralCategories> bits[2];
    for (int m = 0; m < 2; ++m) {
      const PluralCategories categories = used[m] ? sets[m]->reach().decimals : PluralCategories{0};
      for (PluralCategories rest = categories; rest != 0; rest &= static_cast<PluralCategories>(rest - 1))
        bits[m].push_back(static_cast<PluralCategories>(rest & -rest));
      if (bits[m].empty()) bits[m].push_back(0);
    }
    exact.emplace_back(std::string_view(), kNoText);
    if (exact.size() * bits[0].size() * bits[1].size() > 4 * budget + 64) return false;
    for (const auto& [value, id] : exact)
      for (const PluralCategories cardinal : bits[0])
        for (const PluralCategories ordinal : bits[1]) add_class(id, cardinal, ordinal);
  }
  std::sort(classes.begin(), classes.end());
  classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
  return classes.size() <= budget;
}

PlaceableCounts::ClassWalk::ClassValue PlaceableCounts::ClassWalk::canonical(const Reach& reach,
                                                                             ClassValue value) const {
  // A key no select of the reach has reads as no key; a category no key
  // of the reach names reads as none.
  uint32_t text = class_text(value);
  if (text != kNoText) {
    const auto* begin = key_pool_.data() + reach.keys_first;
    if (!std::binary_search(begin, begin + reach.keys_count, text)) text = kNoText;
  }
  if (reach.kind == Kind::kText) return class_value(text, 0, 0);
  return class_value(text, class_category(value, false) & reach.named[0], class_category(value, true) & reach.named[1]);
}

void PlaceableCounts::ClassWalk::restrict_key(uint32_t pattern, std::string_view classes, std::string& key) const {
  key.clear();
  append_u32(key, pattern);
  const PatternShape& shape = shapes_[pattern];
  const Reach* reach = reach_pool_.data() + shape.reach_first;
  const Reach* reach_end = reach + shape.reach_count;
  for (size_t at = 0; at < classes.size() && reach != reach_end; at += kPairSize) {
    const uint32_t variable = read_u32(classes.data() + at);
    while (reach != reach_end && reach->variable < variable) ++reach;
    if (reach != reach_end && reach->variable == variable)
      append_pair(key, variable, canonical(*reach, read_class(classes.data() + at)));
  }
}

bool PlaceableCounts::ClassWalk::meets(const Item& item, std::string_view classes) const {
  const uint32_t* variable = var_pool_.data() + item.vars_first;
  const uint32_t* end = variable + item.vars_count;
  for (size_t at = 0; at < classes.size() && variable != end; at += kPairSize) {
    const uint32_t counted = read_u32(classes.data() + at);
    variable = std::lower_bound(variable, end, counted);
    if (variable != end && *variable == counted) return true;
  }
  return false;
}

const char* PlaceableCounts::ClassWalk::class_of(std::string_view classes, uint32_t variable) const {
  if (variable == kNoVariable) return nullptr;
  for (size_t at = 0; at < classes.size(); at += kPairSize)
    if (read_u32(classes.data() + at) == variable) return classes.data() + at;
  return nullptr;
}

uint32_t PlaceableCounts::ClassWalk::taken(const Select& select, ClassValue value) const {
  const uint32_t text = class_text(value);
  if (text != kNoText) {
    const auto* begin = select_keys_.data() + select.keys_first;
    const auto* end = begin + select.keys_count;
    const auto* found =
        std::lower_bound(begin, end, text, [](const auto& entry, uint32_t id) { return entry.first < id; });
    if (found != end && found->first == text) return found->second;
  }
  if (select.kind != Kind::kText) {
    const PluralCategories category = class_category(value, select.ordinal);
    if (category != 0) {
      const uint16_t variant = select.by_category[std::countr_zero(category)];
      if (variant != kNoVariant) return variant;
    }
  }
  return select.fallback;
}

template <class Reference>
uint64_t PlaceableCounts::ClassWalk::walk(const Shape& shape, std::string_view classes, Reference& reference) {
  uint64_t total = shape.constant;
  for (uint32_t i = 0; i < shape.items_count; ++i) {
    const Item& item = items_[shape.items_first + i];
    ++steps_;
    if (!meets(item, classes)) {
      total = add(total, item.alone);
      continue;
    }
    if (!item.select) {
      const uint64_t value = reference(item.target, classes);
      total = add(total, value == 0 ? 0 : item.times > kSaturated / value ? kSaturated : item.times * value);
      continue;
    }
    // The walk follows the pattern's own tree, whose nesting the parser and
    // the link-unit reader bound.
    const Select& select = selects_[item.target];
    const Shape* variants = variants_.data() + select.variants_first;
    if (const char* counted = class_of(classes, select.variable)) {
      total = add(total, walk(variants[taken(select, read_class(counted))], classes, reference));
      continue;
    }
    uint64_t least = kSaturated;
    for (uint32_t v = 0; v < select.variants_count; ++v)
      if (variants[v].selectable) least = std::min(least, walk(variants[v], classes, reference));
    total = add(total, least);
  }
  return total;
}

std::optional<uint64_t> PlaceableCounts::ClassWalk::value_of(std::string_view key) {
  if (const auto found = values_.find(key); found != values_.end()) return found->second;
  frames_.clear();
  frames_.push_back(Frame{std::string(key), false});
  // Each key after those its walk references: the first walk pushes the
  // missing ones, and once they are known a second one sums. The key asked
  // for is the bottom frame, the last one summed (a key its own walk
  // references would be a cycle).
  uint64_t value = 0;
  while (!frames_.empty()) {
    if (steps_ > kClassWalkBudget) return std::nullopt;
    Frame& top = frames_.back();
    if (values_.contains(top.key)) {
      frames_.pop_back();
      continue;
    }
    const std::string_view classes = std::string_view(top.key).substr(sizeof(uint32_t));
    const Shape& shape = shapes_[read_u32(top.key.data())].shape;
    missing_.clear();
    auto scan = [&](uint32_t pattern, std::string_view counted) -> uint64_t {
      restrict_key(pattern, counted, scratch_);
      if (!values_.contains(scratch_)) missing_.push_back(scratch_);
      return 0;
    };
    static_cast<void>(walk(shape, classes, scan));
    if (!missing_.empty()) {
      if (top.scanned) vesk::stop("a reference cycle reached the class walk");
      top.scanned = true;
      for (Key& missing : missing_) frames_.push_back(Frame{std::move(missing), false});
      continue;
    }
    auto known = [&](uint32_t pattern, std::string_view counted) -> uint64_t {
      restrict_key(pattern, counted, scratch_);
      return values_.find(scratch_)->second;
    };
    value = walk(shape, classes, known);
    values_.emplace(std::move(top.key), value);
    frames_.pop_back();
  }
  return value;
}

uint64_t PlaceableCounts::ClassWalk::count(const CatalogGraph& graph, InterfaceMemo& memo,
                                           const LocaleOutputs& resolved, const Pending& root) {
  const uint64_t alone = count_of(counts_.slot(root.index));
  build_shapes(graph, memo, resolved, root);
  const PatternShape& shape = shapes_[root.index];
  const std::vector<SelectedVariable>& selected = counts_.selected_[root.index];
  auto counted = [&](const Reach& reach) {
    const std::string_view name = names_[reach.variable];
    return std::any_of(selected.begin(), selected.end(),
                       [&](const SelectedVariable& variable) { return variable.name == name && entangled(variable); });
  };
  // The groups holding a variable counted by classes, by their least variable.
  std::vector<uint32_t> groups;
  for (uint32_t i = 0; i < shape.reach_count; ++i) {
    const Reach& reach = reach_pool_[shape.reach_first + i];
    if (counted(reach)) groups.push_back(reach.group);
  }
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  // Each group adds what its least combination expands past its selects
  // at their least variant on their own, which `alone` counts.
  uint64_t extra = 0;
  std::vector<std::pair<uint32_t, std::vector<ClassValue>>> classes;
  std::vector<size_t> at;
  std::string key;
  for (const uint32_t group : groups) {
    classes.clear();
    uint64_t combinations = 1;
    bool within = true;
    for (uint32_t i = 0; i < shape.reach_count && within; ++i) {
      const Reach& reach = reach_pool_[shape.reach_first + i];
      if (reach.group != group || !counted(reach)) continue;
      std::vector<ClassValue> values;
      within = make_classes(reach, values, kClassCombinationBudget / combinations);
      if (within) {
        combinations *= values.size();
        classes.emplace_back(reach.variable, std::move(values));
      }
    }
    if (!within) continue;  // its selects each on their own
    steps_ = 0;
    at.assign(classes.size(), 0);
    uint64_t least = kSaturated;
    while (true) {
      key.clear();
      append_u32(key, root.index);
      for (size_t v = 0; v < classes.size(); ++v) append_pair(key, classes[v].first, classes[v].second[at[v]]);
      const std::optional<uint64_t> value = value_of(key);
      if (!value) {
        least = alone;  // past the walk budget: its selects each on their own
        break;
      }
      least = std::min(least, *value);
      // No combination expands less than its selects at their least.
      if (least <= alone) break;
      size_t v = 0;
      while (v < classes.size() && ++at[v] == classes[v].second.size()) at[v++] = 0;
      if (v == classes.size()) break;
    }
    if (least == kSaturated) return kSaturated;
    extra = add(extra, least > alone ? least - alone : 0);
  }
  return add(alone, extra);
}

PlaceableCounts::PlaceableCounts() = default;
PlaceableCounts::~PlaceableCounts() = default;

uint64_t PlaceableCounts::count_by_classes(const CatalogGraph& graph, InterfaceMemo& memo,
                                           const LocaleOutputs& resolved, const Pending& root) {
  if (classes_ == nullptr) classes_ = std::make_unique<ClassWalk>(*this);
  return classes_->count(graph, memo, resolved, root);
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
  // A pattern's count, each reference counted by `reached`, kept as the
  // count plus one (a saturated count stays saturated).
  auto sum_into = [&](const Pending& at, auto& reached) {
    own_.clear();
    Selection selection{at.contract, rules_, &own_};
    PatternSum<std::remove_reference_t<decltype(reached)>> sum(reached, selection);
    const uint64_t counted = sum.pattern(*at.pattern);
    slot(at.index) = counted == kSaturated ? kSaturated : counted + 1;
    keep_selected(at.index);
  };
  // Most patterns reference nothing: summed at once.
  if (const PatternFacts& facts = memo.pattern_store[root.index];
      facts.reference_count == 0 && facts.term_count == 0) {
    auto nothing = [](const fl::InlineExpression&) -> uint64_t { return 0; };
    sum_into(root, nothing);
    return;
  }
  // Each pattern is summed after the references it makes (a pattern that
  // references nothing needs no scan).
  each_after_its_references(
      stack_, waiting_, root, [&](uint32_t index) { return slot(index) != 0; },
      [&](const Pending& top, auto&& reach) {
        const PatternFacts& facts = memo.pattern_store[top.index];
        if (facts.reference_count == 0 && facts.term_count == 0) return;
        for_each_inline_expression(*top.pattern, [&](const fl::InlineExpression& expression) {
          Pending reached{};
          if (!target(graph, memo, resolved, top.catalog, expression, reached) || slot(reached.index) != 0) return;
          reach(reached);
        });
      },
      [&](const Pending& top) {
        auto reached_count = [&](const fl::InlineExpression& expression) -> uint64_t {
          Pending reached{};
          if (!target(graph, memo, resolved, top.catalog, expression, reached)) return 0;
          note_reached(reached.index);
          return count_of(slot(reached.index));
        };
        merged_.clear();
        sum_into(top, reached_count);
      },
      "a reference cycle reached the placeable count");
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
