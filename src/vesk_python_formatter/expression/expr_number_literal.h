// Number literals, written from their source text in a normalised form, and
// the entry rules of bytes, f-string and t-string literals.
#pragma once

#include <string_view>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/string/normalize.h"

namespace vesk {

/// A float literal's text (or a complex one's without its suffix) in the
/// canonical form: a leading "." gets a "0" before it, a trailing "." one
/// after it, "." before the exponent mark gets a "0", the mark is "e" and a
/// "+" after it is dropped. Borrows `text` when nothing changes.
RewrittenText normalize_number_text(std::string_view text);

/// Writes an integer, float or complex literal: a source slice when its text
/// is already normal, else the normalised text (prefix letters "0b", "0o",
/// "0x" in lower case, hexadecimal digits in upper case, the suffix "j").
FormatResult format_number_literal(PyFormatter& f, const ExprNumberLiteral& number);

/// Write a bytes, f-string or t-string expression (its own comments are the
/// caller's): one part, a concatenation joined where it cannot break, or the
/// concatenation in a group that joins it when it fits.
FormatResult format_bytes_literal(PyFormatter& f, const PyExpr& bytes);
FormatResult format_f_string(PyFormatter& f, const PyExpr& fstring);
FormatResult format_t_string(PyFormatter& f, const PyExpr& tstring);

}  // namespace vesk
