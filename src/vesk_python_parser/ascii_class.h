// Classes of ASCII bytes used by the lexer's fast paths.
#pragma once

namespace vesk {

/// `A`-`Z`, `a`-`z` or `_`.
constexpr bool is_ascii_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/// A name-start byte or a digit.
constexpr bool is_ascii_name_continue(unsigned char c) {
  return is_ascii_name_start(c) || (c >= '0' && c <= '9');
}

constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace vesk
