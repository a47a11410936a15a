// The lexer's record of one open f-string or t-string.
#pragma once

#include <cstdint>

#include "vesk_python_ast/token.h"

namespace vesk {

/// The two families of interpolated string. They lex and parse alike and
/// differ only in their token kinds and error prefixes.
enum class InterpolatedStringKind : uint8_t {
  FString = 0,
  TString = 1,
};

/// One open f-string or t-string on the lexer's stack (innermost last).
///
/// With `open` = lexer nesting - `nesting` (the brackets, replacement-field
/// braces included, opened since the string began and still open), the lexer
/// reads the string's literal text while `open <= format_spec_depth` and
/// ordinary expression tokens otherwise.
struct InterpolatedStringContext {
  /// The lexer's bracket nesting when the string started.
  uint32_t nesting = 0;
  /// Format specifiers open in the current chain of replacement fields.
  uint32_t format_spec_depth = 0;
  /// Prefix and quote flags (F_STRING or T_STRING, raw bits, DOUBLE_QUOTES,
  /// TRIPLE_QUOTED_STRING); every start, middle and end token carries them.
  TokenFlags flags;

  /// Stops with "Can only be constructed when f-string or t-string flag is
  /// present" when neither family flag is set (never the case for contexts
  /// the lexer builds).
  InterpolatedStringKind kind() const;
  bool is_triple_quoted() const { return flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING); }
  bool is_raw() const { return flags.intersects(TokenFlags::RAW_STRING); }
  /// The quote character: '"' or '\''.
  char quote() const { return flags.intersects(TokenFlags::DOUBLE_QUOTES) ? '"' : '\''; }
  /// Brackets opened since the string began, for the lexer's `nesting`.
  uint32_t open(uint32_t lexer_nesting) const { return lexer_nesting > nesting ? lexer_nesting - nesting : 0; }

  friend bool operator==(const InterpolatedStringContext&, const InterpolatedStringContext&) = default;
};

}  // namespace vesk
