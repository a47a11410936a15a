// Lowering of select expressions: string selects, and plural and ordinal
// selects through TOLVO_PLURAL with their exact values.
#include <set>

#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/plural_reach.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Turns a parsed select expression into lowered text, appended to the caller's fragment.
// append_lowered_select looks for repeated identifier keys, reads the selector's form, looks up
// the variable's type in the contract and then takes one of two paths. A str variable is written
// as a plain select; an int or Decimal one goes through a TOLVO_PLURAL call that carries the exact
// values and is recorded as one source-map piece. Both paths end in append_variants, which hands
// each variant's pattern to lower_pattern. The first check to fail gives the error.
std::unexpected<I18nError> located(const LoweringInputs& inputs, std::string code, std::string message,
                                   SourceRange range) {
  return std::unexpected(lowering_error(inputs, std::move(code), std::move(message), range));
}

SourceRange slice_range(const fl::SharedSourceSlice& slice) { return SourceRange{slice.start(), slice.end()}; }

// The variable a selector selects on and whether it selects by ordinal
// category, or the selector-form error.
std::expected<SelectorForm, I18nError> selector_variable(const fl::InlineExpression& selector, SourceRange range,
                                                        const LoweringInputs& inputs) {
  const SelectorForm form = read_selector_form(selector);
  switch (form.fault) {
    case SelectorForm::Fault::kNone:
      return form;
    case SelectorForm::Fault::kUnsupported:
      return located(inputs, "I18N_SELECTOR_UNSUPPORTED",
                     "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", range);
    case SelectorForm::Fault::kOrdinalOperand:
      return located(inputs, "I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", range);
    // Left to the return after the switch, so that control never runs off the end of the function.
    case SelectorForm::Fault::kOrdinalOption:
      break;
  }
  return located(inputs, "I18N_SELECTOR_UNSUPPORTED", "NUMBER selector must use the literal option type: \"ordinal\"",
                 range);
}

// Appends each variant on its own line, four spaces in, "*" marking the
// default: "[", its name (`name_of(i)` for variant i), "] " and its lowered
// pattern; then a line break.
template <class NameOf>
std::expected<void, I18nError> append_variants(LoweredFragment& fragment, const fl::SelectExpression& select,
                                               const NameOf& name_of, const LoweringInputs& inputs) {
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const fl::Variant& variant = select.variants[i];
    fragment.text += "\n    ";
    if (variant.is_default) fragment.text += '*';
    fragment.text.append("[").append(name_of(i)).append("] ");
    // The pattern goes into the same fragment, so a failure here leaves the text of this select
    // half written.
    TOLVO_TRY_VOID(lower_pattern(variant.value, inputs, fragment));
  }
  fragment.text += '\n';
  return {};
}

// The first variant whose identifier key an earlier variant already has,
// or null. Selects have a handful of variants, compared pairwise; longer
// ones go through a set.
const fl::Identifier* first_repeated_identifier(const fl::SelectExpression& select) {
  // At 16 variants this is at most 120 comparisons, with no allocation.
  constexpr size_t kPairwise = 16;
  const auto& variants = select.variants;
  if (variants.size() <= kPairwise) {
    for (size_t i = 0; i < variants.size(); ++i) {
      const auto* key = std::get_if<fl::Identifier>(&variants[i].key);
      // Numeric keys are left to append_lowered_select, which compares them by canonical value
      // instead of by spelling.
      if (key == nullptr) continue;
      const std::string_view name = key->name.text();
      for (size_t j = 0; j < i; ++j) {
        const auto* earlier = std::get_if<fl::Identifier>(&variants[j].key);
        if (earlier != nullptr && earlier->name.text() == name) return key;
      }
    }
    return nullptr;
  }
  // Gives the same answer as the pairs above: for the keys one, other, one, other both return the
  // third. The views point into the select's own text.
  std::set<std::string_view> identifiers;
  for (const fl::Variant& variant : variants) {
    const auto* key = std::get_if<fl::Identifier>(&variant.key);
    if (key != nullptr && !identifiers.insert(key->name.text()).second) return key;
  }
  return nullptr;
}

}  // namespace

