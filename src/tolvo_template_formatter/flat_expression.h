// The one-line layout of the simple expressions templates are mostly made
// of, written from their tokens without building a document.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "vesk_python_ast/token.h"

namespace tolvo::template_formatter {

/// Columns the provider's wrapper adds around an expression printed flat:
/// "x((" before it and "))" after it.
inline constexpr uint64_t kFlatWrapperColumns = 5;

/// Writes to `out` the text the Python formatting rules print for the
/// expression of `tokens` (a successful parse of `text`) when they lay it out
/// on one line, and returns true; returns false, with `out` unspecified, for
/// any expression outside the shapes written here.
///
/// The shapes: names, decimal numbers, plain one-line strings without
/// escapes or quotes inside, `None`, `True`, `False`; attribute access, calls
/// with positional and keyword arguments and subscripts on a name, a call or a
/// subscript; slices whose bounds are names or numbers; unary `-`, `+`, `~`
/// and `not`; binary, comparison and boolean operators other than `**`; and
/// conditional expressions; inside any number of parentheses around the
/// whole, which the rules drop. No other parentheses than those and a call's, no comment,
/// no trailing comma, ASCII only. For these the rules keep every token as
/// written and only respace them: a blank on each side of a binary operator
/// and after a comma, none elsewhere.
///
/// `unbreakable`, when given, is set when the expression is one name, number
/// or attribute chain of names: no layout has a place to break it, so the
/// rules give this text at every width.
bool flat_expression_layout(std::string_view text, std::span<const vesk::PyToken> tokens, std::string& out,
                            bool* unbreakable = nullptr);

/// Columns the provider's wrapper and a `c-for` clause's generator add around
/// the clause printed flat: "x((None for " before it and "))" after it.
inline constexpr uint64_t kFlatCforColumns = 14;

/// Writes to `out` the one-line layout of the clause of a `c-for` wrapper
/// "(None for CLAUSE)" whose `tokens` (a successful parse of `text`) hold
/// names separated by commas, `in`, and an iterable of the shapes of
/// `flat_expression_layout` that neither starts with a parenthesis nor holds
/// `if` or `else`; returns false for any other clause.
bool flat_cfor_clause_layout(std::string_view text, std::span<const vesk::PyToken> tokens, std::string& out);

}  // namespace tolvo::template_formatter
