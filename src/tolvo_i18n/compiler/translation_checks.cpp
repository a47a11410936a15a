// Translation checks and slot analysis.
#include "tolvo_i18n/compiler/translation_checks.h"

#include <algorithm>
#include <limits>

#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Checks a translation against the contract of its output: one entry point compares the contracts
// of the outputs it reaches, the other counts its Slot values. Counting is a mutual recursion from
// a public output to its pattern, its expressions and their inline parts, and through a message
// reference back to another public output. Counts add up along a pattern and take the minimum
// across the variants of a select, so a nonzero count means the slot appears whichever variants
// are chosen. One SlotAnalysis carries the contract, memo and stack through the recursion, and the
// first error ends it.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

void add_counts(SlotCounts& into, const SlotCounts& counts) {
  for (const auto& [name, count] : counts) {
    // A name not yet present starts at 0 here, so absent and zero entries add alike.
    uint64_t& total = into[name];
    // Outputs that reference others repeatedly can multiply counts quickly. A sum that wrapped to
    // 0 would read as a missing slot, so it stays at the maximum instead.
    total = saturating_add(total, count);
  }
}

// The entrywise minimum of `into` and `counts`; a name missing on one side
// counts 0.
void keep_minimum(SlotCounts& into, const SlotCounts& counts) {
  for (auto& [name, count] : into) {
    const auto other = counts.find(name);
    count = other == counts.end() ? 0 : std::min(count, other->second);
  }
  // Adds names found only in `counts` as 0 and leaves existing entries alone. With {a: 2, b: 1}
  // and {a: 1, c: 3} the result is {a: 1, b: 0, c: 0}.
  for (const auto& [name, count] : counts) into.try_emplace(name, 0);
}

// A name the contract does not declare is not a slot.
bool is_slot(const Contract& contract, std::string_view name) {
  const auto found = contract.find(name);
  return found != contract.end() && found->second == "Slot";
}

bool is_slot_variable(const Contract& contract, const fl::InlineExpression& expression) {
  const auto* variable = std::get_if<fl::VariableReference>(&expression.value);
  return variable != nullptr && is_slot(contract, variable->id.name.text());
}

// A placement error at `range` of the catalog, for the output analysed.
std::unexpected<I18nError> misplaced(const SlotAnalysis& analysis, size_t catalog, const OutputKey& key,
                                     const char* code, const char* message, std::expected<SourceRange, I18nError> range) {
  // When the span could not be computed, that error is returned in place of the placement error.
  if (!range) return std::unexpected(std::move(range.error()));
  const CatalogSpec& spec = analysis.graph.catalogs[catalog].spec;
  I18nError error = attach_location(I18nError(code, message), spec.path, spec.source, range->start, range->end);
  return std::unexpected(set_error_message_id(std::move(error), key.message_id));
}

// Counts the slots of one inline expression. A direct slot variable gives 1, a message reference
// gives the counts of the output it names, and the remaining kinds give nothing or an error.
std::expected<SlotCounts, I18nError> inline_slot_counts(SlotAnalysis& analysis, const fl::InlineExpression& expression,
                                                        const OutputKey& key, size_t catalog) {
  const std::string_view source = analysis.graph.catalogs[catalog].spec.source;
  if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value)) {
    SlotCounts counts;
    if (is_slot(analysis.contract, variable->id.name.text())) counts.emplace(variable->id.name.text(), 1);
    return counts;
  }
  if (const auto* placeable = std::get_if<fl::Placeable>(&expression.value)) {
    auto inner = expression_slot_counts(analysis, *placeable->expression, key, catalog);
    if (!inner) return inner;
    // Tests the counts and not whether the map is empty, because `keep_minimum` leaves entries of
    // 0 behind.
    if (std::any_of(inner->begin(), inner->end(), [](const auto& entry) { return entry.second != 0; })) {
      return misplaced(analysis, catalog, key, "I18N_SLOT_NESTED", "Slot values must be direct standalone placeables",
                       expression_span(*placeable->expression, source));
    }
    return SlotCounts{};
  }
  if (const auto* function = std::get_if<fl::FunctionReference>(&expression.value)) {
    const auto check = [&](const fl::InlineExpression& argument) -> std::expected<void, I18nError> {
      if (!is_slot_variable(analysis.contract, argument)) return {};
      return misplaced(analysis, catalog, key, "I18N_SLOT_FUNCTION",
                       "Slot values cannot be passed to authored Fluent functions",
                       inline_expression_span(argument, source));
    };
    for (const fl::InlineExpression& argument : function->arguments.positional) {
      if (auto checked = check(argument); !checked) return std::unexpected(std::move(checked.error()));
    }
    for (const fl::NamedArgument& argument : function->arguments.named) {
      if (auto checked = check(argument.value); !checked) return std::unexpected(std::move(checked.error()));
    }
    return SlotCounts{};
  }
  if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
    // The key becomes that of the referenced output, so a placement error inside it is reported
    // under its own message id and catalog.
    OutputKey reference{std::string(message->id.name.text()), std::nullopt};
    if (message->attribute) reference.attribute = std::string(message->attribute->name.text());
    return public_slot_counts(analysis, reference);
  }
  return SlotCounts{};
}

}  // namespace

