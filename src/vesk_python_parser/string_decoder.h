// Decoding the contents of string and bytes literals and the literal text of
// f-strings and t-strings: escape sequences, octal, hex and Unicode escapes,
// `\N{name}`, line continuations and doubled braces.
//
// Tokens carry no decoded value; the parser decodes a literal's contents when
// it builds the literal. Failures are values: a `LexicalError` whose range is
// absolute (the content's source offset added), and the caller drops the
// partial value.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/lex_error.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// What one escape sequence stands for.
struct EscapedChar {
  enum class Kind : uint8_t {
    /// The character `c`.
    Literal,
    /// Not an escape Python knows: the backslash and `c` both stay.
    Escape,
  };
  Kind kind;
  char32_t c;

  friend bool operator==(EscapedChar, EscapedChar) = default;
};

/// The decoding cursor over the content of one literal (the text between its
/// quotes, without prefix). `flags` are the token's: `BYTE_STRING` selects
/// bytes mode, where `\u`, `\U` and `\N` are not escapes.
class StringParser {
 public:
  /// `offset` is the source position of the content's first byte; it is
  /// added to every error range.
  StringParser(std::string_view content, TextSize offset, TokenFlags flags)
      : content_(content), offset_(offset), bytes_(flags.intersects(TokenFlags::BYTE_STRING)) {}

  /// Decodes the escape sequence whose backslash lies just before the
  /// cursor, and leaves the cursor after it: the character it stands for,
  /// nothing for a line continuation (a backslash before a line feed, a
  /// carriage return, or both), or the error of a malformed sequence.
  std::expected<std::optional<EscapedChar>, LexicalError> parse_escaped_char();

  /// Reads exactly `digits` (2, 4 or 8) hexadecimal digits at the cursor. A
  /// surrogate (U+D800 to U+DFFF) gives U+FFFD; a value past U+10FFFF, a
  /// character that is not a hex digit or the end of the content is
  /// `UnexpectedUnicode`.
  std::expected<char32_t, LexicalError> parse_unicode_literal(uint32_t digits);

  /// Byte offset into the content.
  uint32_t cursor() const { return cursor_; }
  void set_cursor(uint32_t cursor) { cursor_ = cursor; }

 private:
  std::expected<char32_t, LexicalError> parse_unicode_name();
  // An error of `tag` over content[start, end).
  LexicalError error(LexErrorKind::Tag tag, uint32_t start, uint32_t end) const;

  std::string_view content_;
  uint32_t cursor_ = 0;
  TextSize offset_;
  bool bytes_;
};

/// The character named `name` in the Unicode character-name table (names,
/// algorithmic names of CJK ideographs and Hangul syllables, and corrected
/// names), letter case ignored; none when the table has no such name.
std::optional<char32_t> lookup_unicode_name(std::string_view name);

/// Writes into `out` (cleared first) the value of the content of a plain
/// string or bytes literal that has a backslash and no raw prefix; `offset`
/// and `flags` as for `StringParser`. In bytes mode every character stands
/// for one byte: an escape's value is cut to its low eight bits (`\777` is
/// 0xFF). Anything that is not an escape is copied unchanged, except line
/// breaks, which are read as Python reads source text ("\r\n" and a lone
/// "\r" stand for "\n"). On failure `out` holds a partial value.
std::expected<void, LexicalError> decode_escapes(std::string_view content, TextSize offset, TokenFlags flags,
                                                 std::string& out);

/// The `NonAsciiBytes` error of the first character of `content` at or above
/// U+0080 (ranged over its whole UTF-8 encoding), or none when `content` is
/// ASCII. `offset` as for `StringParser`.
std::optional<LexicalError> find_non_ascii_byte(std::string_view content, TextSize offset);

/// Appends `text` to `out` with its line breaks read as Python reads source
/// text: "\r\n" and a lone "\r" become "\n"; everything else is copied.
void append_reading_line_breaks(std::string_view text, std::string& out);

/// Whether the literal text of an f-string or t-string needs decoding: it
/// holds `{`, `}`, `\` or a carriage return.
bool interpolated_literal_needs_decoding(std::string_view text);

/// Writes into `out` (cleared first) the value of the literal text of an
/// f-string or t-string (one middle token, starting at source position
/// `offset`): a doubled brace stands for one brace; a backslash stays as it
/// is in a raw string, at the end of the text and before a doubled brace,
/// and starts an escape sequence (string mode) elsewhere; line breaks are
/// read as by `append_reading_line_breaks`. On failure `out` holds a partial
/// value.
std::expected<void, LexicalError> decode_interpolated_literal(std::string_view text, TextSize offset, bool raw,
                                                              std::string& out);

}  // namespace vesk
