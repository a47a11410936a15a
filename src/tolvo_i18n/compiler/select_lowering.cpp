// Lowering of select expressions: string selects, and plural and ordinal
// selects through TOLVO_PLURAL with their exact values.
#include <algorithm>
#include <array>
#include <set>

#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one", "two", "few", "many", "other"};

std::unexpected<I18nError> located(const LoweringInputs& inputs, std::string code, std::string message,
                                   SourceRange range) {
  return std::unexpected(lowering_error(inputs, std::move(code), std::move(message), range));
}

SourceRange slice_range(const fl::SharedSourceSlice& slice) { return SourceRange{slice.start(), slice.end()}; }

enum class SelectMode { kCardinal, kOrdinal };

// The variable a selector selects on, or the selector-form error.
std::expected<std::pair<std::string_view, SelectMode>, I18nError> selector_variable(const fl::InlineExpression& selector,
                                                                                    SourceRange range,
                                                                                    const LoweringInputs& inputs) {
  if (const auto* variable = std::get_if<fl::VariableReference>(&selector.value)) {
    return std::pair{variable->id.name.text(), SelectMode::kCardinal};
  }
  const auto* call = std::get_if<fl::FunctionReference>(&selector.value);
  if (call == nullptr || call->id.name.text() != "NUMBER") {
    return located(inputs, "I18N_SELECTOR_UNSUPPORTED",
                   "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", range);
  }
  const fl::VariableReference* operand = nullptr;
  if (call->arguments.positional.size() == 1) {
    operand = std::get_if<fl::VariableReference>(&call->arguments.positional[0].value);
  }
  if (operand == nullptr) {
    return located(inputs, "I18N_ORDINAL_SELECTOR", "ordinal selector requires exactly one variable", range);
  }
  const auto& named = call->arguments.named;
  const fl::StringLiteral* mode = nullptr;
  if (named.size() == 1 && named[0].name.name.text() == "type") {
    mode = std::get_if<fl::StringLiteral>(&named[0].value.value);
  }
  if (mode == nullptr || mode->value.text() != "ordinal") {
    return located(inputs, "I18N_SELECTOR_UNSUPPORTED", "NUMBER selector must use the literal option type: \"ordinal\"",
                   range);
  }
  return std::pair{operand->id.name.text(), SelectMode::kOrdinal};
}

// Appends each variant on its own line, four spaces in, "*" marking the
// default: "[", its name, "] " and its lowered pattern; then a line break.
std::expected<void, I18nError> append_variants(LoweredFragment& fragment, const fl::SelectExpression& select,
                                               const std::vector<std::string_view>& names,
                                               const LoweringInputs& inputs) {
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const fl::Variant& variant = select.variants[i];
    LoweredFragment value = TOLVO_TRY(lower_pattern(variant.value, inputs));
    fragment.text += "\n    ";
    if (variant.is_default) fragment.text += '*';
    fragment.text.append("[").append(names[i]).append("] ");
    append_fragment(fragment, std::move(value));
  }
  fragment.text += '\n';
  return {};
}

}  // namespace

std::vector<std::string> exact_mapping_text(const ExactMapping& mapping) {
  std::vector<std::string> texts;
  texts.reserve(mapping.size());
  for (const auto& [value, name] : mapping) texts.push_back(value + ":" + name);
  return texts;
}

std::string exact_values_detail(const ExactMapping& mapping) {
  std::string detail;
  for (const auto& [value, name] : mapping) {
    if (!detail.empty()) detail += ',';
    detail += value;
  }
  return detail;
}

I18nError exact_selector_value_error(const fl::NumberLiteral& key, const LoweringInputs& inputs) {
  return lowering_error(inputs, "I18N_EXACT_SELECTOR_VALUE",
                        "exact selector value " + std::string(key.value.text()) + " is not canonical numeric input",
                        slice_range(key.value));
}

