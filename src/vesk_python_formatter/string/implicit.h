// String literals and implicit concatenation: the writers of one part of
// each kind (with the part's own comments), the decision to join an implicit
// concatenation into one literal, the joined writer, and the part-by-part
// writer with breaks between the parts.
//
// The concatenation operations take a string-like expression (a string,
// bytes, f-string or t-string literal); its kind decides the prefix of a
// joined literal. Every writer returns the first `FormatError` of a rule it
// calls.
#pragma once

#include <optional>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_formatter/context.h"

namespace vesk {

/// The result of the join decision: one literal of `flags` (only the kind's
/// prefix bit and `DOUBLE_QUOTES`) holding every part of `expr`.
struct JoinedString {
  const PyExpr* expr = nullptr;
  TokenFlags flags;
  bool docstring = false;  // trim as a docstring: blank trailing parts dropped, ends trimmed
};

/// Whether the concatenation parts are kept (`KeepParts`) or offered beside
/// the joined form (`MayJoin`).
enum class ConcatenationLayout : uint8_t { MayJoin = 0, KeepParts = 1 };

/// The kind of a string-like expression; stops for any other expression.
StringLikeKind string_like_kind(const PyExpr& expr);
/// The parts of a string-like expression.
StringLikeParts string_like_parts_of(const PyExpr& expr);

/// The joined form of the implicit concatenation `expr`, or none when it must
/// stay in parts (one part, multiline, a raw or triple-quoted part, a part
/// with comments of its own, quotes two parts require differently, censuses
/// of different kinds).
std::optional<JoinedString> join_implicit_concatenation(const PyExpr& expr, const PythonFormatContext& context);

/// Writes `joined` as one literal.
FormatResult write_joined_string(PyFormatter& f, const JoinedString& joined);

/// Writes the implicit concatenation `expr`: the joined form where the
/// enclosing group stays flat, else its parts (the parts alone when it cannot
/// be joined). Stops with "assertion failed: string.is_implicit_concatenated()"
/// for a single part.
FormatResult format_implicit_concatenation(PyFormatter& f, const PyExpr& expr);

/// Writes the parts of `expr` with their comments, separated by breaks that
/// take effect inside parentheses; with `KeepParts`, parts the source put on
/// separate lines expand the enclosing group.
FormatResult write_concatenation_parts(PyFormatter& f, const PyExpr& expr, ConcatenationLayout layout);

/// Writes a string, bytes, f-string or t-string expression (its own comments
/// are the caller's): one part; outside parentheses, where it cannot break, a
/// concatenation joined when that is safe (a docstring that cannot be joined
/// in parentheses that print when it breaks); else the concatenation in a
/// group that joins it when it fits.
FormatResult format_string_like_expression(PyFormatter& f, const PyExpr& expr, bool docstring);

/// Writes a string-literal expression (its own comments are the caller's):
/// one part, a joined concatenation, or parts.
FormatResult format_string_literal_expression(PyFormatter& f, const PyExpr& string, bool docstring);

/// The part writers: the part's leading comments, the part with normalised
/// prefix, quotes and text, its trailing comments.
FormatResult format_string_literal_part(PyFormatter& f, const StringLiteral& part, bool docstring);
FormatResult format_bytes_literal_part(PyFormatter& f, const BytesLiteral& part);
FormatResult format_f_string_part(PyFormatter& f, const FString& part);
FormatResult format_t_string_part(PyFormatter& f, const TString& part);

/// Writes a literal element of an f-/t-string or format spec normalised for
/// the part's new `flags`.
FormatResult write_literal_element(PyFormatter& f, const InterpolatedStringLiteralElement& literal, TokenFlags flags);

}  // namespace vesk
