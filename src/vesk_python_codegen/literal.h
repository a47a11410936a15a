// Source text of literal values: plain string and bytes parts and numbers.
//
// Parts of an implicitly concatenated value are joined by one blank.
// f-string and t-string parts are written by the generator (generator.cpp),
// since their replacement fields hold expressions.
#pragma once

#include <string>
#include <string_view>

#include "vesk_python_ast/expr.h"

namespace vesk {

/// Appends one plain string part. A raw part is written as it was
/// recorded: its prefix (`r` or `R`), its quotes and its value unchanged.
/// Any other part gets `u` when it had a `u` prefix, the quote chosen by
/// `string_escape_layout` from its own one (three of it when triple-quoted),
/// the escaped value and the same closing quotes.
void append_string_part(std::string& out, const StringLiteral& part);

/// Appends one bytes part. A raw part whose value is valid UTF-8 is written
/// as recorded (`rb` or `Rb`, quotes, bytes unchanged); any other part as `b`,
/// the quote chosen by `bytes_quote` (three when triple-quoted), the escaped
/// bytes and the closing quotes.
void append_bytes_part(std::string& out, const BytesLiteral& part);

/// Appends every part of a string or bytes value, joined by one blank.
void append_string_value(std::string& out, const StringLiteralValue& value);
void append_bytes_value(std::string& out, const BytesLiteralValue& value);

/// Appends a number: an integer's decimal value (or the text a big one
/// keeps), a float by `append_float_literal`, a complex value by
/// `append_complex_literal`.
void append_number(std::string& out, const NumberLiteralValue& value);

/// The opening or closing quotes of a part: one or three of `'` or `"`.
std::string_view quotes_text(bool double_quotes, bool triple_quoted);

}  // namespace vesk