// Requires the contract of each reached output to be a subset of `contract`, with equal types. If
// `contract` is {a: T}, a reached {a: T} passes, {b: T} is an added argument and {a: U} is a type
// conflict. The first disagreement is returned.
std::expected<void, I18nError> check_reference_contracts(const CatalogGraph& graph, const OutputKey& output,
                                                         const LocaleOutputs& outputs, const Contract& contract) {
  for (const auto& [reached, served] : outputs.outputs) {
    const OutputKey& key = *reached;
    // `contract` is the output's own: only the outputs it reaches can
    // disagree with it. Resolution noted the contract of each.
    if (key == output) continue;
    for (const auto& [name, type] : *served.contract) {
      const auto own = contract.find(name);
      if (own != contract.end() && own->second == type) continue;
      const std::string message =
          own == contract.end()
              ? "translation graph for " + vesk::bounded_quote(output_name(output)) + " introduces $" +
                    vesk::bounded_quote(name) + " through public reference " + vesk::bounded_quote(output_name(key))
              : "translation graph for " + vesk::bounded_quote(output_name(output)) + " needs $" +
                    vesk::bounded_quote(name) + " as " + type +
                    ", but its source interface declares " + own->second;
      // Located at the reached message in the catalog that served it, while the text also names
      // the output being checked.
      return std::unexpected(locate_message_definition(own == contract.end()
                                                           ? "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED"
                                                           : "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
                                                       message, graph.catalogs[served.catalog].spec, key.message_id));
    }
  }
  return {};
}

// Advances the caller's cursor `at` past the slot it returns, so repeated calls walk the slots in
// contract order. For a: "Slot", b: another type, c: "Slot", the calls give a, then c, then
// nullopt.
std::optional<std::string_view> next_slot_parameter(Contract::const_iterator& at, Contract::const_iterator end) {
  for (; at != end; ++at) {
    if (at->second == "Slot") return (at++)->first;
  }
  return std::nullopt;
}

std::expected<void, I18nError> check_translation_slots(const CatalogGraph& graph, const OutputKey& output,
                                                       const LocaleOutputs& outputs, const Contract& contract) {
  // A cursor of its own, used just to learn whether a slot exists; the loop below starts again
  // from the beginning.
  auto first_slot = contract.begin();
  if (!next_slot_parameter(first_slot, contract.end())) return {};

  SlotAnalysis analysis{graph, outputs, contract, {}, {}};
  // An output that reaches no other output is counted from its own pattern
  // alone: no path to follow and nothing to remember for other outputs.
  std::expected<SlotCounts, I18nError> counts;
  if (outputs.outputs.size() == 1 && same_output(*outputs.outputs.begin()->first, output)) {
    const ServedOutput& served = outputs.outputs.begin()->second;
    counts = pattern_slot_counts(analysis, *served.pattern, output, served.catalog);
  } else {
    counts = public_slot_counts(analysis, output);
  }
  if (!counts) return std::unexpected(std::move(counts.error()));
  // The loop has no step expression because `next_slot_parameter` moves `at` itself.
  for (auto at = contract.begin(); const auto slot = next_slot_parameter(at, contract.end());) {
    const auto found = counts->find(*slot);
    // A count of 0 fails like an absent name: it comes from a select in which some variant omits
    // the slot. Counts above 1 pass, since only omission is tested here.
    if (found != counts->end() && found->second != 0) continue;
    const auto catalog = lookup_output_index(outputs, output);
    if (!catalog) vesk::stop("a resolved output has its catalog");
    return std::unexpected(locate_message_definition(
        "I18N_REQUIRED_SLOT_MISSING",
        "translation of " + vesk::bounded_quote(output_name(output)) + " omits required Slot $" +
            vesk::bounded_quote(*slot) + " on a reachable path",
        graph.catalogs[*catalog].spec, output.message_id));
  }
  return {};
}