// Tests from the outside in, so the first fault wins: NUMBER() is an operand fault although its
// option is missing too, and NUMBER($n) is an option fault. On a fault the variable is empty.
SelectorForm read_selector_form(const fl::InlineExpression& selector) {
  if (const auto* variable = std::get_if<fl::VariableReference>(&selector.value))
    return SelectorForm{variable->id.name.text(), false, SelectorForm::Fault::kNone};
  const auto* call = std::get_if<fl::FunctionReference>(&selector.value);
  if (call == nullptr || call->id.name.text() != "NUMBER")
    return SelectorForm{{}, false, SelectorForm::Fault::kUnsupported};
  const fl::VariableReference* operand = nullptr;
  if (call->arguments.positional.size() == 1)
    operand = std::get_if<fl::VariableReference>(&call->arguments.positional[0].value);
  if (operand == nullptr) return SelectorForm{{}, false, SelectorForm::Fault::kOrdinalOperand};
  const auto& named = call->arguments.named;
  const fl::StringLiteral* mode = nullptr;
  // Exactly one named argument is accepted: a second option is refused even beside a correct type,
  // and a value that is not a string literal leaves `mode` null.
  if (named.size() == 1 && named[0].name.name.text() == "type")
    mode = std::get_if<fl::StringLiteral>(&named[0].value.value);
  if (mode == nullptr || mode->value.text() != "ordinal")
    return SelectorForm{{}, false, SelectorForm::Fault::kOrdinalOption};
  return SelectorForm{operand->id.name.text(), true, SelectorForm::Fault::kNone};
}

// The values 1 and 2 give "1,2", in the order of the mapping. The names are left out, being
// derived from the values.
std::string exact_values_detail(const ExactMapping& mapping) {
  std::string detail;
  for (const auto& [value, name] : mapping) {
    if (!detail.empty()) detail += ',';
    detail += value;
  }
  return detail;
}

// Quotes the key as authored, since it has no canonical text, and points at the key alone.
I18nError exact_selector_value_error(const fl::NumberLiteral& key, const LoweringInputs& inputs) {
  return lowering_error(inputs, "I18N_EXACT_SELECTOR_VALUE",
                        "exact selector value " + vesk::bounded_quote(key.value.text()) + " is not canonical numeric input",
                        slice_range(key.value));
}

