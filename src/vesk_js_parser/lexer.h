// The JavaScript token scanner: one token at a time, on the parser's demand.
//
// Whether a `/` starts a regular expression and whether a `}` resumes a
// template literal depends on the grammar, so the parser asks for those
// rescans itself (`rescan_regexp`, `rescan_template`). The scanner stops at
// its first error: it records the error and returns only Eof afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_js_parser/arena.h"
#include "vesk_js_parser/token.h"

namespace vesk {

/// A scanner or parser error: fixed message and byte range.
struct JsRecordedError {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string_view message;
};

class JsLexer {
 public:
  /// Scans `source`, which must be valid UTF-8 shorter than 2^32 bytes and
  /// outlive the scanner; decoded texts go to `arena`. A hashbang comment at
  /// offset 0 is skipped.
  JsLexer(std::string_view source, JsArena& arena);

  /// The next token after the previous one (Eof at the end or after an error).
  JsToken next();

  /// Rescans `slash` (a `/` or `/=` token) as the start of a regular
  /// expression literal.
  JsToken rescan_regexp(const JsToken& slash);

  /// Rescans `brace` (a `}` token) as the continuation of a template
  /// literal.
  JsToken rescan_template(const JsToken& brace);

  /// The token after the one last returned, without consuming it. Errors
  /// met on the way are not recorded (they are met again when scanned).
  JsToken peek();

  /// The text being scanned.
  std::string_view source() const { return src_; }

  /// Whether an error was recorded, and which.
  bool failed() const { return failed_; }
  const JsRecordedError& error() const { return error_; }

  /// Records `message` over [start, end) unless an error is already recorded;
  /// from then on only Eof is returned.
  void fail(uint32_t start, uint32_t end, std::string_view message);

 private:
  JsToken scan();
  bool skip_trivia();  // returns whether a line terminator was passed
  void scan_identifier(JsToken& token);
  void scan_number(JsToken& token);
  void scan_string(JsToken& token, char quote);
  void scan_template_part(JsToken& token);
  void scan_punctuator(JsToken& token);
  bool read_identifier(std::string_view* name_out, bool* escaped_out);
  // Decodes one escape after a backslash at pos_ - 1 into `out`; returns
  // false with `*bad` set to the message when it is invalid.
  bool decode_escape(std::string& out, bool in_template, std::string_view* bad);
  bool read_hex_escape(char32_t* code_point);
  bool scan_decimal_digits(bool allow_separators);
  char32_t code_point_at(uint32_t pos, uint32_t* length) const;

  std::string_view src_;
  JsArena& arena_;
  uint32_t pos_ = 0;
  uint32_t end_ = 0;
  bool failed_ = false;
  JsRecordedError error_;
  bool quiet_ = false;  // peeking: errors are not recorded
  bool quiet_failed_ = false;
  std::string scratch_;
};

/// Appends `cp` in UTF-8; a lone surrogate takes its generalised three-byte
/// form, as string values may hold one.
void append_js_utf8(char32_t cp, std::string& out);

/// Whether `cp` is JavaScript white space other than a line terminator
/// (TAB, VT, FF, SP, NBSP, ZWNBSP and every Zs character).
bool is_js_white_space(char32_t cp);

/// Whether `cp` is a line terminator (LF, CR, LS, PS).
constexpr bool is_js_line_terminator(char32_t cp) {
  return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029;
}

/// Identifier characters: ID_Start plus `$` and `_`; ID_Continue plus `$`,
/// ZWNJ and ZWJ.
bool is_js_identifier_start(char32_t cp);
bool is_js_identifier_part(char32_t cp);

}  // namespace vesk