// Counts the slots of a whole output through its serving pattern. The output stays on the stack
// while its pattern is walked, and a refused push ends the analysis with the stack's error.
std::expected<SlotCounts, I18nError> public_slot_counts(SlotAnalysis& analysis, const OutputKey& key) {
  // Looked up before the push: an output reached by several references is walked once, yet its
  // counts are added for each reference.
  if (const auto memoised = analysis.memo.find(key); memoised != analysis.memo.end()) return memoised->second;
  if (auto pushed = analysis.stack.push(key); !pushed) return std::unexpected(std::move(pushed.error()));
  const auto served = analysis.outputs.outputs.find(key);
  if (served == analysis.outputs.outputs.end()) vesk::stop("a reached output has its catalog");
  auto counts = pattern_slot_counts(analysis, *served->second.pattern, key, served->second.catalog);
  // Leaves the key on the stack. That is harmless because an error is passed up through the whole
  // recursion and the analysis is not used again.
  if (!counts) return counts;
  analysis.stack.pop();
  analysis.memo.emplace(key, *counts);
  return counts;
}

// Sums over the placeables of the pattern; plain text adds nothing. A pattern that places the same
// slot twice gives it a count of 2.
std::expected<SlotCounts, I18nError> pattern_slot_counts(SlotAnalysis& analysis, const fl::Pattern& pattern,
                                                         const OutputKey& key, size_t catalog) {
  SlotCounts counts;
  for (const fl::PatternElement& element : pattern.elements) {
    const auto* placeable = std::get_if<fl::Placeable>(&element.value);
    if (placeable == nullptr) continue;
    auto inner = expression_slot_counts(analysis, *placeable->expression, key, catalog);
    if (!inner) return inner;
    add_counts(counts, *inner);
  }
  return counts;
}

std::expected<SlotCounts, I18nError> expression_slot_counts(SlotAnalysis& analysis, const fl::Expression& expression,
                                                            const OutputKey& key, size_t catalog) {
  if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value))
    return inline_slot_counts(analysis, *inline_expression, key, catalog);
  const auto& select = std::get<fl::SelectExpression>(expression.value);
  // Checked before the variants, so a slot selector is reported ahead of any placement error
  // inside them.
  if (is_slot_variable(analysis.contract, select.selector)) {
    return misplaced(analysis, catalog, key, "I18N_SLOT_SELECTOR", "Slot values cannot be selectors",
                     inline_expression_span(select.selector, analysis.graph.catalogs[catalog].spec.source));
  }
  SlotCounts counts;
  bool first = true;
  for (const fl::Variant& variant : select.variants) {
    auto variant_counts = pattern_slot_counts(analysis, variant.value, key, catalog);
    if (!variant_counts) return variant_counts;
    // The first variant's counts are taken as they are. Taking the minimum with the empty starting
    // map would turn each count into 0. Variants with {a: 1}, {a: 2} and {} give 1, then 1, then
    // 0, so `a` is missing on one path.
    if (first) {
      counts = std::move(*variant_counts);
      first = false;
    } else {
      keep_minimum(counts, *variant_counts);
    }
  }
  return counts;
}

}  // namespace tolvo::i18n