// Appends nothing until all checks on the selector and the keys have passed; only a failure within
// a variant's pattern comes after text has been written.
std::expected<void, I18nError> append_lowered_select(LoweredFragment& fragment, const fl::SelectExpression& select,
                                                     const LoweringInputs& inputs) {
  const SourceRange range =
      TOLVO_TRY(inline_expression_span(select.selector, inputs.catalogs[inputs.catalog].spec.source));

  if (const fl::Identifier* repeated = first_repeated_identifier(select)) {
    return located(inputs, "I18N_SELECTOR_VARIANT_DUPLICATE",
                   "selector variant " + vesk::bounded_quote(repeated->name.text()) + " is declared more than once",
                   slice_range(repeated->name));
  }

  const SelectorForm form = TOLVO_TRY(selector_variable(select.selector, range, inputs));
  const std::string_view variable = form.variable;
  const auto type = inputs.contract.find(variable);
  // A variable missing from the contract gets an empty type name and so ends in the type error
  // below.
  const std::string_view type_name = type == inputs.contract.end() ? std::string_view() : type->second;
  const bool numeric = type_name == "int" || type_name == "Decimal";
  // A str variable passes only as a plain selector: NUMBER($s, type: "ordinal") on one is refused.
  if (!numeric && !(!form.ordinal && type_name == "str")) {
    return located(inputs, "I18N_SELECTOR_TYPE",
                   "selector $" + vesk::bounded_quote(variable) + " must have type int or Decimal", range);
  }

  if (!numeric) {
    // Must come before the variants are written: std::get in the naming function below would throw
    // on a numeric key.
    for (const fl::Variant& variant : select.variants) {
      if (std::get_if<fl::Identifier>(&variant.key) == nullptr) {
        return located(inputs, "I18N_STRING_SELECTOR_NUMBER_VARIANT",
                       "string selector $" + vesk::bounded_quote(variable) + " cannot use numeric variants", range);
      }
    }
    fragment.text.append("$").append(variable).append(" ->");
    return append_variants(
        fragment, select,
        [&](size_t i) { return std::get<fl::Identifier>(select.variants[i].key).name.text(); }, inputs);
  }

  ExactMapping mapping;
  // Entries of category variants stay 0 and are never read. For the keys one, 1, 2, other it ends
  // as 0, 0, 1, 0.
  std::vector<size_t> exact_of;  // variant -> its entry in `mapping`, once a numeric key is met
  {
    std::set<std::string, std::less<>> values;
    for (size_t i = 0; i < select.variants.size(); ++i) {
      const auto* key = std::get_if<fl::NumberLiteral>(&select.variants[i].key);
      if (key == nullptr) continue;
      std::optional<std::string> value = canonical_decimal_text(key->value.text());
      if (!value) return std::unexpected(exact_selector_value_error(*key, inputs));
      // Two spellings with the same canonical text count as a repeat.
      if (!values.insert(*value).second) {
        return located(inputs, "I18N_EXACT_SELECTOR_DUPLICATE",
                       "exact selector value " + vesk::bounded_quote(*value) + " is declared more than once", slice_range(key->value));
      }
      // The name depends on the value alone. The prefix makes it start with a letter, as a Fluent
      // identifier must, where the hash may start with a digit.
      std::string name = "exact-" + vesk::sha256_hex(*value);
      exact_of.resize(select.variants.size(), 0);
      // Taken before the entry is added, so it is that entry's index.
      exact_of[i] = mapping.size();
      mapping.emplace_back(std::move(*value), std::move(name));
    }
  }
  // Runs after the numeric keys, so a bad exact value is reported ahead of an unknown category,
  // even one written earlier.
  for (const fl::Variant& variant : select.variants) {
    const auto* key = std::get_if<fl::Identifier>(&variant.key);
    if (key == nullptr) continue;
    const std::string_view category = key->name.text();
    if (plural_category_bit(category) == 0) {
      return located(inputs, "I18N_SELECTOR_VARIANT", "unsupported plural category " + vesk::bounded_quote(category),
                     slice_range(key->name));
    }
  }

  // The selector call, mapped as one piece.
  const uint64_t start = fragment.text.size();
  fragment.text.append("TOLVO_PLURAL($").append(variable);
  // Without numeric keys the argument is left out, and the piece below has no detail.
  if (!mapping.empty()) {
    fragment.text.append(", exact: \"");
    bool first = true;
    for (const auto& [value, name] : mapping) {
      if (!first) fragment.text += ',';
      first = false;
      fragment.text.append(value).append(":").append(name);
    }
    fragment.text += '"';
  }
  if (form.ordinal) fragment.text.append(", mode: \"ordinal\"");
  fragment.text += ')';
  std::optional<std::string> detail;
  if (!mapping.empty()) detail = exact_values_detail(mapping);
  // The generated range runs from TOLVO_PLURAL to the closing parenthesis, in offsets of the
  // fragment's text, without the arrow. Pushed before the variants are lowered, so that it
  // precedes the pieces of their patterns, as it does in the text.
  fragment.pieces.push_back(SourceMapPiece{form.ordinal ? "ordinal-selector" : "plural-selector",
                                           std::move(detail), range.start, range.end, start, fragment.text.size()});
  fragment.text += " ->";
  return append_variants(
      fragment, select,
      [&](size_t i) {
        const auto* key = std::get_if<fl::Identifier>(&select.variants[i].key);
        // A numeric key is written under its exact name, the one paired with its value in the
        // call. The view stays valid because `mapping` no longer changes.
        return key != nullptr ? key->name.text() : std::string_view(mapping[exact_of[i]].second);
      },
      inputs);
}

}  // namespace tolvo::i18n
