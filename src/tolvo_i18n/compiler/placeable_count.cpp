// Placeable counts of linked outputs.
#include "tolvo_i18n/compiler/placeable_count.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <variant>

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

  bool selects(const fl::Variant& variant) const {
    if (every || variant.is_default) return true;
    if (const auto* key = std::get_if<fl::Identifier>(&variant.key))
      return (plural_category_bit(key->name.text()) & categories) != 0;
    if (!integers) return true;
    const auto& number = std::get<fl::NumberLiteral>(variant.key);
    const std::optional<std::string> value = canonical_decimal_text(number.value.text());
    return value && value->find('.') == std::string::npos;
  }
};

// What the selects of one pattern can take in one bundle locale: the
// pattern's parameter types and the locale's rules.
struct Selection {
  const Contract* contract;  // null for a term's value
  BundleLocaleReach& rules;

  SelectableVariants of(const fl::SelectExpression& select) {
    if (contract == nullptr) return {};
    const SelectorForm form = read_selector_form(select.selector);
    if (form.fault != SelectorForm::Fault::kNone) return {};
    const auto type = contract->find(form.variable);
    if (type == contract->end()) return {};
    const PluralReach& reach = rules.reach(form.ordinal);
    if (type->second == "int") return SelectableVariants{false, reach.integers, true};
    if (type->second == "Decimal") return SelectableVariants{false, reach.decimals, false};
    return {};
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

}  // namespace

const PluralReach& BundleLocaleReach::reach(bool ordinal) {
  if (!last_.loaded) {
    last_.loaded = true;
    if (const auto parsed = parse_locale_strict(last_.locale)) {
      last_.cardinal = plural_reach(*parsed, false);
      last_.ordinal = plural_reach(*parsed, true);
    }
  }
  return ordinal ? last_.ordinal : last_.cardinal;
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

uint64_t PlaceableCounts::count(const CatalogGraph& graph, InterfaceMemo& memo, const LocaleOutputs& resolved,
                                const ServedOutput& served) {
  const uint32_t root = served.pattern_index;
  if (const uint64_t known = slot(root); known != 0) return count_of(known);
  rules_.use(resolved.locale);
  // Most patterns reference nothing: summed at once.
  if (const PatternFacts& facts = memo.pattern_store[root]; facts.reference_count == 0 && facts.term_count == 0) {
    auto nothing = [](const fl::InlineExpression&) -> uint64_t { return 0; };
    Selection selection{served.contract, rules_};
    PatternSum<decltype(nothing)> sum(nothing, selection);
    const uint64_t counted = sum.pattern(*served.pattern);
    slot(root) = counted == kSaturated ? kSaturated : counted + 1;
    return counted;
  }
  // Each pattern on the stack is scanned for references not counted yet,
  // which go on the stack above it; once none is left it is summed. A
  // pattern is scanned at most twice: its references are all counted
  // before it comes to the top again. A pattern scanned and waiting is on
  // the path from the root: meeting it again would be a cycle, which
  // resolution refused.
  stack_.clear();
  stack_.push_back(Pending{served.catalog, served.pattern, root, served.contract});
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
      return count_of(slot(reached.index));
    };
    Selection selection{top.contract, rules_};
    PatternSum<decltype(reached_count)> sum(reached_count, selection);
    // Kept as the count plus one; a saturated count stays saturated.
    const uint64_t counted = sum.pattern(*top.pattern);
    slot(top.index) = counted == kSaturated ? kSaturated : counted + 1;
    stack_.pop_back();
  }
  return count_of(slot(root));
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
