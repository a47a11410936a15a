// `@param` declarations in the comments of messages, the variables a
// pattern uses, and the check that every declared parameter is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// One declared parameter: `# @param {type} $name - description`.
struct ParamDeclaration {
  std::string type_name;                   // "str", "int", "Decimal", "datetime" or "Slot"
  std::optional<std::string> description;  // absent when the line gives none
  /// The comment line's content in the catalog source, white space kept.
  uint64_t start = 0;
  uint64_t end = 0;

  bool operator==(const ParamDeclaration&) const = default;
};

/// Parameter name (without "$") -> its declaration, in byte-wise order.
using ParamDeclarations = std::map<std::string, ParamDeclaration, std::less<>>;
/// Parameter name -> declared type name, in byte-wise order.
using ParamTypes = std::map<std::string, std::string, std::less<>>;

/// The declarations of the comment attached to `message`: every content
/// line that begins with "@param" after trimming must read
/// `@param {type} $name` with an optional `- description`, white space being
/// Unicode White_Space. Stops at the first bad line: "I18N_PARAM_SYNTAX",
/// "I18N_PARAM_TYPE_UNSUPPORTED" or "I18N_PARAM_DUPLICATE", located at that
/// line's content in `catalog` with the message's identifier as message id.
/// A message without a comment has no declarations.
std::expected<ParamDeclarations, I18nError> parse_param_declarations(const vesk::fluent::Message& message,
                                                                     const CatalogSpec& catalog);

/// The same check; only the declared type of each name is kept.
std::expected<ParamTypes, I18nError> declared_param_types(const vesk::fluent::Message& message,
                                                          const CatalogSpec& catalog);

/// The names of the variables `pattern` references, in walk order (selectors
/// before variants, positional before named arguments), repetitions kept.
/// Referenced messages and terms are not entered. The views point into the
/// tree's source buffer.
std::vector<std::string_view> collect_pattern_variables(const vesk::fluent::Pattern& pattern);
/// `collect_pattern_variables`, sorted byte-wise without repetitions.
std::vector<std::string_view> pattern_variables(const vesk::fluent::Pattern& pattern);

/// Fails with "I18N_PARAM_UNUSED" at the message's definition when a name of
/// `declared` (the first in byte-wise order) is used neither by the
/// message's value nor by any of its attributes.
template <class DeclaredMap>
std::expected<void, I18nError> check_unused_params(const vesk::fluent::Message& message, const DeclaredMap& declared,
                                                   const CatalogSpec& catalog);
/// The same check against `used`, the variables of the message's value and
/// attributes (sorted byte-wise, unique), for a caller that has them.
template <class DeclaredMap>
std::expected<void, I18nError> check_unused_params(const vesk::fluent::Message& message, const DeclaredMap& declared,
                                                   const std::vector<std::string_view>& used,
                                                   const CatalogSpec& catalog);

namespace detail {
/// The variables of the message's value and attributes, sorted, unique.
std::vector<std::string_view> message_variables(const vesk::fluent::Message& message);
I18nError unused_param_error(const vesk::fluent::Message& message, std::string_view name, const CatalogSpec& catalog);
}  // namespace detail

template <class DeclaredMap>
std::expected<void, I18nError> check_unused_params(const vesk::fluent::Message& message, const DeclaredMap& declared,
                                                   const CatalogSpec& catalog) {
  if (declared.empty()) return {};
  return check_unused_params(message, declared, detail::message_variables(message), catalog);
}

template <class DeclaredMap>
std::expected<void, I18nError> check_unused_params(const vesk::fluent::Message& message, const DeclaredMap& declared,
                                                   const std::vector<std::string_view>& used,
                                                   const CatalogSpec& catalog) {
  for (const auto& entry : declared) {
    const std::string_view name = entry.first;
    if (!std::binary_search(used.begin(), used.end(), name))
      return std::unexpected(detail::unused_param_error(message, name, catalog));
  }
  return {};
}

}  // namespace tolvo::i18n
