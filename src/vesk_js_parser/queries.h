// Small questions about expressions and property keys.
#pragma once

#include <optional>
#include <string>

#include "vesk_js_parser/ast.h"

namespace vesk {

/// `expression` without its enclosing parentheses (only parentheses).
const JsNode* inner_expression(const JsNode* expression);

/// The static name of a property key (`key` is the key node; for a computed
/// key, the expression between the brackets): an identifier name, a
/// string's value, a number in JavaScript's number-to-string form, "null",
/// a BigInt's decimal value, a regular expression as written, or the cooked
/// text of a template literal without substitutions. Any other key has
/// none.
std::optional<std::string> static_property_name(const JsNode& key);

/// JavaScript's Number::toString of `value` (radix 10): shortest round-trip
/// digits, positional from 1e-6 up to below 1e21, else `d.ddde+N`/`e-N`.
std::string js_number_to_string(double value);

/// The value of a numeric literal as written (separators, `0x`/`0o`/`0b`
/// and decimal forms), rounded to the nearest double.
double js_numeric_literal_value(std::string_view literal);

/// The decimal digits of a BigInt literal as written (`0x1Fn` gives "31").
std::string js_bigint_literal_decimal(std::string_view literal);

}  // namespace vesk
