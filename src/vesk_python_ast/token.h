// The 107 kinds of Python token, the token flags and the token record.
//
// The kind numbers are fixed: the parser tests kinds singly, in ranges (hard
// keywords 67..101, soft keywords 102..105) and in sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_text_size/text_size.h"

namespace vesk {

enum class PyTokenKind : uint8_t {
#include "vesk_python_ast/token_kind.inc"
};

inline constexpr int kPyTokenKindCount = 107;

/// The identifier of the kind, e.g. "CircumFlex".
std::string_view debug_name(PyTokenKind kind);
/// The text naming the kind in messages to users, e.g. "`^`", "end of file".
std::string_view display_text(PyTokenKind kind);

/// Hard keywords, `And` to `Yield`.
constexpr bool is_keyword(PyTokenKind kind) { return kind >= PyTokenKind::And && kind <= PyTokenKind::Yield; }
/// Soft keywords, `Case` to `Type`.
constexpr bool is_soft_keyword(PyTokenKind kind) { return kind >= PyTokenKind::Case && kind <= PyTokenKind::Type; }
/// Comments and non-logical newlines: recorded, never seen by the grammar.
constexpr bool is_trivia(PyTokenKind kind) {
  return kind == PyTokenKind::Comment || kind == PyTokenKind::NonLogicalNewline;
}

/// The flag bits of a token (16 bits).
struct TokenFlags {
  static constexpr uint16_t DOUBLE_QUOTES = 0x001;
  static constexpr uint16_t TRIPLE_QUOTED_STRING = 0x002;
  static constexpr uint16_t UNICODE_STRING = 0x004;
  static constexpr uint16_t BYTE_STRING = 0x008;
  static constexpr uint16_t F_STRING = 0x010;
  static constexpr uint16_t T_STRING = 0x020;
  static constexpr uint16_t RAW_STRING_LOWERCASE = 0x040;
  static constexpr uint16_t RAW_STRING_UPPERCASE = 0x080;
  static constexpr uint16_t UNCLOSED_STRING = 0x100;
  static constexpr uint16_t NON_ASCII_NAME = 0x200;
  static constexpr uint16_t RAW_STRING = RAW_STRING_LOWERCASE | RAW_STRING_UPPERCASE;

  uint16_t bits = 0;

  constexpr bool contains(uint16_t flags) const { return (bits & flags) == flags; }
  constexpr bool intersects(uint16_t flags) const { return (bits & flags) != 0; }
  friend constexpr bool operator==(TokenFlags, TokenFlags) = default;
};

/// The set flag names joined by " | " ("" when none is set). A name is written
/// when all its bits are set and one of them is not yet named, so
/// `RAW_STRING` never follows its two halves.
std::string debug_text(TokenFlags flags);

/// One token: its range in the source, its flags and its kind. The text is
/// never stored; slice the source with the range.
struct PyToken {
  TextRange range;
  TokenFlags flags;
  PyTokenKind kind = PyTokenKind::Unknown;

  constexpr TextSize start() const { return range.start(); }
  constexpr TextSize end() const { return range.end(); }
};

/// The tokens of one parse in source order, trivia and error tokens included;
/// each token starts at or after the end of the previous one.
using PyTokens = std::vector<PyToken>;

/// The kind's debug name, a blank, the range as start..end and, when the
/// token has flags, " (flags = " the flag names ")": `Name 4..7`,
/// `String 0..5 (flags = DOUBLE_QUOTES)`.
std::string debug_text(const PyToken& token);

}  // namespace vesk
