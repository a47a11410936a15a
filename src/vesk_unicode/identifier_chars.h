// Character classes of Python identifiers (XID_Start and XID_Continue of
// Unicode 16.0, see xid.h) and Unicode white space, as the lexer, the trivia
// tokenizer and the pragma test need them.
#pragma once

namespace vesk {

/// ASCII letter or `_`.
constexpr bool is_ascii_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/// ASCII letter, digit or `_`.
constexpr bool is_ascii_identifier_continue(char c) {
  return is_ascii_identifier_start(c) || (c >= '0' && c <= '9');
}

/// Whether `c` may start an identifier: an ASCII letter, `_`, or a non-ASCII
/// character with the Unicode property XID_Start.
bool is_identifier_start(char32_t c);

/// Whether `c` may continue an identifier: an ASCII letter, digit, `_`, or a
/// non-ASCII character with the Unicode property XID_Continue.
bool is_identifier_continue(char32_t c);

/// Whether `c` has the Unicode property White_Space.
bool is_unicode_white_space(char32_t c);

}  // namespace vesk