std::expected<LoweredFragment, I18nError> lower_select_expression(const fl::SelectExpression& select,
                                                                  const LoweringInputs& inputs) {
  const SourceRange range =
      TOLVO_TRY(inline_expression_span(select.selector, inputs.catalogs[inputs.catalog].spec.source));

  std::set<std::string_view> identifiers;
  for (const fl::Variant& variant : select.variants) {
    const auto* key = std::get_if<fl::Identifier>(&variant.key);
    if (key == nullptr || identifiers.insert(key->name.text()).second) continue;
    return located(inputs, "I18N_SELECTOR_VARIANT_DUPLICATE",
                   "selector variant " + std::string(key->name.text()) + " is declared more than once",
                   slice_range(key->name));
  }

  const auto [variable, mode] = TOLVO_TRY(selector_variable(select.selector, range, inputs));
  const auto type = inputs.contract.find(variable);
  const std::string_view type_name = type == inputs.contract.end() ? std::string_view() : type->second;
  const bool numeric = type_name == "int" || type_name == "Decimal";
  if (!numeric && !(mode == SelectMode::kCardinal && type_name == "str")) {
    return located(inputs, "I18N_SELECTOR_TYPE",
                   "selector $" + std::string(variable) + " must have type int or Decimal", range);
  }

  LoweredFragment fragment;
  std::vector<std::string_view> names;
  names.reserve(select.variants.size());
  if (!numeric) {
    for (const fl::Variant& variant : select.variants) {
      const auto* key = std::get_if<fl::Identifier>(&variant.key);
      if (key == nullptr) {
        return located(inputs, "I18N_STRING_SELECTOR_NUMBER_VARIANT",
                       "string selector $" + std::string(variable) + " cannot use numeric variants", range);
      }
      names.push_back(key->name.text());
    }
    fragment.text.append("$").append(variable).append(" ->");
    TOLVO_TRY_VOID(append_variants(fragment, select, names, inputs));
    return fragment;
  }

  ExactMapping mapping;
  std::set<std::string, std::less<>> values;
  std::vector<size_t> exact_of(select.variants.size(), 0);  // variant -> its entry in `mapping`
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const auto* key = std::get_if<fl::NumberLiteral>(&select.variants[i].key);
    if (key == nullptr) continue;
    std::optional<std::string> value = canonical_decimal_text(key->value.text());
    if (!value) return std::unexpected(exact_selector_value_error(*key, inputs));
    if (!values.insert(*value).second) {
      return located(inputs, "I18N_EXACT_SELECTOR_DUPLICATE",
                     "exact selector value " + *value + " is declared more than once", slice_range(key->value));
    }
    std::string name = "exact-" + vesk::sha256_hex(*value);
    exact_of[i] = mapping.size();
    mapping.emplace_back(std::move(*value), std::move(name));
  }
  for (const fl::Variant& variant : select.variants) {
    const auto* key = std::get_if<fl::Identifier>(&variant.key);
    if (key == nullptr) continue;
    const std::string_view category = key->name.text();
    if (std::find(kPluralCategories.begin(), kPluralCategories.end(), category) == kPluralCategories.end()) {
      return located(inputs, "I18N_SELECTOR_VARIANT", "unsupported plural category " + std::string(category),
                     slice_range(key->name));
    }
  }
  for (size_t i = 0; i < select.variants.size(); ++i) {
    const auto* key = std::get_if<fl::Identifier>(&select.variants[i].key);
    names.push_back(key != nullptr ? key->name.text() : std::string_view(mapping[exact_of[i]].second));
  }

  std::string call = "TOLVO_PLURAL($";
  call += variable;
  if (!mapping.empty()) {
    call += ", exact: \"";
    bool first = true;
    for (const std::string& text : exact_mapping_text(mapping)) {
      if (!first) call += ',';
      first = false;
      call += text;
    }
    call += '"';
  }
  if (mode == SelectMode::kOrdinal) call += ", mode: \"ordinal\"";
  call += ')';
  std::optional<std::string> detail;
  if (!mapping.empty()) detail = exact_values_detail(mapping);
  emit_mapped_text(fragment, call, mode == SelectMode::kOrdinal ? "ordinal-selector" : "plural-selector",
                   std::move(detail), range);
  fragment.text += " ->";
  TOLVO_TRY_VOID(append_variants(fragment, select, names, inputs));
  return fragment;
}

}  // namespace tolvo::i18n
