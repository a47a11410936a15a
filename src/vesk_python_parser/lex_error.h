// The errors the Python lexer records, and the f-string and t-string error
// kinds shared with the parser, with their exact user-facing texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// What went wrong in an f-string or t-string. The numbers are fixed.
enum class InterpolatedStringErrorKind : uint8_t {
  ExpectingCloseBrace = 0,
  InvalidConversionCharacter = 1,
  SingleCloseBrace = 2,
  UnterminatedString = 3,
  UnterminatedTripleQuotedString = 4,
  LambdaWithoutParentheses = 5,
  ConversionNotAfterExclamation = 6,
  NewlineInFormatSpec = 7,
};

/// The text of `kind` without the "f-string: " or "t-string: " prefix, e.g.
/// "single `}` is not allowed".
std::string_view message_text(InterpolatedStringErrorKind kind);

/// A lexical error kind with its payload. Plain value type; only `Message`
/// owns memory (its text).
class LexErrorKind {
 public:
  /// The kinds in their fixed order.
  enum class Tag : uint8_t {
    UnexpectedString = 0,
    MissingClosingQuote = 1,
    UnexpectedUnicode = 2,
    MissingUnicodeOpenBrace = 3,
    MissingUnicodeCloseBrace = 4,
    UnindentMismatch = 5,
    UnexpectedToken = 6,
    FString = 7,
    TString = 8,
    NonAsciiBytes = 9,
    MissingNewlineAfterContinuation = 10,
    UnexpectedEof = 11,
    Message = 12,
  };

  /// A kind without payload; `tag` must not be `UnexpectedToken`, `FString`,
  /// `TString` or `Message` (those have their own constructors below).
  explicit LexErrorKind(Tag tag) : tag_(tag) {}
  /// `UnexpectedToken` with the offending character.
  static LexErrorKind unexpected_token(char32_t character);
  /// `FString` with its inner kind.
  static LexErrorKind fstring(InterpolatedStringErrorKind kind);
  /// `TString` with its inner kind.
  static LexErrorKind tstring(InterpolatedStringErrorKind kind);
  /// `Message` with its text.
  static LexErrorKind message(std::string text);

  Tag tag() const { return tag_; }
  /// The character of `UnexpectedToken`.
  char32_t character() const { return character_; }
  /// The inner kind of `FString` and `TString`.
  InterpolatedStringErrorKind interpolated() const { return interpolated_; }
  /// The text of `Message`.
  const std::string& text() const { return text_; }

  friend bool operator==(const LexErrorKind&, const LexErrorKind&) = default;

 private:
  Tag tag_;
  InterpolatedStringErrorKind interpolated_ = InterpolatedStringErrorKind::ExpectingCloseBrace;
  char32_t character_ = 0;
  std::string text_;
};

/// Appends the user-facing text of `kind` to `out`, e.g. "Got unexpected
/// token $" or "f-string: unterminated string".
void write_text(const LexErrorKind& kind, std::string& out);
/// The user-facing text of `kind`.
std::string to_string(const LexErrorKind& kind);

/// One error found by the lexer: its kind and the source range it concerns.
struct LexicalError {
  LexErrorKind kind;
  TextRange range;

  friend bool operator==(const LexicalError&, const LexicalError&) = default;
};

}  // namespace vesk
