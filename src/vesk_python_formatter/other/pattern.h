// The patterns of `case` clauses: the eight pattern kinds and the pieces they
// are made of (class-pattern arguments, keyword patterns, mapping entries and
// the rest entry). Every rule returns the first `FormatError` unchanged.
#pragma once

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/expression/expression.h"

namespace vesk {

/// Writes `pattern` in parentheses by `choice` (`AsInSource`: exactly when the
/// source encloses it in parentheses of its own).
FormatResult format_pattern(PyFormatter& f, const Pattern& pattern, ParenthesesMode choice);
/// Writes `pattern` without parentheses of its own, with its leading and
/// trailing comments.
FormatResult format_pattern_fields(PyFormatter& f, const Pattern& pattern);

FormatResult format_sequence_entries(PyFormatter& f, const PatternMatchSequence& sequence);
FormatResult format_mapping_entries(PyFormatter& f, const PatternMatchMapping& mapping,
                                    std::span<const SourceComment> double_star_comments,
                                    std::span<const SourceComment> after_rest_comments);
FormatResult format_class_pattern_arguments(PyFormatter& f, const PatternArguments& arguments);
FormatResult format_or_alternatives(PyFormatter& f, const PatternMatchOr& alternatives);

/// Whether the source encloses `pattern` in parentheses of its own.
bool is_pattern_parenthesized(const Pattern& pattern, const PythonFormatContext& context);
/// Whether `pattern` brings brackets of its own (a non-empty sequence,
/// mapping or class argument list) or stands in source parentheses.
bool pattern_has_own_parentheses(const Pattern& pattern, const PythonFormatContext& context);

}  // namespace vesk
