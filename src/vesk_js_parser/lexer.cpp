// The JavaScript token scanner.
#include "vesk_js_parser/lexer.h"

#include "vesk_support/hex_digit.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/xid.h"

namespace vesk {
namespace {

// Turns JavaScript source into tokens on demand, treating all text as strict-mode code. next() and
// peek() both run scan(), which skips white space and comments and then picks a scanner by the
// first character. Characters alone do not tell a division from a regular expression, or a block's
// closing brace from the end of a template substitution, so the caller hands such a token to
// rescan_regexp() or rescan_template(), which read again from its start. Token texts are views of
// the source unless something had to be decoded; decoded ones are built in scratch_ and copied to
// the arena.
constexpr std::string_view kInvalidToken = "Invalid or unexpected token";
constexpr std::string_view kUnterminatedString = "Invalid or unexpected token: unterminated string literal";
constexpr std::string_view kUnterminatedTemplate = "Unterminated template literal";
constexpr std::string_view kUnterminatedComment = "Unterminated comment";
constexpr std::string_view kUnterminatedRegExp = "Invalid regular expression: missing /";
constexpr std::string_view kInvalidRegExpFlags = "Invalid regular expression flags";
constexpr std::string_view kInvalidUnicodeEscape = "Invalid Unicode escape sequence";
constexpr std::string_view kInvalidHexEscape = "Invalid hexadecimal escape sequence";
constexpr std::string_view kOctalEscape = "Octal escape sequences are not allowed in strict mode.";
constexpr std::string_view kEightNineEscape = "\\8 and \\9 are not allowed in strict mode.";
constexpr std::string_view kOctalLiteral = "Octal literals are not allowed in strict mode.";
constexpr std::string_view kLeadingZero = "Decimals with leading zeros are not allowed in strict mode.";
constexpr std::string_view kSeparator = "Numeric separators are not allowed here";
constexpr std::string_view kAfterNumber = "Invalid or unexpected token: identifier directly after number";
constexpr std::string_view kMissingDigits = "Invalid or unexpected token: missing digits";

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_digit_of(char c, int base) {
  switch (base) {
    case 2: return c == '0' || c == '1';
    case 8: return c >= '0' && c <= '7';
    case 16: return is_hex_digit(c);
    default: return is_ascii_digit(c);
  }
}

constexpr bool is_ascii_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
constexpr bool is_ascii_identifier_part(char c) { return is_ascii_identifier_start(c) || is_ascii_digit(c); }

}  // namespace

void append_js_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Line terminators are left out on purpose: skip_trivia() must test for them separately because
// they also set the newline flag. U+FEFF counts as white space, so a byte order mark at the start
// of the text is skipped like a space.
bool is_js_white_space(char32_t cp) {
  switch (cp) {
    case '\t': case '\v': case '\f': case ' ': case 0xA0: case 0xFEFF:
    // The space separators (Zs); the set has been stable since Unicode 6.3.
    case 0x1680: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_js_identifier_start(char32_t cp) {
  // ASCII is decided without the Unicode tables, which do not count `$` and `_` as identifier
  // starts although JavaScript does.
  if (cp < 0x80) return is_ascii_identifier_start(static_cast<char>(cp));
  return is_id_start(cp);
}

bool is_js_identifier_part(char32_t cp) {
  if (cp < 0x80) return is_ascii_identifier_part(static_cast<char>(cp));
  // The zero-width non-joiner and joiner are allowed by JavaScript after the first character only,
  // so they appear here and not in the start test.
  return cp == 0x200C || cp == 0x200D || is_id_continue(cp);
}

JsLexer::JsLexer(std::string_view source, JsArena& arena)
    : src_(source), arena_(arena), end_(static_cast<uint32_t>(source.size())) {
  // A `#!` line is a comment only at the very first byte; anywhere else `#` begins a private name.
  // The loop stops before the line terminator, so skip_trivia() still sees it and the first token
  // reports a newline before it.
  if (src_.starts_with("#!")) {
    pos_ = 2;
    while (pos_ < end_) {
      uint32_t length;
      if (is_js_line_terminator(code_point_at(pos_, &length))) break;
      pos_ += length;
    }
  }
}

// Needs pos < end_, since the first byte is read unchecked. The length is in bytes, and callers
// advance by it so that pos_ stays on a character boundary.
char32_t JsLexer::code_point_at(uint32_t pos, uint32_t* length) const {
  auto c = static_cast<unsigned char>(src_[pos]);
  if (c < 0x80) {
    *length = 1;
    return c;
  }
  Utf8Char decoded = decode_utf8_at(src_, pos, end_);
  *length = decoded.length;
  return decoded.code_point;
}

// Moving pos_ to the end makes scanning loops run out by themselves, but a caller must still
// return at once, because pos_ no longer marks its place. Only the first error is stored, as later
// ones would merely follow from it. Under peek() nothing is written to error_.
void JsLexer::fail(uint32_t start, uint32_t end, std::string_view message) {
  if (quiet_) {
    quiet_failed_ = true;
    pos_ = end_;
    return;
  }
  if (!failed_) {
    failed_ = true;
    error_ = {start, end, message};
  }
  pos_ = end_;
}

// Once an error is recorded, each further call gives an empty token at the end of the text, so a
// parser that loops until the end still stops.
JsToken JsLexer::next() {
  if (failed_) return JsToken{.start = end_, .end = end_};
  return scan();
}

// Runs a full scan and then puts pos_ back, so the same token is scanned again when it is
// consumed. Text decoded on the way is copied to the arena and stays there, which keeps the
// returned token's value valid after later scans reuse scratch_.
JsToken JsLexer::peek() {
  const uint32_t saved = pos_;
  quiet_ = true;
  quiet_failed_ = false;
  JsToken token = scan();
  if (quiet_failed_) token = JsToken{.start = end_, .end = end_};
  quiet_ = false;
  pos_ = saved;
  return token;
}

// Returns whether a line terminator was passed, which automatic semicolon insertion and rules such
// as `return` followed by a newline depend on. On return pos_ is at the first character of a token
// or at the end.
bool JsLexer::skip_trivia() {
  bool newline = false;
  while (pos_ < end_) {
    const char c = src_[pos_];
    switch (c) {
      case ' ': case '\t': case '\v': case '\f':
        ++pos_;
        continue;
      case '\n': case '\r':
        newline = true;
        ++pos_;
        continue;
      case '/':
        if (pos_ + 1 < end_ && src_[pos_ + 1] == '/') {
          pos_ += 2;
          while (pos_ < end_) {
            const char d = src_[pos_];
            // The terminator is left for the outer loop, which consumes it and sets the newline
            // flag; consuming it here would lose the line break after a `//` comment.
            if (d == '\n' || d == '\r') break;
            if (static_cast<unsigned char>(d) >= 0x80) {
              uint32_t length;
              if (is_js_line_terminator(code_point_at(pos_, &length))) break;
              pos_ += length;
            } else {
              ++pos_;
            }
          }
          continue;
        }
        if (pos_ + 1 < end_ && src_[pos_ + 1] == '*') {
          const uint32_t start = pos_;
          pos_ += 2;
          for (;;) {
            if (pos_ >= end_) {
              fail(start, end_, kUnterminatedComment);
              return newline;
            }
            const char d = src_[pos_];
            if (d == '*' && pos_ + 1 < end_ && src_[pos_ + 1] == '/') {
              pos_ += 2;
              break;
            }
            if (d == '\n' || d == '\r') {
              newline = true;
              ++pos_;
            } else if (static_cast<unsigned char>(d) >= 0x80) {
              uint32_t length;
              if (is_js_line_terminator(code_point_at(pos_, &length))) newline = true;
              pos_ += length;
            } else {
              ++pos_;
            }
          }
          continue;
        }
        // A lone slash is a division or the start of a regular expression, so it is left for
        // scan().
        return newline;
      default:
        if (static_cast<unsigned char>(c) >= 0x80) {
          uint32_t length;
          const char32_t cp = code_point_at(pos_, &length);
          if (is_js_line_terminator(cp)) {
            newline = true;
            pos_ += length;
            continue;
          }
          if (is_js_white_space(cp)) {
            pos_ += length;
            continue;
          }
        }
        return newline;
    }
  }
  return newline;
}

// Expects pos_ on a token boundary and leaves it just past the token. The order of the tests
// matters: the number test must come before punctuators so that `.5` is a number while `.` and
// `...` are not.
JsToken JsLexer::scan() {
  JsToken token;
  token.newline_before = skip_trivia();
  token.start = pos_;
  if (pos_ >= end_) {
    token.start = token.end = end_;
    return token;
  }
  const char c = src_[pos_];
  // All non-ASCII characters go this way: skip_trivia() has already consumed those that are white
  // space or line terminators, so what is left is an identifier or an error. A backslash can only
  // begin an escaped identifier here.
  if (is_ascii_identifier_start(c) || c == '\\' || static_cast<unsigned char>(c) >= 0x80) {
    scan_identifier(token);
  } else if (is_ascii_digit(c) || (c == '.' && pos_ + 1 < end_ && is_ascii_digit(src_[pos_ + 1]))) {
    scan_number(token);
  } else if (c == '"' || c == '\'') {
    scan_string(token, c);
  } else if (c == '`') {
    // The scanner of template parts expects pos_ past the opening character, so that the same code
    // serves a part opened by a backtick and one opened by `}`.
    ++pos_;
    scan_template_part(token);
  } else if (c == '#') {
    ++pos_;
    std::string_view name;
    bool escaped = false;
    if (pos_ < end_ && read_identifier(&name, &escaped)) {
      token.kind = JsTokenKind::PrivateName;
      token.escaped = escaped;
      // The name keeps its `#`; an escaped spelling is decoded after it.
      token.value = escaped ? arena_.copy("#" + std::string(name)) : src_.substr(token.start, pos_ - token.start);
    } else if (!failed_ && !quiet_failed_) {
      fail(token.start, token.start + 1, kInvalidToken);
    }
  } else {
    scan_punctuator(token);
  }
  if (failed_ || quiet_failed_) return JsToken{.start = end_, .end = end_};
  token.end = pos_;
  return token;
}

// Reads an identifier from pos_ (its first character not yet checked). On
// success pos_ is past it, `name_out` holds the decoded name and the result
// is true; an invalid start gives false with nothing consumed, a bad escape
// records an error.
bool JsLexer::read_identifier(std::string_view* name_out, bool* escaped_out) {
  const uint32_t start = pos_;
  // Fast path: ASCII without escapes.
  if (pos_ < end_ && is_ascii_identifier_start(src_[pos_])) {
    ++pos_;
    while (pos_ < end_ && is_ascii_identifier_part(src_[pos_])) ++pos_;
    // Stopping at an ASCII character other than a backslash means the name is complete. Any other
    // stop may be inside the name, so only the slow path can decide.
    if (pos_ >= end_ || (src_[pos_] != '\\' && static_cast<unsigned char>(src_[pos_]) < 0x80)) {
      *name_out = src_.substr(start, pos_ - start);
      *escaped_out = false;
      return true;
    }
  }
  // Slow path: non-ASCII characters or escapes.
  pos_ = start;
  scratch_.clear();
  bool escaped = false;
  bool first = true;
  while (pos_ < end_) {
    const uint32_t char_start = pos_;
    char32_t cp;
    if (src_[pos_] == '\\') {
      if (pos_ + 1 >= end_ || src_[pos_ + 1] != 'u') {
        // On a first character this is no identifier at all, and the caller reports it as an
        // invalid token; after the first, the name is already under way and the broken escape is
        // the error.
        if (first) return false;
        fail(char_start, pos_ + 1, kInvalidUnicodeEscape);
        return false;
      }
      pos_ += 2;
      if (!read_hex_escape(&cp) || !(first ? is_js_identifier_start(cp) : is_js_identifier_part(cp))) {
        fail(char_start, pos_, kInvalidUnicodeEscape);
        return false;
      }
      escaped = true;
      append_js_utf8(cp, scratch_);
    } else {
      uint32_t length;
      cp = code_point_at(pos_, &length);
      if (!(first ? is_js_identifier_start(cp) : is_js_identifier_part(cp))) break;
      // The spelling is collected even before an escape is seen, because one may still follow and
      // the decoded name then needs everything before it.
      scratch_.append(src_.substr(pos_, length));
      pos_ += length;
    }
    first = false;
  }
  if (first) return false;
  *escaped_out = escaped;
  *name_out = escaped ? std::string_view(scratch_) : src_.substr(start, pos_ - start);
  return true;
}

// \uXXXX or \u{X...} after the `\u` (pos_ just past the `u`).
bool JsLexer::read_hex_escape(char32_t* code_point) {
  if (pos_ < end_ && src_[pos_] == '{') {
    ++pos_;
    char32_t value = 0;
    int digits = 0;
    while (pos_ < end_ && hex_digit_value(src_[pos_]) >= 0) {
      value = value * 16 + static_cast<char32_t>(hex_digit_value(src_[pos_]));
      // Testing after each digit also keeps value from overflowing: it is at most 0x10FFFF before
      // the next multiplication, so the product fits in 32 bits however many digits follow.
      if (value > 0x10FFFF) return false;
      ++digits;
      ++pos_;
    }
    if (digits == 0 || pos_ >= end_ || src_[pos_] != '}') return false;
    ++pos_;
    *code_point = value;
    return true;
  }
  if (end_ - pos_ < 4) return false;
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit_value(src_[pos_ + i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  pos_ += 4;
  *code_point = value;
  return true;
}

void JsLexer::scan_identifier(JsToken& token) {
  std::string_view name;
  bool escaped = false;
  if (!read_identifier(&name, &escaped)) {
    if (!failed_ && !quiet_failed_) {
      uint32_t length;
      code_point_at(pos_, &length);
      fail(pos_, pos_ + length, kInvalidToken);
    }
    return;
  }
  token.kind = JsTokenKind::Identifier;
  token.escaped = escaped;
  // An escaped name is a view of scratch_, which the next decoded token overwrites, so it must be
  // copied; an unescaped one already lies in the source.
  token.value = escaped ? arena_.copy(name) : name;
  token.word = js_word(token.value);
}

// Digits of base 10, separators allowed between digits; false when a
// separator is misplaced (the error is recorded).
bool JsLexer::scan_decimal_digits(bool allow_separators) {
  while (pos_ < end_) {
    const char c = src_[pos_];
    if (is_ascii_digit(c)) {
      ++pos_;
    } else if (c == '_' && allow_separators) {
      // A separator needs a digit on both sides: `1_000` passes, while `1__0` fails at the first
      // underscore and `1_` fails for want of a following digit.
      if (pos_ + 1 >= end_ || !is_ascii_digit(src_[pos_ + 1]) || !is_ascii_digit(src_[pos_ - 1])) {
        fail(pos_, pos_ + 1, kSeparator);
        return false;
      }
      ++pos_;
    } else {
      break;
    }
  }
  return true;
}

// Checks the form of the literal but computes no value: the token's text is the spelling as
// written, with prefix, separators and any `n` suffix.
void JsLexer::scan_number(JsToken& token) {
  const uint32_t start = pos_;
  token.kind = JsTokenKind::Number;
  const char first = src_[pos_];
  const char second = pos_ + 1 < end_ ? src_[pos_ + 1] : '\0';
  // Stays true for plain integers and the prefixed forms, so `0x1Fn` is accepted; a fraction or an
  // exponent clears it, so `1.5n` and `1e3n` are errors.
  bool can_be_bigint = true;
  if (first == '0' && (second == 'x' || second == 'X' || second == 'o' || second == 'O' || second == 'b' ||
                       second == 'B')) {
    const int base = (second == 'x' || second == 'X') ? 16 : (second == 'o' || second == 'O') ? 8 : 2;
    pos_ += 2;
    const uint32_t digits_start = pos_;
    while (pos_ < end_) {
      const char c = src_[pos_];
      if (is_digit_of(c, base)) {
        ++pos_;
      } else if (c == '_') {
        // The first test rejects an underscore right after the prefix, as in `0x_1`. Doubled and
        // trailing underscores fail because no digit of the base follows.
        if (pos_ == digits_start || pos_ + 1 >= end_ || !is_digit_of(src_[pos_ + 1], base)) {
          fail(pos_, pos_ + 1, kSeparator);
          return;
        }
        ++pos_;
      } else {
        break;
      }
    }
    if (pos_ == digits_start) {
      fail(start, pos_, kMissingDigits);
      return;
    }
  } else if (first == '0' && (is_ascii_digit(second) || second == '_')) {
    if (second == '_') {
      fail(pos_ + 1, pos_ + 2, kSeparator);
      return;
    }
    // Legacy octal (07) and leading-zero decimals (08) are sloppy-mode only.
    uint32_t p = pos_ + 1;
    // Only chooses the message, as both forms are errors: `017` is reported as an octal literal,
    // `019` as a decimal with a leading zero because of its 9.
    bool octal = true;
    while (p < end_ && is_ascii_digit(src_[p])) {
      if (src_[p] >= '8') octal = false;
      ++p;
    }
    fail(start, p, octal ? kOctalLiteral : kLeadingZero);
    return;
  } else {
    // A literal such as `.5` has no integer digits and goes straight to the dot.
    if (first != '.') {
      if (!scan_decimal_digits(true)) return;
    }
    // Digits after the dot are optional, so `5.` is complete and `1..x` reads as the number `1.`
    // followed by a dot.
    if (pos_ < end_ && src_[pos_] == '.') {
      can_be_bigint = false;
      ++pos_;
      if (pos_ < end_ && src_[pos_] == '_') {
        fail(pos_, pos_ + 1, kSeparator);
        return;
      }
      if (!scan_decimal_digits(true)) return;
    }
    if (pos_ < end_ && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      can_be_bigint = false;
      ++pos_;
      if (pos_ < end_ && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
      // Unlike the fraction, an exponent needs at least one digit, so `1e` and `1e+` are errors.
      if (pos_ >= end_ || !is_ascii_digit(src_[pos_])) {
        fail(start, pos_, kMissingDigits);
        return;
      }
      if (!scan_decimal_digits(true)) return;
    }
  }
  if (pos_ < end_ && src_[pos_] == 'n') {
    if (!can_be_bigint) {
      fail(start, pos_ + 1, kInvalidToken);
      return;
    }
    ++pos_;
    token.kind = JsTokenKind::BigInt;
  }
  // A number may not run into an identifier or another digit (`3in`, `5.x`).
  if (pos_ < end_) {
    uint32_t length;
    const char32_t cp = code_point_at(pos_, &length);
    // The digit test matters for the prefixed forms: in `0b12` the loop stops at 2, which is not
    // binary, and without the test the text would split into the numbers `0b1` and `2`. It also
    // rejects digits after an `n` suffix.
    if (cp == '\\' || is_js_identifier_start(cp) || (cp < 0x80 && is_ascii_digit(static_cast<char>(cp)))) {
      fail(pos_, pos_ + length, kAfterNumber);
      return;
    }
  }
  token.value = src_.substr(start, pos_ - start);
}

// An escape after a backslash (pos_ just past it), appended to `out`.
bool JsLexer::decode_escape(std::string& out, bool in_template, std::string_view* bad) {
  if (pos_ >= end_) {
    *bad = in_template ? kUnterminatedTemplate : kUnterminatedString;
    return false;
  }
  const char c = src_[pos_];
  switch (c) {
    case 'n': out.push_back('\n'); ++pos_; return true;
    case 't': out.push_back('\t'); ++pos_; return true;
    case 'r': out.push_back('\r'); ++pos_; return true;
    case 'b': out.push_back('\b'); ++pos_; return true;
    case 'f': out.push_back('\f'); ++pos_; return true;
    case 'v': out.push_back('\v'); ++pos_; return true;
    // A line continuation adds nothing to the text. CR LF must go as one, or the LF left behind
    // would look like a raw line break and end the string as unterminated.
    case '\r':
      ++pos_;
      if (pos_ < end_ && src_[pos_] == '\n') ++pos_;
      return true;
    case '\n':
      ++pos_;
      return true;
    case 'x': {
      ++pos_;
      if (end_ - pos_ < 2 || hex_digit_value(src_[pos_]) < 0 || hex_digit_value(src_[pos_ + 1]) < 0) {
        *bad = kInvalidHexEscape;
        return false;
      }
      // `\xE9` gives 14 * 16 + 9 = 233, that is U+00E9, which is stored as the two bytes C3 A9 and
      // not as a single byte.
      append_js_utf8(static_cast<char32_t>(hex_digit_value(src_[pos_]) * 16 + hex_digit_value(src_[pos_ + 1])), out);
      pos_ += 2;
      return true;
    }
    case 'u': {
      ++pos_;
      char32_t cp;
      if (!read_hex_escape(&cp)) {
        *bad = kInvalidUnicodeEscape;
        return false;
      }
      // A high surrogate followed by an escaped low one is one character.
      if (cp >= 0xD800 && cp <= 0xDBFF && end_ - pos_ >= 6 && src_[pos_] == '\\' && src_[pos_ + 1] == 'u') {
        const uint32_t saved = pos_;
        pos_ += 2;
        char32_t low;
        if (src_[pos_] != '{' && read_hex_escape(&low) && low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else {
          // What follows is not a matching low half, so it is given back and read again as an
          // escape of its own; a malformed one is reported then. The high surrogate is kept alone.
          pos_ = saved;
        }
      }
      append_js_utf8(cp, out);
      return true;
    }
    case '0':
      // `\0` is the NUL character only when no digit follows; `\01` would be an octal escape.
      if (pos_ + 1 >= end_ || !is_ascii_digit(src_[pos_ + 1])) {
        out.push_back('\0');
        ++pos_;
        return true;
      }
      *bad = kOctalEscape;
      return false;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7':
      *bad = kOctalEscape;
      return false;
    case '8': case '9':
      *bad = kEightNineEscape;
      return false;
    // Any other escaped character stands for itself, so `\'` gives a quote and `\q` gives q. The
    // whole UTF-8 sequence is taken, not just its first byte.
    default: {
      uint32_t length;
      const char32_t cp = code_point_at(pos_, &length);
      // A backslash before LS or PS continues the line like one before LF.
      if (cp != 0x2028 && cp != 0x2029) out.append(src_.substr(pos_, length));
      pos_ += length;
      return true;
    }
  }
}

void JsLexer::scan_string(JsToken& token, char quote) {
  const uint32_t start = pos_;
  ++pos_;
  const uint32_t body = pos_;
  // Fast path: no escapes.
  while (pos_ < end_) {
    const char c = src_[pos_];
    if (c == quote) {
      token.kind = JsTokenKind::String;
      // Without escapes the value is the source between the quotes, with no copy. Comparing bytes
      // is enough, since no byte of a multi-byte UTF-8 character equals an ASCII one.
      token.value = src_.substr(body, pos_ - body);
      ++pos_;
      return;
    }
    if (c == '\\') break;
    if (c == '\n' || c == '\r') {
      fail(start, pos_, kUnterminatedString);
      return;
    }
    ++pos_;
  }
  // The part the fast path already checked is taken over whole, and the loop below goes on from
  // the backslash.
  scratch_.assign(src_.substr(body, pos_ - body));
  while (pos_ < end_) {
    const char c = src_[pos_];
    if (c == quote) {
      token.kind = JsTokenKind::String;
      token.value = arena_.copy(scratch_);
      ++pos_;
      return;
    }
    // Only a raw line break gets here, because decode_escape() consumes one that follows a
    // backslash. U+2028 and U+2029 are allowed inside strings and pass through as ordinary bytes.
    if (c == '\n' || c == '\r') break;
    if (c == '\\') {
      const uint32_t escape_start = pos_;
      ++pos_;
      std::string_view bad;
      if (!decode_escape(scratch_, false, &bad)) {
        fail(escape_start, pos_ + 1 <= end_ ? pos_ + 1 : end_, bad);
        return;
      }
      continue;
    }
    scratch_.push_back(c);
    ++pos_;
  }
  fail(start, pos_, kUnterminatedString);
}

// A template part after its opening `` ` `` or `}` (pos_ just past it).
void JsLexer::scan_template_part(JsToken& token) {
  const uint32_t body = pos_;
  token.kind = JsTokenKind::Template;
  bool decoded = false;
  scratch_.clear();
  while (pos_ < end_) {
    const char c = src_[pos_];
    if (c == '`') {
      token.template_tail = true;
      token.value = decoded ? arena_.copy(scratch_) : src_.substr(body, pos_ - body);
      ++pos_;
      if (token.invalid_escape) token.value = {};
      return;
    }
    // A `$` without a brace after it is plain text. Here the part ends before a substitution, and
    // pos_ is left past the `${` so that next() reads the expression.
    if (c == '$' && pos_ + 1 < end_ && src_[pos_ + 1] == '{') {
      token.value = decoded ? arena_.copy(scratch_) : src_.substr(body, pos_ - body);
      pos_ += 2;
      if (token.invalid_escape) token.value = {};
      return;
    }
    // A carriage return also forces decoding, because the cooked text differs from the source
    // there. Everything before the first such place is copied once, after which each character is
    // added to scratch_.
    if (c == '\\' || c == '\r') {
      if (!decoded) {
        scratch_.assign(src_.substr(body, pos_ - body));
        decoded = true;
      }
      if (c == '\r') {
        // CR and CRLF read as LF.
        ++pos_;
        if (pos_ < end_ && src_[pos_] == '\n') ++pos_;
        scratch_.push_back('\n');
        continue;
      }
      ++pos_;
      std::string_view bad;
      if (!decode_escape(scratch_, true, &bad)) {
        // Only running out of text is fatal here. Other bad escapes are left to the flag, because
        // a tagged template may contain them and the parser knows whether there is a tag.
        if (bad == kUnterminatedTemplate) break;
        // No cooked text; skip the escape's character and go on to the end.
        token.invalid_escape = true;
        if (pos_ < end_ && src_[pos_] != '`' && !(src_[pos_] == '$' && pos_ + 1 < end_ && src_[pos_ + 1] == '{')) {
          uint32_t length;
          code_point_at(pos_, &length);
          pos_ += length;
        }
      }
      continue;
    }
    if (decoded) scratch_.push_back(c);
    ++pos_;
  }
  // Starts one byte before the body to include the opening backtick or brace, both of which are a
  // single byte.
  fail(body - 1, end_, kUnterminatedTemplate);
}

// To be called with the `}` token that ends a substitution, which scan() has returned as an
// ordinary brace. Setting pos_ from the token's start drops whatever has been scanned beyond it.
JsToken JsLexer::rescan_template(const JsToken& brace) {
  if (failed_) return JsToken{.start = end_, .end = end_};
  pos_ = brace.start + 1;
  JsToken token;
  token.start = brace.start;
  scan_template_part(token);
  if (failed_) return JsToken{.start = end_, .end = end_};
  token.end = pos_;
  return token;
}

JsToken JsLexer::rescan_regexp(const JsToken& slash) {
  if (failed_) return JsToken{.start = end_, .end = end_};
  // Starts just after the slash and not after the token, because the token may be `/=`: in `/=a/`
  // the equals sign belongs to the pattern.
  pos_ = slash.start + 1;
  JsToken token;
  token.start = slash.start;
  token.newline_before = slash.newline_before;
  bool in_class = false;
  for (;;) {
    if (pos_ >= end_) {
      fail(slash.start, end_, kUnterminatedRegExp);
      return JsToken{.start = end_, .end = end_};
    }
    uint32_t length;
    const char32_t cp = code_point_at(pos_, &length);
    if (is_js_line_terminator(cp)) {
      fail(slash.start, pos_, kUnterminatedRegExp);
      return JsToken{.start = end_, .end = end_};
    }
    pos_ += length;
    if (cp == '\\') {
      // A backslash as the last character goes round again, where the end-of-text test reports the
      // missing slash.
      if (pos_ >= end_) continue;
      const char32_t escaped = code_point_at(pos_, &length);
      if (is_js_line_terminator(escaped)) continue;  // reported above on the next round
      pos_ += length;
    } else if (cp == '[') {
      in_class = true;
    } else if (cp == ']') {
      in_class = false;
    } else if (cp == '/' && !in_class) {
      break;
    }
  }
  // Flags: from dgimsuvy, none twice, not both u and v.
  const uint32_t flags_start = pos_;
  unsigned seen = 0;
  while (pos_ < end_) {
    uint32_t length;
    const char32_t cp = code_point_at(pos_, &length);
    // A backslash is not an identifier part, so without this test the flags would simply end here
    // and an escaped flag would be read as a separate token.
    if (cp == '\\') {
      fail(pos_, pos_ + 1, kInvalidRegExpFlags);
      return JsToken{.start = end_, .end = end_};
    }
    if (!is_js_identifier_part(cp)) break;
    constexpr std::string_view kFlags = "dgimsuvy";
    // The position in kFlags doubles as the bit number in `seen`: for `gi` the bits 1 and 2 are
    // set, giving 6, and a second `g` finds bit 1 already taken.
    const size_t index = cp < 0x80 ? kFlags.find(static_cast<char>(cp)) : std::string_view::npos;
    if (index == std::string_view::npos || (seen & (1u << index))) {
      fail(flags_start, pos_ + length, kInvalidRegExpFlags);
      return JsToken{.start = end_, .end = end_};
    }
    seen |= 1u << index;
    pos_ += length;
  }
  // The shifts are the positions of `u` and `v` in kFlags, so reordering that string means
  // changing these too.
  constexpr unsigned kU = 1u << 5, kV = 1u << 6;
  if ((seen & kU) && (seen & kV)) {
    fail(flags_start, pos_, kInvalidRegExpFlags);
    return JsToken{.start = end_, .end = end_};
  }
  token.kind = JsTokenKind::RegExp;
  token.end = pos_;
  token.value = src_.substr(token.start, pos_ - token.start);
  return token;
}

void JsLexer::scan_punctuator(JsToken& token) {
  using K = JsTokenKind;
  const char c = src_[pos_];
  // Gives a NUL past the end, which matches no operator character, so the lookahead below needs no
  // bounds checks of its own.
  auto at = [&](uint32_t offset) { return pos_ + offset < end_ ? src_[pos_ + offset] : '\0'; };
  auto take = [&](K kind, uint32_t length) {
    token.kind = kind;
    pos_ += length;
  };
  // Each case tries the longest operator first, so `>>>=` is one token and not `>>` followed by
  // `>=`.
  switch (c) {
    case '{': return take(K::LBrace, 1);
    case '}': return take(K::RBrace, 1);
    case '(': return take(K::LParen, 1);
    case ')': return take(K::RParen, 1);
    case '[': return take(K::LBracket, 1);
    case ']': return take(K::RBracket, 1);
    case ';': return take(K::Semicolon, 1);
    case ',': return take(K::Comma, 1);
    case ':': return take(K::Colon, 1);
    case '~': return take(K::Tilde, 1);
    case '.':
      if (at(1) == '.' && at(2) == '.') return take(K::Ellipsis, 3);
      return take(K::Dot, 1);
    case '?':
      if (at(1) == '?') return at(2) == '=' ? take(K::QuestionQuestionEq, 3) : take(K::QuestionQuestion, 2);
      // `?.` before a digit is not optional chaining: `a?.5:1` is a conditional whose middle
      // operand is `.5`.
      if (at(1) == '.' && !is_ascii_digit(at(2))) return take(K::QuestionDot, 2);
      return take(K::Question, 1);
    case '<':
      if (at(1) == '<') return at(2) == '=' ? take(K::ShlEq, 3) : take(K::Shl, 2);
      return at(1) == '=' ? take(K::LtEq, 2) : take(K::Lt, 1);
    case '>':
      if (at(1) == '>') {
        if (at(2) == '>') return at(3) == '=' ? take(K::UShrEq, 4) : take(K::UShr, 3);
        return at(2) == '=' ? take(K::ShrEq, 3) : take(K::Shr, 2);
      }
      return at(1) == '=' ? take(K::GtEq, 2) : take(K::Gt, 1);
    case '=':
      if (at(1) == '>') return take(K::Arrow, 2);
      if (at(1) == '=') return at(2) == '=' ? take(K::EqEqEq, 3) : take(K::EqEq, 2);
      return take(K::Eq, 1);
    case '!':
      if (at(1) == '=') return at(2) == '=' ? take(K::NotEqEq, 3) : take(K::NotEq, 2);
      return take(K::Bang, 1);
    case '+':
      if (at(1) == '+') return take(K::PlusPlus, 2);
      return at(1) == '=' ? take(K::PlusEq, 2) : take(K::Plus, 1);
    case '-':
      if (at(1) == '-') return take(K::MinusMinus, 2);
      return at(1) == '=' ? take(K::MinusEq, 2) : take(K::Minus, 1);
    case '*':
      if (at(1) == '*') return at(2) == '=' ? take(K::StarStarEq, 3) : take(K::StarStar, 2);
      return at(1) == '=' ? take(K::StarEq, 2) : take(K::Star, 1);
    // A regular expression also arrives as one of these two tokens; the parser turns it into a
    // literal through rescan_regexp() where an expression may start.
    case '/': return at(1) == '=' ? take(K::SlashEq, 2) : take(K::Slash, 1);
    case '%': return at(1) == '=' ? take(K::PercentEq, 2) : take(K::Percent, 1);
    case '&':
      if (at(1) == '&') return at(2) == '=' ? take(K::AmpAmpEq, 3) : take(K::AmpAmp, 2);
      return at(1) == '=' ? take(K::AmpEq, 2) : take(K::Amp, 1);
    case '|':
      if (at(1) == '|') return at(2) == '=' ? take(K::PipePipeEq, 3) : take(K::PipePipe, 2);
      return at(1) == '=' ? take(K::PipeEq, 2) : take(K::Pipe, 1);
    case '^': return at(1) == '=' ? take(K::CaretEq, 2) : take(K::Caret, 1);
    // Reached by ASCII characters that begin no token, such as `@` or a stray control character,
    // since scan() sends non-ASCII ones to scan_identifier().
    default: {
      uint32_t length;
      code_point_at(pos_, &length);
      fail(pos_, pos_ + length, kInvalidToken);
      return;
    }
  }
}

}  // namespace vesk
