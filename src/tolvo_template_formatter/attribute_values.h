// Formatting the attribute values that hold code: `c-for` clauses, the `data`
// binding of a `<c-fill>`, expression attributes and `#c-key`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/expression_reading.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/protected_range_queries.h"
#include "tolvo_template_formatter/python_provider.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The width an attribute value may use on a line: the template width (100)
/// less `column`, 5 and the characters of the attribute name; never below 0.
uint64_t attribute_value_width(uint64_t column, std::string_view name);

/// The canonical text of a `<c-fill>` data binding: the whole binding's name,
/// or "{a, b as c, **rest}"; on several "\n"-separated lines, one field per
/// line, when the one-line form has more characters than `width`.
std::string fill_data_text(const template_parser::FillDataPattern& pattern, uint64_t width);

/// Whether `text` can replace a value written between `quote` (absent when
/// unquoted) without changing how the tag reads.
bool can_write_value(std::string_view text, std::optional<char32_t> quote);

/// Formats a `c-for` clause ("x in items") as the `for` part of a generator
/// expression and proves it unchanged. None when the clause carries a
/// suppression comment and stays as written.
std::expected<std::optional<std::string>, TemplateFormatFailure> format_cfor_clause(std::string_view clause,
                                                                                     uint64_t width,
                                                                                     std::string_view newline);

/// `format_cfor_clause`, with the widths at which its answer holds.
struct FormattedCforClause {
  std::optional<std::string> clause;  // none when suppressed or kept as written
  /// As `FormattedExpression::same_from_line_width`, for the whole answer.
  uint64_t same_from_line_width = FormattedExpression::kExactWidth;
};
std::expected<FormattedCforClause, TemplateFormatFailure> format_cfor_clause_measured(
    std::string_view clause, uint64_t width, std::string_view newline, ProviderPath path = ProviderPath::Any);

/// Whether the attribute `name` = `value` of a `tag_name` tag holds a `c-for`
/// clause: a `c-for` attribute, or the `each` of a `<c-for>` tag, the names
/// in any letter case; in other than lower case (an ordinary attribute to the
/// parser) only when the value reads as a clause.
bool is_cfor_clause(std::string_view tag_name, std::string_view name, std::string_view value);

/// Appends one `Replacement` to `replacements` for every code-bearing value of
/// `tag` that changes: its inner range plus `base` receives the new text,
/// placed at the tag's `column` with the template's `newline` (`newline_of`
/// the whole text, found once per text, not per tag). Values
/// overlapping `protected_ranges`, suppressed ones and ones that cannot be
/// written back (holding their own quote or one of `quotes`, those of the
/// values the tag stands in) are left alone. The first provider or `c-for`
/// failure stops the call. The provider is asked through `expressions`.
std::expected<void, TemplateFormatFailure> format_attribute_values(const template_parser::HtmlStartTag& tag,
                                                                   uint64_t base, std::string_view newline,
                                                                   uint64_t column, EnclosingQuotes quotes,
                                                                   ProtectedRangeQueries& protected_ranges,
                                                                   ExpressionCache& expressions,
                                                                   std::vector<Replacement>& replacements);

}  // namespace tolvo::template_formatter
