// Where compile errors point: lines and columns of byte offsets, locating
// errors and message definitions, the source ranges of whole expressions,
// and the bidi checks of string literals and compiled text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_source_file/line_index.h"

namespace tolvo::i18n {

/// The line and column of `offset` in `text` (clamped to its length). Only
/// a line feed starts a line; a column counts characters. An offset inside a
/// character is an internal stop: callers pass offsets of slices of the same
/// text.
vesk::LineCol line_column(std::string_view text, uint64_t offset);

/// `line_column` for many offsets of one text, read from its line index
/// (built with lines ending at line feeds alone): a lookup costs a search
/// among the line starts and at most 255 bytes of counting, however long its
/// line. The same result, and the same stop, as line_column(text, offset).
vesk::LineCol line_column(const vesk::LineReader& lines, uint64_t offset);

/// `error` with path, start, end and the line and column of `start` set.
I18nError attach_location(I18nError error, std::string_view path, std::string_view source, uint64_t start,
                          uint64_t end);
/// `error` with its message id set (replacing any earlier one).
I18nError set_error_message_id(I18nError error, std::string_view message_id);
/// `error` with `location` appended to its related locations.
I18nError add_related_location(I18nError error, RelatedLocation location);

/// A new error with `code` and `message`, located at the definition of the
/// message `id` ("-" and a term id for a term) of `catalog`: its range in
/// `message_id_ranges`, else the first line that starts with the id followed
/// by spaces or tabs and "=", else (0, id length).
I18nError locate_message_definition(std::string_view code, std::string message, const CatalogSpec& catalog,
                                     std::string_view id);

/// The source range of an inline expression: quotes, "$" and "-" included,
/// calls up to their closing parenthesis (for trees read back from JSON,
/// which lack it, one byte after the last argument). Errors are "I18N_INTERNAL_SOURCE_MAP"
/// without location: the node and the source disagree.
std::expected<SourceRange, I18nError> inline_expression_span(const vesk::fluent::InlineExpression& expression,
                                                             std::string_view source);
/// The same for an expression; a select runs from its selector to the end
/// of its last variant's last element.
std::expected<SourceRange, I18nError> expression_span(const vesk::fluent::Expression& expression,
                                                      std::string_view source);
/// The end of the last name or value of an inline expression (call
/// arguments not included); 0 when there is none.
uint64_t expression_end(const vesk::fluent::InlineExpression& expression);

/// Whether the raw text of one string literal holds a bidi-control
/// character, written or as a \uXXXX or \UXXXXXX escape.
bool literal_has_bidi_control(std::string_view raw);
/// The first string literal of `pattern` (in walk order) that holds a
/// bidi-control character, as "I18N_BIDI_CONTROL_CATALOG" located at the
/// literal with its quotes, message id `id`.
std::expected<void, I18nError> check_literal_bidi(const vesk::fluent::Pattern& pattern, const CatalogSpec& catalog,
                                                  std::string_view id);
/// The check of imported patterns: text elements (also inside selects) and
/// then the string literals.
std::expected<void, I18nError> check_compiled_text_bidi(const vesk::fluent::Pattern& pattern,
                                                        const CatalogSpec& catalog, std::string_view id);

}  // namespace tolvo::i18n
